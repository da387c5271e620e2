// Command tablorproof drives the record packages that tablor generated against a database and
// prints what they do, so that a run can be compared with a transcript byte for byte.
//
// Usage: tablorproof DRIVER DSN DIR
// DIR holds schema-nodrop.sql and schema.sql, tablor's SQL for the sample tables.
package main

import (
	"database/sql"
	"fmt"
	"os"
	"path/filepath"
	"strings"

	"gen/archive"
	"gen/extras"
	"gen/person"
	"gen/users"
)

func check(what string, err error) {
	if err != nil {
		fmt.Fprintf(os.Stderr, "%s: %v\n", what, err)
		os.Exit(1)
	}
}

// show prints an operation's count and whether it failed; database messages differ between
// drivers, so only the fact of an error is printed.
func show(what string, rowcnt int64, err error) {
	fmt.Printf("%s: rowcnt %d, failed %v\n", what, rowcnt, err != nil)
}

func showUsers(what string, list []users.Users, err error) {
	fmt.Printf("%s: %d records, failed %v\n", what, len(list), err != nil)
	for _, u := range list {
		fmt.Print(u.String())
	}
}

func showPersons(what string, list []person.Person, err error) {
	fmt.Printf("%s: %d records, failed %v\n", what, len(list), err != nil)
	for _, p := range list {
		fmt.Print(p.String())
	}
}

func newUser(name string, age int64) *users.Users {
	u := users.New()
	u.Name = name
	u.Age = age
	return u
}

