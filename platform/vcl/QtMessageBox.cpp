// The default presenter's window: the Qt message box, or the dialog a
// caller built. Installed into the presenter when the window library is
// linked (its archive is linked whole), so that the presenter itself needs
// no widgets.

#include "MessageBoxPresenter.h"

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace plat {

namespace {

QString buttonCaption(ModalResult r)
{
    switch (r) {
    case mrOk: return QStringLiteral("OK");
    case mrCancel: return QStringLiteral("Cancel");
    case mrAbort: return QStringLiteral("&Abort");
    case mrRetry: return QStringLiteral("&Retry");
    case mrIgnore: return QStringLiteral("&Ignore");
    case mrYes: return QStringLiteral("&Yes");
    case mrNo: return QStringLiteral("&No");
    case mrAll: return QStringLiteral("&All");
    case mrNoToAll: return QStringLiteral("N&o to All");
    case mrYesToAll: return QStringLiteral("Yes to &All");
    default: return QString();
    }
}

QMessageBox::ButtonRole buttonRole(ModalResult r)
{
    switch (r) {
    case mrOk: case mrYes: case mrAll: case mrYesToAll: return QMessageBox::AcceptRole;
    case mrCancel: case mrAbort: return QMessageBox::RejectRole;
    case mrNo: case mrNoToAll: return QMessageBox::NoRole;
    default: return QMessageBox::ActionRole;
    }
}

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Confirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

ModalResult showDialog(const MessageBoxRequest& request)
{
    if (request.dialog) {
        // A dialog of the caller's ends with done(result); closing it
        // (reject, 0) answers like Escape.
        auto* dialog = qobject_cast<QDialog*>(request.dialog);
        const int result = dialog ? dialog->exec() : 0;
        return result == 0 ? request.cancelButton : ModalResult(result);
    }
    QMessageBox box(iconOf(request.kind), request.title, request.text);
    QHash<QAbstractButton*, ModalResult> results;
    for (ModalResult r : request.buttons) {
        QPushButton* b = box.addButton(buttonCaption(r), buttonRole(r));
        results.insert(b, r);
        if (r == request.defaultButton)
            box.setDefaultButton(b);
        if (r == request.cancelButton)
            box.setEscapeButton(b);
    }
    box.exec();
    return results.value(box.clickedButton(), request.cancelButton);
}

[[maybe_unused]] const bool g_installed = (setMessageBoxDialog(&showDialog), true);

} // namespace

} // namespace plat
