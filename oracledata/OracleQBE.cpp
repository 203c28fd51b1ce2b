/*
 * Turns the criteria typed for single fields into SQL conditions and adds them to a SELECT.
 * ApplyQBEToSQL runs a ConditionBuilder for each field that has a criterion: Build reads the text,
 * byKeyword or operatorForm picks the form of the condition, and format writes each value as a
 * literal or as a variable bound through the sink. The column text travels along by reference and
 * may come back wrapped in upper, soundex or to_char, so it must be read only after the condition
 * is complete. Conditions are sorted into those tested before and after grouping. A marker line
 * closes the result, by which IsModifiedForQBE knows it again.
 */
#include "OracleQBE.h"

#include "OracleQuery.h"
#include "OracleSelectText.h"

#include "DateTime.h"
#include "Exception.h"
#include "FormatSettings.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

using plat::TFieldType;

// ---------------------------------------------------------------- the bind sink of a query

bool TQueryQBEBindSink::FindVariable(const QString& name, Variant& value)
{
    // value is left untouched when the query has no such variable.
    if (query_.VariableIndex(name) < 0)
        return false;
    value = query_.GetVariable(name);
    return true;
}

void TQueryQBEBindSink::BindVariable(const QString& name, int oracleType, const Variant& value, int charsetForm,
                                     int charsetId)
{
    // The variable is declared with its type first, then gets its character set and last its
    // value. A charsetForm of 0 leaves the character set alone.
    query_.DeclareVariable(name, oracleType);
    if (charsetForm != 0)
        query_.SetVariableCharset(name, charsetForm, charsetId);
    query_.SetVariable(name, value);
}

// ---------------------------------------------------------------- small rules

QString QBEColumnExpression(const QString& origin, const QString& fieldName, bool objectAttribute,
                            const QString& tableAlias)
{
    QString column = origin;
    // Only trailing blanks are cut. An origin that is empty or all blanks falls through to the
    // field name.
    while (!column.isEmpty() && column.back().isSpace())
        column.chop(1);
    if (!column.isEmpty())
        return column;
    column = fieldName.trimmed();
    // With the alias t an object attribute CITY becomes t.CITY, while another field stays CITY.
    return objectAttribute ? tableAlias + QLatin1Char('.') + column : column;
}

QString QBEVariableName(int infoIndex, int position)
{
    // Position 0 is for a criterion with a single value: infoIndex 0 gives :norq__qbe1, and with
    // position 2 it gives :norq__qbe1_2. The number of the field and that of the value together
    // keep the names apart.
    QString name = QStringLiteral(":norq__qbe") + QString::number(infoIndex + 1);
    if (position > 0)
        name += QLatin1Char('_') + QString::number(position);
    return name;
}

bool IsQBEVariableName(const QString& name)
{
    // The name is accepted with or without its colon. The prefix has to stay the one
    // QBEVariableName writes.
    const QString bare = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    return bare.startsWith(QLatin1String("NORQ__QBE"), Qt::CaseInsensitive);
}

bool IsModifiedForQBE(const QStringList& lines)
{
    // Only the last line that is not blank decides, so a marker further up does not count; an
    // empty list gives false.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty())
            return line == QLatin1String(QBEMarker);
    }
    return false;
}

bool HasWildcards(const QString& text)
{
    // Dates come back as to_date(...), whose name is no wildcard.
    const QString t = QString(text).remove(QLatin1String("to_"));
    return t.contains(QLatin1Char('%')) || t.contains(QLatin1Char('_'));
}

QString UnquoteQBEValue(const QString& text)
{
    // Text of two characters or fewer is returned as it is, so a bare pair of quotes is not
    // reduced to nothing.
    if (text.size() <= 2)
        return text;
    // The outer quotes go only when both ends have the same one, and doubled quotes inside become
    // single: 'it''s' gives it's.
    for (const QChar quote : {QLatin1Char('\''), QLatin1Char('"')}) {
        if (text.front() == quote && text.back() == quote)
            return text.mid(1, text.size() - 2).replace(QString(2, quote), QString(quote));
    }
    return text;
}

