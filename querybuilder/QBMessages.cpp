#include "QBMessages.h"

#include "QBDictionary.h"

#include "Ansi.h"
#include "DravikCommonMessages.h"
#include "MessageBoxPresenter.h"
#include "OracleSession.h"
#include "Translations.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

QString lookup(const QString& id)
{
    if (!LanguageFile || id.isEmpty())
        return QString();
    const QByteArray text = LanguageFile->LookupMessage(id.toLatin1());
    return text.isEmpty() ? QString() : UTF8OrAnsiToWide(text);
}

// The caption the Abort button of an {OK, Abort} error box gets.
QString abortCaption;

} // namespace

QString QBTranslate(const QString& id, const QString& defaultText)
{
    const QString text = lookup(id);
    if (!text.isEmpty())
        return text;
    return defaultText.isEmpty() ? id : defaultText;
}

QString QBTranslateDef(const QString& id, const QString& defaultText)
{
    const QString text = lookup(id);
    return text.isEmpty() ? defaultText : text;
}

QString QBFormatMessage(const QString& text, const QList<Variant>& args)
{
    QString result;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            const int n = text[i + 1].unicode() - u'1';
            result += n < args.size() ? args[n].toString() : QStringLiteral("?");
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

int QBShowMessageForm(const QString& text, const QString& caption, unsigned flags, int /*number*/,
                      const QByteArray& key, TDialogButtons buttons)
{
    if (const int answer = RememberedAnswer(key); answer >= 0)
        return answer;
    const TDialogType type = msgbox::typeFromFlags(flags);
    TMessageBoxEnvironment& env = MessageBoxEnvironment();
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(text, type, buttons));
    auto* popup = new TCopyPopup(text, form.get());
    const QList<QAction*> actions = popup->actions();
    const char* ids[] = {"MN-MSGBOX-COPYTEXT", "MN-MSGBOX-COPYBMP", "MN-MSGBOX-PRINT"};
    for (int i = 0; i < actions.size() && i < 3; ++i)
        actions[i]->setText(QBTranslateDef(QString::fromLatin1(ids[i]), actions[i]->text()));
    form->setCopyPopup(popup);
    form->setWindowTitle(caption);
    if (!abortCaption.isEmpty())
        for (QPushButton* b : form->buttons())
            if (b->objectName() == DialogButtonName(mbAbort))
                b->setText(abortCaption);

    if (!key.isEmpty() && (form->image() || form->message())) {
        QCheckBox* box = form->addCheckBox(DontShowAgainCaption);
        form->placeCheckBox(box, box->sizeHint().width());
    }

    const QRect wa = env.workArea();
    QRect geometry(msgbox::centreIn(wa, form->clientSize()), form->clientSize());
    const int defaultIndex = int((flags >> 8) & 7);
    form->setDefaultButtonIndex(defaultIndex);
    // The tab order starts at the default button, then the ones after it,
    // then the ones before it.
    const QList<QPushButton*>& list = form->buttons();
    if (defaultIndex < list.size()) {
        QList<QPushButton*> order;
        for (int i = 0; i < list.size(); ++i)
            order << list[(defaultIndex + i) % list.size()];
        for (int i = 0; i + 1 < order.size(); ++i)
            QWidget::setTabOrder(order[i], order[i + 1]);
    }
    if (msgbox::fitTall(geometry, wa, env.scrollBarWidth())) {
        form->setScrolling(true);
        form->setFixedSize(geometry.size());
    }
    if (PlaceNearMouse)
        geometry.moveTopLeft(msgbox::placeNearPointer(geometry, wa, env.pointer()));
    form->move(geometry.topLeft());

    if (const unsigned sound = msgbox::soundFor(type))
        env.beep(sound);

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
    if (SilentMode) {
        LastErrorText = text;
        return 1;
    }
    struct AbortCaption {
        explicit AbortCaption(bool on)
        {
            if (!on)
                return;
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

bool IsOracleErrorText(const QString& text)
{
    if (text.size() <= 8 || text[3] != u'-')
        return false;
    for (int i = 4; i < 9; ++i)
        if (!(text[i] >= u'0' && text[i] <= u'9'))
            return false;
    return true;
}

bool ThemesEnabled()
{
    return false;
}

QString OwnerPrefix(const QString& owner, bool withDot)
{
    TOracleSession* session = QBDM().Session;
    if (owner.isEmpty() || (session && owner.compare(session->LogonUsername(), Qt::CaseInsensitive) == 0))
        return QString();
    return withDot ? owner + u'.' : owner;
}

void DeleteAllText(QString& text, const QString& part)
{
    if (part.isEmpty())
        return;
    for (;;) {
        // Compared letter by letter: an upper-cased copy can be longer than
        // the text ("ß" becomes "SS") and its positions would miss.
        const int i = int(text.indexOf(part, 0, Qt::CaseInsensitive));
        if (i < 0)
            return;
        text.remove(i, part.size());
    }
}

int FitLastColumnWidth(int clientWidth, const QList<int>& otherVisibleWidths, int rowBarWidth)
{
    int sum = rowBarWidth;
    for (int w : otherVisibleWidths)
        sum += w;
    const int rest = clientWidth - sum;
    return rest <= 9 ? clientWidth : rest;
}
