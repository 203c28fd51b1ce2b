/*
 * Holds the ten message texts of the data set and turns a database error into the text a user
 * sees. Each text is a process-wide string that starts from a literal, and a table ties the string
 * to that literal so that RestoreDataSetMessages can write the defaults back. TranslateErrorText
 * runs the error steps in order: it cuts the text, looks for a constraint name and, with a name
 * and a reader, lets ChooseMessageTableText pick a replacement from the reader's rows. Those steps
 * share no state, so each can be used on its own.
 */
#include "OracleDataMessages.h"

#include "OracleQuery.h"

namespace {

// Each literal feeds both the string below and DefaultText in the table, so the starting text and
// the restored one cannot drift apart.
constexpr char RecordLockedText[] = "Record is locked by another user";
constexpr char RecordChangedText[] = "Record has been changed by another user";
constexpr char RecordDeletedText[] = "Record has been deleted by another user";
constexpr char QBECursorText[] = "QBE mode not supported for cursors";
constexpr char QBEPendingUpdatesText[] = "QBE mode not allowed with pending updates";
constexpr char QBENotAllowedText[] = "Operation not allowed in QBE mode";
constexpr char QBEOnlyText[] = "Operation only allowed in QBE mode";
constexpr char QBENoMasterText[] = "QBE mode not allowed without a master record";
constexpr char QBEDetachedText[] = "QBE mode not allowed for a detached dataset";
constexpr char RefreshDetailUpdatesText[] =
    "Refresh not allowed: detail records have cached updates.\r\nYou have to apply the updates first";

} // namespace

namespace OracleDataMessages {
QString RecordLocked = QString::fromUtf8(RecordLockedText);
QString RecordChanged = QString::fromUtf8(RecordChangedText);
QString RecordDeleted = QString::fromUtf8(RecordDeletedText);
QString QBECursor = QString::fromUtf8(QBECursorText);
QString QBEPendingUpdates = QString::fromUtf8(QBEPendingUpdatesText);
QString QBENotAllowed = QString::fromUtf8(QBENotAllowedText);
QString QBEOnly = QString::fromUtf8(QBEOnlyText);
QString QBENoMaster = QString::fromUtf8(QBENoMasterText);
QString QBEDetached = QString::fromUtf8(QBEDetachedText);
QString RefreshDetailUpdates = QString::fromUtf8(RefreshDetailUpdatesText);
} // namespace OracleDataMessages

const std::array<TDataSetMessage, 10>& DataSetMessageTable()
{
    using namespace OracleDataMessages;
    // Holds the addresses of the strings, not copies, so Text shows a replacement at once. A new
    // message needs a literal, a string, a row here and a larger array size, also in the header.
    static const std::array<TDataSetMessage, 10> table = {{
        {1, "RecordLocked", RecordLockedText, &RecordLocked},
        {2, "RecordChanged", RecordChangedText, &RecordChanged},
        {3, "RecordDeleted", RecordDeletedText, &RecordDeleted},
        {4, "QBECursor", QBECursorText, &QBECursor},
        {5, "QBEPendingUpdates", QBEPendingUpdatesText, &QBEPendingUpdates},
        {6, "QBENotAllowed", QBENotAllowedText, &QBENotAllowed},
        {7, "QBEOnly", QBEOnlyText, &QBEOnly},
        {8, "QBENoMaster", QBENoMasterText, &QBENoMaster},
        {9, "QBEDetached", QBEDetachedText, &QBEDetached},
        {10, "RefreshDetailUpdates", RefreshDetailUpdatesText, &RefreshDetailUpdates},
    }};
    return table;
}

void RestoreDataSetMessages()
{
    for (const TDataSetMessage& m : DataSetMessageTable())
        *m.Text = QString::fromUtf8(m.DefaultText);
}

QString CutApplicationErrorText(int errorCode, const QString& text)
{
    // Both ends belong to the range: 20000 and 20999 are cut, 19999 and 21000 come back whole.
    if (errorCode < 20000 || errorCode > 20999)
        return text;
    const qsizetype at = text.indexOf(QLatin1String("ORA-06512"));
    // A text that starts with the line has nothing before it worth showing.
    if (at <= 0)
        return text;
    QString message = text.left(at);
    while (!message.isEmpty() && (message.back() == QLatin1Char('\n') || message.back() == QLatin1Char('\r') ||
                                  message.back() == QLatin1Char(' ')))
        message.chop(1);
    return message;
}