QString QuoteSQLString(const QString& text)
{
    // Doubling the quotes inside keeps the value one literal: it's becomes 'it''s'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString FileWildcardsToSQL(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('*'), QLatin1Char('%'));
    out.replace(QLatin1Char('?'), QLatin1Char('_'));
    return out;
}

// ---------------------------------------------------------------- criterion reading

namespace {

// These four groups do not overlap. A type in none of them is either a time, which format treats
// on its own, or is bound as a plain string.
bool isTextType(TFieldType t) { return t == plat::ftString || t == plat::ftMemo || t == plat::ftWideString; }
bool isDateType(TFieldType t) { return t == plat::ftDate || t == plat::ftDateTime; }
bool isIntegerType(TFieldType t) { return t == plat::ftSmallint || t == plat::ftInteger || t == plat::ftWord; }
bool isFloatType(TFieldType t) { return t == plat::ftFloat || t == plat::ftCurrency; }

bool isNullWord(const QString& text) { return text.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0; }

bool isAndOr(const QString& text)
{
    const QString t = text.trimmed();
    return t.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0;
}

// Start and End are positions in the criterion, End being one past the last character, so that
// Build can cut the text around a token.
struct Token {
    QString Text;
    qsizetype Start = 0;
    qsizetype End = 0;
    bool AndOr = false;
};

// Reads the tokens of a criterion. Blanks, tabs, line breaks and "("
// separate them (in a list also ")" and ","), except inside quotes. A token
// that continues (a text or date value) runs on over blanks and commas, up
// to a word AND or OR.
class CriterionTokens {
public:
    explicit CriterionTokens(const QString& text) : s_(text) {}

    // Where the next read starts; Build uses it to take the rest of the criterion after a keyword.
    qsizetype Position = 0;

    bool Next(Token& token, bool continues, bool list)
    {
        const qsizetype n = s_.size();
        while (Position < n && separator(s_.at(Position), list))
            ++Position;
        if (Position >= n)
            return false;
        const qsizetype start = Position;
        QChar quote;
        while (Position < n) {
            const QChar c = s_.at(Position);
            // Inside quotes no separator counts, and a quote that is never closed runs to the end
            // of the text.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                ++Position;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                ++Position;
                continue;
            }
            if (separator(c, list)) {
                // With "york or boston" the token stops after york, because the next word is OR. A
                // token that is itself AND or OR never runs on, so it comes back alone and is
                // flagged.
                if (continues && (c == QLatin1Char(' ') || c == QLatin1Char(',')) &&
                    !isAndOr(s_.mid(start, Position - start))) {
                    qsizetype q = Position;
                    while (q < n && (s_.at(q) == QLatin1Char(' ') || s_.at(q) == QLatin1Char(',')))
                        ++q;
                    // Trailing blanks and commas at the end of the text are taken into the token;
                    // the callers trim the blanks.
                    if (q >= n) {
                        Position = q;
                        break;
                    }
                    if (!separator(s_.at(q), list) && !andOrAt(q)) {
                        Position = q;
                        continue;
                    }
                }
                break;
            }
            ++Position;
        }
        token.Text = s_.mid(start, Position - start);
        token.Start = start;
        token.End = Position;
        token.AndOr = isAndOr(token.Text);
        return true;
    }

    bool HasMore(bool list) const
    {
        // Looks past separators as Next does, but on a copy of the position, so asking does not
        // move the reader.
        qsizetype p = Position;
        while (p < s_.size() && separator(s_.at(p), list))
            ++p;
        return p < s_.size();
    }

private:
    static bool separator(QChar c, bool list)
    {
        return IsSQLSeparator(c) || c == QLatin1Char('(') ||
               (list && (c == QLatin1Char(')') || c == QLatin1Char(',')));
    }

