# Plots a value table of MIVO or MIPA with gnuplot, in the programs' own
# colours on their black screen, with labelled axes and the legend outside:
#
#   gnuplot -c plot.gp NAME.txt [png|svg|sixel]
#
# png and svg write NAME.png or NAME.svg beside NAME.txt; sixel draws on the
# terminal. Without a kind: sixel when the terminal answers that it has sixel
# graphics, otherwise png. Works with gnuplot-nox (no X11 needed).

if (ARGC < 1) {
  print "usage: gnuplot -c plot.gp NAME.txt [png|svg|sixel]"
  exit status 2
}
table = ARG1
kind = ARGC >= 2 ? ARG2 : ""

# Whether the terminal has sixel graphics: its primary device attributes
# (ESC [ c) list 4. Asked on /dev/tty; without one (a pipe, CI) the answer is
# no and the plot goes to a file.
sixel_test = 'exec 3>&1; { exec </dev/tty >/dev/tty; } 2>/dev/null || exit 0; ' . \
  's=$(stty -g); stty raw -echo min 0 time 5; printf "\033[c"; ' . \
  'r=$(dd bs=1 count=64 2>/dev/null); stty "$s"; ' . \
  'case "$r" in *";4;"*|*";4c"*) echo 1 >&3;; esac'
if (kind eq "") { kind = system(sixel_test) eq "1" ? "sixel" : "png" }

# NAME.txt -> NAME.EXT
stem = table
if (strlen(stem) > 4 && substr(stem, strlen(stem) - 3, strlen(stem)) eq ".txt") {
  stem = substr(stem, 1, strlen(stem) - 4)
}

if (kind eq "png") {
  set terminal pngcairo size 1000,600 background rgb "black"
  set output stem . ".png"
} else {
  if (kind eq "svg") {
    set terminal svg size 1000,600 background rgb "black"
    set output stem . ".svg"
  } else {
    if (kind eq "sixel") {
      set terminal sixelgd size 1000,600 truecolor background rgb "black"
    } else {
      print "plot.gp: unknown output kind ", kind, " (png, svg or sixel)"
      exit status 2
    }
  }
}

# Only the data lines: the code page 866 title and rules and the header of
# the table never reach gnuplot.
data = '< grep -aE "^ *-?[0-9]" "' . table . '"'
stats data nooutput
unknowns = STATS_columns - 1

# Unknown i in the programs' colour 15 - i of the 16-colour palette.
array colour[11] = ["#FCFC54", "#FC54FC", "#FC5454", "#54FCFC", "#54FC54", "#5454FC", \
                    "#545454", "#A8A8A8", "#A85400", "#A800A8", "#A80000"]

set border lc rgb "white"
set tics textcolor rgb "white"
set xlabel "x" textcolor rgb "white"
set ylabel "y" textcolor rgb "white"
set grid lc rgb "#545454"
set key outside right top textcolor rgb "white"
plot for [i = 1:unknowns] data using 1:(column(i + 1)) with lines lw 1.5 lc rgb colour[i] title sprintf("Y%d", i)
