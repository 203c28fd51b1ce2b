/*
 * Small stateless helpers: each result depends on the arguments alone, and only AddToCommaList
 * changes one, its list. They can therefore be called in any order. WordPosition also relies on
 * UpperCaseWide keeping the text's length.
 */
#include "OracleData.h"

#include "Fields.h"
#include "OracleText.h"

#include "Fields.h"

#include <cmath>

void AddToCommaList(const QString& text, QString& list, bool blank)
{
    if (text.isEmpty())
        return;
    if (list.isEmpty())
        list = text;
    else
        list += (blank ? QStringLiteral(", ") : QStringLiteral(",")) + text;
}

QString FirstWord(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            return text.left(i);
    }
    return text;
}

bool FieldIsEmpty(const plat::TField& field)
{
    if (field.IsNull())
        return true;
    const plat::TFieldType type = field.DataType();
    return (type == plat::ftString || type == plat::ftMemo || type == plat::ftWideString) && field.AsString().isEmpty();
}

bool SameFloatValue(double a, double b)
{
    // The tolerance scales with a, so order matters: 0 and 1e-12 are equal, 1e-12 and 0 are not. A
    // NaN equals nothing.
    if (a != 0)
        return std::fabs((b - a) / a) < 1e-10;
    return std::fabs(b) < 1e-10;
}

int WordPosition(const QString& word, const QString& text)
{
    const auto identifier = [](char16_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
               || c == '#' || c == '.' || c == '@' || c == '"' || c >= 128;
    };
    // Upper-casing that keeps every character in its place, so that a
    // position in the padded text is one in the text itself.
    QString padded = QLatin1Char(' ') + UpperCaseWide(text) + QLatin1Char(' ');
    // A "." stays, so ID is not found in T.ID.
    for (QChar& c : padded)
        if (!identifier(c.unicode()))
            c = QLatin1Char(' ');
    const QString key = QLatin1Char(' ') + UpperCaseWide(word) + QLatin1Char(' ');
    // The blank found stands at the word's 0-based position in text: B in "A,B" gives 2 + 1 = 3,
    // and a miss -1 + 1 = 0.
    return int(padded.indexOf(key) + 1);
}

