#!/usr/bin/env bash
# The cost of one function call of an isosurface, in instructions, root search included.
#
# How it is measured: valgrind's callgrind counts the instructions of the release build rendering an
# isosurface of sqrt(x*x + y*y + z*z) - 1 at 80 x 60; the instructions spent inside the isosurface's ray
# test and normal (all they call included) are divided by the function calls that the statistics count.
# The budget is 250 instructions a call.
#
# Needs valgrind. Build first: cmake --preset release && cmake --build --preset release
set -euo pipefail
cd "$(dirname "$0")/.."
program=$PWD/build/release/quvix
[[ -x $program ]] || { echo "Build the release preset first." >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed." >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/iso.qvx" <<'SCENE'
camera { location <0, 0, -4> look_at <0, 0, 0> angle 40 }
light_source { <-5, 10, -10> color rgb 1 }
isosurface {
  function { sqrt(x*x + y*y + z*z) - 1 }
  contained_by { box { -1.2, 1.2 } }
  pigment { color rgb 1 }
}
SCENE
cd "$work"
calls=$("$program" +Iiso.qvx +W80 +H60 -F -D 2>&1 | sed -n 's/.*Function VM calls: *//p')
valgrind --tool=callgrind --callgrind-out-file=iso.out "$program" +Iiso.qvx +W80 +H60 -F -D >/dev/null 2>&1
inside=$(callgrind_annotate --inclusive=yes iso.out | grep -E 'All_IsoSurface_Intersections|IsoSurface_Normal' |
    awk '{ gsub(",", "", $1); sum += $1 } END { print sum }')
awk -v inside="$inside" -v calls="$calls" \
    'BEGIN { printf "%d instructions in %d calls: %.1f a call (budget 250)\n", inside, calls, inside / calls }'
