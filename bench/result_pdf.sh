#!/bin/sh
# A PDF of a long result, at 100,000 and 1,000,000 rows (or the counts
# given): the time until the first page is done, pages a second, and the
# longest stall of the window while the PDF is made. Target: no stall over
# 0.2 s.
#
# usage: [RUNS=n] bench/result_pdf.sh [--print] [ROWS...]     (after: cmake --preset release
#        -DQZ_BUILD_BENCH=ON && cmake --build build/release --target result_pdf_bench)
# RUNS (default 1) repeats every count, each run on a fresh document;
# --print measures Print (to a PDF printer) in place of Save as PDF.
set -eu
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
bench="$root/build/release/bin/result_pdf_bench"
[ -x "$bench" ] || { echo "build result_pdf_bench with the release preset first" >&2; exit 2; }
runs=${RUNS:-1}
mode=
if [ "${1:-}" = --print ]; then
    mode=--print
    shift
fi
[ $# -gt 0 ] || set -- 100000 1000000
for rows in "$@"; do
    i=0
    while [ "$i" -lt "$runs" ]; do
        echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" $mode "$rows"
        i=$((i + 1))
    done
done
