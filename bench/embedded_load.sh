#!/bin/sh
# Loading rows into the embedded database beside sqlite3 on the same rows.
#
# usage: bench/embedded_load.sh [ROWS] [BUILD_DIR]
#   ROWS       rows to load (default 8800)
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Times (1) a population script of ROWS INSERTs in PL/SQL blocks of 100, run by
# qzdb sql, against the sqlite3 shell running the same rows as INSERTs in one
# transaction (goal: at most 5 times), and (2) one INSERT with array binds of 100
# rows through the embedded client against SQLite's own prepared INSERT stepped
# per row in one transaction (goal: at most 3 times). Each side runs three times in
# turns on a new database; the best CPU time counts (runstat). (3) The same population
# script with each INSERT a statement of its own, as export tools write it, against the same
# sqlite3 script (no goal of its own: it shows what a script without blocks costs). (4) The
# array inserts with a pause of 30 ms after each array, as a program that loads while it reads
# its input: its CPU time beside (2) shows what the pauses cost.
set -eu
rows=${1:-8800}
build=${2:-build/release}
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/runstat" "$here/runstat.c"
bench="$build/bin/embedded_load_bench"
"$bench" script "$rows" >"$work/populate.sql" 3>"$work/populate.sqlite.sql"
"$bench" plain "$rows" >"$work/plain.sql"

best() { # best CPU seconds of the runs recorded in file $1
    sort -n "$1" | head -n1
}
once() { # once LABEL PROGRAM...: a timed run on a fresh database, its CPU time kept
    label=$1
    shift
    rm -rf "$work/db" "$work/lite.db"
    "$build/bin/qzdb" create "$work/db" >/dev/null
    "$work/runstat" "$@" >"$work/stat" </dev/null || { echo "the run of $label failed" >&2; exit 1; }
    read -r wall cpu mem <"$work/stat"
    echo "$cpu" >>"$work/$label"
}
for turn in 1 2 3; do
    once script "$build/bin/qzdb" sql "$work/db" / "$work/populate.sql"
    once plain "$build/bin/qzdb" sql "$work/db" / "$work/plain.sql"
    once shell sh -c "sqlite3 '$work/lite.db' <'$work/populate.sqlite.sql'"
    once array "$bench" array "$work/db" "$rows"
    once floor "$bench" sqlite "$work/lite.db" "$rows"
    once paused "$bench" paused "$work/db" "$rows"
done
s=$(best "$work/script"); p=$(best "$work/plain"); l=$(best "$work/shell"); a=$(best "$work/array"); f=$(best "$work/floor"); z=$(best "$work/paused")
echo "rows: $rows"
echo "population script, qzdb sql:    $s s CPU"
echo "same rows, sqlite3 shell:       $l s CPU"
echo "ratio (goal at most 5):         $(echo "$s $l" | awk '{ printf "%.1f", $1 / ($2 > 0 ? $2 : 0.001) }')"
echo "one INSERT a statement, qzdb:   $p s CPU"
echo "ratio to the sqlite3 shell:     $(echo "$p $l" | awk '{ printf "%.1f", $1 / ($2 > 0 ? $2 : 0.001) }')"
echo "array inserts, embedded client: $a s CPU"
echo "same rows, SQLite prepared:     $f s CPU"
echo "ratio (goal at most 3):         $(echo "$a $f" | awk '{ printf "%.1f", $1 / ($2 > 0 ? $2 : 0.001) }')"
echo "array inserts, paused 30 ms:    $z s CPU"
