#!/usr/bin/env bash
# Checks the manual pages: no output at all from groff's warnings nor from mandoc's
# lint (style level included), every section a reader looks for, and in OPTIONS every
# option and parameter that the program's own usage screen lists.
# Usage: lint.sh MAN_DIR VERSION_PROGRAM TABLOR_PROGRAM STOWLET_PROGRAM
set -u

man_dir=$1
version_bin=$2 tablor_bin=$3 stowlet_bin=$4
passed=0 failed=0

fail()
{
    failed=$((failed + 1))
    printf 'FAIL %s: %s\n' "$1" "$2"
    [[ -n ${3-} ]] && printf '%s\n' "$3" | sed 's/^/    /'
}

# option_words PAGE: the words of the macro lines of the OPTIONS section, with roff's
# \- read as a hyphen, one a line.
option_words()
{
    awk '/^\.SH / { inside = ($2 == "OPTIONS") ; next }
         inside && /^\./ { print }' "$1" |
        sed 's/\\-/-/g; s/"/ /g; s/\\f[BIRP]//g' | tr ' ,' '\n\n' | sed '/^$/d'
}

sections=("NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "ENVIRONMENT" "FILES"
    "EXAMPLES" "DIAGNOSTICS" "NOTES" "SEE ALSO")

# The options each program lists on its usage screen.
version_options=$("$version_bin" --help | awk '/^PARAMETERS/ { on = 1; next } on && /^  [^ ]/ { print $1 }')
tablor_options=$("$tablor_bin" -h 2>&1 | awk '/^  -/ { print $1 }')
tablor_options+=$'\n-h\n-help'
stowlet_options=$("$stowlet_bin" | grep -o ' -[a-z]' | tr -d ' ')

for prog in version tablor stowlet; do
    page=$man_dir/$prog.1

    out=$(groff -man -ww -z "$page" 2>&1)
    if [[ $? -ne 0 || -n $out ]]; then fail "$prog.1" "groff -man -ww -z" "$out"; else passed=$((passed + 1)); fi

    out=$(mandoc -Tlint -W style "$page" 2>&1)
    if [[ $? -ne 0 || -n $out ]]; then fail "$prog.1" "mandoc -Tlint" "$out"; else passed=$((passed + 1)); fi

    missing=()
    for s in "${sections[@]}"; do
        grep -qxE "\.SH \"?$s\"?" "$page" || missing+=("$s")
    done
    if ((${#missing[@]})); then fail "$prog.1" "missing sections: ${missing[*]}"; else passed=$((passed + 1)); fi

    words=$(option_words "$page")
    options_var=${prog}_options
    undocumented=()
    [[ -n ${!options_var} ]] || undocumented+=("(no options read from $prog)")
    while read -r opt; do
        [[ -z $opt ]] && continue
        grep -qxF -- "$opt" <<<"$words" || undocumented+=("$opt")
    done <<<"${!options_var}"
    if ((${#undocumented[@]})); then
        fail "$prog.1" "options not in OPTIONS: ${undocumented[*]}"
    else
        passed=$((passed + 1))
    fi

    if [[ $prog != version ]] && ! grep -q '^//go:generate' "$page"; then
        fail "$prog.1" "no //go:generate line in EXAMPLES"
    else
        passed=$((passed + 1))
    fi
done

echo "$passed passed, $failed failed"
((failed == 0))
