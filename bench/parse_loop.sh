#!/usr/bin/env bash
# The cost of one pass of the scene loop `#while (I<N) #declare I=I+1; #end`, in instructions.
#
# How it is measured: valgrind's callgrind counts the instructions of the release build
# (build/release/quvix) parsing the loop for N=100000 and for N=200000; the difference of the two
# totals, divided by 100000, is the cost of one pass, with start-up and shut-down cancelled out.
# The scene has no objects, so what follows the parse (an empty 100 x 100 image) is the same for both
# runs. The budget is 4,000 instructions a pass.
#
# Needs valgrind. Build first: cmake --preset release && cmake --build --preset release
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/release/quvix
[[ -x $program ]] || { echo "Build the release preset first." >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed." >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count_instructions() {
    printf '#declare I=0;\n#declare N=%d;\n#while (I<N) #declare I=I+1; #end\n' "$1" > "$work/loop$1.qvx"
    # Only the count matters here, not the run's exit code.
    local report
    report=$(cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$OLDPWD/$program" \
        "+Iloop$1.qvx" -D -GA 2>&1 || true)
    sed -n 's/.*Collected : *//p' <<< "$report"
}

small=$(count_instructions 100000)
large=$(count_instructions 200000)
echo "instructions per pass: $(( (large - small) / 100000 ))"