    // A word AND or OR starts at q.
    bool andOrAt(qsizetype q) const
    {
        for (const QLatin1String word : {QLatin1String("AND"), QLatin1String("OR")}) {
            const qsizetype end = q + word.size();
            // The character after the word must not continue a name, so the OR of ORLANDO is not
            // taken for the operator.
            if (end <= s_.size() && s_.mid(q, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
                (end == s_.size() || !(s_.at(end).isLetterOrNumber() || s_.at(end) == QLatin1Char('_'))))
                return true;
        }
        return false;
    }

    QString s_;
};

// One value of a criterion. AfterAndOr records that AND or OR stood before it, which keeps
// byKeyword from gluing the first word of the criterion to it.
struct Value {
    QString Text;
    bool AfterAndOr = false;
};

// A date and time as Oracle's to_date reads them with a fixed format, so
// that the user's locale separators never reach the statement.
QString oracleDateText(TDateTime value, bool withTime)
{
    int y, m, d, h, n, s, ms;
    DecodeDateTime(value, y, m, d, h, n, s, ms);
    // 5 March 2024, 14:07:09 gives "05-03-2024 14:07:09". The order and padding must match the
    // format masks used in format; milliseconds are dropped.
    QString text = QStringLiteral("%1-%2-%3").arg(d, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(y, 4, 10, QLatin1Char('0'));
    if (withTime)
        text += QStringLiteral(" %1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return text;
}

QString keepOnly(const QString& text, QLatin1String allowed)
{
    QString out;
    // Characters outside ASCII are dropped before the comparison, so digits of other scripts do
    // not pass as digits.
    for (QChar c : text)
        if (c.unicode() < 128 && QLatin1String(allowed).contains(c))
            out += c;
    return out;
}

// One criterion's translation: the column it may wrap, the variables it
// binds and the rules that depend on the field.
class ConditionBuilder {
public:
    // The builder keeps references to its arguments and must not outlive them. It serves one
    // criterion, since its flags record what was already done to that column. soundsLike_ is a
    // copy because the keyword SOUNDS can switch it on.
    ConditionBuilder(const TQBEFieldCriterion& field, const TQBESettings& settings, IQBEBindSink& sink,
                     QString& column)
        : field_(field), settings_(settings), sink_(sink), column_(column), soundsLike_(field.SoundsLike)
    {
    }

    QString Build(bool& negated);

private:
    bool textOrDate() const { return isTextType(field_.DataType) || isDateType(field_.DataType); }
    QString wild(const QString& value) const
    {
        return settings_.AllowFileWildCards ? FileWildcardsToSQL(value) : value;
    }

    bool operatorForm(const QString& text, QString& condition);
    QString byKeyword(const QString& keyword, std::vector<Value>& values);
    QString orList(const std::vector<Value>& values, bool quoted, bool like);
    QString comparisonOperator(const QString& formatted);
    // quoted keeps the wildcards of partial matching from being added, position numbers the
    // variable (0 for a single value), and allowWholeDay lets a date without a time become a range
    // over that day.
    QString format(const QString& text, bool quoted, int position, bool allowWholeDay = false);
    QString formatNumber(const QString& text, int position);
    QString bindString(const QString& value, int position, int oracleType = SQLT_STR, bool withCharset = false);
    QString bindText(const QString& value, int position);
    QString bindNumber(double value, int position);
    void wrapColumn(const char* function, bool& done);

    const TQBEFieldCriterion& field_;
    const TQBESettings& settings_;
    IQBEBindSink& sink_;
    QString& column_;
    bool soundsLike_;
    bool soundexDone_ = false;
    bool upperDone_ = false;
    bool toCharDone_ = false;
    // Tells the caller of format that the text is a range, so the operator in front of it has to
    // be ">=". It holds for the last call of format only.
    bool wholeDayApplied_ = false;
    // The text value as typed (wildcards of partial matching added) before
    // it was bound or wrapped: what its comparison operator depends on.
    std::optional<QString> raw_;
};

void ConditionBuilder::wrapColumn(const char* function, bool& done)
{
    // Several values of one criterion each ask for the wrapping; the flag makes ENAME into
    // upper(ENAME) once and not into upper(upper(ENAME)).
    if (done)
        return;
    column_ = QLatin1String(function) + QLatin1Char('(') + column_ + QLatin1Char(')');
    done = true;
}

QString ConditionBuilder::bindString(const QString& value, int position, int oracleType, bool withCharset)
{
    const QString name = QBEVariableName(field_.InfoIndex, position);
    Variant existing;
    // A value that mentions the variable's own name, when the sink already has that variable,
    // refers to it. The name is used again and the stored value is not overwritten by its own
    // name.
    if (value.contains(name, Qt::CaseInsensitive) && sink_.FindVariable(name, existing))
        return name;
    sink_.BindVariable(name, oracleType, Variant(value), withCharset ? field_.CharsetForm : 0,
                       withCharset ? field_.CharsetId : 0);
    return name;
}

QString ConditionBuilder::bindText(const QString& value, int position)
{
    // Text of a field that is not wide is written into the statement as a quoted literal; wide
    // text is bound together with the field's character set.
    if (!field_.Wide)
        return QuoteSQLString(value);
    // A text literal is CHAR already; a variable compares as a CHAR column
    // does only when it is declared CHAR.
    return bindString(value, position, field_.CharColumn ? SQLT_AVC : SQLT_STR, true);
}

QString ConditionBuilder::bindNumber(double value, int position)
{
    const QString name = QBEVariableName(field_.InfoIndex, position);
    // A whole number in the 32-bit range is bound as an integer. Others, such as 2.5 or
    // 3000000000, are bound as a double; the range test also has to come before the cast, which
    // could not hold them.
    if (std::trunc(value) == value && value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max())
        sink_.BindVariable(name, 3, Variant(int32_t(value)), 0, 0);
    else
        sink_.BindVariable(name, 4, Variant(value), 0, 0);
    return name;
}

QString ConditionBuilder::comparisonOperator(const QString& formatted)
{
    if (isNullWord(formatted))
        return QStringLiteral("is");
    // upper(...) and a variable's name hold "_" of their own: only the
    // value's own wildcards make the comparison a "like".
    QString examined = raw_ ? *raw_ : formatted;
    Variant value;
    // Numbers and date patterns leave raw_ empty, so formatted may be just a variable's name. Its
    // bound value is read back and decides: the pattern 12% gives "like", the number 12 gives "=".
    if (examined.startsWith(QLatin1Char(':')) && sink_.FindVariable(examined, value))
        examined = value.toString();
    // A soundex comparison stays "=" even if the typed value holds a wildcard, because codes are
    // compared and not the text.
    return HasWildcards(examined) && !soundsLike_ ? QStringLiteral("like") : QStringLiteral("=");
}

QString ConditionBuilder::formatNumber(const QString& text, int position)
{
    // Numbers are bound, never written into the statement: a typed "1--"
    // would open a comment, "1-1" would be arithmetic. What is left after
    // the characters a number may hold must be a number, or a pattern the
    // column's text is matched against.
    const bool integer = isIntegerType(field_.DataType);
    const QString t = text.trimmed();
    int64_t whole = 0;
    if (integer && TryStrToInt64(t, whole))
        return bindNumber(double(whole), position);
    QString reduced;
    if (integer) {
        reduced = keepOnly(t, QLatin1String("%+-0123456789_"));
    } else {
        // The last "," or "." is the decimal separator; earlier ones group
        // digits.
        const qsizetype last = std::max(t.lastIndexOf(QLatin1Char(',')), t.lastIndexOf(QLatin1Char('.')));
        QString normal;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
                if (i == last)
                    normal += QLatin1Char('.');
            } else {
                normal += c;
            }
        }
        reduced = keepOnly(normal, QLatin1String("%+-.0123456789_eE"));
    }
    // Text such as abc leaves nothing a number could hold. It is bound as a string, without its
    // outer quotes, instead of raising an error.
    if (reduced.isEmpty())
        return bindString(UnquoteQBEValue(text), position);
    // A pattern can only be matched against text, so 12% on SAL becomes to_char(SAL) like a string
    // variable holding 12%.
    if (HasWildcards(reduced)) {
        wrapColumn("to_char", toCharDone_);
        return bindString(reduced, position);
    }
    // Signs are let through by keepOnly at any place, so 1-1 gets this far; the pattern allows a
    // sign only in front, and 1-1 ends in the error below.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    double number = 0;
    // The text was brought to "." as decimal separator above, so it is read with fixed settings
    // and not the user's. A result that is not finite is refused.
    if (integer ? digits.match(reduced).hasMatch() && TryStrToFloat(reduced, number, TFormatSettings::english())
                : TryStrToFloat(reduced, number, TFormatSettings::english()) && std::isfinite(number))
        return bindNumber(number, position);
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value")
                            .arg(t, integer ? QStringLiteral("integer") : QStringLiteral("floating point")));
}

