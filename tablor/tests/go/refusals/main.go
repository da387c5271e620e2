// Command tablorrefusals checks tablor's warnings against the tools that refuse its output: each
// case is a table description; its -sql -no-drop script runs on a fresh SQLite database and in a
// rolled-back PostgreSQL transaction (a script counts as refused when it fails or leaves tables
// and columns other than described), and its -golang package goes through go build and go vet.
// A warning naming SQLite or PostgreSQL, or saying "go build fails" or "go vet fails", must come
// exactly when that tool refuses; go vet is judged on the packages go build accepts.
//
// Usage: tablorrefusals [-sample N -seed S] [-reserved FILE] TABLOR WORK
// Without -sample the fixed cases run: every hostile name class in every place, every keyword
// either database reports or FILE lists, and the checks that span columns and tables; any
// disagreement makes the exit status 1. With -sample, N random tables made from the same names
// run, and the disagreements and counts are only printed. PostgreSQL is reached through the PG*
// variables.
package main

/*
#cgo LDFLAGS: -lsqlite3
#include <sqlite3.h>
*/
import "C"

import (
	"bytes"
	"database/sql"
	"encoding/json"
	"flag"
	"fmt"
	"math/rand"
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"sort"
	"strings"

	_ "github.com/lib/pq"
	_ "github.com/mattn/go-sqlite3"
)

type column struct {
	Name string `json:"name"`
	Type string `json:"type"`
	Attr string `json:"attr"`
}

type table struct {
	Name    string   `json:"name"`
	Columns []column `json:"columns"`
	Key     []string `json:"key"`
}

type testCase struct {
	what   string
	tables []table
	golang bool // also build and vet the Go package (single tables only)
}

// The hostile names, by class; "sound" ones every tool accepts in some place.
var names = map[string][]string{
	"sound":             {"users", "name", "first_name", "a$b", "Ωmega", "naïve", "Résumé", "x1", "key", "Data"},
	"SQLite reserved":   {"order", "group", "select", "update", "if", "cast", "current_date", "raise", "Order", "TABLE", "autoincrement"},
	"PostgreSQL words":  {"user", "column", "for", "end", "do", "offset", "left", "verbose", "array", "true", "User"},
	"no plain SQL name": {"2x", "my-table", "first name", "a.b", "a\"b", "a'b", "a;b", "a(b)", "$x", "", " lead", "trail ", "a\tb", "x--y", "a/b", "ü-x", "a\nb", "%s"},
	"SQLite internal":   {"sqlite_x", "SQLITE_stat", "sqlitex"},
	"system columns":    {"xmin", "ctid", "oid", "tableoid", "XMAX"},
	"not exported":      {"_id", "表", "ʰa", "ǅ", "ßx", "ﬁle", "\u01c5x"},
	"combining":         {"cafe\u0301", "e\u0301", "x\u200b", "a\u00a0b"},
	"new letters":       {"a\u0889", "\U00010570", "\U0001e4d0", "x\u0c5d"},
	"Go words":          {"type", "func", "main", "_", "row", "arg", "new", "count", "Count", "tablename", "where", "Where", "String", "sql"},
	"column":            {"a_column", "sortColumn", "column1", "Columns"},
	"long":              {strings.Repeat("l", 70), strings.Repeat("m", 63) + "x", strings.Repeat("é", 40)},
}

func classes() []string {
	var out []string
	for class := range names {
		out = append(out, class)
	}
	sort.Strings(out)
	return out
}

// The three places a name is tried: as the table, as a column, as the key column.
func placed(name string) []testCase {
	id := column{"id", "INT", ""}
	return []testCase{
		{"table " + fmt.Sprintf("%q", name), []table{{name, []column{id}, []string{"id"}}}, true},
		{"column " + fmt.Sprintf("%q", name), []table{{"t", []column{id, {name, "TEXT", ""}}, []string{"id"}}}, true},
		{"key " + fmt.Sprintf("%q", name), []table{{"t", []column{{name, "INT", ""}}, []string{name}}}, false},
	}
}

