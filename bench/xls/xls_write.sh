#!/bin/sh
# .xls workbook benchmark against Debian's python3-xlwt.
#
# usage: bench/xls/xls_write.sh [ROWS] [BUILD_DIR]
#   ROWS       ignored: the sheet is always 65535 data rows, the most an
#              .xls sheet holds under its header
#   BUILD_DIR  a build with QZ_BUILD_BENCH=ON (default build/release)
#
# Makes the data with make_data and writes the same 65535 rows x 10 columns
# (a bold header, numbers, texts, order dates as dates), best of three
# runs each in wall-clock and CPU time, taken in turns: (1) xlwt_write.py, (2) the report
# program run unattended as a user runs it (Vantrel USERID=... SQL=...
# EXCEL=FILE QUIT: start, logon, run through the embedded client, the
# workbook) and (3) the Excel exporter alone (xls_write_bench, which reads
# the rows straight from SQLite and also fits the column widths), with the
# peak memory of each. The targets: the whole process at most 0.1 x xlwt in
# wall and CPU time, and no more memory than xlwt.
set -eu
set -- 65535 "${2:-build/release}"
. "$(dirname "$0")/../bench_common.sh"
python=/usr/bin/python3
"$python" -c "import xlwt" 2>/dev/null || { echo "benchmark failed: python3-xlwt is not installed (scripts/install-deps)" >&2; exit 1; }
peer() { run peer "$python" "$here/xls/xlwt_write.py" "$work/data.db" "$work/peer.xls" "$rows"; }
ours() { run_vantrel ours "EXCEL=$work/ours.xls"; }
alone() { run alone "$build/bin/xls_write_bench" "$work/data.db" "$work/alone.xls" "$rows"; }
loadavg
turns peer ours alone
needs "$work/peer.xls" "$work/ours.xls" "$work/alone.xls"
loadavg
echo "sizes: xlwt $(wc -c <"$work/peer.xls") bytes, report program $(wc -c <"$work/ours.xls") bytes," \
    "exporter alone $(wc -c <"$work/alone.xls") bytes"
show peer "xlwt"
show ours "report program"
show alone "exporter alone"
echo "(peak memory target: at most xlwt's)"
figure peer alone writer
figure peer ours process
