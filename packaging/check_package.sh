#!/usr/bin/env bash
# Checks what `make install` and `make package` deliver, from a build tree, touching nothing
# outside temporary folders (the machine's own dpkg database and /usr are never used).
# Usage: check_package.sh build BUILD_DIR OUT   builds the .deb twice with one SOURCE_DATE_EPOCH
#                                               (the two must be identical) into OUT/
#        check_package.sh contents OUT BIN_DIR  control fields, file list and modes; unpacks it
#                                               and runs each packaged program once
#        check_package.sh dpkg OUT              installs and removes it in a scratch dpkg root
#                                               (exit 77: needs root or fakeroot)
#        check_package.sh install BUILD_DIR     cmake --install into a temporary prefix
set -euo pipefail

mode=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check_package: $*" >&2
  exit 1
}

# The installed files below the prefix, with their modes; folders are 0755.
expected_files() {
  local p
  for p in stowlet tablor version; do printf -- '-rwxr-xr-x bin/%s\n' "$p"; done
  for p in stowlet tablor version; do
    printf -- '-rw-r--r-- share/bash-completion/completions/%s\n' "$p"
  done
  for p in stowlet tablor version; do printf -- '-rw-r--r-- share/man/man1/%s.1.gz\n' "$p"; done
}
expected_dirs() {
  printf 'drwxr-xr-x %s\n' bin share share/bash-completion share/bash-completion/completions \
    share/man share/man/man1
}

# Lists a tree as "mode path" lines, relative to $1, sorted.
list_tree() {
  (cd "$1" && find . -mindepth 1 -printf '%M %P\n' | LC_ALL=C sort -k2)
}

# Runs the programs in $1 once each (as a user would, by name) and the man pages and completions
# below $2 (the prefix); $3 is the folder of the build's own programs for comparison.
check_programs() {
  local bin=$1 prefix=$2 built=$3 p
  run() {  # run NAME ARG...: the program started as NAME, in an empty folder, no colours
    (cd "$work/empty" && PATH="$bin:/usr/bin:/bin" TERM=dumb "$@")
  }
  mkdir -p "$work/empty"
  [ "$(run version --version)" = "[info] io.zorvik.dev.version, $want_version" ] ||
    fail "version --version printed: $(run version --version)"
  run tablor >"$work/out" 2>"$work/err" || fail "tablor without arguments failed"
  [ "$(cat "$work/out")" = "tablor, [n.n.n], [yyyy.mm.dd]" ] || fail "tablor printed: $(cat "$work/out")"
  (cd "$work/empty" && PATH="$built:/usr/bin:/bin" tablor 2>"$work/err.built" >/dev/null) ||
    fail "the built tablor failed"
  cmp "$work/err" "$work/err.built" || fail "tablor's usage differs from the built program's"
  [ "$(run stowlet)" = "[usage] stowlet -d /path/to/assets -o assets.go" ] ||
    fail "stowlet printed: $(run stowlet)"

  for p in stowlet tablor version; do
    gzip -t "$prefix/share/man/man1/$p.1.gz" || fail "$p.1.gz is not a gzip file"
    zcat "$prefix/share/man/man1/$p.1.gz" | grep -q '^\.\(TH\|Dt\) ' || fail "$p.1.gz is not a man page"
    bash -c 'source "$1" && complete -p "$2"' _ "$prefix/share/bash-completion/completions/$p" \
      "$p" >/dev/null || fail "the completion file for $p defines no completion for it"
  done
}