func fixedCases(keywords []string) []testCase {
	var cases []testCase
	for _, class := range classes() {
		for _, name := range names[class] {
			for _, c := range placed(name) {
				c.what = class + ": " + c.what
				cases = append(cases, c)
			}
		}
	}
	for _, word := range keywords {
		for _, c := range placed(word) {
			c.what = "keyword: " + c.what
			c.golang = false
			cases = append(cases, c)
		}
	}
	id, a := column{"id", "INT", ""}, column{"a", "TEXT", ""}
	long := strings.Repeat("n", 63)
	more := []testCase{
		{"columns id and ID", []table{{"t", []column{id, {"ID", "INT", ""}}, []string{"id"}}}, true},
		{"columns a and A", []table{{"t", []column{id, a, {"A", "TEXT", ""}}, []string{"id"}}}, true},
		{"columns alike in their first 63 bytes", []table{{"t", []column{id, {long + "a", "INT", ""}, {long + "b", "INT", ""}}, []string{"id"}}}, true},
		{"a key named twice", []table{{"t", []column{id, a}, []string{"id", "id"}}}, false},
		{"a key named twice in two cases", []table{{"t", []column{id, a}, []string{"id", "ID"}}}, false},
		{"a key in another case", []table{{"t", []column{id, a}, []string{"ID", "A"}}}, false},
		{"a key with blanks", []table{{"t", []column{id, a}, []string{" id", "a "}}}, false},
		{"a key of no column", []table{{"t", []column{id}, []string{"nosuch"}}}, false},
		{"no key", []table{{"t", []column{id}, nil}}, false},
		{"no columns", []table{{"t", nil, []string{"id"}}}, false},
		{"no type", []table{{"t", []column{id, {"a", "", ""}}, []string{"id"}}}, false},
		{"no type before a constraint", []table{{"t", []column{id, {"a", "", "NOT NULL"}}, []string{"id"}}}, false},
		{"the type in the attributes", []table{{"t", []column{id, {"a", "", "INT NOT NULL"}}, []string{"id"}}}, false},
		{"other SQL types", []table{{"t", []column{id, {"a", "VARCHAR(20)", ""}, {"b", "int", ""}}, []string{"id"}}}, true},
		{"a CODE ONLY column first", []table{{"t", []column{{"x", "TEXT", "CODE ONLY"}, id}, []string{"id"}}}, false},
		{"a CODE ONLY key", []table{{"t", []column{id, {"x", "TEXT", "CODE ONLY"}}, []string{"x"}}}, false},
		{"a CODE ONLY column named like another", []table{{"t", []column{id, {"ID", "TEXT", "CODE ONLY"}}, []string{"id"}}}, false},
		{"two columns holding column", []table{{"t", []column{id, {"a_column", "TEXT", ""}, {"b", "INT", ""}}, []string{"id"}}}, true},
		{"a table and its constraint's name", []table{{"a", []column{id}, []string{"id"}}, {"pk_a", []column{id}, []string{"id"}}}, false},
		{"the constraint's name first", []table{{"pk_a", []column{id}, []string{"id"}}, {"a", []column{id}, []string{"id"}}}, false},
		{"one table twice", []table{{"t", []column{id}, []string{"id"}}, {"T", []column{id, a}, []string{"id"}}}, false},
		{"tables alike in their first 63 bytes", []table{{long + "a", []column{id}, []string{"id"}}, {long + "b", []column{id, a}, []string{"id"}}}, false},
		{"constraints alike in their first 63 bytes", []table{{long[:61] + "a", []column{id}, []string{"id"}}, {long[:61] + "b", []column{id, a}, []string{"id"}}}, false},
		{"tables that share nothing", []table{{"a", []column{id}, []string{"id"}}, {"b", []column{id}, []string{"id"}}}, false},
	}
	return append(cases, more...)
}

