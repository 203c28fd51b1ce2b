#!/bin/sh
# Result document benchmark against sqlite3's own HTML output.
#
# usage: bench/report/report_html.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 100000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Makes the data with make_data, copies it into an embedded database with
# Oracle column types, and times, best of three each and taken in turns,
# (1) "sqlite3 -html" writing every row of that schema file into a file,
# (2) the report program run unattended as a user runs it (Vantrel
# USERID=... SQL=... EXEC HTML=FILE QUIT: start, logon, run, the document
# and its save to FILE) and (3) the report writer alone running the same
# query through the embedded client into the same document, with the
# program's styles: the sizes printed show that both did the same work.
# Prints the peak memory of each. The target: the whole process at most
# 1.5 x sqlite3 in wall and in CPU time, with a peak memory flat in the rows.
set -eu
set -- "${1:-100000}" "${2:-build/release}"
. "$(dirname "$0")/../bench_common.sh"
command -v sqlite3 >/dev/null || { echo "benchmark failed: sqlite3 is not installed (scripts/install-deps)" >&2; exit 1; }
peer() { run peer -o "$work/peer.html" sqlite3 -html "$work/db/$schema" "$report_sql"; }
ours() { run_vantrel ours EXEC "HTML=$work/ours.html"; }
alone() { run alone "$build/bin/report_html_bench" "$work/db" "$work/alone.html"; }
loadavg
turns peer ours alone
needs "$work/peer.html" "$work/ours.html" "$work/alone.html"
loadavg
echo "sizes: sqlite3 $(wc -c <"$work/peer.html") bytes, report program $(wc -c <"$work/ours.html") bytes," \
    "writer alone $(wc -c <"$work/alone.html") bytes"
show peer "sqlite3 -html"
show ours "report program"
show alone "writer alone"
# The floor of this script is sqlite3 -html.
figure peer alone writer
figure peer ours process
