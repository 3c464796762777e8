#!/usr/bin/env bash
# examples/plot.gp with gnuplot-nox on tables the programs wrote: each output
# kind (png, svg, sixel, and the default without a terminal, png beside the
# table), every unknown in the programs' colour, no complaint from gnuplot
# about the table's title and rules.
#
#   plot_recipe.sh BUILD SOURCE
set -uo pipefail
build=$1
source=$2
script=$source/examples/plot.gp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v gnuplot >/dev/null || { echo "gnuplot is missing (scripts/install-deps installs gnuplot-nox)"; exit 1; }

# Two tables: the oscillator (2 unknowns) and the rod (11 unknowns).
mkdir -p "$work/osc" "$work/chain"
cp "$source/examples/osc.rhs" "$source/examples/osc.ivp" "$work/osc/"
cp "$source/examples/chain11.rhs" "$source/examples/chain11.ivp" "$work/chain/"
(cd "$work/osc" && "$build/MIVO" osc.rhs osc.ivp >/dev/null) || fail "MIVO osc"
(cd "$work/chain" && "$build/MIVO" chain11.rhs chain11.ivp >/dev/null) || fail "MIVO chain11"

# The programs' colour of unknown i: 15 - i of the 16-colour palette.
colours=(FCFC54 FC54FC FC5454 54FCFC 54FC54 5454FC 545454 A8A8A8 A85400 A800A8 A80000)

# gnuplot run from another folder, without a terminal: a name with its folder.
run() {  # run TABLE [KIND] -> stdout in $work/out, stderr in $work/err
  (cd "$work" && gnuplot -c "$script" "$@" >"$work/out" 2>"$work/err" </dev/null)
  local status=$?
  [[ $status -eq 0 ]] || fail "gnuplot -c plot.gp $*: status $status"
  [[ -s $work/err ]] && { fail "gnuplot -c plot.gp $* complains:"; cat "$work/err"; }
}

# Debian's python3, which python3-pil serves (a python3 of its own on the
# PATH may lack it).
python=/usr/bin/python3
[[ -x $python ]] || python=python3

# How many of the first N colours the image holds: PNG pixels of exactly that
# colour, as lines drawn in it have; SVG strokes in it.
image_colours() {  # image_colours FILE N -> "FOUND WIDTH HEIGHT"
  "$python" - "$1" "$2" "${colours[@]}" <<'EOF'
import re, sys
path, n, wanted = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
rgb = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in wanted[:n]]
if path.endswith(".svg"):
    text = open(path).read()
    strokes = {tuple(int(v) for v in m) for m in re.findall(r"stroke='rgb\(\s*(\d+),\s*(\d+),\s*(\d+)\)'", text)}
    size = re.search(r'<svg[^>]*width="(\d+)"[^>]*height="(\d+)"', text)
    print(sum(1 for c in rgb if c in strokes), *(size.groups() if size else (0, 0)))
else:
    from PIL import Image
    im = Image.open(path).convert("RGB")
    present = {c[1] for c in im.getcolors(im.width * im.height)}
    print(sum(1 for c in rgb if c in present), im.width, im.height)
EOF
}

for table in osc/oscosc chain/chaichai; do
  n=2
  [[ $table == chain/* ]] && n=11
  rm -f "$work/$table.png" "$work/$table.svg"

  # png, named beside the table, not in the current folder.
  run "$table.txt" png
  if [[ -f $work/$table.png ]]; then
    read -r found width height < <(image_colours "$work/$table.png" "$n")
    [[ $found -eq $n ]] || fail "$table.png shows $found of the $n unknowns' colours"
    [[ $width -eq 1000 && $height -eq 600 ]] || fail "$table.png is ${width}x$height"
  else
    fail "no $table.png beside $table.txt"
  fi

  # svg: one curve per unknown in its colour, titled Y1..Yn.
  run "$table.txt" svg
  if [[ -f $work/$table.svg ]]; then
    read -r found width height < <(image_colours "$work/$table.svg" "$n")
    [[ $found -eq $n ]] || fail "$table.svg draws $found of the $n unknowns' colours"
    for ((i = 1; i <= n; i++)); do
      grep -q ">Y$i<" "$work/$table.svg" || fail "$table.svg: no legend entry Y$i"
    done
    grep -q ">Y$((n + 1))<" "$work/$table.svg" && fail "$table.svg: an entry Y$((n + 1)) for a column that is none"
  else
    fail "no $table.svg beside $table.txt"
  fi

  # sixel: one DCS image on standard output, nothing written beside.
  rm -f "$work/$table.png"
  run "$table.txt" sixel
  head -c 3 "$work/out" | grep -q $'\x1bPq' || fail "$table sixel: the output is no sixel image"
  [[ $(tail -c 2 "$work/out") == $'\x1b\\' ]] || fail "$table sixel: the image is not closed"
  [[ -e $work/$table.png ]] && fail "$table sixel: a file was written too"

  # No kind and no terminal: png beside the table.
  rm -f "$work/$table.png"
  run "$table.txt"
  [[ -f $work/$table.png ]] || fail "the default without a terminal wrote no $table.png"
  [[ -s $work/out ]] && fail "the default without a terminal wrote to standard output"
done

# A wrong kind is refused with a message and a status.
(cd "$work" && gnuplot -c "$script" osc/oscosc.txt gif >/dev/null 2>"$work/err" </dev/null)
[[ $? -ne 0 ]] || fail "the kind gif was taken"

[[ $failures -eq 0 ]] && echo "plot.gp: every output kind checked"
exit $((failures > 0))
