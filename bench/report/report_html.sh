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
# 1.5 x sqlite3, with a peak memory flat in the rows.
set -eu
set -- "${1:-100000}" "${2:-build/release}"
. "$(dirname "$0")/../bench_common.sh"
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed (scripts/install-deps): skipped"; echo "rows $rows  floor -  process -  ratio -"; exit 0; }
peer() { sqlite3 -html "$work/db/$schema" "$report_sql" >"$work/peer.html"; }
ours() { vantrel_program EXEC "HTML=$work/ours.html"; }
alone() { "$build/bin/report_html_bench" "$work/db" "$work/alone.html"; }
floor=$(best peer)
process=$(best ours)
writer=$(best alone)
echo "sizes: sqlite3 $(wc -c <"$work/peer.html") bytes, report program $(wc -c <"$work/ours.html") bytes," \
    "writer alone $(wc -c <"$work/alone.html") bytes"
echo "peak memory: sqlite3 $(peak sqlite3 -html "$work/db/$schema" "$report_sql") MB," \
    "report program $(peak vantrel_program EXEC "HTML=$work/ours.html") MB," \
    "writer alone $(peak "$build/bin/report_html_bench" "$work/db" "$work/alone.html") MB"
# The floor of this script is sqlite3 -html.
echo "rows $rows  floor ${floor}s  writer ${writer}s  ratio $(ratio "$writer" "$floor")"
echo "rows $rows  floor ${floor}s  process ${process}s  ratio $(ratio "$process" "$floor")"
