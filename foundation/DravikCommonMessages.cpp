#include "DravikCommonMessages.h"

#include "Ansi.h"
#include "Letters.h"
#include "MessageBoxPresenter.h"
#include "Translations.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <memory>

QString DontShowAgainCaption = QStringLiteral("&Don't show this message again");
bool LastDontShowAgain = false;
bool PlaceNearMouse = true;
bool SilentMode = false;
QString LastErrorText;

namespace {

const QString kSameForAllCaption = QStringLiteral("&Do the same for all windows");

} // namespace

plat::MessageKind MessageKindOf(TDialogType type)
{
    switch (type) {
    case mtWarning: return plat::MessageKind::Warning;
    case mtError: return plat::MessageKind::Error;
    case mtInformation: return plat::MessageKind::Information;
    case mtConfirmation: return plat::MessageKind::Confirmation;
    default: return plat::MessageKind::Custom;
    }
}

int RememberedAnswer(const QByteArray& key)
{
    if (key.isEmpty())
        return -1;
    bool ok = false;
    const int answer = RememberedAnswers().Values(key).toInt(&ok);
    return ok && answer >= 0 ? answer : -1;
}

TAnsiStringList& RememberedAnswers()
{
    static TAnsiStringList answers;
    return answers;
}

int ShowMessageForm(const QString& text, const QString& caption, unsigned flags, TDialogButtons buttons,
                    const QByteArray& key)
{
    if (const int answer = RememberedAnswer(key); answer >= 0)
        return answer;
    const TDialogType type = msgbox::typeFromFlags(flags);
    TMessageBoxEnvironment& env = MessageBoxEnvironment();

    std::unique_ptr<TMessageForm> form(CreateMessageDialog(text, type, buttons));
    form->setCopyPopup(new TCopyPopup(text, form.get()));
    form->setWindowTitle(caption);

    if (!key.isEmpty()) {
        QCheckBox* box = form->addCheckBox(key == "*SFA" ? kSameForAllCaption : DontShowAgainCaption);
        form->placeCheckBox(box, QFontMetrics(box->font()).horizontalAdvance(plat::withoutMnemonics(box->text())) + 19);
    }

    const QRect wa = env.workArea();
    QRect geometry(msgbox::centreIn(wa, form->clientSize()), form->clientSize());
    const int defaultIndex = int((flags >> 8) & 7);
    form->setDefaultButtonIndex(defaultIndex);
    if (msgbox::fitTall(geometry, wa, env.scrollBarWidth())) {
        form->setScrolling(true);
        form->setFixedSize(geometry.size());
        form->findChild<QWidget*>(QStringLiteral("_scroll"))->setGeometry(QRect(QPoint(0, 0), geometry.size()));
    }
    if (PlaceNearMouse)
        geometry.moveTopLeft(msgbox::placeNearPointer(geometry, wa, env.pointer()));
    form->move(geometry.topLeft());

    if (SilentMode) {
        LastErrorText = text;
        return form->defaultResult();
    }
    if (const unsigned sound = msgbox::soundFor(type))
        env.beep(sound);

    return PresentMessageForm(std::move(form), text, caption, type, key);
}

int PresentMessageForm(std::unique_ptr<TMessageForm> form, const QString& text, const QString& caption,
                       TDialogType type, const QByteArray& key)
{
    plat::MessageBoxRequest request;
    request.title = caption;
    request.text = text;
    request.kind = MessageKindOf(type);
    request.buttons.clear();
    for (QPushButton* b : form->buttons())
        request.buttons.append(plat::ModalResult(b->property("modalResult").toInt()));
    request.defaultButton = plat::ModalResult(form->defaultResult());
    request.cancelButton = plat::ModalResult(form->cancelResult());
    request.dialog = form.get();
    const int result = int(plat::showMessageBox(request));

    if (QCheckBox* box = form->checkBox()) {
        LastDontShowAgain = box->isChecked();
        if (key != "*") {
            auto& remembered = RememberedAnswers();
            // Help asks for more about this box, it is no answer to it:
            // kept, it would be given back every time without the box.
            if (box->isChecked() && result != mrHelp)
                remembered.SetValues(key, QByteArray::number(result));
            else if (const int i = remembered.IndexOfName(key); i >= 0)
                remembered.Delete(i);
        }
    }
    try {
        form.reset();
    } catch (...) {
        // The answer is taken; a failing clean-up of the form must not lose it.
    }
    return result;
}

uint16_t MessageBoxDlg(const QString& text, const QString& caption, unsigned flags, const QByteArray& key)
{
    return uint16_t(ShowMessageForm(text, caption, flags, msgbox::buttonsFromStyle(flags), key));
}

int ErrorMessage(const QString& id, const QByteArray& englishText, const QList<Variant>& args,
                 const QByteArray& key, TDialogButtons buttons)
{
    return ErrorMessageW(id, UTF8OrAnsiToWide(englishText), args, key, buttons);
}

int ErrorMessageW(const QString& id, const QString& englishText, const QList<Variant>& args,
                  const QByteArray& key, TDialogButtons buttons)
{
    const QString text = TranslateMessageFmt(id, englishText, args);
    const QString caption = plat::ansi::decode(TranslateText("S-ERROR", "Error"));
    int result = 0;
    do {
        // A kept answer comes back without a box, so asking again would
        // only get the same answer again.
        if (const int answer = RememberedAnswer(key); answer >= 0)
            return answer;
        result = ShowMessageForm(text, caption, MB_ICONERROR, buttons, key);
        // Silent mode answers with the default button every time: where that
        // is Help, asking again would never end.
    } while (result == mrHelp && !buttons.contains(mbOK) && !SilentMode);
    return result;
}

bool Confirm(const QString& id, const QString& englishText, const QList<Variant>& args, const QByteArray& key,
             int defaultButton)
{
    const QString text = TranslateMessageFmt(id, englishText, args);
    const QString caption = plat::ansi::decode(TranslateText("S-CONFIRM", "Confirm"));
    unsigned flags = MB_ICONQUESTION | MB_YESNO;
    if (defaultButton == 2)
        flags |= MB_DEFBUTTON2;
    return MessageBoxDlg(text, caption, flags, key) == 6;
}

int ConfirmYesNoCancel(const QString& id, const QString& englishText, const QList<Variant>& args,
                       const QByteArray& key, int defaultButton)
{
    const QString text = TranslateMessageFmt(id, englishText, args);
    const QString caption = plat::ansi::decode(TranslateText("S-CONFIRM", "Confirm"));
    unsigned flags = MB_ICONQUESTION | MB_YESNOCANCEL;
    if (defaultButton == 2)
        flags |= MB_DEFBUTTON2;
    else if (defaultButton == 3)
        flags |= MB_DEFBUTTON3;
    return MessageBoxDlg(text, caption, flags, key);
}
