/*
 * Turns message ids into display text through the shared LanguageFile; while that is null, the
 * fallback text serves. TranslateMessage looks the id up in 8-bit form and decodes the hit, and
 * TranslateMessageFmt and NewItemText build on it. An empty lookup result counts as no
 * translation.
 */
#include "MessageText.h"

#include "Ansi.h"
#include "Translations.h"

#include <QStringDecoder>

QByteArray TranslateText(const QByteArray& id, const QByteArray& defaultText)
{
    QByteArray text;
    if (LanguageFile)
        text = LanguageFile->LookupMessage(id);
    if (text.isEmpty())
        text = defaultText;
    if (text.isEmpty())
        text = id;
    return text;
}

QString TranslateMessage(const QString& id, const QString& englishText)
{
    if (LanguageFile && !id.isEmpty()) {
        const QByteArray text = LanguageFile->LookupMessage(plat::ansi::encode(id));
        if (!text.isEmpty())
            return plat::ansi::decode(text);
    }
    return englishText;
}

QString UTF8OrAnsiToWide(const QByteArray& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result becomes a QString, so hasError must be asked after
    // this line; holding the result in an auto variable would test too early.
    const QString wide = decoder(text);
    if (!decoder.hasError())
        return wide;
    return plat::ansi::decode(text);
}

QString TranslateMessageFmt(const QString& id, const QString& englishText, const QList<Variant>& args)
{
    QString text = TranslateMessage(id, englishText);
    if (args.isEmpty())
        return text;
    for (int n = 1; n <= 9; ++n) {
        // "%1" is also found inside "%10", which becomes the first argument followed by "0".
        const QString placeholder = QLatin1Char('%') + QString::number(n);
        if (!text.contains(placeholder))
            continue;
        QString value;
        if (n > args.size())
            value = QStringLiteral("?");
        else if (args[n - 1].type() == varString)
            value = UTF8OrAnsiToWide(args[n - 1].toAnsi());
        else
            value = args[n - 1].toString();
        text.replace(placeholder, value);
    }
    return text;
}

QByteArray NewItemText(const QByteArray& name)
{
    QByteArray text = plat::ansi::encode(TranslateMessage(QStringLiteral("S-NEW"), QStringLiteral("New")));
    if (!name.isEmpty())
        text += " " + name;
    return text;
}
