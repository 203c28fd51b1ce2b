#!/bin/sh
# Scrolling a master data set through its records with a detail data set
# following it, beside the same master and detail queries through
# TOracleQuery. The program makes its own embedded database.
#
# usage: bench/oracledata/dataset_master.sh [MASTERS] [BUILD_DIR]
#   MASTERS    master records, 10 detail rows each (default 1000)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Target: the data sets take at most 1.5 x the time of the queries.
set -eu
masters=${1:-1000}
build=${2:-build/release}
"$build/bin/dataset_master_bench" "$masters" 10 5