// N tables of one to four columns, each name drawn from every class with equal weight.
func sampleCases(n int, seed int64) []testCase {
	r := rand.New(rand.NewSource(seed))
	all := classes()
	draw := func() string {
		list := names[all[r.Intn(len(all))]]
		return list[r.Intn(len(list))]
	}
	types := []string{"TEXT", "INT", "INT", "TEXT", ""}
	var cases []testCase
	for i := 0; i < n; i++ {
		t := table{Name: draw()}
		for c := r.Intn(4); c >= 0; c-- {
			t.Columns = append(t.Columns, column{draw(), types[r.Intn(len(types))], ""})
		}
		t.Key = []string{t.Columns[0].Name}
		if r.Intn(4) == 0 {
			t.Key = []string{draw()}
		}
		cases = append(cases, testCase{fmt.Sprintf("sample %d", i+1), []table{t}, true})
	}
	return cases
}

// The keywords SQLite reports.
func sqliteKeywords() []string {
	var out []string
	for i := C.int(0); i < C.sqlite3_keyword_count(); i++ {
		var z *C.char
		var n C.int
		C.sqlite3_keyword_name(i, &z, &n)
		out = append(out, strings.ToLower(C.GoStringN(z, n)))
	}
	return out
}

func postgresKeywords(pg *sql.DB) []string {
	rows, err := pg.Query("SELECT word FROM pg_get_keywords()")
	check("pg_get_keywords", err)
	defer rows.Close()
	var out []string
	for rows.Next() {
		var word string
		check("pg_get_keywords", rows.Scan(&word))
		out = append(out, word)
	}
	return out
}

// The words in double quotes in FILE, the lists tablor keeps.
func listedWords(file string) []string {
	if file == "" {
		return nil
	}
	data, err := os.ReadFile(file)
	check("read", err)
	var out []string
	for _, m := range regexp.MustCompile(`"([a-z_]+)"`).FindAllSubmatch(data, -1) {
		out = append(out, string(m[1]))
	}
	return out
}

func check(what string, err error) {
	if err != nil {
		fmt.Fprintf(os.Stderr, "tablorrefusals: %s: %v\n", what, err)
		os.Exit(2)
	}
}

// Runs tablor on FILE with FLAGS; returns the text after the two header lines and the warnings.
func tablor(bin, file string, flags ...string) (string, string) {
	var out, errs bytes.Buffer
	cmd := exec.Command(bin, append(flags, "-i", file)...)
	cmd.Stdout, cmd.Stderr = &out, &errs
	check("tablor", cmd.Run())
	text := out.String()
	for i := 0; i < 2; i++ {
		text = text[strings.IndexByte(text, '\n')+1:]
	}
	return text, errs.String()
}

func trimSQL(s string) string { return strings.Trim(s, " \t\n\r\f") }

// The name the database keeps for an unquoted name: as written for SQLite; for PostgreSQL with
// ASCII letters in lower case and cut to 63 bytes at a character boundary.
func fold(name string, postgres bool) string {
	name = trimSQL(name)
	if !postgres {
		return name
	}
	b := []byte(name)
	for i, c := range b {
		if c >= 'A' && c <= 'Z' {
			b[i] = c + 'a' - 'A'
		}
	}
	if len(b) > 63 {
		cut := 63
		for cut > 0 && b[cut]&0xC0 == 0x80 {
			cut--
		}
		b = b[:cut]
	}
	return string(b)
}

type querier interface {
	Query(query string, args ...interface{}) (*sql.Rows, error)
}

// Whether the database holds each table as described: its written columns, in order.
func asDescribed(db querier, tables []table, postgres bool, query string) error {
	for _, t := range tables {
		var want []string
		for _, c := range t.Columns {
			if c.Attr != "CODE ONLY" {
				want = append(want, fold(c.Name, postgres))
			}
		}
		rows, err := db.Query(query, fold(t.Name, postgres))
		if err != nil {
			return err
		}
		var got []string
		for rows.Next() {
			var name string
			if err := rows.Scan(&name); err != nil {
				rows.Close()
				return err
			}
			got = append(got, name)
		}
		rows.Close()
		if strings.Join(got, "\x00") != strings.Join(want, "\x00") {
			return fmt.Errorf("table %q has columns %q, not %q", t.Name, got, want)
		}
	}
	return nil
}

