#include "PasswordUnit.h"

#include "DravikForm.h"
#include "MessageBoxPresenter.h"
#include "ModalResult.h"
#include "Translations.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

plat::ModalHook<int(TPasswordForm&)> PasswordFormRunner;

namespace {

} // namespace

TPasswordForm::TPasswordForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(262, 111);
    PasswordLabel = new QLabel(QStringLiteral("Enter &Password"), this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    PasswordLabel->setGeometry(16, 12, 230, 16);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setGeometry(16, 32, 230, 23);
    PasswordLabel->setBuddy(PasswordEdit);
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(93, 72, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(plat::mrOk); });
    FormCreate();
}

void TPasswordForm::FormCreate()
{
    // The program's main font, and the language file's texts.
    ApplyMainFont(this);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString PasswordDialog(const QString& initialText, const QString& caption)
{
    TPasswordForm form;
    form.setWindowTitle(caption);
    form.PasswordEdit->setText(initialText);
    form.PasswordEdit->setFocus();
    int result = plat::mrCancel;
    if (PasswordFormRunner)
        result = PasswordFormRunner(form);
    else if (!plat::isUnattended())
        result = form.exec();
    return result == plat::mrOk ? form.PasswordEdit->text() : QString();
}
