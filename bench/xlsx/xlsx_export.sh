#!/bin/sh
# .xlsx workbook benchmark against libxlsxwriter in its constant-memory mode.
#
# usage: bench/xlsx/xlsx_export.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Makes the data with make_data, copies it into an embedded database with
# Oracle column types, and times, best of three each and taken in turns,
# (1) a small C program that reads that schema file through sqlite3 and
# writes the workbook with libxlsxwriter (constant memory: rows go to a
# temporary file, strings inline), (2) the report program run unattended as
# a user runs it (Vantrel USERID=... SQL=... EXCEL2007=FILE QUIT) and
# (3) the Excel 2007 exporter alone fed by a query through the embedded
# client. The exporter alone and libxlsxwriter write a bold frozen header,
# widths, number and date formats and a SUM total. The targets: the writer
# at most 0.5 x libxlsxwriter, and a peak memory of the whole process of at
# most 64 MB at 1,000,000 rows. Fails when libxlsxwriter is not installed.
set -eu
set -- "${1:-1000000}" "${2:-build/release}"
. "$(dirname "$0")/../bench_common.sh"
cc -O2 -o "$work/xlsxwriter_peer" "$here/xlsx/xlsxwriter_peer.c" -lxlsxwriter -lsqlite3 ||
    { echo "benchmark failed: libxlsxwriter is not installed (Debian: libxlsxwriter-dev)" >&2; exit 1; }
peer() { run peer "$work/xlsxwriter_peer" "$work/db/$schema" "$work/peer.xlsx"; }
ours() { run_vantrel ours "EXCEL2007=$work/ours.xlsx"; }
alone() { run alone -o "$work/alone.txt" "$build/bin/excel2007_bench" "$work/db" "$work/alone.xlsx"; }
loadavg
turns peer ours alone
needs "$work/peer.xlsx" "$work/ours.xlsx" "$work/alone.xlsx"
loadavg
strings=$(sed -n 's/.*shared strings \([0-9]*\) MB.*/\1/p' "$work/alone.txt")
echo "sizes: libxlsxwriter $(wc -c <"$work/peer.xlsx") bytes, report program $(wc -c <"$work/ours.xlsx") bytes," \
    "exporter alone $(wc -c <"$work/alone.xlsx") bytes"
show peer "libxlsxwriter"
show ours "report program"
show alone "exporter alone"
echo "(of the exporter's memory, shared strings ${strings} MB; target: at most 64 MB)"
# The floor of this script is libxlsxwriter; the target is the writer's.
figure peer ours process
figure peer alone writer
