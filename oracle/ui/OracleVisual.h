#pragma once
// What the library's windows need of the screen: a confirmation box built from button
// letters, the application's screen cursor, its exception display and the box a query
// with Debug set shows. GUI thread only. The password scrambler they also use is
// OracleScrambler.h, in the library itself.

#include "ModalResult.h"
#include "OracleScrambler.h"
#include "Screen.h"

#include <QString>

class QObject;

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

// Puts the library's message boxes where its window-less units look for them (the box of a
// query with Debug set). The logon component does it when it is made; a program that shows
// such boxes without one calls it once.
void UseLibraryMessageBoxes();
