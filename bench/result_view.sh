#!/bin/sh
# The result view after a long run, at 100,000 and 1,000,000 rows (or the
# counts given): the time until Ctrl+End shows the last row, the longest
# stall of the window while loading and while scrolling, and the resident
# memory while shown and after the view is cleared. Targets: the last row
# within 1 s, no stall over 0.1 s, at most 300 MB at 1,000,000 rows.
#
# usage: bench/result_view.sh [ROWS...]     (after: cmake --preset release
#        -DQZ_BUILD_BENCH=ON && cmake --build build/release --target result_view_bench)
set -eu
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
bench="$root/build/release/bin/result_view_bench"
[ -x "$bench" ] || { echo "build result_view_bench with the release preset first" >&2; exit 2; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$@"