QString ConditionBuilder::format(const QString& text, bool quoted, int position, bool allowWholeDay)
{
    // Both are results of the previous call; left standing, they would give this value the
    // operator of the one before.
    wholeDayApplied_ = false;
    raw_.reset();
    const TFieldType type = field_.DataType;
    if (isTextType(type)) {
        QString value = UnquoteQBEValue(text);
        // Both sides are turned into codes. This returns before the wildcards of partial matching
        // are added, as they would only disturb the code.
        if (soundsLike_) {
            raw_ = value;
            wrapColumn("soundex", soundexDone_);
            return QStringLiteral("soundex(") + bindText(value, position) + QLatin1Char(')');
        }
        // A value with wildcards of its own is left as typed. Otherwise SMI becomes SMI% with
        // PartialMatch and %SMI% with MatchAnywhere.
        if (!quoted && !HasWildcards(value)) {
            if ((field_.PartialMatch || field_.MatchAnywhere) && !value.endsWith(QLatin1Char('%')))
                value += QLatin1Char('%');
            if (field_.MatchAnywhere && !value.startsWith(QLatin1Char('%')))
                value.prepend(QLatin1Char('%'));
        }
        raw_ = value;
        QString result = bindText(value, position);
        // Column and value are both put in upper(...), so neither the stored nor the typed case
        // matters.
        if (field_.CaseInsensitive) {
            wrapColumn("upper", upperDone_);
            result = QStringLiteral("upper(") + result + QLatin1Char(')');
        }
        return result;
    }
    if (isDateType(type)) {
        // A date with wildcards cannot be parsed. It is bound as text, and comparisonOperator
        // finds the wildcards in the variable and answers "like".
        if (HasWildcards(text))
            return bindString(UnquoteQBEValue(text), position);
        const TDateTime value = StrToDateTime(UnquoteQBEValue(text));
        if (TimeOf(value) != 0)
            return QStringLiteral("to_date('") + oracleDateText(value, true) + QStringLiteral("', 'DD-MM-YYYY HH24:MI:SS')");
        const QString day = QStringLiteral("to_date('") + oracleDateText(value, false) + QStringLiteral("', 'DD-MM-YYYY')");
        // A column with times would seldom equal midnight. For 5 March 2024 on HIREDATE this
        // returns to_date of 05-03-2024, then "and HIREDATE < " to_date of 06-03-2024; the caller
        // puts HIREDATE and ">=" in front.
        if (allowWholeDay && field_.WholeDay) {
            wholeDayApplied_ = true;
            return day + QStringLiteral(" and ") + column_ + QStringLiteral(" < to_date('") +
                   oracleDateText(DateOf(value) + 1, false) + QStringLiteral("', 'DD-MM-YYYY')");
        }
        return day;
    }
    if (type == plat::ftTime) {
        const TDateTime value = StrToTime(UnquoteQBEValue(text));
        int h, n, s, ms;
        DecodeTime(value, h, n, s, ms);
        return QStringLiteral("to_date('%1:%2:%3', 'HH24:MI:SS')")
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(n, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }
    if (isIntegerType(type) || isFloatType(type))
        return formatNumber(text, position);
    // Types without a rule of their own are compared with a string variable.
    return bindString(UnquoteQBEValue(text), position);
}

bool ConditionBuilder::operatorForm(const QString& text, QString& condition)
{
    static const QLatin1String operatorChars("!<=>");
    if (text.isEmpty() || !operatorChars.contains(text.front()))
        return false;
    QString op = text.left(1);
    // Up to two operator characters are taken as one operator. So "=<5" raises the error below
    // instead of being read as "=" with the value "<5".
    if (text.size() > 1 && operatorChars.contains(text.at(1)))
        op += text.at(1);
    static const QStringList known = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("!="),
                                      QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("<="),
                                      QStringLiteral(">=")};
    if (!known.contains(op))
        throw Exception(QStringLiteral("\"%1\" is not a comparison operator (use =, <>, !=, <, >, <= or >=)").arg(op));
    const QString value = text.mid(op.size()).trimmed();
    if (isNullWord(value)) {
        // "=null" and "<>null" mean the test for a missing value; no other
        // comparison with null is ever true.
        if (op == QLatin1String("="))
            condition = QStringLiteral("is null");
        else if (op == QLatin1String("<>") || op == QLatin1String("!="))
            condition = QStringLiteral("is not null");
        else
            condition = op + QStringLiteral(" null");
        return true;
    }
    // The value counts as quoted, so "=SMI" is not widened to SMI% on a field with partial
    // matching. Only "=" may stand for a whole day; the other operators compare with the day's
    // start.
    const QString formatted = format(value, true, 0, op == QLatin1String("="));
    // Wildcards the user typed still count: "=SM%" becomes like 'SM%'. The other operators are
    // kept as typed.
    if (op == QLatin1String("="))
        op = wholeDayApplied_ ? QStringLiteral(">=") : comparisonOperator(formatted);
    condition = op + QLatin1Char(' ') + formatted;
    return true;
}

