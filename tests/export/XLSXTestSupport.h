#pragma once
// Reading workbooks back for the .xlsx tests: the archive through libzip,
// each part's XML through xmllint, and the cells through openpyxl, all of
// them readers that are not ours.

#include "Judges.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>

namespace xlsxtest {

// The entries of a zip archive in their order, with their bytes; libzip
// checks each entry's check sum as it reads it.
struct Archive {
    bool ok = false;
    QString error;
    QStringList names;
    std::map<QString, QByteArray> parts;
    QByteArray comment;
};
Archive readArchive(const QString& path);

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};
// Runs a program with arguments (no shell); standard input from input.
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                int timeoutMs = qztest::kHangLimitMs);

// LibreOffice, started headless with a profile of its own in folder,
// converts the workbook with the filter given ("csv:Text - txt - csv
// (StarCalc):...") into a file of the workbook's base name in folder.
ToolRun convertWithLibreOffice(const QString& path, const QString& filter, const QString& folder);

// xmllint's verdict on one part; empty when it is well-formed.
QString xmlProblems(const QByteArray& xml);

// What openpyxl reads of the first sheet: {"cells": {"A1": {"v": value, "t":
// data type, "f": number format, "b": bold}}, "freeze": "A2", "widths":
// {"A": 13}, "sheets": [...]}; an object with "error" when it fails.
QJsonObject readWithOpenpyxl(const QString& path);

} // namespace xlsxtest
