#!/bin/sh
# Edit-and-post cycles through the data set (no locking, commit at the end)
# beside the same UPDATE statements through TOracleQuery with binds.
#
# usage: bench/oracledata/dataset_post.sh [CYCLES] [BUILD_DIR]
#   CYCLES     edit-and-post cycles (default 10000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Target: the data set takes at most 2 x the time of the query.
set -eu
cycles=${1:-10000}
. "$(dirname "$0")/../bench_common.sh" "$cycles" "${2:-build/release}"
"$build/bin/dataset_post_bench" "$work/db" "$cycles" 3
