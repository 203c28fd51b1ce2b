#!/bin/sh
# The data set library's figures: the compressor beside gzip -6 on 64 MB of
# mixed report text (targets: compress at least 15 MB/s, expand at least
# 40 MB/s), and a filter of three comparisons and a wildcard over 1,000,000
# records in memory (target: at least 3 million records a second).
#
# usage: bench/oracledata/oracledata.sh [MEGABYTES] [BUILD_DIR]
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
set -eu
megabytes=${1:-64}
build=${2:-build/release}
exec "$build/bin/oracledata_bench" "$megabytes" 1000000
