#pragma once
// The message boxes of the common unit; its message texts, which need no
// window, are MessageText.h (included here).
//
// The boxes are the common message dialog (DialogBox.h), shown through the
// message-box presenter of platform/vcl: tests answer it, unattended runs
// print it. GUI thread only.

#include "DialogBox.h"
#include "MessageBoxPresenter.h"
#include "MessageText.h"
#include "StringList.h"
#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// Error box: the translated, formatted text with the error icon and the
// caption "S-ERROR"; shown again after Help unless OK is offered. The
// English text is 8-bit (UTF-8 or ANSI).
int ErrorMessage(const QString& id, const QByteArray& englishText, const QList<Variant>& args = {},
                 const QByteArray& dontShowAgainKey = QByteArray(), TDialogButtons buttons = {mbOK});
int ErrorMessageW(const QString& id, const QString& englishText, const QList<Variant>& args = {},
                  const QByteArray& dontShowAgainKey = QByteArray(), TDialogButtons buttons = {mbOK});
// Yes/No question with the caption "S-CONFIRM"; DefaultButton 2 makes No
// the default. True for Yes.
bool Confirm(const QString& id, const QString& englishText, const QList<Variant>& args = {},
             const QByteArray& dontShowAgainKey = QByteArray(), int defaultButton = 1);
// Yes/No/Cancel question: 6, 7 or 2; DefaultButton 1, 2 or 3.
int ConfirmYesNoCancel(const QString& id, const QString& englishText, const QList<Variant>& args = {},
                       const QByteArray& dontShowAgainKey = QByteArray(), int defaultButton = 1);
// A MessageBox-like front end: buttons from the style bits of the flags.
uint16_t MessageBoxDlg(const QString& text, const QString& caption, unsigned flags,
                       const QByteArray& dontShowAgainKey = QByteArray());
// The message box. A key whose remembered answer is a number of 0 or more
// returns it at once; with a key the box has a "don't show again" check
// box, and a ticked box remembers the answer for the rest of the run (the
// key "*" shows the box but never remembers; "*SFA" captions it "Do the same
// for all windows"). The default button is number (flags >> 8) & 7.
int ShowMessageForm(const QString& text, const QString& caption, unsigned flags, TDialogButtons buttons,
                    const QByteArray& dontShowAgainKey = QByteArray());

// Shows a laid-out message form through the presenter, keeps or forgets the
// answer under the key as its don't-show-again box says (Help is no answer
// and is never kept), frees the form and returns the answer.
int PresentMessageForm(std::unique_ptr<TMessageForm> form, const QString& text, const QString& caption,
                       TDialogType type, const QByteArray& key);

// Key=answer list of the running program; never saved.
TAnsiStringList& RememberedAnswers();
// The answer kept for a don't-show-again key, or -1 when the box must be shown.
int RememberedAnswer(const QByteArray& key);
// The presenter's kind of a box of this type.
plat::MessageKind MessageKindOf(TDialogType type);
// Caption of the check box; English until the program sets it from "S-DSA".
extern QString DontShowAgainCaption;
// Whether the check box of the last box shown was ticked.
extern bool LastDontShowAgain;
// Boxes are placed near the mouse pointer (on by default).
extern bool PlaceNearMouse;
// Silent mode: no box is shown; the text goes to LastErrorText and the box
// answers its default button.
extern bool SilentMode;
extern QString LastErrorText;
