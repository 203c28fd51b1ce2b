#pragma once
// The independent programs that judge what the system writes: XML and HTML
// parsers, workbook and compound-file readers, PDF tools, desktop-file
// checkers. scripts/install-deps installs every one of them, so a judge that
// is missing fails the test that needs it rather than letting its output pass
// unjudged.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace qztest {

// True when the program is on PATH; otherwise the test fails, naming the
// package that brings it.
bool haveJudge(const char* program);

// The python that imports the module, or "" when none does. The system's is
// asked first: Debian's modules are installed for it, and a python3 earlier
// on PATH may lack them.
QString pythonWith(const char* module);

// True when some python imports the module; otherwise the test fails, naming
// the package that brings it.
bool havePythonJudge(const char* module);

// Runs the script with the python that imports the module and the given
// arguments, and reads what it prints as one JSON object. The test fails
// when the script fails.
QJsonObject runPythonJudge(const char* module, const char* script, const QStringList& arguments);

} // namespace qztest
