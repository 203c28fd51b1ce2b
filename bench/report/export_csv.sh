#!/bin/sh
# CSV export benchmark against sqlite3's own CSV output.
#
# usage: bench/report/export_csv.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Times, best of three whole processes each and taken in turns, (1)
# "sqlite3 -csv" writing every row of the embedded database's schema file
# into a file, (2) the report program run unattended as a user runs it
# (Vantrel USERID=... SQL=... CSV=FILE QUIT: start, logon, run and the
# file written row by row through the embedded client) and (3) the export
# alone (export_csv_bench: from the logon to the closed file). Prints the
# peak memory of each. The targets: the whole process at most 1.0 x
# sqlite3, and a flat peak memory (at most 32 MB at 1,000,000 rows).
set -eu
. "$(dirname "$0")/../bench_common.sh"
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed (scripts/install-deps): skipped"; echo "rows $rows  floor -  process -  ratio -"; exit 0; }
peer() { sqlite3 -csv "$work/db/$schema" "$report_sql" >"$work/peer.csv"; }
ours() { vantrel_program "CSV=$work/ours.csv"; }
alone() { "$build/bin/export_csv_bench" "$work/db" "$work/alone.csv"; }
floor=$(best peer)
process=$(best ours)
writer=$(best alone)
echo "sizes: sqlite3 $(wc -c <"$work/peer.csv") bytes, report program $(wc -c <"$work/ours.csv") bytes"
echo "peak memory: sqlite3 $(peak sqlite3 -csv "$work/db/$schema" "$report_sql") MB," \
    "report program $(peak vantrel_program "CSV=$work/ours.csv") MB," \
    "export alone $(peak "$build/bin/export_csv_bench" "$work/db" "$work/alone.csv") MB (target: at most 32 MB)"
echo "rows $rows  floor ${floor}s  writer ${writer}s  ratio $(ratio "$writer" "$floor")"
echo "rows $rows  floor ${floor}s  process ${process}s  ratio $(ratio "$process" "$floor")"
