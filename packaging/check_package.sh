#!/usr/bin/env bash
# Checks what `make install` and `make package` deliver, touching nothing outside temporary
# folders (the machine's own dpkg database and /usr are never used).
# Usage: check_package.sh build SOURCE_DIR OUT   builds the .deb as `make package` does from two
#                                               copies of the source in different folders (the
#                                               two must be identical) into OUT/package.deb
#        check_package.sh contents OUT BIN_DIR  control fields, file list and modes, copyright
#                                               and changelog; unpacks it and runs each program
#        check_package.sh lintian OUT           lintian: no error, no warning, and only the
#                                               informational tags explained in lintian-info
#        check_package.sh dpkg OUT              installs and removes it in a scratch dpkg root
#                                               (exit 77: needs root or fakeroot)
#        check_package.sh install SOURCE_DIR BUILD_DIR
#                                               make install, then make uninstall, into prefixes
#                                               with blanks and quotes, with and without DESTDIR
set -euo pipefail

mode=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check_package: $*" >&2
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd)

# The installed files below the prefix, with their modes; folders are 0755.
expected_files() {
  local p
  for p in stowlet tablor version; do printf -- '-rwxr-xr-x bin/%s\n' "$p"; done
  for p in stowlet tablor version; do
    printf -- '-rw-r--r-- share/bash-completion/completions/%s\n' "$p"
  done
  printf -- '-rw-r--r-- share/doc/workbench-tools/%s\n' changelog.gz copyright
  for p in stowlet tablor version; do printf -- '-rw-r--r-- share/man/man1/%s.1.gz\n' "$p"; done
}
expected_dirs() {
  printf 'drwxr-xr-x %s\n' bin share share/bash-completion share/bash-completion/completions \
    share/doc share/doc/workbench-tools share/man share/man/man1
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
    # stripped: no symbol table, no debugging information
    if LC_ALL=C readelf -S --wide "$bin/$p" | grep -qE ' \.(symtab|debug_[a-z]+) '; then
      fail "$p is not stripped"
    fi
    gzip -t "$prefix/share/man/man1/$p.1.gz" || fail "$p.1.gz is not a gzip file"
    zcat "$prefix/share/man/man1/$p.1.gz" | grep -q '^\.\(TH\|Dt\) ' || fail "$p.1.gz is not a man page"
    bash -c 'source "$1" && complete -p "$2"' _ "$prefix/share/bash-completion/completions/$p" \
      "$p" >/dev/null || fail "the completion file for $p defines no completion for it"
  done

  # The licence text of LICENSE, in the machine-readable copyright file; the changelog's latest
  # entry is this version.
  local doc=$prefix/share/doc/workbench-tools
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright" || fail "copyright is not in the machine-readable format"
  sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed '1d; s/^ //; s/^\.$//' >"$work/licence"
  sed -n '/^Permission /,$p' "$here/../LICENSE" | diff -u - "$work/licence" ||
    fail "the copyright file does not hold the licence of LICENSE"
  zcat "$doc/changelog.gz" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$want_version" ] ||
    fail "the changelog's latest entry is not $want_version"
}

case "$mode" in
  build)
    src=$(cd "$2" && pwd) out=$3
    rm -rf "$out"
    mkdir -p "$out"
    # Two copies of the source in unlike folders, one built inside itself as `make package`
    # does, the other beside; both with one SOURCE_DATE_EPOCH for the time stamps.
    export SOURCE_DATE_EPOCH=1700000000
    copies=("$work/a/workbench-tools" "$work/b/somewhere/else/src")
    builds=("${copies[0]}/build/package-build" "$work/b/build")
    for i in 0 1; do
      mkdir -p "${copies[i]}"
      if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$src" && git ls-files -z --cached --others --exclude-standard |
          tar --null -T - -cf -) | tar -C "${copies[i]}" -xf -
      else
        tar -C "$src" --exclude=./build --exclude='./build-*' -cf - . | tar -C "${copies[i]}" -xf -
      fi
      "${copies[i]}/packaging/build_package.sh" "${copies[i]}" "${builds[i]}" "$out/$i" \
        >"$out/build-$i.log" 2>&1 || { cat "$out/build-$i.log" >&2; fail "the package build failed"; }
    done
    debs=("$out"/0/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "the build made no single .deb: ${debs[*]}"
    cmp "${debs[0]}" "$out/1/$(basename "${debs[0]}")" ||
      fail "the package differs between the two folders"
    cp "${debs[0]}" "$out/package.deb"
    rm -rf "$out/0" "$out/1"
    echo "ok: $(basename "${debs[0]}"), the same from both folders"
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
  lintian)
    deb=$2/package.deb
    command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps test)"
    # Every tag on standard output, the failure of lintian itself in the exit status.
    lintian -I --fail-on none "$deb" >"$work/tags" 2>"$work/lintian.err" ||
      { cat "$work/lintian.err" >&2; fail "lintian failed"; }
    grep -E '^[A-Z]: ' "$work/tags" >"$work/tags.all" || true
    unexplained=()
    while IFS= read -r line; do
      tag=${line#[A-Z]: workbench-tools: }
      explained=false
      if [[ $line == "I: "* ]]; then
        while IFS= read -r pattern; do
          [[ -z $pattern || $pattern == "#"* ]] && continue
          # shellcheck disable=SC2053
          [[ $tag == $pattern ]] && explained=true && break
        done <"$here/lintian-info"
      fi
      $explained || unexplained+=("$line")
    done <"$work/tags.all"
    ((${#unexplained[@]} == 0)) || fail "lintian: $(printf '\n  %s' "${unexplained[@]}")"
    echo "ok: lintian, $(grep -c . "$work/tags.all") informational tags, each explained"
    ;;
  install)
    src=$(cd "$2" && pwd) build=$(cd "$3" && pwd)
    want_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    run_make() {  # run_make TARGET DESTDIR PREFIX: as a user would, from the source folder
      env -u MAKEFLAGS -u MAKELEVEL make -C "$src" "$1" BUILD="$build" DESTDIR="$2" PREFIX="$3" \
        >"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; fail "make $1 failed"; }
    }
    # A prefix of its own, empty before: empty after. A DESTDIR whose prefix already holds some
    # of the folders that installing fills: those stay, and only those. Installing twice
    # before uninstalling forgets none of the folders the first install created.
    for case in own staged; do
      if [ $case = own ]; then
        destdir="" prefix="$work/it's a prefix" root="$work/it's a prefix" installs=1
        mkdir -p "$root"
      else
        destdir="$work/stage \"root\"" prefix=/usr/local root="$work/stage \"root\"/usr/local"
        installs=2
        mkdir -p "$root/share/man" "$root/bin"
      fi
      list_tree "$root" >"$work/before"
      for ((i = 0; i < installs; i++)); do run_make install "$destdir" "$prefix"; done
      { expected_dirs; expected_files; } | LC_ALL=C sort -k2 >"$work/want"
      list_tree "$root" >"$work/got"
      diff -u "$work/want" "$work/got" || fail "the prefix holds other files or modes ($case)"
      check_programs "$root/bin" "$root" "$build/bin"
      run_make uninstall "$destdir" "$prefix"
      list_tree "$root" >"$work/after"
      diff -u "$work/before" "$work/after" || fail "make uninstall left the prefix changed ($case)"
    done
    echo "ok: make install and make uninstall, with and without DESTDIR"
    ;;
  *)
    echo "usage: $0 build SOURCE_DIR OUT | contents OUT BIN_DIR | lintian OUT | dpkg OUT |" \
      "install SOURCE_DIR BUILD_DIR" >&2
    exit 2
    ;;
esac
