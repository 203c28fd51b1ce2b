// The data set library's readers of text: query-by-example criteria, the
// statement text they are added to and that the data set scans, the
// provider's statements, the server's error texts and the dictionary's
// check conditions. The first byte chooses the field type (low three bits;
// the lowest also allows file wildcards) and the options; the rest is the
// criterion, a line feed, and the statement (also read as an error text, as
// a check condition, and as a detail's statement whose top-level condition
// a master link replaces).
//
// Whatever the criterion, translating it ends in a condition or an
// Exception of the system; and once its string literals are taken out, the
// condition holds nothing typed: only the column, bind variables, the
// keywords and functions the translation itself writes, and punctuation.
// Replacing "?" marks adds exactly the variable names. The scans end without
// other exceptions, whatever the text.

#include "FuzzSupport.h"

#include "Exception.h"
#include "FormatSettings.h"
#include "OracleDataMessages.h"
#include "OracleMasterDetail.h"
#include "OracleProviderText.h"
#include "OracleQBE.h"
#include "OracleSelectText.h"
#include "OracleTableInfo.h"
#include "OracleUpdatingTable.h"

#include <QRegularExpression>

#include <map>

namespace {

class MapSink : public IQBEBindSink {
public:
    bool FindVariable(const QString& name, Variant& value) override
    {
        const auto it = values_.find(name.toUpper());
        if (it == values_.end())
            return false;
        value = it->second;
        return true;
    }
    void BindVariable(const QString& name, int, const Variant& value, int, int) override
    {
        values_[name.toUpper()] = value;
    }

private:
    std::map<QString, Variant> values_;
};

// The condition without its string literals; false when a literal is left
// open.
bool withoutLiterals(const QString& text, QString& out)
{
    out.clear();
    bool inside = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            if (inside && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\'')) {
                ++i;
                continue;
            }
            inside = !inside;
            out += QLatin1Char(' ');
        } else if (!inside) {
            out += c;
        }
    }
    return !inside;
}

void checkOnlyOwnWords(const QString& condition)
{
    QString rest;
    QZ_FUZZ_CHECK(withoutLiterals(condition, rest), condition);
    static const QStringList words = {QStringLiteral("COL"),     QStringLiteral("IS"),     QStringLiteral("NOT"),
                                      QStringLiteral("NULL"),    QStringLiteral("LIKE"),   QStringLiteral("IN"),
                                      QStringLiteral("BETWEEN"), QStringLiteral("AND"),    QStringLiteral("OR"),
                                      QStringLiteral("SOUNDEX"), QStringLiteral("UPPER"),  QStringLiteral("TO_CHAR"),
                                      QStringLiteral("TO_DATE")};
    static const QRegularExpression token(QStringLiteral(":NORQ__QBE[0-9]+(_[0-9]+)?|[A-Z_][A-Z0-9_]*|\\S"));
    for (auto it = token.globalMatch(rest.toUpper()); it.hasNext();) {
        const QString t = it.next().captured(0);
        const bool ok = t.startsWith(QLatin1String(":NORQ__QBE")) || words.contains(t) ||
                        (t.size() == 1 && QStringLiteral("=<>!(),").contains(t));
        QZ_FUZZ_CHECK(ok, condition + QStringLiteral(" / ") + t);
    }
}

// The contents of the text's string literals in order (a quote inside a
// double-quoted name opens none).
QStringList literalsOf(const QString& text)
{
    QStringList out;
    bool inName = false;
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') && !inName) {
            if (open < 0) {
                open = i + 1;
            } else {
                out << text.mid(open, i - open);
                open = -1;
            }
        } else if (c == QLatin1Char('"') && open < 0) {
            inName = !inName;
        }
    }
    if (open >= 0)
        out << text.mid(open);
    return out;
}

const plat::TFieldType types[8] = {plat::ftString, plat::ftWideString, plat::ftInteger, plat::ftFloat,
                                   plat::ftDate,   plat::ftDateTime,   plat::ftTime,    plat::ftBoolean};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    SetFormatSettings(TFormatSettings::english());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const QString text = QString::fromUtf8(qzfuzz::bytes(data + 1, size - 1));
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    const QString criterion = split < 0 ? text : text.left(split);
    const QString sql = split < 0 ? QStringLiteral("select * from t") : text.mid(split + 1);

    TQBEFieldCriterion field;
    field.Criterion = criterion;
    field.ColumnExpression = QStringLiteral("COL");
    field.ColumnName = QStringLiteral("COL");
    field.DataType = types[mode & 7];
    field.Wide = field.DataType == plat::ftWideString;
    field.PartialMatch = mode & 8;
    field.MatchAnywhere = mode & 16;
    field.CaseInsensitive = mode & 32;
    field.WholeDay = mode & 64;
    const TQBESettings settings{bool(mode & 128), bool(mode & 1)};

    MapSink sink;
    try {
        QString column = field.ColumnExpression;
        bool negated = false;
        const QString condition = BuildQBECondition(field, settings, sink, column, negated);
        checkOnlyOwnWords(column + QLatin1Char(' ') + condition);
        ApplyQBEToSQL(sql, {field}, settings, sink);
    } catch (const Exception&) {
        // A refused condition is a valid outcome; only what was built is checked.
    }

    const QString table = FindUpdatingTable(sql);
    FindTableAlias(sql, table);
    if (IsCollectionSourceText(table))
        CollectionDescribeSQL(ParseCollectionSource(table));
    SplitSelectStatement(sql, true);
    QZ_FUZZ_CHECK(MaskNestedText(sql).size() == sql.size(), sql);
    AddSelectConditions(SplitSelectClauses(sql, false), QStringLiteral("a = 1"), QStringLiteral("b = 2"));
    RecordStatementFromSQL(sql, QStringLiteral("t"), QStringLiteral("C"), true);
    ParseDefaultOrder(sql, {QStringLiteral("A"), QStringLiteral("B")});
    {
        const QString link = QStringLiteral("where k = :k\r\n");
        QString detail = sql;
        if (ReplaceTopLevelCondition(detail, link))
            QZ_FUZZ_CHECK(detail.contains(link), detail);
        else
            QZ_FUZZ_CHECK(detail == sql, detail);
    }

    const int marks = mode & 3;
    try {
        const QString replaced = ReplaceParameterMarks(sql, marks);
        QZ_FUZZ_CHECK(replaced.size() == sql.size() + 2 * marks, replaced);
    } catch (const Exception&) {
        // Refused marks are a valid outcome; only a result is checked.
    }

    // A check condition's columns become bind variables; its literals stay
    // as they are.
    TStringList columns;
    for (const char* name : {"SAL", "Unit Code", "DATE", "A"})
        columns.Add(QString::fromLatin1(name));
    const QString rewritten = ConditionWithBindVariables(sql, columns);
    QZ_FUZZ_CHECK(literalsOf(rewritten) == literalsOf(sql), rewritten);

    CutApplicationErrorText(20000 + (mode & 1), sql);
    ConstraintNameFromError(1, sql);
    return 0;
}
