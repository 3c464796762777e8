#!/usr/bin/env bash
# The bash completion of MIVO and MIPA, run on a folder of sample names: the
# first argument is offered .rhs and .RHS files (and folders), the second
# .ivp and .IVP files (and folders), a third nothing.
set -uo pipefail
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch a.rhs B.RHS c.Rhs 'with blank.rhs' d.ivp E.IVP f.Ivp g.txt rhs ivp x.rhs.bak
mkdir sub sub.rhs

# shellcheck source=/dev/null
source "$completion"

failures=0
# expect PROGRAM WORD-INDEX CURRENT-WORD EXPECTED... (sorted, joined by |)
expect() {
  local program=$1 index=$2 current=$3
  shift 3
  local want got
  want=$(printf '%s\n' "$@" | sort -u | paste -sd '|')
  COMP_WORDS=("$program" first.rhs second.ivp third)
  COMP_WORDS[$index]=$current
  COMP_WORDS=("${COMP_WORDS[@]:0:$((index + 1))}")
  COMP_CWORD=$index
  COMPREPLY=()
  local registered
  registered=$(complete -p "$program")
  [[ $registered == *"-F _mivo_mipa"* ]] || { echo "FAIL: $program has no completion: $registered"; failures=1; return; }
  _mivo_mipa
  got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd '|' || true)
  if [[ $got != "$want" ]]; then
    echo "FAIL: $program word $index '$current': got '$got', want '$want'"
    failures=1
  fi
}

for program in MIVO MIPA; do
  expect $program 1 "" a.rhs B.RHS 'with blank.rhs' sub sub.rhs
  expect $program 1 a a.rhs
  expect $program 1 s sub sub.rhs
  expect $program 2 "" d.ivp E.IVP sub sub.rhs
  expect $program 2 E E.IVP
  expect $program 3 ""
done
touch sub/inner.rhs sub/inner.ivp
expect MIVO 1 sub/ sub/inner.rhs
expect MIPA 2 sub/i sub/inner.ivp

exit $failures
