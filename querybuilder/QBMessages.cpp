#include "QBMessages.h"

#include "QBDictionary.h"

#include "MessageText.h"
#include "OracleSession.h"
#include "Translations.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

namespace {

QString lookup(const QString& id)
{
    if (!LanguageFile || id.isEmpty())
        return QString();
    const QByteArray text = LanguageFile->LookupMessage(id.toLatin1());
    return text.isEmpty() ? QString() : UTF8OrAnsiToWide(text);
}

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

int DesignPixels(int pixels, const QFont& font)
{
    // Widths follow the average letter, as dialog units do: the design
    // font's letters average 6 pixels.
    constexpr double kDesignLetterWidth = 6.0;
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double letter = QFontMetricsF(font).horizontalAdvance(letters) / double(letters.size());
    return int(std::lround(pixels * letter / kDesignLetterWidth));
}