QString ConditionBuilder::orList(const std::vector<Value>& values, bool quoted, bool like)
{
    // Only the values after the first get the column in front here, as ApplyQBEToSQL writes the
    // first one. "SMITH or KING" on ENAME returns = 'SMITH' or ENAME = 'KING'.
    QStringList parts;
    int position = 0;
    for (const Value& v : values) {
        QString value = wild(v.Text.trimmed());
        // LIKE without a wildcard means "starts with": like SMI searches for SMI%.
        if (like && !HasWildcards(value))
            value += QLatin1Char('%');
        // Every value has a variable of its own.
        const QString formatted = format(value, quoted, ++position);
        parts << (like ? QStringLiteral("like") : comparisonOperator(formatted)) + QLatin1Char(' ') + formatted;
    }
    // Joined with the column as the last value left it (wrapped once).
    return parts.join(QStringLiteral(" or ") + column_ + QLatin1Char(' '));
}

QString ConditionBuilder::byKeyword(const QString& keyword, std::vector<Value>& values)
{
    const QString k = keyword.toUpper();
    // Covers the lone word null, "is null", and "not null", where Build has taken off the NOT and
    // set negated.
    if (k == QLatin1String("NULL") || (k.isEmpty() && values.size() == 1 && isNullWord(values.front().Text)) ||
        (k == QLatin1String("IS") && !values.empty() && isNullWord(values.front().Text)))
        return QStringLiteral("is null");
    if (k == QLatin1String("SOUNDS")) {
        soundsLike_ = true;
        // In a text or date field "sounds like smith" arrives as the keyword sounds and the single
        // value "like smith", so the LIKE is cut off here.
        if (!values.empty() && values.front().Text.startsWith(QLatin1String("LIKE "), Qt::CaseInsensitive))
            values.front().Text = values.front().Text.mid(5).trimmed();
        std::vector<Value> nonEmpty;
        // Empty values are left out; if none remains, orList returns an empty text and the field
        // gets no condition.
        for (const Value& v : values)
            if (!v.Text.trimmed().isEmpty())
                nonEmpty.push_back(v);
        return orList(nonEmpty, false, false);
    }
    if (k == QLatin1String("IN")) {
        // An empty list, typed as "in ()", asks for rows without a value, since Oracle accepts no
        // empty IN list.
        if (values.empty())
            return QStringLiteral("is null");
        QStringList parts;
        int position = 0;
        for (const Value& v : values)
            parts << format(v.Text.trimmed(), true, ++position);
        return QStringLiteral("in (") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (k == QLatin1String("BETWEEN")) {
        // The two bounds take positions 1 and 2, so their variables have different names. With one
        // bound only, the criterion becomes a plain comparison; with none, there is no condition.
        if (values.size() >= 2)
            return QStringLiteral("between ") + format(values[0].Text.trimmed(), true, 1) + QStringLiteral(" and ") +
                   format(values[1].Text.trimmed(), true, 2);
        if (values.size() == 1) {
            const QString formatted = format(values[0].Text.trimmed(), true, 0);
            return comparisonOperator(formatted) + QLatin1Char(' ') + formatted;
        }
        return {};
    }
    if (k == QLatin1String("LIKE"))
        return orList(values, true, true);
    // The first word was no keyword after all but belongs to the values. In a text or date field
    // "new york or boston" has york as its first value, which becomes "new york" again. With "5 or
    // 7" on a number the 5 is put in front as a value of its own.
    if (!keyword.isEmpty()) {
        if (textOrDate() && !values.empty() && !values.front().AfterAndOr)
            values.front().Text = keyword + QLatin1Char(' ') + values.front().Text;
        else
            values.insert(values.begin(), Value{keyword, false});
    }
    if (values.size() == 1) {
        // A single plain value is the one case besides "=" where a date may cover the whole day,
        // and partial matching may add its wildcards.
        const QString formatted = format(wild(values[0].Text.trimmed()), false, 0, true);
        const QString op = wholeDayApplied_ ? QStringLiteral(">=") : comparisonOperator(formatted);
        return op + QLatin1Char(' ') + formatted;
    }
    // On a number field "10 - 20" is split at the blanks into three values, and the middle one
    // marks a range: between 10 and 20, each bound to its own variable.
    if (values.size() == 3) {
        const QString middle = values[1].Text.trimmed();
        if (middle == QLatin1String("..") || middle == QLatin1String("...") || middle == QLatin1String("-"))
            return QStringLiteral("between ") + format(values[0].Text.trimmed(), true, 1) + QStringLiteral(" and ") +
                   format(values[2].Text.trimmed(), true, 2);
    }
    return orList(values, false, false);
}

QString ConditionBuilder::Build(bool& negated)
{
    negated = false;
    // When operators are not allowed, the criterion is put in quotes below. Then ">5" does not
    // start with an operator character, stays one token, and format takes the quotes off again.
    QString criterion = field_.Criterion;
    // Without operators the whole criterion is one value.
    if (!settings_.AllowOperators)
        criterion = QuoteSQLString(UnquoteQBEValue(criterion));
    criterion = criterion.trimmed();
    QString condition;
    // Operator characters are tried before the words, because they need no blank after them: ">5"
    // would be a single token.
    if (operatorForm(criterion, condition))
        return condition;
    // Rewritten so that the NOT branch below handles it; otherwise IS would be taken as the
    // keyword.
    if (criterion.compare(QLatin1String("is not null"), Qt::CaseInsensitive) == 0)
        criterion = QStringLiteral("not null");

    CriterionTokens tokens(criterion);
    Token first;
    if (!tokens.Next(first, false, false))
        return {};
    std::vector<Value> values;
    QString keyword = first.Text;
    // A lone word is a value even if it is in or like, so the keyword is cleared. The whole
    // criterion is passed on, not just the token.
    if (!tokens.HasMore(false)) {
        keyword.clear();
        values.push_back({criterion, false});
        return byKeyword(keyword, values);
    }
    if (keyword.compare(QLatin1String("NOT"), Qt::CaseInsensitive) == 0) {
        negated = true;
        // Handles "not > 5": the condition is built without the NOT, and negated tells the caller
        // to wrap it.
        if (operatorForm(criterion.mid(tokens.Position).trimmed(), condition))
            return condition;
        // The word after NOT takes over as the keyword. In "not in (1,2)" that is in; in "not
        // SMITH" it is SMITH, which byKeyword turns into the value.
        keyword = tokens.Next(first, false, false) ? first.Text : QString();
    }
    const bool in = keyword.compare(QLatin1String("IN"), Qt::CaseInsensitive) == 0;
    const bool between = keyword.compare(QLatin1String("BETWEEN"), Qt::CaseInsensitive) == 0;
    // Text and dates may hold blanks, so their values run on. In an IN list a blank separates
    // values for every type.
    const bool continues = textOrDate() && !in;
    const qsizetype afterKeyword = tokens.Position;
    bool afterAndOr = false;
    Token t;
    while (tokens.Next(t, continues, in)) {
        if (t.AndOr) {
            // The first AND divides the bounds. Both are cut from the criterion itself, replacing
            // the values gathered so far, so a bound of several words stays whole; the rest needs
            // no further reading.
            if (between && t.Text.trimmed().compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0) {
                values = {{criterion.mid(afterKeyword, t.Start - afterKeyword).trimmed(), false},
                          {criterion.mid(t.End).trimmed(), true}};
                break;
            }
            afterAndOr = true;
            continue;
        }
        values.push_back({t.Text.trimmed(), afterAndOr});
        afterAndOr = false;
    }
    return byKeyword(keyword, values);
}

} // namespace

