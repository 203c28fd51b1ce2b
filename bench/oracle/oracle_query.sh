#!/bin/sh
# TOracleQuery read benchmark against the reading floor.
#
# usage: bench/oracle/oracle_query.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Times read_floor (the sqlite3 C API reading every column as text) and a
# TOracleQuery with ReadBuffer 100 reading every field as text, on the same
# rows; the target is a ratio of at most 2. Then prints the resident memory
# during the read, which must not grow with the rows.
set -eu
. "$(dirname "$0")/../bench_common.sh"
floor() { run floor "$work/read_floor" "$work/db/$schema"; }
query() { run query "$build/bin/oracle_query_bench" "$work/db"; }
loadavg
turns floor query
loadavg
"$build/bin/oracle_query_bench" "$work/db" $((rows / 4))
show floor "sqlite3 C API read"
show query "TOracleQuery"
figure floor query TOracleQuery
