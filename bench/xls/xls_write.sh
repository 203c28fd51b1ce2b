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
# wall-clock runs each, taken in turns: (1) xlwt_write.py, (2) the report
# program run unattended as a user runs it (Vantrel USERID=... SQL=...
# EXCEL=FILE QUIT: start, logon, run through the embedded client, the
# workbook) and (3) the Excel exporter alone (xls_write_bench, which reads
# the rows straight from SQLite and also fits the column widths), with the
# peak memory of each. The targets: the whole process at most 0.1 x xlwt in
# time, and no more memory than xlwt.
set -eu
set -- 65535 "${2:-build/release}"
. "$(dirname "$0")/../bench_common.sh"
python=/usr/bin/python3
if ! "$python" -c "import xlwt" 2>/dev/null; then
    echo "python3-xlwt is not installed (scripts/install-deps): skipped"
    echo "rows $rows  floor -  process -  ratio -"
    exit 0
fi
peer() { "$python" "$here/xls/xlwt_write.py" "$work/data.db" "$work/peer.xls" "$rows"; }
ours() { vantrel_program "EXCEL=$work/ours.xls"; }
alone() { "$build/bin/xls_write_bench" "$work/data.db" "$work/alone.xls" "$rows"; }
xlwt=$(best peer)
process=$(best ours)
writer=$(best alone)
echo "sizes: xlwt $(wc -c <"$work/peer.xls") bytes, report program $(wc -c <"$work/ours.xls") bytes," \
    "exporter alone $(wc -c <"$work/alone.xls") bytes"
echo "peak memory: xlwt $(peak "$python" "$here/xls/xlwt_write.py" "$work/data.db" "$work/peer.xls" "$rows") MB," \
    "report program $(peak vantrel_program "EXCEL=$work/ours.xls") MB," \
    "exporter alone $(peak "$build/bin/xls_write_bench" "$work/data.db" "$work/alone.xls" "$rows") MB" \
    "(target: at most xlwt's)"
echo "rows $rows  floor ${xlwt}s  writer ${writer}s  ratio $(ratio "$writer" "$xlwt")"
echo "rows $rows  floor ${xlwt}s  process ${process}s  ratio $(ratio "$process" "$xlwt")"