func runSQLite(script string, tables []table) error {
	db, err := sql.Open("sqlite3", ":memory:")
	check("sqlite", err)
	defer db.Close()
	db.SetMaxOpenConns(1)
	if _, err := db.Exec(script); err != nil {
		return err
	}
	return asDescribed(db, tables, false, "SELECT name FROM pragma_table_info(?)")
}

func runPostgres(pg *sql.DB, script string, tables []table) error {
	tx, err := pg.Begin()
	check("postgres", err)
	defer tx.Rollback()
	if _, err := tx.Exec(script); err != nil {
		return err
	}
	return asDescribed(tx, tables, true, `SELECT a.attname FROM pg_attribute a
		JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
		WHERE n.nspname = 'public' AND c.relkind = 'r' AND c.relname = $1 AND a.attnum > 0
		ORDER BY a.attnum`)
}

// The packages (import paths) that `go TOOL` fails on, with the first line of the reason: those
// that do not even load, then those under the "# path" headings of the tool's report.
func goFailures(tool string, gopath string, packages []string) map[string]string {
	failed := map[string]string{}
	list := exec.Command("go", append([]string{"list", "-e", "-f",
		"{{.ImportPath}}\t{{if .Error}}{{.Error}}{{end}}"}, packages...)...)
	list.Dir = filepath.Join(gopath, "src")
	out, err := list.Output()
	check("go list", err)
	var loaded []string
	for _, line := range strings.Split(strings.TrimSpace(string(out)), "\n") {
		path, reason, _ := strings.Cut(line, "\t")
		if reason != "" {
			failed[path] = reason
		} else if path != "" {
			loaded = append(loaded, path)
		}
	}
	if len(loaded) == 0 {
		return failed
	}
	cmd := exec.Command("go", append([]string{tool}, loaded...)...)
	cmd.Dir = filepath.Join(gopath, "src")
	var errs bytes.Buffer
	cmd.Stdout, cmd.Stderr = &errs, &errs
	cmd.Run()
	current := ""
	for _, line := range strings.Split(errs.String(), "\n") {
		if strings.HasPrefix(line, "# ") {
			current = strings.TrimPrefix(line, "# ")
			failed[current] = ""
		} else if current != "" && failed[current] == "" {
			failed[current] = line
		}
	}
	return failed
}

type verdict struct {
	warned, refused bool
	why             string
}

// What became of one case: tablor's warnings and each tool's verdict.
type outcome struct {
	sqlWarnings, goWarnings string
	tools                   map[string]verdict
}

// Counts of one tool over all cases.
type tally struct{ refusals, caught, missed, false_, silent int }

func (t *tally) add(v verdict) {
	switch {
	case v.refused && v.warned:
		t.refusals++
		t.caught++
	case v.refused:
		t.refusals++
		t.missed++
	case v.warned:
		t.false_++
	default:
		t.silent++
	}
}

