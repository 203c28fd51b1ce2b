#!/bin/sh
# The data set's open-and-fetch-all beside TOracleQuery on the same rows.
#
# usage: bench/oracledata/dataset_fetch.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Targets: the data set takes at most 1.5 x the time of the query, its peak
# memory is at most 1.5 x the bytes of the record buffers it holds, and a
# unidirectional pass stays flat in memory.
set -eu
. "$(dirname "$0")/../bench_common.sh"
"$build/bin/dataset_fetch_bench" "$work/db" 3
