#pragma once
// One SQL statement or PL/SQL block of a session: its text, its bind
// variables, and after a SELECT has been described its select list with
// fetch buffers of ReadBuffer rows, handed out one row at a time by Next.
// The select list and the field getters live in OracleSelectList.cpp, the
// background thread of a Threaded query in OracleQueryThread.cpp.
//
// A query is used by one thread at a time.

#include "OracleSession.h"
#include "OracleTypes.h"
#include "StringList.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TOracleObject;
class TOracleQuery;
class TOracleReference;
class TQueryThread;
class TXMLType;

using TOracleQueryEvent = std::function<void(TOracleQuery* sender)>;
using TArrayErrorEvent =
    std::function<void(TOracleQuery* sender, int index, int errorCode, const QString& errorMessage, bool& cont)>;
using TThreadErrorEvent = std::function<void(TOracleQuery* sender, int errorCode, const QString& errorMessage)>;

// FloatToStr's text of a value, made without printf (the float fields of a
// result are shown through it).
QString FastFloatToStr(double value);
// The same text appended to out.
void AppendFloatText(double value, QString& out);
// UTF-8 bytes appended to out as QString::fromUtf8 decodes them.
void AppendUTF8Text(const char* bytes, qsizetype length, QString& out);
// The text of a NUMBER the server sent as text because a double may not hold
// it (precision as the column is declared, 0 for none): its exact digits, as
// the locale writes numbers, where the column is declared with more than 15
// digits or the value is an integer longer than 15 digits. Any other value
// (a computed one in particular) reads as a float does, with 15 significant
// digits, so that digits a calculation made up on the way never show.
QString NumberFetchText(const QByteArray& serverText, int precision);

// Values whose text is made from the value alone: a query gives the value
// of such a field, and its text can be made later, on another thread.
enum class TFieldValueKind : uint8_t { None, Integer, Float, Date };

// Shows the statement text and the values of a query whose Debug is set, on the GUI thread
// (title: the query's name). The library has no windows of its own: its window layer puts
// its message box here (OracleVisual.h); without one the text goes to standard error.
using TQueryDebugDisplay = std::function<void(const QString& title, const QString& text)>;
void SetQueryDebugDisplay(TQueryDebugDisplay display);

// While true every query behaves as if Optimize were off. The report
// program clears it when its main window is created.
extern bool DisableQueryOptimize;

class TOracleQuery : public QObject, public TVariablesOwner {
public:
    explicit TOracleQuery(QObject* owner = nullptr);
    ~TOracleQuery() override;
    TOracleQuery(const TOracleQuery&) = delete;
    TOracleQuery& operator=(const TOracleQuery&) = delete;

    // ---- properties
    TStringList& SQL() { return sql_; }
    const TStringList& SQL() const { return sql_; }
    void SetSQL(const TStringList& lines);
    void SetWideSQL(const QString& text);
    // The statement as one text.
    QString SQLText() const { return sql_.Text(); }
    TOracleSession* Session() const { return session_; }
    void SetSession(TOracleSession* session);
    int32_t ReadBuffer() const { return readBuffer_; }
    void SetReadBuffer(int32_t rows);
    bool Optimize() const { return optimize_ && !DisableQueryOptimize; }
    void SetOptimize(bool v) { optimize_ = v; }
    bool Debug = false;
    TVariables* Variables() override { return &variables_; }
    plat::TCursor Cursor = plat::crDefault;
    bool StringFieldsOnly() const { return stringFieldsOnly_; }
    void SetStringFieldsOnly(bool v);
    bool Threaded = false;
    bool ThreadSynchronized = true;
    bool Scrollable = false;

    TOracleQueryEvent BeforeQuery;
    TOracleQueryEvent AfterQuery;
    TArrayErrorEvent OnArrayError;
    TOracleQueryEvent OnThreadExecuted;
    TOracleQueryEvent OnThreadRecord;
    TOracleQueryEvent OnThreadFinished;
    TThreadErrorEvent OnThreadError;

