#!/bin/sh
# Scrolling a master data set whose detail is queried again at every move,
# beside the same queries through TOracleQuery.
#
# usage: bench/oracledata/dataset_detail.sh [MASTERS] [DETAILS] [BUILD_DIR]
#   MASTERS    master records (default 1000)
#   DETAILS    detail rows per master record (default 10)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Target: the data sets take at most 1.5 x the time of the queries.
set -eu
masters=${1:-1000}
details=${2:-10}
# The shared preparation makes the embedded database (with a few report rows
# this benchmark does not read); the program adds its own tables.
. "$(dirname "$0")/../bench_common.sh" 1000 "${3:-build/release}"
"$build/bin/dataset_detail_bench" "$work/db" "$masters" "$details" 3
