#pragma once
// Opening a file the program wrote with the program the desktop associates
// with its type, as a user double-clicking it would.

#include <QString>

// True when a program was started on the file. The desktop's opener runs in
// the background and reports nothing when no program takes the type, so the
// association is looked up first: without one nothing is started and the
// caller can say where the file is.
bool OpenWithAssociatedProgram(const QString& fileName);

// A file written to the temporary folder to be opened, which no program
// opened, is moved where its user finds it and nothing cleans it up: the
// documents folder (else the home folder), as the first free name
// "Export NNN" with the file's extension. The new path; empty when it could
// not be moved, and the file stays where it was.
QString KeepUnopenedFile(const QString& fileName);
