#pragma once
// The report definition in memory: connection settings, lock, page options,
// the five fixed styles, the field styles and the report's own style sheet;
// and what the result writer needs per run (column styles, sums).

#include "BlendColors.h"
#include "CSSLibrary.h"
#include "DravikForm.h"
#include "ReportDecimal.h"
#include "StringList.h"
#include "Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class TOracleQuery;
class TOracleSession;
class TReport;

class TReportItemStyle {
public:
    // A non-empty name makes a fixed style: the name is translated with the
    // message id "GH-" + the name upper-cased without blanks and is never
    // read from a file.
    explicit TReportItemStyle(TReport* report, const QString& name = QString());

    void Clear();
    // None clears; else every field is copied.
    void CopyFrom(const TReportItemStyle* other);
    // Reads name=value lines (names ignore case, the first line wins).
    void ReadFromList(const TStringList& lines);
    // The nine lines of a block, in file order.
    std::unique_ptr<TStringList> WriteToList() const;

    TReport* Report = nullptr;
    bool New = false;
    bool Enabled = true;
    QString Name;
    QString Description;
    QString Style;
    QString HeaderStyle;
    int32_t Align = 0;
    int32_t Break = 0;
    int32_t Function = 0;
    bool Fixed = false;
    Variant LastValue;
    int32_t MasterLevel = 0;
    QString Format;
};

// Break values.
enum { brNone = 0, brMasterDetail = 1, brBreak = 2, brBreakHeader = 3 };

class TReport {
public:
    explicit TReport(QWidget* owner = nullptr);
    ~TReport();
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    // Replaces everything read from a report file ([Styles], [CSS],
    // [Options]); column styles, sums and the own-connection flag stay.
    void LoadFromText(const TStringList& lines);
    // The [Styles] content: a heading and a block (CR LF lines) per style.
    std::unique_ptr<TStringList> GetStylesText() const;

    // The field style of a column name, ignoring case; fixed styles are not
    // searched.
    TReportItemStyle* FindStyle(const QString& name) const;
    // FindStyle as the exporters read it: the heading and function of a
    // field style. The report must outlive the lookup.
    TFindColumnStyle ColumnStyleLookup() const;
    bool IsLocked() const { return LockMode > 0; }
    // A report "Locked for other users" may be edited without its password
    // by the user it connects as, when logged on as that user.
    bool OwnerMayEdit() const;
    bool HasBreak(int32_t value) const;
    TReportItemStyle* GetColumnStyle(int index) const;
    TCSSItem* FirstRule();
    TCSSItem* NextRule();

    // The fixed style under a block name ("Title", "Param", "Table",
    // "Form", "Field"; any case), none for another name.
    TReportItemStyle* FixedStyle(const QString& blockName) const;
    // The block name of a fixed style, empty for a field style.
    QString BlockName(const TReportItemStyle* style) const;

    // Name of the report's own rule for a style's cells or its heading:
    // "*4-"/"*5-" + the field name, with a further "*" in front for a fixed
    // item, which is keyed by its block name so that the rule survives a
    // change of language.
    QString CustomRuleName(const TReportItemStyle* style, bool header) const;
    // That rule in the report's sheet; for a fixed item a rule saved under
    // the translated name is found as well.
    TCSSItem* FindCustomRule(const TReportItemStyle* style, bool header) const;

    static QString InsertAttribute(const QString& tag, const QString& attribute);
    static QString InsertClass(const QString& tag, const TCSSItem* rule);

    void InitSums(int columnCount);
    int32_t SumFunction(int column) const;
    // Numbers given as text (the exact digits of a NUMBER) are added in
    // decimal, so long sums neither drift nor lose digits.
    void AddToSums(int column, const Variant& value);
    QString SumText(int column, int level);
    void ClearSum(int column, int level);

    // The names of the last run's columns, as UniqueColumnName gives them;
    // SumFunction reads them. The main window sets them at the header of a
    // run (from its query).
    QStringList ColumnNames;

    QWidget* Form = nullptr;
    QString Username;
    QString Password;
    QString Database;
    QString ConnectAs;
    bool Connect = false;
    int32_t LockMode = 0;
    QString LockedPassword;
    TColor BkgColor = clWindow;
    QString BkgImage;
    bool FormLayout = false;
    bool OnlyNBSP = false;
    int32_t LeftMargin = 0;
    int32_t TopMargin = 0;
    int32_t PageBreak = 0;
    bool AddSQL = false;
    bool HandleTags = true;
    std::unique_ptr<TReportItemStyle> Title;
    std::unique_ptr<TReportItemStyle> Variables;
    std::unique_ptr<TReportItemStyle> TabularTables;
    std::unique_ptr<TReportItemStyle> FormTables;
    std::unique_ptr<TReportItemStyle> DefaultField;
    TCSSLibrary StyleSheet;
    std::vector<std::unique_ptr<TReportItemStyle>> FieldStyles;
    std::vector<std::unique_ptr<TReportItemStyle>> ColumnStyles;
    bool OwnConnectionUsed = false;

