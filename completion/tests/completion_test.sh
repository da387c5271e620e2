#!/usr/bin/env bash
# Drives the bash completion functions as bash-completion does for a user: loads
# the bash_completion library, has it load a program's script from its completions
# folder, fills COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT for a command line,
# calls the registered function and compares COMPREPLY (sorted) with the expected
# replies.
# Usage: completion_test.sh COMPLETION_DIR EXAMPLES_DIR
set -u

completion_dir=$(cd "$1" && pwd)
examples_dir=$(cd "$2" && pwd)
library=${BASH_COMPLETION_LIBRARY:-/usr/share/bash-completion/bash_completion}
[[ -r $library ]] || { echo "bash_completion library missing: $library" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

passed=0 failed=0

# check PROGRAM LINE EXPECTED... : completes LINE in a fresh bash with PATH as set
# now, the cursor at the "@" in LINE or else at its end, and compares the replies
# with EXPECTED (none given: no reply).
check()
{
    local prog=$1 line=$2
    shift 2
    local want got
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
    if [[ $got == "$want" ]]; then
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
label="tablor -t with python3"
check tablor 'tablor -i broken.json -t '
label="tablor -t without python3 and awk"
PATH=$tmp/no-python-no-awk check tablor 'tablor -i tables.json -t '

echo "$passed passed, $failed failed"
((failed == 0))
