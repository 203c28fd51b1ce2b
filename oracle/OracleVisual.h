#pragma once
// What the library's units need of the screen and of stored secrets: the
// password scrambler used for every stored password of the system (report
// files, the connect history, the database file system's locations), a
// confirmation box built from button letters, the application's screen
// cursor and its exception display. GUI thread only, except the scrambler.

#include "ModalResult.h"
#include "Screen.h"

#include <QString>

class QObject;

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

// A confirmation box with a button for each letter found in buttons: "Y"
// Yes, "N" No, "O" OK, "C" Cancel, "I" Ignore, "A" All. The caption is not
// used: confirmation boxes carry the platform's own title. The result is the
// modal result of the button pressed (Yes = 6).
plat::ModalResult ConfirmBox(const QString& message, const QString& caption, const QString& buttons);

plat::TCursor GetScreenCursor();
void SetScreenCursor(plat::TCursor cursor);

// Shows the exception being handled (call it inside a catch block) in an
// error box; does nothing outside one.
void ShowLibraryException(QObject* sender);