    TReportItemStyle* AddFieldStyle();

private:
    // Rules of the fixed items saved under the item's name (in English or
    // the current language) take the block-name key.
    void RenameLegacyCustomRules();

    int sumColumns_ = 0;
    // [column][level + 1]
    std::vector<std::vector<std::optional<TDecimal>>> sums_;
    int rulePosition_ = 0;
};

// The session the main window logs on with; OwnerMayEdit reads it.
TOracleSession*& GlobalSession();

// True when the session is connected and each of user, database and
// connect-as is empty or equals the session's value ("Normal" counts as
// empty); the password is not compared.
bool MatchesConnection(const TOracleSession* session, const QString& user, const QString& password,
                       const QString& database, const QString& connectAs);
// The same rule over the session's values.
bool MatchesConnectionValues(bool connected, const QString& sessionUser, const QString& sessionDatabase,
                             const QString& sessionConnectAs, const QString& user, const QString& database,
                             const QString& connectAs);

// The field name of a column, with n + 1 appended when n earlier columns
// have the same name.
QString UniqueColumnName(const TOracleQuery* query, int index);
QString UniqueColumnName(const QStringList& fieldNames, int index);
QString ColumnCaption(const QString& name);

QString AlignText(int32_t value, bool forGrid);
QString BreakText(int32_t value, bool forGrid);
QString FunctionText(int32_t value, bool forGrid);
int32_t AlignFromText(const QString& text);
int32_t BreakFromText(const QString& text);
int32_t FunctionFromText(const QString& text);

// "9G990D00" gives "#,##0.00"; quoted parts stay as written.
QString OracleToFloatFormat(const QString& format);
bool VarSameValue(const Variant& a, const Variant& b);

// The global style library, created on first use.
TCSSLibrary& StyleLibrary();
bool LoadStyleLibrary(const QString& fileName);

// The locked form of a report body: per piece of bytes one line (ended by
// CR LF) of hexadecimal digits, a random key and the bytes under a changing
// key. Unscrambling joins the bytes of all lines.
QByteArray ScrambleReportBytes(const QByteArray& bytes, int pieceLength);
QByteArray UnscrambleReportBytes(const QByteArray& text);
// Why a locked text cannot be the writer's (a line that is not whole pairs of
// hexadecimal digits, is empty of bytes or longer than a piece of
// mostPieceLength bytes gives, or no line at all), naming the line counted
// from firstLineNumber; empty when it can be.
QString LockedTextFault(const QByteArray& text, int mostPieceLength, int firstLineNumber);
// The same over a text's UTF-8 bytes.
QString ScrambleReportBody(const QString& text, int pieceLength);
QString UnscrambleReportBody(const QString& text);

// ---- the lock password
//
// The lock keeps honest users from editing a report by mistake; it is
// advisory only (anyone who can write the file can change it). Its password
// is kept as a salted one-way hash, written as "$argon2id$..." so that it can
// never be taken for the scrambled digit groups of older files, which are
// still read (and become a hash at the next save). Letters a to z compare
// without regard to case.
bool IsLockPasswordHash(const QString& stored);
// The hash of a password; empty for an empty password.
QString HashLockPassword(const QString& password);
// Whether an answer opens a lock kept as a hash or as the plain text of an
// older file.
bool LockPasswordMatches(const QString& stored, const QString& answer);
// The form of the LockedPassword= line: a hash (kept when it is one already).
QString LockPasswordFileText(const QString& stored);

// ---- report files
//
// A report file is CR LF lines: "Dravik Report", an empty line, then the
// body ([SQL], [Options], [Styles], [CSS]); in the locked form (LockMode
// above 0) "LOCKED" and the body scrambled. The whole file is ANSI when
// every character fits the ANSI code page, else UTF-8 after a byte-order
// mark.

// Splits a report file (its lines as read, bytes) into the SQL text (lines
// joined by eol, white space at its end removed) and the other lines, which
// TReport::LoadFromText reads. The SQL text ends at a line that is exactly
// "[Options]" (in a file without one, at its next "[" line). A locked body
// that is damaged throws EFileError saying how ("Its locked text is ...").
void ReadReportFile(const TAnsiStringList& lines, const QString& eol, QString& sql, TStringList& rest);
// The file's bytes for an SQL text and a report.
QByteArray WriteReportFile(const QString& sql, const TReport& report);

// The five built-in rules "td", "th", "table", "form" and "pagebreak".
const TCSSItem& BuiltInRule(const QString& selector);
