#!/bin/sh
# TOracleQuery read in OCI 7 mode beside the same read in OCI 8 mode.
#
# usage: bench/oracle/oci7_fetch.sh [ROWS] [BUILD_DIR]
#   ROWS       rows of the data set (default 1000000, ten columns)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Both reads run in this one script on the same rows, ReadBuffer 100, every field read as
# text, best of three each; the target is a ratio of at most 1.2 (OCI 7 over OCI 8).
set -eu
. "$(dirname "$0")/../bench_common.sh"
oci8() { run oci8 "$build/bin/oracle_query_bench" "$work/db"; }
oci7() { run oci7 "$build/bin/oracle_query_bench" "$work/db" --oci7; }
loadavg
turns oci8 oci7
loadavg
"$build/bin/oracle_query_bench" "$work/db"
"$build/bin/oracle_query_bench" "$work/db" --oci7
show oci8 "OCI 8 read"
show oci7 "OCI 7 read"
figure oci8 oci7 OCI7