    // ---- statement and variables
    void Clear();
    void DeclareVariable(const QString& name, int dataType) override;
    void DeleteVariables() override;
    void SetVariable(const QString& name, const Variant& value) override;
    Variant GetVariable(const QString& name) override;
    void SetComplexVariable(const QString& name, QObject* object);
    void DimTable(const QString& name, int tableSize, int stringSize) override;
    void SetVariableCharset(const QString& name, int charSetForm, int charSetId);
    int VariableCount() const { return variables_.Count(); }
    int VariableType(int index) const;
    int VariableIndex(const QString& name) const { return variables_.IndexOf(name); }
    // The stored name (":" and upper case); "Variable <index> does not exist".
    QString VariableName(int index) const;
    // Deletes one variable, found in any spelling of its name ("Variable
    // <:NAME> not declared" when there is none); the statement is parsed and
    // bound again before it next runs.
    void DeleteVariable(const QString& name);
    // String variables take the client's character set of the connection,
    // so that wide text is sent in it (UTF-8 for a UTF-8 client).
    void AdaptVariableCharsets();

    // ---- execution and fetching
    virtual void Execute();
    int ExecuteArray(int index, int count);
    void Describe();
    void Next();
    bool Eof() const { return eof_; }
    // Marks the query as past its last row: nothing more is fetched.
    void SetEof() { eof_ = true; }
    int RowCount() const;
    int RowsProcessed() const { return rowsProcessed_; }
    int FunctionType() const { return functionType_; }
    int ErrorLine() const { return errorLine_; }
    int ErrorPosition() const { return errorPosition_; }
    void Close();
    void CloseCursor() { Close(); }
    bool ThreadIsRunning() const;

    // ---- select list (OracleSelectList.cpp)
    int FieldCount() const { return int(fields_.size()); }
    QString FieldName(int index) const;
    QString WideFieldName(int index) const;
    int FieldIndex(const QString& name) const;
    // The index of a column by its name compared as wide text, ignoring
    // case; -1 when absent.
    int WideFieldIndex(const QString& name) const;
    // The column's size in characters and its data type code, both as the
    // server described them (11 ROWID, 96 CHAR, ...).
    int FieldCharSize(int index) const;
    int FieldServerType(int index) const;
    int FieldType(int index) const;
    QString FieldTypeName(int index) const;
    int FieldPrecision(int index) const;
    int FieldScale(int index) const;
    int FieldSize(int index) const;
    bool FieldNullable(int index) const;
    int FieldCharsetId(int index) const;
    int FieldCharsetForm(int index) const;
    bool FieldIsUTF8(int index) const;
    bool FieldIsUTF16(int index) const;
    bool FieldIsNull(int index) const;
    bool FieldIsNullByName(const QString& name) const;
    Variant Field(int index) const;
    Variant FieldByName(const QString& name) const;
    QString FieldAsString(int index) const;
    QString FieldAsStringByName(const QString& name) const;
    QString FieldAsWideString(int index) const;
    QString FieldAsWideStringByName(const QString& name) const;
    // Appends FieldAsWideString's text to out, for the common kinds without
    // a string of its own (the rows of an export).
    void AppendFieldText(int index, QString& out) const;
    // The kind and value of a field whose text is made from its value alone
    // (an integer, float or date that is not null); None for any other.
    TFieldValueKind FieldPlainValue(int index, double& value) const;
    // The text AppendFieldText gives for such a value.
    static void AppendPlainValueText(TFieldValueKind kind, double value, QString& out);
    int32_t FieldAsInteger(int index) const;
    int32_t FieldAsIntegerByName(const QString& name) const;
    double FieldAsFloat(int index) const;
    TDateTime FieldAsDate(int index) const;
    TDateTime FieldAsDateByName(const QString& name) const;
    // Copies up to length bytes of a LONG or LONG RAW value from offset;
    // returns the bytes copied.
    int GetLongField(int index, void* buffer, int length, int offset) const;
    // The UTF-8 bytes of a text column's value as they are in the fetch
    // buffer, when they are exactly the text FieldAsWideString gives (a
    // UTF-8 column other than set 871, no line break to adjust); false
    // otherwise, and for null. The bytes stay valid until the next Next.
    bool FieldUTF8Bytes(int index, const char*& data, qsizetype& length) const;
    // The column's locator, pointed at the current row; it belongs to the
    // query and shows the current row only until the next Next.
    TLOBLocator* FieldAsLOBLocator(int index) const;
    TLOBLocator* FieldAsLOBLocatorByName(const QString& name) const;
    // The column's object, REF or XMLType value, pointed at the current row; they
    // belong to the query like the locators.
    TOracleObject* FieldAsObject(int index) const;
    TOracleObject* FieldAsObjectByName(const QString& name) const;
    TOracleReference* FieldAsReference(int index) const;
    TOracleReference* FieldAsReferenceByName(const QString& name) const;
    // The platform's invalid-cast error for an object column of another type.
    TXMLType* FieldAsXMLType(int index) const;
    TXMLType* FieldAsXMLTypeByName(const QString& name) const;

