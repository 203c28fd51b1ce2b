# Shared by the benchmark scripts: sourced with ROWS and BUILD_DIR as $1 and $2.
# Builds the data generator, the reading floor, the row comparer and the run
# meter of bench/, makes the data, copies it into an embedded database with
# Oracle column types and checks that the copy holds the same rows (every
# side of a comparison reads these rows, from the one generator). Offers
# run() and turns() for timing, figure() for the ratios and vantrel() for
# the report program run as a user runs it. Sets: rows, build, work, schema.
#
# Each side is timed whole (wall clock, CPU time of user and system from the
# kernel's accounting, peak resident memory), three times, the sides taken
# in turns (A B A B ...); the best time and the highest peak are kept. A run
# that fails ends the benchmark with its errors and a non-zero exit: a
# failed run gives no figure.
rows=${1:-1000000}
build=${2:-build/release}
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
while [ ! -f "$here/bench_common.sh" ]; do here=$(dirname "$here"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in make_data read_floor same_rows runstat; do
    cc -O2 -o "$work/$tool" "$here/$tool.c" -lsqlite3
done
"$work/make_data" "$rows" "$work/data.db" >/dev/null
"$build/bin/embedded_fetch_bench" prepare "$work/data.db" "$work/db"
schema=$(ls "$work/db" | grep -v qzdb_catalog | head -n1)
"$work/same_rows" "$work/data.db" "$work/db/$schema" >/dev/null

# run LABEL [-o OUT] PROGRAM [ARGUMENT...]: one timed run of the program,
# recorded under LABEL (a word): the best wall and CPU times, the highest
# peak memory.
run() {
    label=$1
    shift
    if ! "$work/runstat" "$@" >"$work/stat" 2>"$work/errors"; then
        echo "benchmark failed: the run of $label ($*) did not succeed:" >&2
        tail -n 20 "$work/errors" >&2
        exit 1
    fi
    read -r w c m <"$work/stat"
    eval "ow=\${wall_$label:-} oc=\${cpu_$label:-} om=\${peak_$label:-0}"
    eval "$(awk -v w="$w" -v c="$c" -v m="$m" -v ow="$ow" -v oc="$oc" -v om="$om" -v l="$label" 'BEGIN {
        if (ow != "" && ow + 0 < w + 0) w = ow
        if (oc != "" && oc + 0 < c + 0) c = oc
        if (om + 0 > m + 0) m = om
        printf "wall_%s=%s cpu_%s=%s peak_%s=%s\n", l, w, l, c, l, m }')"
}

# turns FUNCTION...: calls the functions (each making one run) in turn,
# three rounds.
turns() {
    for round in 1 2 3; do
        for f in "$@"; do
            "$f"
        done
    done
}

# show LABEL NAME: the figures kept for LABEL.
show() {
    eval "printf '%-28s wall %7.3f s  CPU %7.3f s  peak %6.0f MB\n' \"\$2\" \"\$wall_$1\" \"\$cpu_$1\" \"\$peak_$1\""
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# figure FLOOR LABEL WHAT: the line bench/run reads, the measured side
# against the floor in wall and in CPU time:
#   rows N  floor Fs  WHAT Ms  ratio R  CPU floor Fs  CPU Ms  CPU ratio R
figure() {
    eval "fw=\$wall_$1 fc=\$cpu_$1 mw=\$wall_$2 mc=\$cpu_$2"
    echo "rows $rows  floor ${fw}s  $3 ${mw}s  ratio $(ratio "$mw" "$fw")  CPU floor ${fc}s  CPU ${mc}s  CPU ratio $(ratio "$mc" "$fc")"
}

loadavg() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

# The report program as a user runs it unattended, the whole process: start,
# logon to the data's database, the report's query, the steps given (EXEC
# HTML=FILE runs the report and saves its document; an export step such as
# CSV=FILE runs the query into the file itself), quit; settings and user
# files in the work folder. "run_vantrel LABEL [-o OUT] STEP..." times it.
mkdir -p -m 700 "$work/home" "$work/home/runtime"
export XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/home/runtime" \
    QUORVEX_REGISTRY_DIR="$work/home/registry" QT_QPA_PLATFORM=offscreen
report_sql="select * from REPORT_ROWS order by ID"
run_vantrel() {
    l=$1
    shift
    run "$l" "$build/bin/Vantrel" "USERID=/@$work/db" "SQL=$report_sql" "$@" QUIT
}

# needs FILE...: a run that left no output has failed, whatever its status.
needs() {
    for f in "$@"; do
        [ -s "$f" ] || { echo "benchmark failed: no output in $f" >&2; exit 1; }
    done
}
