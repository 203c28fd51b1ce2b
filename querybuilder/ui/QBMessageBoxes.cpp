/*
 * Shows errors, warnings, confirmations and plain notices to the user, and gives the answer back
 * as a number or a yes/no. Errors enter QBShowMessageForm directly with their own set of buttons,
 * while warnings and confirmations first pass through QBMessageBox, which derives the buttons from
 * the style flags. QBShowMessageForm either returns a remembered answer or lays out a form and
 * hands it to the presenter. The error path and the form layout share one caption variable, filled
 * just for the length of a call. Plain notices skip the form and use the platform's box, and the
 * sink at the end routes the model's messages into the same functions.
 */
#include "QBMessageBoxes.h"

#include "DravikCommonMessages.h"
#include "MessageBoxPresenter.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// The caption the Abort button of an {OK, Abort} error box gets.
QString abortCaption;

} // namespace

int QBShowMessageForm(const QString& text, const QString& caption, unsigned flags, int /*number*/,
                      const QByteArray& key, TDialogButtons buttons)
{
    // Zero or more is a stored answer and is returned before any form is built; a negative value
    // means the user has to be asked.
    if (const int answer = RememberedAnswer(key); answer >= 0)
        return answer;
    const TDialogType type = msgbox::typeFromFlags(flags);
    TMessageBoxEnvironment& env = MessageBoxEnvironment();
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(text, type, buttons));
    auto* popup = new TCopyPopup(text, form.get());
    const QList<QAction*> actions = popup->actions();
    // The ids match the popup's actions by position, so their order has to follow the order in
    // which the popup creates them. An action beyond the third keeps its own text.
    const char* ids[] = {"MN-MSGBOX-COPYTEXT", "MN-MSGBOX-COPYBMP", "MN-MSGBOX-PRINT"};
    for (int i = 0; i < actions.size() && i < 3; ++i)
        actions[i]->setText(QBTranslateDef(QString::fromLatin1(ids[i]), actions[i]->text()));
    form->setCopyPopup(popup);
    form->setWindowTitle(caption);
    // Filled only while QBErrorMessage runs with exactly OK and Abort; every other box keeps the
    // button's usual text.
    if (!abortCaption.isEmpty())
        for (QPushButton* b : form->buttons())
            if (b->objectName() == DialogButtonName(mbAbort))
                b->setText(abortCaption);

    // The box to suppress later showings needs a key to store the answer under, so a call without
    // one gets no check box.
    if (!key.isEmpty() && (form->image() || form->message())) {
        QCheckBox* box = form->addCheckBox(DontShowAgainCaption);
        form->placeCheckBox(box, box->sizeHint().width());
    }

    const QRect wa = env.workArea();
    QRect geometry(msgbox::centreIn(wa, form->clientSize()), form->clientSize());
    // Bits 8 to 10 of the flags hold the default button's index: 292 gives (292 >> 8) & 7 = 1, the
    // second button, and 36 gives 0, the first.
    const int defaultIndex = int((flags >> 8) & 7);
    form->setDefaultButtonIndex(defaultIndex);
    // The tab order starts at the default button, then the ones after it,
    // then the ones before it.
    const QList<QPushButton*>& list = form->buttons();
    // With three buttons and default 1 the order becomes 1, 2, 0. An index past the last button
    // leaves the tab order as it was.
    if (defaultIndex < list.size()) {
        QList<QPushButton*> order;
        for (int i = 0; i < list.size(); ++i)
            order << list[(defaultIndex + i) % list.size()];
        for (int i = 0; i + 1 < order.size(); ++i)
            QWidget::setTabOrder(order[i], order[i + 1]);
    }
    // Comes before the placement below, which works on the rectangle's final size.
    if (msgbox::fitTall(geometry, wa, env.scrollBarWidth())) {
        form->setScrolling(true);
        form->setFixedSize(geometry.size());
    }
    if (PlaceNearMouse)
        geometry.moveTopLeft(msgbox::placeNearPointer(geometry, wa, env.pointer()));
    form->move(geometry.topLeft());

    if (const unsigned sound = msgbox::soundFor(type))
        env.beep(sound);

    // The form's ownership passes on here, so neither the form nor its popup may be used
    // afterwards.
    return PresentMessageForm(std::move(form), text, caption, type, key);
}

