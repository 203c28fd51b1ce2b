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
rows=${1:-1000000}
build=${2:-build/release}
shared=${QZ_SHARED_BENCH:-/work/shared/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$shared/gen_data.py" "$rows" "$work/data.db" >/dev/null
cc -O2 -o "$work/read_floor" "$shared/read_floor.c" -lsqlite3
"$build/bin/embedded_fetch_bench" prepare "$work/data.db" "$work/db"
schema=$(ls "$work/db" | grep -v qzdb_catalog | head -n1)

best() { # best of three wall-clock runs, in seconds
    b=""
    for i in 1 2 3; do
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc)
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
floor=$(best "$work/read_floor" "$work/db/$schema")
query=$(best "$build/bin/oracle_query_bench" "$work/db")
"$build/bin/oracle_query_bench" "$work/db" $((rows / 4))
echo "rows $rows  floor ${floor}s  TOracleQuery ${query}s  ratio $(echo "scale=2; $query / $floor" | bc)"