QString ConstraintNameFromError(int errorCode, const QString& text)
{
    // These are Oracle's unique, check, missing parent and existing child violations, whose texts
    // carry the constraint as "(OWNER.NAME)".
    if (errorCode != 1 && errorCode != 2290 && errorCode != 2291 && errorCode != 2292)
        return {};
    // For "unique constraint (SCOTT.EMP_PK) violated" the pair holds "SCOTT.EMP_PK", the dot is at
    // 5, and "EMP_PK" is returned.
    for (qsizetype from = 0;;) {
        const qsizetype open = text.indexOf(QLatin1Char('('), from);
        const qsizetype close = open >= 0 ? text.indexOf(QLatin1Char(')'), open) : -1;
        if (close < 0)
            return {};
        const QString inside = text.mid(open + 1, close - open - 1);
        const qsizetype dot = inside.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            return inside.mid(dot + 1);
        // Going on behind the closing bracket makes every round start further right, so the search
        // ends.
        from = close + 1;
    }
}

QString ParentChildMark(int errorCode)
{
    if (errorCode == 2291)
        return QStringLiteral("C");
    if (errorCode == 2292)
        return QStringLiteral("P");
    return QStringLiteral("*");
}

QString MessageTableSQL(const QString& messageTable)
{
    // A table name cannot be a bind variable, so it becomes part of the statement. Rows reads the
    // three columns by position, so their order must stay.
    return QStringLiteral("select actions, parent_child, error_message from ") + messageTable +
           QStringLiteral(" where constraint_name = :constraint_name order by actions");
}

std::vector<TMessageTableRow> TSessionMessageTableReader::Rows(const QString& constraintName)
{
    TOracleQuery query;
    query.setObjectName(QStringLiteral("MessageQuery"));
    query.SetSession(&session_);
    query.SQL().Add(MessageTableSQL(table_));
    // The name is declared without the colon that marks it in the statement.
    query.DeclareVariable(QStringLiteral("constraint_name"), SQLT_STR);
    query.SetVariable(QStringLiteral("constraint_name"), Variant(constraintName));
    query.Execute();
    std::vector<TMessageTableRow> rows;
    for (; !query.Eof(); query.Next())
        rows.push_back({query.FieldAsString(0), query.FieldAsString(1), query.FieldAsString(2)});
    return rows;
}

QString ChooseMessageTableText(const std::vector<TMessageTableRow>& rows, QChar action, const QString& mark)
{
    const QChar letter = action.toUpper();
    QString text;
    bool taken = false;
    for (const TMessageTableRow& row : rows) {
        const QString rowMark = row.ParentChild.trimmed().toUpper();
        // For codes 1 and 2290 the wanted mark is itself "*", so rows marked "C" or "P" drop out.
        if (rowMark != QLatin1String("*") && rowMark != mark)
            continue;
        const QString actions = row.Actions.trimmed().toUpper();
        // A row for this very action wins over one for every action,
        // whichever comes first.
        if (actions.contains(letter) || (actions == QLatin1String("*") && !taken)) {
            // For action "I", rows "*" then "IU" give the text of "IU"; in the other order "*" is
            // passed over because a text is taken. Of two rows holding the letter, the later one
            // wins.
            text = row.ErrorMessage;
            taken = true;
        }
    }
    return text;
}

TErrorTranslation TranslateErrorText(QChar action, int errorCode, const QString& errorText,
                                     IMessageTableReader* reader)
{
    TErrorTranslation result;
    result.Message = CutApplicationErrorText(errorCode, errorText);
    result.ConstraintName = ConstraintNameFromError(errorCode, errorText);
    if (!reader || result.ConstraintName.isEmpty())
        return result;
    try {
        const QString text =
            ChooseMessageTableText(reader->Rows(result.ConstraintName), action, ParentChildMark(errorCode));
        // No matching row, or one with an empty text, leaves the cut database message in place.
        if (!text.isEmpty())
            result.Message = text;
    } catch (const std::exception& e) {
        // A broken message table must not hide the error it was asked to
        // explain.
        result.Message += QLatin1Char('(') + QString::fromUtf8(e.what()) + QLatin1Char(')');
    }
    return result;
}
