#pragma once
// The builder's own message boxes, built on the common message dialog.
// Boxes go through the message-box presenter, so tests answer them and
// unattended runs never wait.

#include "QBMessages.h"

#include "DialogBox.h"

#include <QByteArray>

int QBShowMessageForm(const QString& text, const QString& caption, unsigned flags, int number,
                      const QByteArray& dontShowAgainKey, TDialogButtons buttons);
int QBMessageBox(const QString& text, const QString& caption, unsigned flags, int number,
                 const QByteArray& dontShowAgainKey = QByteArray());
int QBErrorMessage(const QString& id, const QString& englishText, const QList<Variant>& args = {},
                   TDialogButtons buttons = {mbOK});
void QBWarningMessage(const QString& id, const QString& englishText, const QList<Variant>& args = {});
void QBShowMessage(const QString& id, const QString& englishText, const QList<Variant>& args = {});
bool QBConfirm(const QString& id, const QString& englishText, const QList<Variant>& args = {},
               int defaultButton = 1);
// The platform's plain message box (the dictionary readers' errors).
void QBPlainMessage(const QString& text);

// The sink that shows the model's messages in these boxes; the builder
// window gives it to its builder.
TQBMessageSink& QBMessageBoxes();