func main() {
	if len(os.Args) != 4 {
		fmt.Fprintln(os.Stderr, "usage: tablorproof DRIVER DSN DIR")
		os.Exit(2)
	}
	driver, dsn, dir := os.Args[1], os.Args[2], os.Args[3]
	db, err := sql.Open(driver, dsn)
	check("open", err)
	defer db.Close()

	// The tables come from tablor's own SQL: first created, then dropped and created again.
	for _, name := range []string{"schema-nodrop.sql", "schema.sql"} {
		text, err := os.ReadFile(filepath.Join(dir, name))
		check("read", err)
		_, err = db.Exec(string(text))
		check(name, err)
	}

	var n int64
	var list []users.Users

	fmt.Println("== no handle")
	_, err = newUser("x", 1).Create()
	fmt.Println("Create:", err)
	_, err = users.New().Read()
	fmt.Println("Read:", err)
	_, err = newUser("x", 1).Update()
	fmt.Println("Update:", err)
	_, err = users.New().Delete()
	fmt.Println("Delete:", err)
	_, err = users.New().Count()
	fmt.Println("Count:", err)

	fmt.Println("== worked example")
	n, err = newUser("bob", 4).Db(db).Debug(true).Create()
	show("Create bob", n, err)
	n, err = newUser("carol", 7).Db(db).Create()
	show("Create carol", n, err)
	n, err = newUser("dave", 12).Db(db).Create()
	show("Create dave", n, err)
	list, err = users.New().Db(db).Debug(true).Where(newUser("bob", 0)).Order("age").Read()
	showUsers("Read", list, err)
	n, err = newUser("alice", 30).Db(db).Debug(true).Where(newUser("", 7)).Update()
	show("Update", n, err)
	n, err = users.New().Db(db).Debug(true).Where(newUser("bob", 4)).Delete()
	show("Delete", n, err)
	n, err = users.New().Db(db).Debug(true).Adhoc("age > 5").Count()
	show("Count", n, err)
	list, err = users.New().Db(db).Order("name").Read()
	showUsers("Read all", list, err)

	fmt.Println("== ad hoc clauses")
	n, err = users.New().Db(db).Debug(true).Adhoc("age > ?").Count()
	show("Count with a marker", n, err)
	// An ad hoc text and the where record's conditions must all hold.
	list, err = users.New().Db(db).Debug(true).Adhoc("age > 5").Where(newUser("dave", 0)).Read()
	showUsers("Read ad hoc and where", list, err)
	list, err = users.New().Db(db).Adhoc("age > 20").Where(newUser("dave", 0)).Read()
	showUsers("Read ad hoc and where, ad hoc false", list, err)
	n, err = users.New().Db(db).Debug(true).Adhoc("age > 5").Where(newUser("alice", 0)).Count()
	show("Count ad hoc and where", n, err)
	n, err = users.New().Db(db).Adhoc("age > 20").Where(newUser("dave", 0)).Count()
	show("Count ad hoc and where, ad hoc false", n, err)
	n, err = newUser("", 12).Db(db).Debug(true).Adhoc("age < 20").Where(newUser("dave", 0)).Update()
	show("Update ad hoc and where", n, err)
	n, err = newUser("", 13).Db(db).Adhoc("age > 20").Where(newUser("dave", 0)).Update()
	show("Update ad hoc and where, ad hoc false", n, err)
	n, err = newUser("erin", 50).Db(db).Create()
	show("Create erin", n, err)
	n, err = users.New().Db(db).Debug(true).Adhoc("age > 40").Where(newUser("erin", 0)).Delete()
	show("Delete ad hoc and where", n, err)
	n, err = users.New().Db(db).Adhoc("age > 40").Where(newUser("alice", 0)).Delete()
	show("Delete ad hoc and where, ad hoc false", n, err)
	list, err = users.New().Db(db).Adhoc("age < 20").Read()
	showUsers("Read age < 20", list, err)
	n, err = users.New().Db(db).Adhoc("no such column").Count()
	show("Count of a bad query", n, err)

	fmt.Println("== where record without set fields")
	list, err = users.New().Db(db).Where(newUser("", -3)).Order("age").Read()
	showUsers("Read", list, err)

	fmt.Println("== table name")
	n, err = newUser("eve", 99).Db(db).Tablename("archive").Debug(true).Create()
	show("Create in archive", n, err)
	list, err = users.New().Db(db).Tablename("archive").Read()
	showUsers("Read archive", list, err)
	n, err = users.New().Db(db).Tablename("archive").Debug(true).Count()
	show("Count in archive", n, err)
	n, err = newUser("", 100).Db(db).Tablename("archive").Debug(true).Update()
	show("Update every row of archive", n, err)
	list, err = users.New().Db(db).Tablename("archive").Read()
	showUsers("Read archive", list, err)
	n, err = users.New().Db(db).Tablename("archive").Delete()
	show("Delete every row of archive", n, err)

	fmt.Println("== record returned by Read")
	list, err = users.New().Db(db).Order("name").Read()
	check("read", err)
	first := list[0]
	_, err = first.Create()
	fmt.Println("Create without handle:", err)
	n, err = first.Db(db).Debug(true).Create()
	show("Create without table name", n, err)

	fmt.Println("== update without set fields")
	n, err = users.New().Db(db).Debug(true).Where(newUser("dave", 0)).Update()
	show("Update", n, err)

	fmt.Println("== person")
	for i, email := range []string{"ann@example.org", "ben@example.org", "cid@example.org"} {
		p := person.New().Db(db)
		p.ID = int64(i + 1)
		p.Email = email
		p.Nick = email[:3]
		p.Score = int64(10 * (i + 1))
		n, err = p.Create()
		show("Create "+p.Nick, n, err)
	}
	nullNick := person.New().Db(db).Debug(true)
	nullNick.Nick = "DB::NULL"
	where := person.New()
	where.ID = 2
	n, err = nullNick.Where(where).Update()
	show("Update nick to DB::NULL", n, err)
	fmt.Printf("nick in the record afterwards: %q\n", nullNick.Nick)
	where = person.New()
	where.Email = "ben@example.org"
	plist, err := person.New().Db(db).Where(where).Read()
	showPersons("Read ben", plist, err)
	where = person.New()
	where.Email = "cid@example.org"
	where.Nick = "cid"
	plist, err = person.New().Db(db).Debug(true).Where(where).Read()
	showPersons("Read by two texts", plist, err)
	score := person.New().Db(db).Debug(true)
	score.Score = 5
	n, err = score.Update()
	show("Update without where", n, err)
	where = person.New()
	where.ID = 3
	n, err = person.New().Db(db).Debug(true).Where(where).Delete()
	show("Delete id 3", n, err)
	plist, err = person.New().Db(db).Order("id").Read()
	showPersons("Read all", plist, err)
	n, err = person.New().Db(db).Count()
	show("Count", n, err)

	fmt.Println("== transactions")
	tx, err := db.Begin()
	check("begin", err)
	n, err = newUser("frank", 40).Tx(tx).Create()
	show("Create in transaction", n, err)
	n, err = users.New().Tx(tx).Count()
	show("Count in transaction", n, err)
	check("rollback", tx.Rollback())
	n, err = users.New().Db(db).Count()
	show("Count after rollback", n, err)
	tx, err = db.Begin()
	check("begin", err)
	n, err = newUser("gina", 41).Tx(tx).Create()
	show("Create in transaction", n, err)
	check("commit", tx.Commit())
	n, err = users.New().Db(db).Count()
	show("Count after commit", n, err)
	tx, err = db.Begin()
	check("begin", err)
	n, err = newUser("hank", 42).Db(db).Tx(tx).Create()
	show("Create with handle and transaction", n, err)
	check("rollback", tx.Rollback())
	n, err = users.New().Db(db).Count()
	show("Count after rollback, the handle was used", n, err)

	fmt.Println("== FormatSQL")
	fmt.Println(users.New().FormatSQL("a = ? AND b = ?"))
	fmt.Println(users.New().FormatSQL("no markers"))

	fmt.Println("== JSON and printable form")
	bob := newUser("bob", 42)
	data, err := bob.ToJSON()
	fmt.Println(string(data), err)
	back := users.New()
	err = back.Parse(data)
	fmt.Print(back.String())
	fmt.Println("parsed:", err)
	fmt.Println("number without quotes fails:", back.Parse([]byte(`{"age":42}`)) != nil)
	fmt.Println("broken JSON fails:", back.Parse([]byte(`{`)) != nil)
	fmt.Println(bob)
	x := extras.New()
	x.ID = 7
	x.UUID = "u-1"
	x.URL = "http://example.org/"
	x.User_id = 5
	x.Greeting = "hi"
	data, err = x.ToJSON()
	fmt.Println(string(data), err)

	fmt.Println("== delete all")
	n, err = users.New().Db(db).Where(users.New()).Delete()
	show("Delete", n, err)
	n, err = users.New().Db(db).Count()
	show("Count", n, err)

	// Failures of the query and of a row come back as errors, never as an empty success.
	fmt.Println("== failures are reported")
	_, err = db.Exec("DROP TABLE archive")
	check("drop", err)
	n, err = archive.New().Db(db).Count()
	show("Count on a missing table", n, err)
	n, err = users.New().Db(db).Adhoc("no_such_column > 1").Count()
	show("Count of a bad query", n, err)
	// abs() of the smallest 64-bit number fails in both databases: here for the age 0 only, so
	// the rows before it arrive and the error ends the rows.
	_, err = db.Exec("DELETE FROM users")
	check("delete", err)
	for _, u := range []*users.Users{newUser("ann", 5), newUser("bob", 6), newUser("zed", 0)} {
		_, err = u.Db(db).Create()
		check("create", err)
	}
	const overflow = "abs(age - 9223372036854775807 - 1) > 0"
	rows, err := db.Query("SELECT name FROM users WHERE " + overflow)
	check("query", err)
	seen := 0
	for rows.Next() {
		seen++
	}
	fmt.Println("rows before the error:", seen, "error ends them:", rows.Err() != nil)
	rows.Close()
	list, err = users.New().Db(db).Adhoc(overflow).Read()
	showUsers("Read ended by an error", list, err)
	_, err = db.Exec("INSERT INTO users (name, age) VALUES ('nobody', NULL)")
	check("insert", err)
	list, err = users.New().Db(db).Read()
	showUsers("Read of a NULL into an int64 field", list, err)
	fmt.Println("scan error:", err != nil && strings.Contains(err.Error(), "converting NULL to int64"))
	_, err = db.Exec("CREATE TABLE textage (name TEXT, age TEXT)")
	check("create", err)
	_, err = db.Exec("INSERT INTO textage (name, age) VALUES ('tom', 'old')")
	check("insert", err)
	list, err = users.New().Db(db).Tablename("textage").Read()
	showUsers("Read of a text into an int64 field", list, err)
	fmt.Println("scan error:", err != nil && strings.Contains(err.Error(), "Scan error on column index 1"))
}
