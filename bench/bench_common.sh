# Shared by the benchmark scripts: sourced after ROWS and BUILD_DIR are read.
# Makes the anchor data with gen_data.py, builds the reading floor, copies the
# data into an embedded database with Oracle column types, and offers best()
# for timing. Sets: rows, build, work, schema.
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
