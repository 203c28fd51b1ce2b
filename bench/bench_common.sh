# Shared by the benchmark scripts: sourced with ROWS and BUILD_DIR as $1 and $2.
# Builds the data generator and the reading floor of bench/, makes the data,
# copies it into an embedded database with Oracle column types, and offers
# best() for timing, peak() for memory, ratio() for the figures and vantrel()
# for the report program run as a user runs it. Sets: rows, build, work,
# schema.
rows=${1:-1000000}
build=${2:-build/release}
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
while [ ! -f "$here/bench_common.sh" ]; do here=$(dirname "$here"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in make_data read_floor; do
    cc -O2 -o "$work/$tool" "$here/$tool.c" -lsqlite3
done
"$work/make_data" "$rows" "$work/data.db" >/dev/null
"$build/bin/embedded_fetch_bench" prepare "$work/data.db" "$work/db"
schema=$(ls "$work/db" | grep -v qzdb_catalog | head -n1)

now() { date +%s.%N; }

best() { # best of three wall-clock runs, in seconds
    b=""
    for i in 1 2 3; do
        s=$(now)
        "$@" >/dev/null 2>&1
        e=$(now)
        b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
    done
    echo "$b"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

peak() { # peak resident memory of a command or of one of the functions here, in MB (GNU time)
    if [ "$1" = vantrel_program ]; then
        shift
        set -- "$build/bin/Vantrel" "USERID=/@$work/db" "SQL=$report_sql" "$@" QUIT
    fi
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
    awk '{ m = $1 } END { printf "%.0f", m / 1024 }' "$work/peak"
}

# The report program as a user runs it unattended, the whole process: start,
# logon to the data's database, the report's query, the steps given (EXEC
# HTML=FILE runs the report and saves its document; an export step such as
# CSV=FILE runs the query into the file itself), quit; settings and user
# files in the work folder.
# "peak vantrel_program ..." gives its memory.
mkdir -p -m 700 "$work/home" "$work/home/runtime"
export XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/home/runtime" \
    QUORVEX_REGISTRY_DIR="$work/home/registry" QT_QPA_PLATFORM=offscreen
report_sql="select * from REPORT_ROWS order by ID"
vantrel_program() { "$build/bin/Vantrel" "USERID=/@$work/db" "SQL=$report_sql" "$@" QUIT; }
