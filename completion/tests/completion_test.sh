#!/usr/bin/env bash
# Drives the bash completion functions as bash-completion does for a user: loads
# the bash_completion library, has it load a program's script from its completions
# folder, fills COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT for a command line,
# calls the registered function and compares COMPREPLY (sorted) with the expected
# replies. A few lines are also typed into an interactive bash on a terminal, to
# see what readline shows and inserts.
# Usage: completion_test.sh COMPLETION_DIR EXAMPLES_DIR
set -u

completion_dir=$(cd "$1" && pwd)
examples_dir=$(cd "$2" && pwd)
library=${BASH_COMPLETION_LIBRARY:-/usr/share/bash-completion/bash_completion}
[[ -r $library ]] || { echo "bash_completion library missing: $library" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

passed=0 failed=0

# The most seconds one completion may take, bash's and python3's start included:
# far above the usual fraction of a second even on a busy machine, and below the
# minutes that a reader quadratic in the file's size takes on the big files.
bound=30

# check PROGRAM LINE EXPECTED... : completes LINE in a fresh bash with PATH as set
# now, the cursor at the "@" in LINE or else at its end, and compares the replies
# with EXPECTED (none given: no reply); it fails too when that takes over $bound s.
check()
{
    local prog=$1 line=$2
    shift 2
    local want got start=${EPOCHREALTIME/./} took
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    got=$(cd "$tmp/work" && PROG=$prog LINE=$line LIB=$library \
        BASH_COMPLETION_USER_DIR=$tmp/user bash --norc --noprofile -c '
        source "$LIB" || exit 3
        # load the script the way bash-completion does on the first TAB
        __load_completion "$PROG" || exit 3
        registration=$(complete -p "$PROG") || exit 4
        func=${registration#* -F }
        func=${func%% *}
        # split the line into words as readline does: at blanks, and at "="
        # (one of COMP_WORDBREAKS) as a word of its own
        split_words() {
            local p parts
            read -ra parts <<<"$1"
            for p in "${parts[@]}"; do
                while [[ $p == *=* ]]; do
                    [[ ${p%%=*} ]] && COMP_WORDS+=("${p%%=*}")
                    COMP_WORDS+=("=")
                    p=${p#*=}
                done
                [[ $p ]] && COMP_WORDS+=("$p")
            done
        }
        before=${LINE%%@*} after=${LINE#*@}
        [[ $LINE == *@* ]] || after=""
        COMP_WORDS=()
        split_words "$before"
        [[ $before == *[\ =] ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        split_words "$after"
        COMP_LINE=$before$after
        COMP_POINT=${#before}
        COMPREPLY=()
        prev=""
        ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
        "$func" "$PROG" "${COMP_WORDS[COMP_CWORD]}" "$prev"
        ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}"
        exit 0
    ' | LC_ALL=C sort)
    [[ $# -eq 0 ]] && want=""
    took=$(((${EPOCHREALTIME/./} - start) / 1000))
    if ((took > bound * 1000)); then
        failed=$((failed + 1))
        printf 'FAIL (%s): %s took %d ms\n' "$label" "$line" "$took"
    elif [[ $got == "$want" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL (%s): %s\n  want: %s\n  got:  %s\n' "$label" "$line" \
            "$(tr "\n" " " <<<"$want")" "$(tr "\n" " " <<<"$got")"
    fi
}

# The scripts as bash-completion finds them among its completions.
mkdir "$tmp/user"
ln -s "$completion_dir" "$tmp/user/completions"

# A working folder with a description, files and folders to complete.
mkdir -p "$tmp/work/schemas" "$tmp/work/assets/css" "$tmp/work/out dir"
cd "$tmp/work" || exit 1
cp "$examples_dir/tables.json" tables.json
touch notes.txt other.json schemas/a.json
cat >tricky.json <<'JSON'
[ {"Name": "orders", "columns": [{"name": "id", "type": "INT"}],
   "comment": "a \"name\": \"fake\" inside a string", "key": ["id"]},
  {"columns": [{"name": "sku", "type": "TEXT"}], "NAME": "items"},
  null,
  {"name": "orders"},
  {"name": "users"}]
JSON
printf '[{"name": "users"}, {"name": ' >broken.json
mkfifo pipe.json
# Descriptions kept out of the working folder (its listing is checked above): names
# that need quoting and escapes of every kind, and big files.
mkdir "$tmp/data"
cat >"$tmp/data/names.json" <<'JSON'
[{"name": "it's"}, {"name": "two words"}, {"name": "users"}, {"name": "a\"b$c`d\\e"},
 {"name": "caf\u00e9 \ud83d\ude00"}, {"name": "line\nbreak"}, {"name": "tab\there"}]
JSON

# At the size limit of 4 MiB, below it and above it: 1,500 tables of 30 columns
# (4.07 MB); text that is no JSON but full of quotes, brackets and
# backslashes; one name of two million escaped quotes; and 50 MB of tables.
LC_ALL=C awk 'BEGIN {
    printf "["
    for (i = 1; i <= 1500; i++) {
        printf "%s{\"name\": \"t%d\", \"columns\": [", (i > 1 ? ",\n" : ""), i
        for (j = 1; j <= 30; j++)
            printf "%s{\"name\": \"column_%d\", \"type\": \"VARCHAR(255)\", \"comment\": \"a \\\"quoted\\\" {x: [y]}\"}",
                (j > 1 ? ", " : ""), j
        printf "], \"key\": [\"column_1\"]}"
    }
    print "]"
}' >"$tmp/data/big.json"
yes 'x"{[\"]}:,"y\' | head -c 4000000 >"$tmp/data/junk.json"
{ printf '[{"name": "'; yes '\"' | head -c 4000000 | tr -d '\n'; printf '"}]'; } >"$tmp/data/quotes.json"
{ printf '[\n'; yes '{"name": "t1", "columns": [{"name": "id", "type": "INT"}]},' | head -n 900000
  printf '{"name": "t2"}]\n'; } >"$tmp/data/huge.json"

# Folders holding every program of PATH but python3, and but python3 and awk, so
# the table-name reader's fallbacks run as on a machine without them.
for variant in no-python no-python-no-awk; do
    mkdir "$tmp/$variant"
    for dir in ${PATH//:/ }; do
        # one ln per folder; a name already linked from an earlier folder stays
        [[ -d $dir ]] && ln -s "$dir"/* "$tmp/$variant/" 2>/dev/null
    done
    rm -f "$tmp/$variant"/python3*
done
rm -f "$tmp/no-python-no-awk"/*awk

label=version
check version 'version ' init major minor maint dvlp --version --debug --nocolor --help
check version 'version m' major minor maint
check version 'version --' --version --debug --nocolor --help
check version 'version --n' --nocolor
check version 'version init ' true
check version 'version minor ' --version --debug --nocolor --help
check version 'version init true ' --version --debug --nocolor --help
check version 'version --nocolor ma' major maint

label=stowlet
check stowlet 'stowlet ' -d -o
check stowlet 'stowlet -d ' 'assets' 'out dir' 'schemas'
check stowlet 'stowlet -d as' 'assets'
check stowlet 'stowlet -d assets/' 'assets/css'
check stowlet 'stowlet -o ' 'assets' 'broken.json' 'notes.txt' 'other.json' 'out dir' \
    'pipe.json' 'schemas' 'tables.json' 'tricky.json'
check stowlet 'stowlet -o no' 'notes.txt'
check stowlet 'stowlet -d assets ' -d -o
check stowlet 'stowlet -d assets -o assets.go -' -d -o

label=tablor
check tablor 'tablor ' -sql -golang -no-drop -i -t -h -help
check tablor 'tablor -s' -sql
check tablor 'tablor --' --sql --golang --no-drop --i --t --h --help
check tablor 'tablor --no' --no-drop
check tablor 'tablor -sql -i ' 'assets' 'broken.json' 'other.json' 'out dir' 'pipe.json' \
    'schemas' 'tables.json' 'tricky.json'
check tablor 'tablor -i t' 'tables.json' 'tricky.json'
check tablor 'tablor -i=t' 'tables.json' 'tricky.json'
check tablor 'tablor --i=t' 'tables.json' 'tricky.json'
check tablor 'tablor -i schemas/' 'schemas/a.json'
check tablor 'tablor -help '

for variant in python3 no-python; do
    [[ $variant == no-python ]] && path=$tmp/no-python || path=$PATH
    label="tablor -t with $variant"
    PATH=$path check tablor 'tablor -sql -i tables.json -t ' users person
    PATH=$path check tablor 'tablor -sql -i tables.json -t p' person
    PATH=$path check tablor 'tablor -i=tables.json -golang -t ' users person
    PATH=$path check tablor 'tablor --i tables.json -t=u' users
    PATH=$path check tablor 'tablor --i=tables.json -t u' users
    PATH=$path check tablor "tablor -i '$examples_dir/tables.json' -t " users person
    PATH=$path check tablor 'tablor -i tricky.json -t ' orders items users
    PATH=$path check tablor 'tablor -i other.json -i tables.json -t ' users person
    PATH=$path check tablor 'tablor -t u@ -i tables.json' users
    # no file, a missing one, an empty one, a FIFO (never opened) or a folder: nothing
    PATH=$path check tablor 'tablor -sql -t '
    PATH=$path check tablor 'tablor -i missing.json -t '
    PATH=$path check tablor 'tablor -i other.json -t '
    PATH=$path check tablor 'tablor -i pipe.json -t '
    PATH=$path check tablor 'tablor -i schemas -t '
    # the word after -t is its value, so -i here names no file
    PATH=$path check tablor 'tablor -t -i tables.json -t '
done
for variant in python3 no-python; do
    [[ $variant == no-python ]] && path=$tmp/no-python || path=$PATH
    label="tablor -t with $variant, quoting"
    # a list shows the names as they are (readline quotes what it inserts)
    PATH=$path check tablor 'tablor -i ../data/names.json -t ' "it's" 'two words' users \
        'a"b$c`d\e' 'café 😀' "tab"$'\t'"here"
    # one reply is inserted at once: quoted for the quote the word opens
    PATH=$path check tablor 'tablor -i ../data/names.json -t i' "it\\'s"
    PATH=$path check tablor "tablor -i ../data/names.json -t it\\'" "it\\'s"
    PATH=$path check tablor 'tablor -i ../data/names.json -t "i' "it's"
    PATH=$path check tablor "tablor -i ../data/names.json -t 'i" "it'\\''s"
    PATH=$path check tablor 'tablor -i ../data/names.json -t tw' 'two\ words'
    PATH=$path check tablor 'tablor -i ../data/names.json -t "a' 'a\"b\$c\`d\\e'
    PATH=$path check tablor "tablor -i ../data/names.json -t 'a" 'a"b$c`d\e'
    PATH=$path check tablor 'tablor -i ../data/names.json -t a' 'a\"b\$c\`d\\e'
    PATH=$path check tablor 'tablor -i ../data/names.json -t "ca' 'café 😀'
    PATH=$path check tablor 'tablor -i ../data/names.json -t ta' "\$'tab\\there'"
    PATH=$path check tablor 'tablor -i ../data/names.json -t u' users
    PATH=$path check tablor 'tablor -i broken.json -t '

    label="tablor -t with $variant, big files"
    PATH=$path check tablor 'tablor -i ../data/big.json -t t149' t149 t1490 t1491 t1492 t1493 \
        t1494 t1495 t1496 t1497 t1498 t1499
    PATH=$path check tablor 'tablor -i ../data/big.json -t t7' t7 $(seq -f 't%g' 70 79) \
        $(seq -f 't%g' 700 799)
    PATH=$path check tablor 'tablor -i ../data/junk.json -t '
    PATH=$path check tablor 'tablor -i ../data/quotes.json -t t'
    PATH=$path check tablor 'tablor -i ../data/huge.json -t '
    PATH=$path check tablor 'tablor -i ../data/huge.json -t t'
done
# On a terminal: what readline inserts and lists. An interactive bash, fed through
# a FIFO, with the completion loaded and a tablor that prints its arguments; in its
# folder a folder named like a table. The last argument is the table name.
label="tablor -t on a terminal"
mkdir -p "$tmp/tty/users"
cp "$tmp/data/names.json" "$tmp/tty/"
cat >"$tmp/tty/rc" <<RC
source "$library"
source "$completion_dir/tablor"
tablor() { printf '<%s>\n' "\${@: -1}"; }
bind 'set enable-bracketed-paste off'
PS1='$ '
RC
mkfifo "$tmp/tty/in"
(cd "$tmp/tty" && TERM=dumb timeout 120 script -qec 'bash --noprofile --rcfile rc -i' /dev/null \
    <in >out 2>&1) &
exec 3>"$tmp/tty/in"
# wait_for TEXT: waits (at most 60 s) until the terminal has shown TEXT since the
# byte offset $mark.
wait_for()
{
    local i
    for ((i = 0; i < 600; i++)); do
        tail -c +$((mark + 1)) "$tmp/tty/out" | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
tty_check()
{
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL (%s): %s\n' "$label" "$*"
        tr -d '\r' <"$tmp/tty/out" | sed 's/^/    /'
    fi
}
mark=0
printf '%s\t\n' 'tablor -i names.json -t "i' 'tablor -i names.json -t i' \
    'tablor -i names.json -t u' 'tablor -i names.json -t tw' \
    "tablor -i names.json -t 'a" 'tablor -i names.json -t "ca' >&3
tty_check wait_for '<café 😀>'
printf '%s\n' '<it'\''s>' '<it'\''s>' '<users>' '<two words>' '<a"b$c`d\e>' '<café 😀>' \
    >"$tmp/tty/want"
tty_check diff -u "$tmp/tty/want" <(tr -d '\r' <"$tmp/tty/out" | grep -a '^<')
# the list shows each name as it is
mark=$(stat -c %s "$tmp/tty/out")
printf 'tablor -i names.json -t \t\t' >&3
tty_check wait_for 'two words'
tty_check wait_for "it's"
tty_check wait_for 'a"b$c`d\e'
printf '\025exit\n' >&3
exec 3>&-
wait

label="tablor -t without python3 and awk"
PATH=$tmp/no-python-no-awk check tablor 'tablor -i tables.json -t '

echo "$passed passed, $failed failed"
((failed == 0))
