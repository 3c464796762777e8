#!/bin/bash
# The function-size check on its sample: the listing, and the exit status
# with and without allowances.
set -u
here=$(dirname "$0")
tool="$here/../../../tools/function_size.py"
fail=0
listing=$(python3 "$tool" --show "$here/sample.cpp" | sed 's/^[^ ]* //')
if ! diff <(echo "$listing") "$here/sample.expected"; then
  echo "the listing differs from sample.expected"; fail=1
fi
python3 "$tool" --max 4 "$here/sample.cpp" > /dev/null
[ $? -eq 1 ] || { echo "three functions over 4 lines must fail"; fail=1; }
python3 "$tool" --max 4 --allow Plain --allow Set "$here/sample.cpp" > /dev/null
[ $? -eq 1 ] || { echo "Twice is not allowed and must fail"; fail=1; }
out=$(python3 "$tool" --max 4 --allow Plain --allow Set --allow Twice --allow Gone "$here/sample.cpp")
[ $? -eq 0 ] || { echo "every long function allowed must pass"; fail=1; }
grep -q "Gone is allowed but no longer over" <<<"$out" || { echo "an unneeded allowance must be noted"; fail=1; }
open=$(mktemp --suffix=.cpp)
printf 'void f() {\n' > "$open"
python3 "$tool" "$open" 2> /dev/null
[ $? -eq 2 ] || { echo "an unclosed brace must be an error"; fail=1; }
rm -f "$open"
exit $fail
