#pragma once
// The prompt for one masked text (the password of a locked report).
//
// Every modal run goes through one replaceable runner: by default the
// window is shown with exec(); tests install a runner that works the window
// and answers; an unattended run shows nothing and answers as a closed
// window does (an empty text). GUI thread only.

#include "ModalHook.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordForm(QWidget* parent = nullptr);

    QLabel* PasswordLabel = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QPushButton* OKButton = nullptr;

private:
    void FormCreate();
};

// The entered text after OK; empty when the window was closed without OK.
QString PasswordDialog(const QString& initialText, const QString& caption);

extern plat::ModalHook<int(TPasswordForm&)> PasswordFormRunner;
using ScopedPasswordFormRunner = plat::ScopedModalHook<PasswordFormRunner>;

