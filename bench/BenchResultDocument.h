// The result document the window benchmarks show and print: a styled table of the given
// number of rows, as the report program writes one.
#pragma once

#include <QFile>
#include <QString>

#include <cstdio>

namespace benchdoc {

// Written a row at a time, so that the document never lies in memory.
inline void writeDocument(const QString& name, int rows)
{
    std::FILE* out = std::fopen(QFile::encodeName(name).constData(), "wb");
    if (!out)
        return;
    std::fputs("<HTML>\r\n<HEAD>\r\n <TITLE>Result</TITLE>\r\n"
               " <META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
               "<STYLE type=\"text/css\">\r\n table.tabular_\r\n {\r\n  Border-style: solid;\r\n  Border-width: 1px;\r\n }\r\n"
               " td\r\n {\r\n  Font-family: Arial;\r\n  Font-size: 9pt;\r\n }\r\n"
               " th\r\n {\r\n  Background: #d0d8e8;\r\n  Font-weight: bold;\r\n }\r\n"
               "</STYLE>\r\n</HEAD>\r\n\r\n<BODY bgColor=#ffffff leftmargin=10 topmargin=10>\r\n"
               "<TABLE class=\"tabular_\">\r\n <TR>\r\n  <TH>ID</TH>\r\n  <TH>NAME</TH>\r\n  <TH>CITY</TH>\r\n"
               "  <TH>AMOUNT</TH>\r\n  <TH>CREATED</TH>\r\n </TR>\r\n",
               out);
    for (int r = 1; r <= rows; ++r)
        std::fprintf(out,
                     " <TR>\r\n  <TD align=\"right\">%d</TD>\r\n  <TD>Name %d</TD>\r\n  <TD>City %d</TD>\r\n"
                     "  <TD align=\"right\">%d.%02d</TD>\r\n  <TD>2026-%02d-%02d</TD>\r\n </TR>\r\n",
                     r, r, r % 977, r * 3, r % 100, 1 + r % 12, 1 + r % 28);
    std::fputs("</TABLE>\r\n</BODY>\r\n</HTML>\r\n", out);
    std::fclose(out);
}

} // namespace benchdoc
