#pragma once
// Every modal message box of the system goes through one presenter, so that
// tests can answer it and unattended runs never wait on a dialog.
//
// - By default the presenter shows a real dialog (QMessageBox, or the box a
//   caller built).
// - Tests install a presenter that records the request and returns an
//   answer (see ScopedMessageBoxPresenter).
// - In an unattended run (setUnattended(true): HIDE, QUIT, BATCH) no dialog
//   is shown: the text goes to standard error as one line and the request's
//   default answer is returned.

#include "ModalResult.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace plat {

enum class MessageKind { Information, Warning, Error, Confirmation, Custom };

struct MessageBoxRequest {
    QString title;
    QString text;
    MessageKind kind = MessageKind::Information;
    // The buttons offered, as the results they return, in display order.
    QList<ModalResult> buttons{mrOk};
    // What Enter gives, and what Escape or closing the box gives.
    ModalResult defaultButton = mrOk;
    ModalResult cancelButton = mrCancel;
    // A caller that built its own dialog (the common message dialog) passes
    // it here; the default presenter runs it with exec() and returns its
    // result (the dialog ends with done(mrYes) and the like; a rejected
    // dialog, result 0, gives cancelButton). Test presenters never show it.
    QWidget* dialog = nullptr;
};

using MessageBoxPresenterFn = std::function<ModalResult(const MessageBoxRequest&)>;

// Shows the request through the current presenter; call on the GUI thread
// (from another thread the call waits for the GUI thread to show it). An
// installed presenter answers first, also in an unattended run; otherwise
// an unattended run prints "title: text" as one line (line breaks become
// blanks; the text alone when there is no title) and answers defaultButton.
// A QMessageBox closed without a button gives cancelButton.
ModalResult showMessageBox(const MessageBoxRequest& request);

// Replaces the presenter; an empty function restores the default.
void setMessageBoxPresenter(MessageBoxPresenterFn presenter);

// The window the default presenter shows a request in. The window library
// (qz_vcl) installs the Qt message box when it is linked; a program without
// windows has none, and its boxes are printed as in an unattended run.
using MessageBoxDialogFn = ModalResult (*)(const MessageBoxRequest& request);
void setMessageBoxDialog(MessageBoxDialogFn dialog);

// Unattended runs print instead of showing, and answer the default button.
void setUnattended(bool unattended);
bool isUnattended();
// Error boxes an unattended run has printed, so that it can end with a
// failure code.
int unattendedErrorCount();

// Installs a presenter for the life of the object (tests).
class ScopedMessageBoxPresenter {
public:
    explicit ScopedMessageBoxPresenter(MessageBoxPresenterFn presenter);
    ~ScopedMessageBoxPresenter();
    ScopedMessageBoxPresenter(const ScopedMessageBoxPresenter&) = delete;
    ScopedMessageBoxPresenter& operator=(const ScopedMessageBoxPresenter&) = delete;

private:
    MessageBoxPresenterFn saved_;
};

} // namespace plat