case "$mode" in
  build)
    build=$(cd "$2" && pwd) out=$3
    rm -rf "$out"
    mkdir -p "$out"
    # The time stamps in the package come from SOURCE_DATE_EPOCH, so two builds are identical.
    export SOURCE_DATE_EPOCH=1700000000
    for try in a b; do
      (cd "$build" && cpack -G DEB -B "$out/$try") >"$out/cpack-$try.log" ||
        { cat "$out/cpack-$try.log" >&2; fail "cpack failed"; }
    done
    debs=("$out"/a/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
    cmp "${debs[0]}" "$out/b/$(basename "${debs[0]}")" || fail "two builds of the package differ"
    cp "${debs[0]}" "$out/package.deb"
    rm -rf "$out/a" "$out/b"
    echo "ok: $(basename "${debs[0]}")"
    ;;
  contents)
    deb=$2/package.deb built=$(cd "$3" && pwd)
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = workbench-tools ] || fail "Package: $(field Package)"
    want_version=$(field Version)
    [[ $want_version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "Version: $want_version"
    [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
    [ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"
    depends=$(field Depends)
    for lib in libc6 'libstdc\+\+6' 'libicu[0-9]+'; do
      [[ ", $depends," =~ ,\ ${lib}\ \( ]] || fail "Depends lacks $lib: $depends"
    done

    # Every file and folder, with owner root and no others, under /usr.
    { expected_dirs; expected_files; } | sed 's| | usr/|' | LC_ALL=C sort -k2 >"$work/want"
    printf 'drwxr-xr-x usr\n' >>"$work/want"
    LC_ALL=C sort -k2 -o "$work/want" "$work/want"
    dpkg-deb -c "$deb" | awk '{ sub(/^\.\//, "", $6); sub(/\/$/, "", $6); print $1, $6 }' |
      LC_ALL=C sort -k2 >"$work/got"
    diff -u "$work/want" "$work/got" || fail "the package holds other files or modes"
    owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
    [ "$owners" = root/root ] || fail "owners in the package: $owners"

    dpkg-deb -x "$deb" "$work/root"
    check_programs "$work/root/usr/bin" "$work/root/usr" "$built"
    echo "ok: $(field Package) $want_version, Depends: $depends"
    ;;
  dpkg)
    deb=$2/package.deb
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
      if ! command -v fakeroot >/dev/null; then
        echo "skipped: installing into a scratch dpkg root needs root or fakeroot"
        exit 77
      fi
      as_root=(fakeroot)
    fi
    root=$work/sysroot admin=$work/sysroot/var/lib/dpkg
    mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
    # The scratch database knows the packages named in Depends as this machine has them, so
    # installing checks that they are satisfied here.
    : >"$admin/status"
    for name in $(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/:.*//; s/ //g'); do
      dpkg-query --status "$name" >>"$admin/status" 2>/dev/null || true
      echo >>"$admin/status"
    done
    # Own log; every path included, whatever this machine's dpkg.cfg.d leaves out (man pages).
    dpkg_root() {
      "${as_root[@]}" dpkg --root="$root" --log="$work/dpkg.log" --path-include='*' "$@"
    }

    dpkg_root --install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "dpkg --install failed"; }
    status=$(dpkg-query --admindir="$admin" -W -f='${Status}' workbench-tools)
    [ "$status" = "install ok installed" ] || fail "status after install: $status"
    (cd "$root" && find usr -mindepth 1 -printf '%P\n' | LC_ALL=C sort) >"$work/got"
    { expected_dirs; expected_files; } | cut -d' ' -f2 | LC_ALL=C sort >"$work/want"
    diff -u "$work/want" "$work/got" || fail "installed files differ"

    dpkg_root --remove workbench-tools >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg --remove failed"; }
    left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print)
    [ -z "$left" ] || fail "left behind after removal: $left"
    if dpkg-query --admindir="$admin" -W workbench-tools >/dev/null 2>&1; then
      fail "still known after removal: $(dpkg-query --admindir="$admin" -W -f='${Status}' workbench-tools)"
    fi
    echo "ok: installed and removed cleanly in a scratch root"
    ;;
  install)
    build=$(cd "$2" && pwd)
    prefix=$work/prefix
    want_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
    { expected_dirs; expected_files; } | LC_ALL=C sort -k2 >"$work/want"
    list_tree "$prefix" >"$work/got"
    diff -u "$work/want" "$work/got" || fail "the prefix holds other files or modes"
    check_programs "$prefix/bin" "$prefix" "$build/bin"
    echo "ok: programs, man pages and completions in the prefix"
    ;;
  *)
    echo "usage: $0 build BUILD_DIR OUT | contents OUT BIN_DIR | dpkg OUT | install BUILD_DIR" >&2
    exit 2
    ;;
esac
