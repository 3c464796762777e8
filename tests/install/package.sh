#!/usr/bin/env bash
# The install tree of `cmake --install --prefix` and the Debian package of
# cpack, unpacked with dpkg -x into a scratch root. In both: the programs run
# (the usage screen, and a whole run whose table matches the build's), the man
# pages render without warnings, the completion and the examples are there,
# and nothing else is. The package also names its shared-library dependencies
# and gives every file to root.
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat

failures=0
fail() { echo "FAIL: $*"; failures=1; }

programs=(MIVO MIPA)
pages=(MIVO MIPA)
[[ -x $build/rhscheck ]] && programs+=(rhscheck)
[[ -f $source/man/rhscheck.1 ]] && pages+=(rhscheck)

# The examples as they are installed: the problems, their README and plot.gp,
# not what runs in the folder left there.
example_files() {
  (cd "$source/examples" && find . -type f \( -name '*.rhs' -o -name '*.ivp' -o -name README.md -o -name plot.gp \)) \
    | sed 's|^\./||' | sort
}

# The files an installation may hold, relative to its prefix.
expected_files() {
  local p f
  for p in "${programs[@]}"; do echo "bin/$p"; done
  for p in "${pages[@]}"; do echo "share/man/man1/$p.1.gz"; done
  echo share/bash-completion/completions/MIVO
  echo share/bash-completion/completions/MIPA
  [[ -x $build/rhscheck ]] && echo share/bash-completion/completions/rhscheck
  example_files | sed 's|^|share/doc/odesolvers/examples/|'
  echo share/doc/odesolvers/copyright
  echo share/doc/odesolvers/changelog.gz
  # A statically linked build tells lintian why it embeds GMP.
  if ! ldd "$build/MIVO" 2>/dev/null | grep -q libgmp; then
    echo share/lintian/overrides/odesolvers
  fi
}

# check_tree PREFIX: the installed files of one installation.
check_tree() {
  local prefix=$1 p
  local listed
  listed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  if [[ $listed != "$(expected_files | sort)" ]]; then
    fail "$prefix holds other files than expected:"
    diff <(expected_files | sort) <(echo "$listed")
  fi

  for p in "${programs[@]}"; do
    [[ -x $prefix/bin/$p && ! -L $prefix/bin/$p ]] || fail "$prefix/bin/$p is not an executable file"
  done
  local run=$work/run
  for p in MIVO MIPA; do
    rm -rf "$run"; mkdir -p "$run"
    (cd "$run" && "$prefix/bin/$p" </dev/null >out 2>err)
    local status=$?
    [[ $status -eq 15 ]] || fail "$p without arguments: status $status, not 15 (the usage screen)"
    grep -q "$p f1.RHS f2.IVP" "$run/out" || fail "$p without arguments shows no usage screen"
  done

  # A whole run on an installed example gives the build's table and image.
  rm -rf "$run"; mkdir -p "$run/installed" "$run/built"
  cp "$prefix"/share/doc/odesolvers/examples/osc.* "$run/installed/"
  cp "$source"/examples/osc.* "$run/built/"
  (cd "$run/installed" && "$prefix/bin/MIVO" osc.rhs osc.ivp </dev/null >/dev/null 2>&1) \
    || fail "installed MIVO on osc: status $?"
  (cd "$run/built" && "$build/MIVO" osc.rhs osc.ivp </dev/null >/dev/null 2>&1)
  for f in oscosc.txt oscosc.pcx; do
    cmp -s "$run/installed/$f" "$run/built/$f" || fail "installed MIVO wrote another $f than the build's"
  done

  for p in "${pages[@]}"; do
    local page=$prefix/share/man/man1/$p.1.gz
    [[ -e $page ]] || { fail "no man page $p(1)"; continue; }
    man --warnings -l "$page" >"$work/page" 2>"$work/warnings"
    local status=$?
    [[ $status -eq 0 ]] || fail "man -l $p.1.gz: status $status"
    [[ -s $work/warnings ]] && { fail "man -l $p.1.gz warns:"; cat "$work/warnings"; }
    grep -q "EXIT STATUS" "$work/page" || fail "man -l $p.1.gz shows no EXIT STATUS section"
  done
  [[ $(readlink "$prefix/share/man/man1/MIPA.1.gz") == MIVO.1.gz ]] \
    || fail "MIPA(1) is not a link to MIVO(1)"
  [[ $(readlink "$prefix/share/bash-completion/completions/MIPA") == MIVO ]] \
    || fail "the MIPA completion is not a link to MIVO's"
  cmp -s "$prefix/share/bash-completion/completions/MIVO" "$source/completion/MIVO" \
    || fail "the installed completion differs from completion/MIVO"
  local f
  while read -r f; do
    cmp -s "$source/examples/$f" "$prefix/share/doc/odesolvers/examples/$f" \
      || fail "the installed example $f differs from examples/$f"
  done < <(example_files)
}

echo "== cmake --install --prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install: status $?"
check_tree "$work/prefix"

echo "== cpack -G DEB"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
  exit 1
fi
debs=("$work"/package/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { fail "cpack made no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "${deb##*/}"

[[ $(dpkg-deb -f "$deb" Package) == odesolvers ]] || fail "package name is not odesolvers"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
grep -qxF libc6 <<<"$depends_names" || fail "Depends does not name libc6"
# The programs encode their terminal images themselves: no image library. The
# C++ library, MPFR and GMP are linked into them.
for lib in libsixel1 libchafa0 libglib2.0-0 libstdc++6 libmpfr6 libgmp10; do
  grep -qxF "$lib" <<<"$depends_names" && fail "Depends names $lib"
done
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
[[ $owners == root/root ]] || fail "package files are owned by $owners, not root/root"

# lintian as Debian's archive checks packages, pedantic and informational
# tags included: no error, and none of the tags a package of ours once had.
if command -v lintian >/dev/null; then
  lintian -I -E --pedantic "$deb" >"$work/lintian" 2>"$work/lintian.err"
  cat "$work/lintian"
  grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
  for tag in no-copyright-file no-changelog bogus-mail-host hardening-no-bindnow hardening-no-relro \
             hardening-no-fortify-functions hardening-no-pie binary-has-unneeded-section; do
    grep -q ": $tag" "$work/lintian" && fail "lintian: $tag"
  done
  grep -v 'running with root privileges' "$work/lintian.err" | grep . && fail "lintian failed to run"
else
  fail "lintian is missing (scripts/install-deps installs it)"
fi
dpkg -x "$deb" "$work/root" || fail "dpkg -x: status $?"
# The changelog names this version and is signed by the package's maintainer.
changelog=$(zcat "$work/root/usr/share/doc/odesolvers/changelog.gz" 2>/dev/null)
[[ $(head -1 <<<"$changelog") == "odesolvers ($(dpkg-deb -f "$deb" Version)) "* ]] \
  || fail "the changelog's first entry is not this version: $(head -1 <<<"$changelog")"
grep -qF -- " -- $(dpkg-deb -f "$deb" Maintainer)  " <<<"$changelog" || fail "the changelog is not signed by the Maintainer"
others=$(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $others ]] || fail "the package installs outside /usr: $others"
check_tree "$work/root/usr"

exit $failures
