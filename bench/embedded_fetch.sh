#!/bin/sh
# Fetch benchmark of the embedded client against the reading floor.
#
# usage: bench/embedded_fetch.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Makes the data with make_data, copies it into an embedded database
# with Oracle column types, and times (1) read_floor on that schema file: the
# sqlite3 C API stepping the rows and reading every column as text, and
# (2) the embedded client fetching the same rows 100 at a time into text,
# integer, float and date defines. The target is a ratio of at most 1.5.
set -eu
. "$(dirname "$0")/bench_common.sh"
floor() { run floor "$work/read_floor" "$work/db/$schema"; }
client() { run client "$build/bin/embedded_fetch_bench" fetch "$work/db"; }
loadavg
turns floor client
loadavg
"$build/bin/embedded_fetch_bench" fetch "$work/db"
show floor "sqlite3 C API read"
show client "embedded client"
figure floor client "embedded client"
