#pragma once
// The process's own argument area, which every user of the machine may read
// (the process list shows it) while the program runs.

// Overwrites the password of each USERID parameter among the arguments,
// leaving USERID=user/***@database (fewer stars for a shorter password):
// for the program's start, once it holds its own copy of the arguments. The
// bytes a shortened argument gave up become NULs; no argument moves. True
// when a password was overwritten.
bool HideCommandLinePasswords(int argc, char** argv);