int QBMessageBox(const QString& text, const QString& caption, unsigned flags, int number, const QByteArray& key)
{
    return QBShowMessageForm(text, caption, flags, number, key, msgbox::buttonsFromStyle(flags));
}

int QBErrorMessage(const QString& id, const QString& englishText, const QList<Variant>& args,
                   TDialogButtons buttons)
{
    const QString text = QBFormatMessage(QBTranslateDef(id, englishText), args);
    // In silent mode nothing is shown: the text is left in LastErrorText and the call returns 1 at
    // once.
    if (SilentMode) {
        LastErrorText = text;
        return 1;
    }
    // Sets the Abort caption for this call and clears it in the destructor, on an exception too,
    // so that a later box does not inherit it. It has to be built before Help is added below,
    // because it compares the buttons with exactly {OK, Abort}.
    struct AbortCaption {
        explicit AbortCaption(bool on)
        {
            if (!on)
                return;
            // The dash stands for "no translation found" and is replaced by the English caption.
            abortCaption = QBTranslate(QStringLiteral("S-BTN-TERMINATE"), QStringLiteral("-"));
            if (abortCaption == QLatin1String("-"))
                abortCaption = QStringLiteral("&Terminate");
        }
        ~AbortCaption() { abortCaption.clear(); }
    } terminate(buttons == TDialogButtons{mbOK, mbAbort});
    if (IsOracleErrorText(text))
        buttons << mbHelp;
    return QBShowMessageForm(text, QBTranslate(QStringLiteral("S-ERROR"), QStringLiteral("Error")), MB_ICONERROR,
                             -1, QByteArray(), buttons);
}

void QBWarningMessage(const QString& id, const QString& englishText, const QList<Variant>& args)
{
    QBMessageBox(QBFormatMessage(QBTranslateDef(id, englishText), args),
                 QBTranslateDef(QStringLiteral("S-WARNING"), QStringLiteral("Warning")), MB_ICONWARNING, -1);
}

void QBShowMessage(const QString& id, const QString& englishText, const QList<Variant>& args)
{
    QBPlainMessage(QBFormatMessage(QBTranslateDef(id, englishText), args));
}

bool QBConfirm(const QString& id, const QString& englishText, const QList<Variant>& args, int defaultButton)
{
    // 36 is the Windows style for Yes/No (4) with a question icon (32); adding 256 makes the
    // second button, No, the default. Only the answer 6, Yes, counts as confirmed.
    const unsigned flags = defaultButton == 2 ? 292 : 36;
    return QBMessageBox(QBFormatMessage(QBTranslateDef(id, englishText), args),
                        QBTranslate(QStringLiteral("S-CONFIRM"), QStringLiteral("Confirm")), flags, 6) == 6;
}

void QBPlainMessage(const QString& text)
{
    plat::MessageBoxRequest request;
    request.text = text;
    request.kind = plat::MessageKind::Information;
    plat::showMessageBox(request);
}

namespace {

class TQBMessageBoxes : public TQBMessageSink {
public:
    void DictionaryError(const QString& text) override { QBPlainMessage(text); }
    void Error(const QString& id, const QString& englishText, const QList<Variant>& args) override
    {
        QBErrorMessage(id, englishText, args);
    }
    bool Confirm(const QString& id, const QString& englishText) override { return QBConfirm(id, englishText); }
};

} // namespace

TQBMessageSink& QBMessageBoxes()
{
    // One sink serves all callers and lives until the program ends, so the reference may be kept.
    static TQBMessageBoxes boxes;
    return boxes;
}