QString BuildQBECondition(const TQBEFieldCriterion& field, const TQBESettings& settings, IQBEBindSink& sink,
                          QString& column, bool& negated)
{
    ConditionBuilder builder(field, settings, sink, column);
    return builder.Build(negated);
}

// ---------------------------------------------------------------- the statement

QStringList ApplyQBEToSQL(const QString& sql, const std::vector<TQBEFieldCriterion>& fields,
                          const TQBESettings& settings, IQBEBindSink& sink)
{
    const TSelectClauses clauses = SplitSelectClauses(sql, false);
    QStringList rowConditions;
    QStringList groupConditions;
    for (const TQBEFieldCriterion& field : fields) {
        if (field.Criterion.isEmpty())
            continue;
        // Outside an inline view the statement's own names of the columns
        // are gone; its select list names them.
        QString column = clauses.SetOperator
                             ? QuoteSQLName(field.ColumnName.isEmpty() ? field.ColumnExpression : field.ColumnName)
                             : field.ColumnExpression;
        bool negated = false;
        const QString c = BuildQBECondition(field, settings, sink, column, negated);
        // A criterion of blanks only, for example, yields no condition, and the field is passed
        // over.
        if (c.isEmpty())
            continue;
        QString entry;
        // The parentheses are needed because c may hold "or": joined to the next field by "and",
        // which binds tighter, the alternatives would fall apart.
        if (!negated)
            entry = QLatin1Char('(') + column + QLatin1Char(' ') + c + QLatin1Char(')');
        else if (c == QLatin1String("is null"))
            entry = QStringLiteral("(not (") + column + QLatin1Char(' ') + c + QStringLiteral("))");
        else // rows without a value pass a negated criterion
            entry = QStringLiteral("(not (") + column + QLatin1Char(' ') + c + QStringLiteral(") or ") + column +
                    QStringLiteral(" is null)");
        // On a grouped query a condition on an aggregate can only be tested
        // after grouping; any other filters the rows before.
        if (clauses.Grouped() && IsAggregateExpression(field.ColumnExpression))
            groupConditions << entry;
        else
            rowConditions << entry;
    }
    // An empty list means that no criterion gave a condition; it carries neither the statement nor
    // the marker.
    if (rowConditions.isEmpty() && groupConditions.isEmpty())
        return {};
    QStringList lines = AddSelectConditions(clauses, rowConditions.join(QStringLiteral("\nand ")),
                                            groupConditions.join(QStringLiteral("\nand ")));
    // The marker has to come last, since IsModifiedForQBE looks only at the last line that is not
    // blank.
    lines << QLatin1String(QBEMarker);
    return lines;
}
