#!/usr/bin/env bash
# Runs MIVO and MIPA in a batch run on every bundled problem (the examples, the
# ring benchmark and tests/golden/problems) and prints one line per run:
#   PROGRAM PROBLEM STATUS sha256(table) sha256(image) sha256(stdout)
# The expected lines are in tests/golden/expected.txt; with --check the output
# is compared with them, with --update they are rewritten.
#   tests/golden/run.sh BUILD_DIR [--check | --update]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
mode=${2:-}
runner=${GOLDEN_RUNNER:-}   # e.g. qemu-aarch64-static for a cross build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hash() { if [ -f "$1" ]; then sha256sum < "$1" | cut -c1-16; else echo -; fi; }

problems() {
  for f in "$root"/examples/*.rhs "$root"/bench/ring11.rhs "$root"/tests/golden/problems/*.rhs; do
    echo "${f%.rhs}"
  done
}

run_all() {
  while read -r p; do
    name=$(basename "$p")
    for prog in MIVO MIPA; do
      d="$work/$prog-$name"
      mkdir -p "$d"
      cp "$p.rhs" "$p.ivp" "$d/"
      status=0
      (cd "$d" && $runner "$build/$prog" "$name.rhs" "$name.ivp" </dev/null >stdout 2>&1) || status=$?
      stem="${name:0:4}${name:0:4}"
      echo "$prog $name $status $(hash "$d/$stem.txt") $(hash "$d/$stem.pcx") $(hash "$d/stdout")"
    done
  done < <(problems)
}

case "$mode" in
  --update) run_all > "$root/tests/golden/expected.txt" ;;
  --check)
    run_all > "$work/actual.txt"
    if ! diff -u "$root/tests/golden/expected.txt" "$work/actual.txt"; then
      echo "golden: outputs differ from tests/golden/expected.txt" >&2
      exit 1
    fi
    echo "golden: $(wc -l < "$work/actual.txt") runs identical" ;;
  *) run_all ;;
esac
