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
# sqlite3 in wall and in CPU time, and a flat peak memory (at most 32 MB at 1,000,000 rows).
set -eu
. "$(dirname "$0")/../bench_common.sh"
command -v sqlite3 >/dev/null || { echo "benchmark failed: sqlite3 is not installed (scripts/install-deps)" >&2; exit 1; }
peer() { run peer -o "$work/peer.csv" sqlite3 -csv "$work/db/$schema" "$report_sql"; }
ours() { run_vantrel ours "CSV=$work/ours.csv"; }
alone() { run alone "$build/bin/export_csv_bench" "$work/db" "$work/alone.csv"; }
loadavg
turns peer ours alone
needs "$work/peer.csv" "$work/ours.csv" "$work/alone.csv"
loadavg
echo "sizes: sqlite3 $(wc -c <"$work/peer.csv") bytes, report program $(wc -c <"$work/ours.csv") bytes"
show peer "sqlite3 -csv"
show ours "report program"
show alone "export alone"
echo "(peak memory target: at most 32 MB for the export alone)"
figure peer alone writer
figure peer ours process
