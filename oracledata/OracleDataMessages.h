#pragma once
// The data set's message texts that an application may replace (to
// translate them), and the text steps of turning a database error of a
// record operation into the message a user sees: the application error cut
// before its ORA-06512 line, the constraint name taken from the text, and
// the choice among the rows of the application's message table.

#include <QChar>
#include <QString>

#include <array>
#include <vector>

class TOracleSession;

// The texts, English by default. Assigning one replaces it for every data
// set of the process; DataSetMessageTable lists them with their defaults.
namespace OracleDataMessages {
extern QString RecordLocked;
extern QString RecordChanged;
extern QString RecordDeleted;
extern QString QBECursor;
extern QString QBEPendingUpdates;
extern QString QBENotAllowed;
extern QString QBEOnly;
extern QString QBENoMaster;
extern QString QBEDetached;
extern QString RefreshDetailUpdates;
} // namespace OracleDataMessages

struct TDataSetMessage {
    int Number; // 1 to 10
    const char* Name;
    const char* DefaultText;
    QString* Text;
};
const std::array<TDataSetMessage, 10>& DataSetMessageTable();
// Every text back to its default.
void RestoreDataSetMessages();

// ---- translating errors

// For an application error (codes 20000 to 20999) whose text holds
// "ORA-06512", the text before that line; else the text. A text that begins
// with it is kept.
QString CutApplicationErrorText(int errorCode, const QString& text);

// For codes 1, 2290, 2291 and 2292: the name in the first "(...)" that holds
// a ".", after its first "." (the owner removed); a pair without "." is
// skipped. Empty for other codes or without such a pair.
QString ConstraintNameFromError(int errorCode, const QString& text);

// The parent/child mark a message-table row must have for an error: "C" for
// 2291 (no parent), "P" for 2292 (children exist), else "*".
QString ParentChildMark(int errorCode);

// One row of the message table.
struct TMessageTableRow {
    QString Actions;     // action letters, or "*" for all
    QString ParentChild; // "*", "C" or "P"
    QString ErrorMessage;
};

// The rows of the message table for one constraint, in the order of their
// actions; filled by the data set with a query on its session. May raise.
class IMessageTableReader {
public:
    virtual ~IMessageTableReader() = default;
    virtual std::vector<TMessageTableRow> Rows(const QString& constraintName) = 0;
};

// The statement that reads the rows (the constraint name bound as
// :constraint_name).
QString MessageTableSQL(const QString& messageTable);

// The reader the data set passes: a query of its own on the session
// ("MessageQuery"), made and freed per lookup.
class TSessionMessageTableReader : public IMessageTableReader {
public:
    TSessionMessageTableReader(TOracleSession& session, const QString& messageTable)
        : session_(session), table_(messageTable)
    {
    }
    std::vector<TMessageTableRow> Rows(const QString& constraintName) override;

private:
    TOracleSession& session_;
    QString table_;
};

// The text the rows give for an action letter and a parent/child mark: rows
// whose mark (upper-cased) is "*" or the wanted one count; a counting row
// whose actions (upper-cased) hold the letter gives its text, and so does one
// whose actions are "*" while no text has been taken; the last text taken.
QString ChooseMessageTableText(const std::vector<TMessageTableRow>& rows, QChar action, const QString& mark);

// Steps of the translation before the data set's own event: the message and
// the constraint name. With a reader (the message table is in use and named)
// and a constraint name, a non-empty text of the table replaces the
// message; an error of the reader is appended as "(" + its text + ")".
struct TErrorTranslation {
    QString Message;
    QString ConstraintName;
};
TErrorTranslation TranslateErrorText(QChar action, int errorCode, const QString& errorText,
                                     IMessageTableReader* reader);
