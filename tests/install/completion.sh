#!/usr/bin/env bash
# The bash completions of MIVO and MIPA and of rhscheck, run on a folder of
# sample names: the first file argument is offered .rhs and .RHS files (and
# folders), the second .ivp and .IVP files (and folders), a third nothing;
# never a name longer than the 12 characters the programs keep. rhscheck's
# options are offered too, and nothing after --at.
#
#   completion.sh COMPLETION-FOLDER
set -uo pipefail
folder=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch a.rhs B.RHS c.Rhs 'w blank.rhs' twelve12.rhs thirteen13.rhs d.ivp E.IVP f.Ivp g.txt rhs ivp x.rhs.bak
mkdir sub sub.rhs

# shellcheck source=/dev/null
source "$folder/MIVO"
# shellcheck source=/dev/null
source "$folder/rhscheck"

failures=0
# expect PROGRAM WORD-INDEX CURRENT-WORD EXPECTED... (sorted, joined by |);
# the words before are $before (default: first.rhs second.ivp third).
expect() {
  local program=$1 index=$2 current=$3
  shift 3
  local want got
  want=$(printf '%s\n' "$@" | sort -u | paste -sd '|')
  COMP_WORDS=("$program" ${before:-first.rhs second.ivp third})
  COMP_WORDS[$index]=$current
  COMP_WORDS=("${COMP_WORDS[@]:0:$((index + 1))}")
  COMP_CWORD=$index
  COMPREPLY=()
  local registered function
  registered=$(complete -p "$program")
  function=${registered#*-F }
  function=${function%% *}
  [[ $registered == *"-F _"* ]] || { echo "FAIL: $program has no completion: $registered"; failures=1; return; }
  "$function"
  got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd '|' || true)
  if [[ $got != "$want" ]]; then
    echo "FAIL: $program word $index '$current': got '$got', want '$want'"
    failures=1
  fi
}

for program in MIVO MIPA rhscheck; do
  expect $program 1 "" a.rhs B.RHS 'w blank.rhs' twelve12.rhs sub sub.rhs
  expect $program 1 t twelve12.rhs
  expect $program 1 a a.rhs
  expect $program 1 s sub sub.rhs
  expect $program 2 "" d.ivp E.IVP sub sub.rhs
  expect $program 2 E E.IVP
  [[ $program == rhscheck ]] || expect $program 3 ""
done
# rhscheck: its options, nothing after --at, the files counted past it.
expect rhscheck 1 - --at --help
expect rhscheck 1 --h --help
before="--at x" expect rhscheck 2 ""
before="--at x=1 a.rhs" expect rhscheck 4 "" d.ivp E.IVP sub sub.rhs
before="a.rhs d.ivp" expect rhscheck 3 ""
# In a folder too, as long as the whole name fits: sub/inner.rhs has 13.
touch sub/in.rhs sub/inner.rhs sub/in.ivp sub/inner.ivp
expect MIVO 1 sub/ sub/in.rhs
expect MIPA 2 sub/i sub/in.ivp

exit $failures
