/*
 * Moves string lists to and from disk: a load reads the file's bytes in one go, decodes them where
 * the list holds UTF-16, and hands the result to SetText, which replaces the lines; a save joins
 * the lines with Text() and passes the bytes on in a single call.
 */
#include "StringList.h"

#include "Ansi.h"
#include "SafeFile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QByteArray readWhole(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    return f.readAll();
}

} // namespace

QString TStringList::decodeFileText(const QByteArray& bytes)
{
    // A mark is cut off before decoding so that it does not end up as the first character of the
    // first line: FF FE 41 00 gives "A".
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return dec(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec(bytes.mid(2));
    }
    return plat::ansi::decode(bytes);
}

void TStringList::LoadFromFile(const QString& fileName) { SetText(decodeFileText(readWhole(fileName))); }

void TStringList::SaveToFile(const QString& fileName) { SaveToFile(fileName, false); }

void TStringList::SaveToFile(const QString& fileName, bool utf8WithBom)
{
    const QString text = Text();
    QByteArray bytes;
    if (!utf8WithBom && plat::ansi::fits(text))
        bytes = plat::ansi::encode(text);
    else
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    plat::writeFileAtomically(fileName, bytes);
}

void TAnsiStringList::LoadFromFile(const QString& fileName) { SetText(readWhole(fileName)); }

void TAnsiStringList::SaveToFile(const QString& fileName) { plat::writeFileAtomically(fileName, Text()); }