func main() {
	sample := flag.Int("sample", 0, "run N random tables and print the counts only")
	seed := flag.Int64("seed", 1, "seed for -sample")
	reserved := flag.String("reserved", "", "file whose quoted words are tablor's reserved-word lists")
	flag.Parse()
	if flag.NArg() != 2 {
		fmt.Fprintln(os.Stderr, "usage: tablorrefusals [-sample N -seed S] [-reserved FILE] TABLOR WORK")
		os.Exit(2)
	}
	bin, work := flag.Arg(0), flag.Arg(1)
	pg, err := sql.Open("postgres", "sslmode=disable")
	check("postgres", err)
	pg.SetMaxOpenConns(1)

	var cases []testCase
	if *sample > 0 {
		cases = sampleCases(*sample, *seed)
	} else {
		seen := map[string]bool{}
		var words []string
		for _, list := range [][]string{sqliteKeywords(), postgresKeywords(pg), listedWords(*reserved)} {
			for _, w := range list {
				if !seen[w] {
					seen[w] = true
					words = append(words, w)
				}
			}
		}
		sort.Strings(words)
		cases = fixedCases(words)
	}

	check("clean", os.RemoveAll(work))
	check("mkdir", os.MkdirAll(work, 0o755))
	gopath := filepath.Join(work, "gopath")
	tools := []string{"SQLite", "PostgreSQL", "go build", "go vet"}
	outcomes := make([]outcome, len(cases))
	var packages []string
	for i, c := range cases {
		file := filepath.Join(work, fmt.Sprintf("c%d.json", i+1))
		data, err := json.Marshal(c.tables)
		check("json", err)
		check("write", os.WriteFile(file, data, 0o644))
		script, warnings := tablor(bin, file, "-sql", "-no-drop")
		o := outcome{sqlWarnings: warnings, tools: map[string]verdict{}}
		for _, db := range tools[:2] {
			var err error
			if db == "SQLite" {
				err = runSQLite(script, c.tables)
			} else {
				err = runPostgres(pg, script, c.tables)
			}
			o.tools[db] = verdict{strings.Contains(warnings, db), err != nil, fmt.Sprint(err)}
		}
		if c.golang {
			code, goWarnings := tablor(bin, file, "-golang")
			dir := filepath.Join(gopath, "src", "refusals", fmt.Sprintf("c%d", i+1))
			check("mkdir", os.MkdirAll(dir, 0o755))
			check("write", os.WriteFile(filepath.Join(dir, "table.go"), []byte(code), 0o644))
			packages = append(packages, fmt.Sprintf("refusals/c%d", i+1))
			o.goWarnings = goWarnings
			o.tools["go build"] = verdict{warned: strings.Contains(goWarnings, "go build fails")}
			o.tools["go vet"] = verdict{warned: strings.Contains(goWarnings, "go vet fails")}
		}
		outcomes[i] = o
	}

	os.Setenv("GOPATH", gopath+string(os.PathListSeparator)+os.Getenv("GOPATH"))
	built := goFailures("build", gopath, packages)
	var vetted []string
	for _, p := range packages {
		if _, failed := built[p]; !failed {
			vetted = append(vetted, p)
		}
	}
	vet := goFailures("vet", gopath, vetted)
	for i, c := range cases {
		if !c.golang {
			continue
		}
		p := fmt.Sprintf("refusals/c%d", i+1)
		tools := outcomes[i].tools
		b := tools["go build"]
		b.why, b.refused = built[p]
		tools["go build"] = b
		if b.refused {
			delete(tools, "go vet") // judged only where go build accepts
			continue
		}
		t := tools["go vet"]
		t.why, t.refused = vet[p]
		tools["go vet"] = t
	}

	tallies := map[string]*tally{}
	disagreements := 0
	for i, c := range cases {
		for _, tool := range tools {
			v, ok := outcomes[i].tools[tool]
			if !ok {
				continue
			}
			if tallies[tool] == nil {
				tallies[tool] = &tally{}
			}
			tallies[tool].add(v)
			if v.warned != v.refused {
				disagreements++
				warnings := outcomes[i].sqlWarnings
				if strings.HasPrefix(tool, "go") {
					warnings = outcomes[i].goWarnings
				}
				fmt.Printf("case %d, %s: %s refused %v, warned %v\n  tool: %s\n  tablor: %s\n",
					i+1, c.what, tool, v.refused, v.warned, v.why, strings.TrimSpace(warnings))
			}
		}
	}
	fmt.Printf("%d cases\n%-11s %9s %7s %7s %13s %7s\n", len(cases), "tool", "refusals", "caught",
		"missed", "false alarms", "silent")
	for _, tool := range tools {
		t := tallies[tool]
		if t == nil {
			continue
		}
		fmt.Printf("%-11s %9d %7d %7d %13d %7d\n", tool, t.refusals, t.caught, t.missed, t.false_, t.silent)
	}
	if disagreements > 0 {
		fmt.Printf("%d disagreements\n", disagreements)
		if *sample == 0 {
			os.Exit(1)
		}
	}
}
