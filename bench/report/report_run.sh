#!/bin/sh
# Report run benchmark against the TOracleQuery read of the same rows.
#
# usage: bench/report/report_run.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Times oracle_query_bench (a TOracleQuery reading every field as text) and
# report_run_bench (the main window's run thread handing every row to the
# recording sink, which reads every column's text), best of three each; the
# target is a ratio of at most 2.5. Then prints the longest pause of a 50 ms
# timer on the GUI thread during one run (target at most 0.3 s).
set -eu
. "$(dirname "$0")/../bench_common.sh"
query() { run query "$build/bin/oracle_query_bench" "$work/db"; }
report() { run report "$build/bin/report_run_bench" "$work/db"; }
loadavg
turns query report
loadavg
"$build/bin/report_run_bench" "$work/db"
show query "TOracleQuery read"
show report "report run"
figure query report "report run"