    // The row id the client reported for the last statement (the row an INSERT made), as
    // the server writes row ids; empty when it reported none. In OCI 7 mode the area holds
    // it in the client's binary form, and the server is asked for its text.
    QString LastRowId();

    // ---- for the query thread and the tests
    TQueryThread* Thread() const { return thread_.get(); }
    // Fetch round trips made since the query was created.
    int FetchCount() const { return fetchCount_; }

private:
    friend class TQueryThread;
    // The statement and its handles
    void open();
    void releaseHandles();
    void forgetParse() { parsedText_.clear(); }
    QByteArray toClient(const QString& text) const;
    QString fromClient(const QByteArray& bytes) const;
    void adaptCharset(TVariableData* v) const;
    void takeTimestampResults();
    TDateTime timestampValue(const TFieldData& f) const;
    Variant lobValue(const TFieldData& f) const;
    // Points every LOB column's locator at the current row, and the object and REF
    // columns' values (see pointObjectColumns).
    void pointLOBColumns();
    void pointObjectColumns();
    QByteArray buildText();
    void parse();
    void bind();
    // bind() by the variable's kind.
    void bindObject(TVariableData* v, int type);
    void bindLOB(TVariableData* v, int type);
    void bindCursor(TVariableData* v);
    void bindTimestamp(TVariableData* v, int type);
    void bindScalar(TVariableData* v, int type);
    // A variable of one value (objects, LOBs, cursors, timestamps) in the array size.
    void countSingleValue();
    void execute(bool describeOnly, int iterations, int offset);
    // The next batch of rows; the first comes with the execution in OCI 7 mode.
    void fetchBatch(bool first = false);
    void checkTruncation(sword status);
    void applyCloseRule();
    void setErrorPosition();
    // The row id the client reports for the statement just run.
    QString readRowId();
    // Raises the error of a failed call from the error handle it was given
    // (the query's first one unless another is named).
    [[noreturn]] void raiseError(sword status, OCIError* source = nullptr);
    // A fetch that failed after some rows of its batch: the rows before the
    // failing one stay in the buffer for Next to give, and the error waits
    // for the Next that passes them. False when the fetch gave no row.
    bool holdErrorAfterRows(int processedBefore);
    // Reads a statement attribute whose value decides what the query does
    // next; a failed read raises its error instead of leaving a zero.
    void readStatementAttribute(void* value, ub4 attribute);
    sword check(sword status, bool allowNoData);
    int errorCodeOf(sword status) const;
    void requireSession() const;
    void showDebug();
    void beginCursor();
    void endCursor();
    struct BusyScope;
    void callAfterQueryIfPending();
    TVariableData* variableOrRaise(const QString& name, bool declaredText) const;

