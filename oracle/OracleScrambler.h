#pragma once
// The password scrambler used for every stored password of the system (report files, the
// connect history, the database file system's locations). Any thread.

#include <QString>

// The scrambled form: a four-digit key number drawn at random, then one
// four-digit group per character of the text's UTF-8 form (so a text of n
// ASCII characters gives 4 * (n + 1) digits). The same text scrambles
// differently each time. This only hides a password from a glance at the
// file; it is no encryption, and whoever reads the file can undo it.
QString ScramblePassword(const QString& text);
// The plain form; empty for empty input. A group that is not a number (or
// not a group this scrambler writes) ends the decoding, keeping what was
// decoded before it.
QString UnscramblePassword(const QString& text);
