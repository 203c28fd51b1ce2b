#!/bin/sh
# The data set's filter and Locate over every fetched row, beside fetching
# them, in one run.
#
# usage: bench/oracledata/dataset_search.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Targets: switching a filter on over all the records, and Locate of the
# last record from the first, each take at most 0.5 x the time of fetching
# them.
set -eu
. "$(dirname "$0")/../bench_common.sh"
"$build/bin/dataset_search_bench" "$work/db" 3
