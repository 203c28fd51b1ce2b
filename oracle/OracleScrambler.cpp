#include "OracleScrambler.h"

#include "OracleText.h"

#include <QRandomGenerator>

namespace {

// The scrambler's constants. Changing any of them makes every stored
// password of earlier versions unreadable.
constexpr int kKeyLow = 1000;   // key numbers are drawn from [1000, 9000)
constexpr int kKeyHigh = 9000;
constexpr int kShift = 3;       // a byte shifted by 3 fits in 11 bits
constexpr int kFactor = 13;     // times the character's position, from 1
constexpr int kMask = 0x1FFF;   // the mixing value is kept to 13 bits, so any length fits
constexpr int kOffset = 1000;   // keeps every group at four digits (1000 to 9191)

int mixing(int position, int key)
{
    return (position * kFactor + key) & kMask;
}

bool readGroup(const QString& text, qsizetype at, int& value)
{
    if (at + 4 > text.size())
        return false;
    int v = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    value = v;
    return true;
}

} // namespace

QString ScramblePassword(const QString& text)
{
    const int key = QRandomGenerator::global()->bounded(kKeyLow, kKeyHigh);
    const QByteArray bytes = WideStringToUTF8(text);
    QString out = QString::number(key);
    out.reserve(4 * (bytes.size() + 1));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int code = static_cast<unsigned char>(bytes.at(i));
        const int group = ((code << kShift) ^ mixing(int(i + 1), key)) + kOffset;
        out += QString::number(group);
    }
    return out;
}

QString UnscramblePassword(const QString& text)
{
    int key = 0;
    if (!readGroup(text, 0, key))
        return {};
    QByteArray bytes;
    for (qsizetype at = 4, position = 1;; at += 4, ++position) {
        int group = 0;
        if (!readGroup(text, at, group))
            break;
        const int shifted = (group - kOffset) ^ mixing(int(position), key);
        if (group < kOffset || (shifted & ((1 << kShift) - 1)) != 0 || (shifted >> kShift) > 255)
            break;
        bytes += char(shifted >> kShift);
    }
    return UTF8ToWideString(bytes);
}