    // OCI 7 mode (OracleQueryOCI7.cpp)
    struct BindRecord;
    int code7() const;
    [[noreturn]] void raiseError7();
    void open7();
    void release7();
    void parse7(const QByteArray& text);
    void bindScalar7(const QByteArray& name, TVariableData* v, int type, int32_t size, BindRecord& record);
    void bindCursor7(const QByteArray& name, TOracleQuery* child, TVariableData* v);
    void executeOther7(ub4 iterations, ub4 offset);
    void fetchBatch7(bool first);
    void describeColumns7();
    void defineField7(TFieldData& f, int position);
    int position7(const TFieldData& f) const;
    bool readLongPart7(const TFieldData& f, QByteArray& into, int length, int offset) const;
    QByteArray longBytes7(const TFieldData& f) const;
    int getLongField7(const TFieldData& f, void* buffer, int length, int offset) const;

    // Select list
    void describeSelectList();
    void describeColumns8();
    void allocateField(TFieldData& field, int column);
    void defineFields();
    void resetBuffers();
    void clearFields();
    int checkIndex(int index) const;
    int indexOf(const QString& name) const;
    const TFieldData& rowField(int index) const;
    QString fieldText(int index) const;
    QString longText(const TFieldData& f) const;
    QByteArray longBytes(const TFieldData& f) const;
    static sb4 longPieceCallback(dvoid* context, OCIDefine* define, ub4 iteration, dvoid** buffer, ub4** length,
                                 ub1* piece, dvoid** indicator, ub2** returnCode);

    TStringList sql_;
    TOracleSession* session_ = nullptr;
    int32_t readBuffer_ = 25;
    bool optimize_ = true;
    bool stringFieldsOnly_ = false;
    TVariables variables_{this};
    std::map<QString, int> tableCounts_; // element counts of PL/SQL tables
    std::map<QString, int> charsetForms_;

    // Client handles
    bool handlesOpen_ = false;
    OCIStmt* stmthp_ = nullptr;
    OCIError* errhp_ = nullptr;
    OCIError* errhp2_ = nullptr;
    bool stmtFromCache_ = false;
    struct BindRecord {
        // OCI 8 mode: the bind handle; OCI 7 binds on the cursor data area each time.
        OCIBind* bind = nullptr;
        void* address = nullptr;
        int32_t size = 0;
        ub4 count = 0;
        OCIDateTime* descriptor = nullptr; // the bound value of a timestamp variable
        void* object = nullptr;             // the instance or REF of an object or REF variable
        void* objectIndicator = nullptr;    // the instance's null structure
    };
    std::map<QString, BindRecord> binds_;
    // OCI 7 mode: the cursor data area, and the row id its last statement reported.
    Cda_Def cda_{};
    decltype(Cda_Def::rid) rowId7_{};
    sword lastStatus_ = OCI_SUCCESS;
    mutable int32_t lastErrorCode_ = 0;

    QByteArray parsedText_;
    bool described_ = false;
    int functionType_ = 0;
    int rowsPerFetch_ = 25;
    int rowIndex_ = 0;
    int rowsInBuffer_ = 0;
    bool eof_ = true;
    std::exception_ptr fetchError_; // raised after the rows of the buffer
    int rowsProcessed_ = 0;
    int arraySize_ = 0;
    bool cursorVariable_ = false;
    bool afterQueryPending_ = false;
    int errorLine_ = 0;
    int errorPosition_ = 0;
    int fetchCount_ = 0;
    QString lastRowId_;
    bool truncated_ = false;
    std::unique_ptr<plat::BusyCursor> busy_;

    std::vector<std::unique_ptr<TFieldData>> fields_;
    // Per column: a NUMBER shown as float whose exact digits are fetched as
    // text, so that keys and amounts beyond double precision are not rounded.
    std::vector<bool> exactNumber_;

    std::unique_ptr<TQueryThread> thread_;
};
