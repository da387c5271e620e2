#!/usr/bin/env bash
# Checks the manual pages: no output at all from groff's warnings nor from mandoc's
# lint (style level included), every section a reader looks for, in OPTIONS every
# option and parameter that the program's own usage screen lists, and in ENVIRONMENT
# every environment variable the program reads.
# Usage: lint.sh MAN_DIR VERSION_PROGRAM TABLOR_PROGRAM STOWLET_PROGRAM
set -u

man_dir=$1
source_dir=$(cd "$man_dir/.." && pwd)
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

# environment_tags PAGE: the names the ENVIRONMENT section describes (the tags of its
# .TP paragraphs), one a line.
environment_tags()
{
    awk '/^\.SH / { inside = ($2 == "ENVIRONMENT"); next }
         inside && tag { print $2 } { tag = inside && /^\.TP/ }' "$1"
}

sections=("NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "ENVIRONMENT" "FILES"
    "EXAMPLES" "DIAGNOSTICS" "NOTES" "SEE ALSO")

# The options each program lists on its usage screen.
version_options=$("$version_bin" --help | awk '/^PARAMETERS/ { on = 1; next } on && /^  [^ ]/ { print $1 }')
tablor_options=$("$tablor_bin" -h 2>&1 | awk '/^  -/ { print $1 }')
tablor_options+=$'\n-h\n-help'
stowlet_options=$("$stowlet_bin" | grep -o ' -[a-z]' | tr -d ' ')

# The environment variables the programs' code reads: every getenv() call of the
# sources outside the tests names one. A program reads a variable when the call is
# linked into it, that is when the built program holds the name. The one call
# without a name reads the variables a program registers with the console
# framework; its usage screen lists them (no program registers any).
sources=$(cd "$source_dir" && find . \( -path ./build\* -o -name tests -o -path ./bench -o -path ./fuzz \) \
    -prune -o \( -name '*.cc' -o -name '*.h' \) -print)
variables=$(cd "$source_dir" && grep -ohE '\bgetenv\("[A-Za-z_][A-Za-z0-9_]*"\)' $sources |
    sed 's/.*("//; s/")//' | sort -u)
unnamed=$(cd "$source_dir" && grep -nE '\bgetenv\([^"]' $sources | grep -v '^\./application/v3/param\.cc:')
if [[ -z $variables ]]; then
    fail "sources" "no getenv() call found under $source_dir"
elif [[ -n $unnamed ]]; then
    fail "sources" "getenv() calls whose variable the lint cannot tell" "$unnamed"
else
    passed=$((passed + 1))
fi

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

    bin_var=${prog}_bin
    tags=$(environment_tags "$page")
    unlisted=()
    for var in $variables; do
        LC_ALL=C grep -qaw -- "$var" "${!bin_var}" && ! grep -qxF -- "$var" <<<"$tags" &&
            unlisted+=("$var")
    done
    if ((${#unlisted[@]})); then
        fail "$prog.1" "environment variables read but not in ENVIRONMENT: ${unlisted[*]}"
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
