#pragma once
// Opening a file the program wrote with the program the desktop associates
// with its type, as a user double-clicking it would.

#include <QString>

// True when a program was started on the file. The desktop's opener runs in
// the background and reports nothing when no program takes the type, so the
// association is looked up first: without one nothing is started and the
// caller can say where the file is.
bool OpenWithAssociatedProgram(const QString& fileName);
