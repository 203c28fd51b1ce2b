#include "ReportRunner.h"

#include "AnyFile.h"
#include "DravikCommonFiles.h"
#include "DravikForm.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "IdeSettings.h"
#include "Messages.h"
#include "MessageBoxPresenter.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "ReportCommon.h"
#include "ReportExportSink.h"
#include "ReportHTML.h"
#include "ReportHTMLSink.h"
#include "RowExportUnit.h"
#include "SafeFile.h"
#include "VornManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A run's document is not written again once the run has ended, so the
// target can take the document's file itself under a second name instead
// of a copy of its bytes: a new name beside the target, synced, then
// renamed over it, so that a failure leaves the old target. Only for a plain
// target (no link) on the document's file system and a document no other
// name shares yet, so that two targets never share their bytes; a replaced
// target's permissions stay. False with no error where it cannot be done
// (the caller copies), false with the error where linking failed midway.
bool LinkFileWhole(const QString& source, const QString& target, QString& error)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(QFileInfo(target).absoluteFilePath());
    struct stat document {};
    struct stat old {};
    if (::stat(from.constData(), &document) != 0 || !S_ISREG(document.st_mode) || document.st_nlink != 1)
        return false;
    const bool replacing = ::lstat(to.constData(), &old) == 0;
    if (replacing && (!S_ISREG(old.st_mode) || (old.st_dev == document.st_dev && old.st_ino == document.st_ino)))
        return false;
    QByteArray name;
    for (int attempt = 0;; ++attempt) {
        name = to + ".link" + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt);
        if (::link(from.constData(), name.constData()) == 0)
            break;
        if (errno != EEXIST || attempt == 100)
            return false;
    }
    mode_t mode = replacing ? old.st_mode & 07777 : 0666;
    if (!replacing) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::fchmod(fd, mode) == 0 && ::fdatasync(fd) == 0;
    const int failure = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(name.constData(), to.constData()) != 0) {
        error = qt_error_string(written ? errno : failure);
        ::unlink(name.constData());
        return false;
    }
    return true;
}

// Copies the file through a file beside the target that replaces it only
// when whole, so that a failed copy leaves the old target. A target in the
// database file system takes the file's bytes there (in one write, which
// the server replaces whole as well).
bool CopyFileWhole(const QString& source, const QString& target, QString& error)
{
    if (IsVornPath(target)) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            error = in.errorString();
            return false;
        }
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError) {
            error = in.errorString();
            return false;
        }
        try {
            WriteVornFile(target, bytes);
            return true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
    }
    if (LinkFileWhole(source, target, error))
        return true;
    if (!error.isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    plat::SafeFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    // The kernel copies the file without its bytes passing through the
    // program (on one file system); where it cannot, the program reads and
    // writes.
    bool copied = false;
    if (const int from = in.handle(), to = out.handle(); from >= 0 && to >= 0) {
        ssize_t n;
        off_t total = 0;
        while ((n = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0)) > 0)
            total += n;
        if (n == 0) {
            copied = true;
        } else if (total > 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
            error = qt_error_string(errno);
            out.cancelWriting();
            return false;
        }
    }
    QByteArray piece;
    while (!copied && !(piece = in.read(1 << 20)).isEmpty())
        if (!plat::writeWhole(out, piece.constData(), piece.size(), &error)) {
            out.cancelWriting();
            return false;
        }
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}


// How long the end of a run waits for the run thread to park. The thread has
// posted its message and has nothing left but to park, so this is reached
// only when it is stuck; the next run's resume is kept in any case.
constexpr int kParkWaitMs = 2000;

} // namespace

TReportRunner::TReportRunner(QObject* parent)
    : QObject(parent), gridColumns_(std::make_unique<TGridColumns>()),
      documentSink_(std::make_unique<THTMLDocumentSink>())
{
    rowSink_ = documentSink_.get();
}

TReportRunner::~TReportRunner()
{
    // A parked thread ends when told to; the driver took away one that is
    // still inside a client call.
    runThread_.reset();
    exportSink_.reset();
}

void TReportRunner::DropGridColumns() { gridColumns_.reset(); }

QString TReportRunner::Text(const QString& id, const QString& english, const QList<Variant>& args) const
{
    if (OnTranslate)
        return OnTranslate(id, english, args);
    QString text = english;
    for (int i = 0; i < args.size() && i < 9; ++i)
        text.replace(QLatin1Char('%') + QString::number(i + 1), args.at(i).toString());
    return text;
}

void TReportRunner::Status(const QString& id, const QString& english, const QList<Variant>& args)
{
    if (OnStatus)
        OnStatus(id, english, args);
}

void TReportRunner::ErrorBox(const QString& text)
{
    if (OnErrorBox) {
        OnErrorBox(text);
        return;
    }
    plat::MessageBoxRequest request;
    request.title = QStringLiteral("Error");
    request.text = text;
    request.kind = plat::MessageKind::Error;
    plat::showMessageBox(request);
}

// ---- the run -------------------------------------------------------------------------------

bool TReportRunner::Start()
{
    if (running_ || !Query)
        return false;
    running_ = true;
    StopFlag = false;
    rowsWritten_ = 0;
    if (!runThread_) {
        runThread_ = std::make_unique<TSQLThread>(Query, this);
        runThread_->OnHeader = [this] { WriteReportHeader(); };
        runThread_->OnRow = [this] { WriteReportRow(); };
        runThread_->OnRunError = [this] {
            if (OnRunError)
                OnRunError();
        };
        runThread_->Sink = [this] { return rowSink_; };
        runThread_->OnRowsWritten = [this](int rows) { rowsWritten_ += rows; };
    }
    runThread_->Resume();
    return true;
}

bool TReportRunner::event(QEvent* event)
{
    if (event->type() == plat::userEventType(WM_RUNFINISHED)) {
        if (OnRunFinished)
            OnRunFinished();
        else if (running_)
            EndRun();
        return true;
    }
    return QObject::event(event);
}

TReportRunner::TRunEnd TReportRunner::EndRun()
{
    TRunEnd end;
    if (!runThread_)
        return end;
    if (!runThread_->WaitUntilParked(kParkWaitMs))
        DebugLog("ReportForm run thread not parked");
    if (runThread_->ByReader)
        rowsWritten_ = runThread_->RowsDelivered;
    end.ErrorCode = runThread_->ErrorCode;
    end.ErrorText = runThread_->ErrorText;
    end.Completed = runThread_->IsSelect && Query->Eof() && end.ErrorCode == 0;
    // An export's sink gives the runner its previous sink back at its end.
    TReportRowSink* sink = rowSink_;
    end.Document = sink == documentSink_.get();
    // The rows written before an error stay, marked as not the whole
    // result.
    if (end.Document)
        documentSink_->ErrorNote = end.ErrorCode != 0 ? end.ErrorText : QString();
    if (sink)
        sink->End(*this, end.Completed);
    running_ = false;
    StopFlag = false;
    return end;
}

void TReportRunner::WaitWhileRunning()
{
    // Waits on the event queue rather than sleeping between passes: the
    // rows arrive as one synchronised call per fetch buffer, and a sleep
    // per call would cost more than the export itself.
    while (running_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TReportRunner::WriteReportHeader()
{
    DescribeColumns();
    if (rowSink_)
        rowSink_->Header(*this);
}

void TReportRunner::WriteReportRow()
{
    ++rowsWritten_;
    if (rowSink_)
        rowSink_->Row(*this);
}

// ---- exports -------------------------------------------------------------------------------

void TReportRunner::ReleaseExport()
{
    // A run given up before its end never gave the sink back.
    if (exportSink_ && rowSink_ == exportSink_.get())
        rowSink_ = exportSink_->Previous();
    exportSink_.reset();
}

void TReportRunner::BeginExport(std::unique_ptr<TRowExporter> exporter)
{
    ReleaseExport();
    exportSink_ = std::make_unique<TExportRowSink>(std::move(exporter), rowSink_);
    rowSink_ = exportSink_.get();
}

void TReportRunner::CancelExport()
{
    if (!exportSink_)
        return;
    if (rowSink_ == exportSink_.get())
        rowSink_ = exportSink_->Previous();
    exportSink_->Discard();
}

TReportRunner::TExportOutcome TReportRunner::ExportToFile(const QString& exporterName, const QString& fileName,
                                                          const std::function<bool()>& start)
{
    TExportOutcome outcome;
    ReleaseExport();
    std::unique_ptr<TRowExporter> exporter;
    const QString excelName = QStringLiteral("Excel");
    const QString excel2007Name = QStringLiteral("Excel2007");
    const bool excel = exporterName.compare(excelName, Qt::CaseInsensitive) == 0;
    const bool excel2007 = exporterName.compare(excel2007Name, Qt::CaseInsensitive) == 0;
    if (excel || excel2007) {
        const bool xlsx = excel2007 || fileName.toLower().endsWith(QLatin1String(".xlsx"));
        exporter = CreateRegisteredExporter(xlsx ? excel2007Name : excelName);
        if (!exporter) {
            // An unattended run must not pass for a written workbook.
            outcome.Failed = true;
            Status(QStringLiteral("M-EXPORTNOTAVAILABLE"), QStringLiteral("This export is not available"));
            return outcome;
        }
        exporter->FindColumnStyle = Report ? Report->ColumnStyleLookup() : TFindColumnStyle();
    } else if (TRowExporter* registered = RowExporters().FindByName(exporterName)) {
        exporter = registered->Clone();
    } else {
        return outcome;
    }
    exporter->FileName = fileName;
    exporter->GridColumns = GridColumns();
    try {
        if (!exporter->Prepare()) {
            outcome.Failed = true;
            outcome.Told = !exporter->FailureText().isEmpty();
            if (outcome.Told)
                ErrorBox(exporter->FailureText());
            return outcome;
        }
        BeginExport(std::move(exporter));
        if (!(start ? start() : Start())) {
            // No run: nothing will end the export, so it ends here, leaving
            // no file.
            CancelExport();
            outcome.Failed = true;
            ReleaseExport();
            return outcome;
        }
        WaitWhileRunning();
    } catch (const Exception& e) {
        outcome.Failed = true;
        Status(QString(), e.message());
    }
    if (const TExportRowSink* sink = exportSink_.get()) {
        outcome.Failed = outcome.Failed || !sink->Succeeded || sink->Partial;
        outcome.Partial = sink->Succeeded && sink->Partial;
        outcome.Told = sink->Told;
    }
    ReleaseExport();
    return outcome;
}

QString FixedDecimalText(const QString& oracleText, int scale, const std::function<double()>& value)
{
    QString text;
    AppendFixedDecimalText(oracleText, scale, value, text);
    return text;
}

void AppendFixedDecimalText(QStringView oracleText, int scale, const std::function<double()>& value, QString& out)
{
    // The server's decimal text is rounded on its digits, so large numbers
    // keep every digit a double would lose. Only a text in exponent form
    // goes through the floating-point value. Every such cell of a result
    // passes here: the digits are put together in one buffer.
    const QChar separator = FormatSettings().DecimalSeparator;
    QStringView text = oracleText.trimmed();
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    qsizetype point = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit())
            continue;
        if (point < 0 && (c == u'.' || c == u',')) {
            point = i;
            continue;
        }
        QString fixed = QString::number(value(), 'f', scale);
        out += fixed.replace(QLatin1Char('.'), separator);
        return;
    }
    const QStringView whole = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);
    const qsizetype kept = std::min<qsizetype>(fraction.size(), scale);
    // The sign's place, the whole digits ("0" when there are none) and the
    // fraction cut or padded to the scale.
    QVarLengthArray<QChar, 64> digits;
    digits.reserve(whole.size() + scale + 3);
    digits.append(u' ');
    if (whole.isEmpty())
        digits.append(u'0');
    else
        digits.append(whole.data(), whole.size());
    digits.append(fraction.data(), kept);
    for (qsizetype i = kept; i < scale; ++i)
        digits.append(u'0');
    if (fraction.size() > scale && fraction.at(scale) >= u'5') {
        // Carry through the kept digits into the whole part; a carry out of
        // the first digit takes the sign's place.
        qsizetype i = digits.size() - 1;
        for (; i >= 1; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 1)
            digits[0] = u'1';
    }
    bool zero = digits[0] != u'1';
    for (qsizetype i = 1; i < digits.size() && zero; ++i)
        zero = digits[i] == u'0';
    const qsizetype first = digits[0] == u'1' ? 0 : 1;
    const QStringView all(digits.constData(), digits.size());
    if (negative && !zero)
        out.append(u'-');
    out.append(all.mid(first, all.size() - scale - first));
    out.append(separator);
    out.append(all.right(scale));
}

// ---- the column list -------------------------------------------------------------------

void TReportRunner::DescribeColumns()
{
    TGridColumns* columns = gridColumns_.get();
    if (!columns)
        return;
    columns->Describe(*Query, [this](const QString& text) { ErrorBox(text); });
    ColumnItemCount = columns->Count();
}

Variant TReportRunner::GetColumnValue(int itemIndex)
{
    try {
        const TGridColumnItem* item = gridColumns_.get() ? gridColumns_.get()->GetItem(itemIndex) : nullptr;
        if (!item)
            throw Exception(QStringLiteral("no column"));
        // An attribute item gives its attribute: the whole object would leave every
        // attribute cell of a typed export empty.
        if (item->IsAttribute) {
            const TObjectAttribute* a = TGridColumns::RowAttribute(*Query, *item);
            if (item->DataType == SQLT_REF && !a->IsNull())
                return Variant(Query->FieldAsObject(item->FieldIndex)->RefAttr(a->Name)->AsHexString());
            return a->GetValue();
        }
        return Query->Field(item->FieldIndex);
    } catch (const Exception&) {
        return Variant(QStringLiteral("<Value Error>"));
    }
}

namespace {

// What a cell shows for a value that has no text of its own.
QString placeholderText(const TGridColumnItem& item)
{
    switch (item.DataType) {
    case SQLT_LBI: return QStringLiteral("<Long Raw>");
    case SQLT_BLOB: return QStringLiteral("<BLOB>");
    case SQLT_BFILE: return QStringLiteral("<BFILE>");
    case SQLT_RSET: return QStringLiteral("<Cursor>");
    default:
        return item.IsCollection ? QStringLiteral("<Collection>") : QLatin1Char('<') + item.TypeName + QLatin1Char('>');
    }
}

} // namespace

QString TReportRunner::GetColumnText(int itemIndex)
{
    QString text;
    AppendColumnText(itemIndex, text);
    return text;
}

bool TReportRunner::PlainColumnValue(int itemIndex, TPlainCell& cell)
{
    try {
        const TGridColumnItem* item = gridColumns_.get() ? gridColumns_.get()->GetItem(itemIndex) : nullptr;
        if (!item || item->IsAttribute)
            return false;
        switch (item->DataType) {
        case SQLT_LBI:
        case SQLT_BLOB:
        case SQLT_BFILE:
        case SQLT_RSET:
        case SQLT_NTY:
        case SQLT_REF: return false;
        case SQLT_FLT: break;
        default:
            // A text column's value as it is in the fetch buffer.
            if (Query->FieldUTF8Bytes(item->FieldIndex, cell.Text, cell.Length)) {
                cell.Kind = TFieldValueKind::None;
                return true;
            }
            break;
        }
        cell.Kind = Query->FieldPlainValue(item->FieldIndex, cell.Value);
        if (cell.Kind == TFieldValueKind::None)
            return false;
        cell.Scale = item->DataType == SQLT_FLT && Preferences().NumberLayoutStyle >= 2 && item->Scale > 0
                         ? item->Scale
                         : 0;
        return true;
    } catch (const Exception&) {
        // AppendColumnText says what the value is.
        return false;
    }
}

namespace {

// The text of a number with scale decimals straight from its value, when
// value x 10^scale rounds to a whole number n below 10^15 and n / 10^scale
// gives the value back: the field's text is then the digits of n with
// trailing zeros of the fraction dropped (the fewest decimals that read back
// as the value; no fewer can, and n over 10^scale is one that does), so n
// padded to the scale is what the field's text padded to the scale gives.
// Values below 10^-5 (which the field writes in exponent form) and any other
// value are left to the field's text: false, nothing appended.
bool appendScaledDigits(double value, int scale, QString& out)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
    const double magnitude = std::abs(value);
    if (scale >= int(std::size(powers)) || !(magnitude >= 1e-5) || !(magnitude < 1e15))
        return false;
    const double n = std::round(magnitude * powers[scale]);
    if (!(n < 1e15) || n / powers[scale] != magnitude)
        return false;
    char digits[24];
    const int length = int(std::to_chars(digits, digits + sizeof digits, static_cast<long long>(n)).ptr - digits);
    char16_t text[48];
    int o = 0;
    if (value < 0)
        text[o++] = u'-';
    const int whole = length - scale;
    for (int i = 0; i < whole; ++i)
        text[o++] = char16_t(digits[i]);
    if (whole <= 0)
        text[o++] = u'0';
    text[o++] = FormatSettings().DecimalSeparator.unicode();
    for (int i = whole; i < 0; ++i)
        text[o++] = u'0';
    for (int i = std::max(whole, 0); i < length; ++i)
        text[o++] = char16_t(digits[i]);
    out.append(reinterpret_cast<const QChar*>(text), o);
    return true;
}

} // namespace

void AppendPlainCellText(const TPlainCell& cell, QString& out)
{
    if (cell.Kind == TFieldValueKind::None) {
        AppendUTF8Text(cell.Text, cell.Length, out);
        return;
    }
    if (cell.Scale > 0 && cell.Kind == TFieldValueKind::Float && appendScaledDigits(cell.Value, cell.Scale, out))
        return;
    if (cell.Scale <= 0) {
        TOracleQuery::AppendPlainValueText(cell.Kind, cell.Value, out);
        return;
    }
    // A number column's text is the field's text with the column's
    // decimals; it is made in a string kept for the thread.
    thread_local QString number;
    number.resize(0);
    TOracleQuery::AppendPlainValueText(cell.Kind, cell.Value, number);
    AppendFixedDecimalText(number, cell.Scale, [&] { return cell.Value; }, out);
}

void TReportRunner::AppendColumnText(int itemIndex, QString& out)
{
    const qsizetype start = out.size();
    if (TPlainCell cell; PlainColumnValue(itemIndex, cell)) {
        AppendPlainCellText(cell, out);
        return;
    }
    try {
        const TGridColumnItem* item = gridColumns_.get() ? gridColumns_.get()->GetItem(itemIndex) : nullptr;
        if (!item)
            throw Exception(QStringLiteral("no column"));
        const int field = item->FieldIndex;
        if (item->IsAttribute) {
            out += attributeText(*item);
            return;
        }
        switch (item->DataType) {
        case SQLT_FLT:
            // A number column's text is FieldAsString's, which is the
            // field's text.
            if (Preferences().NumberLayoutStyle >= 2 && item->Scale > 0 && !Query->FieldIsNull(field)) {
                thread_local QString number;
                number.resize(0);
                Query->AppendFieldText(field, number);
                AppendFixedDecimalText(number, item->Scale, [&] { return Query->FieldAsFloat(field); }, out);
                return;
            }
            Query->AppendFieldText(field, out);
            return;
        case SQLT_LBI:
        case SQLT_BLOB:
        case SQLT_BFILE:
        case SQLT_RSET:
        case SQLT_NTY: out += placeholderText(*item); return;
        case SQLT_REF: out += Query->FieldAsReference(field)->AsHexString(); return;
        default: Query->AppendFieldText(field, out); return;
        }
    } catch (const Exception&) {
        out.truncate(start);
        out += QStringLiteral("<Value Error>");
    }
}

QString TReportRunner::attributeText(const TGridColumnItem& item)
{
    const TObjectAttribute* a = TGridColumns::RowAttribute(*Query, item);
    switch (item.DataType) {
    case SQLT_FLT:
        if (Preferences().NumberLayoutStyle >= 2 && item.Scale > 0 && !a->IsNull())
            return FixedDecimalText(a->GetAsString(), item.Scale, [&] { return a->GetValue().toDouble(); });
        return a->GetAsString();
    case SQLT_LNG:
    case SQLT_CLOB: return a->GetValue().toString();
    case SQLT_LBI:
    case SQLT_BLOB:
    case SQLT_BFILE:
    case SQLT_RSET:
    case SQLT_NTY: return placeholderText(item);
    case SQLT_REF:
        return a->IsNull() ? QString() : Query->FieldAsObject(item.FieldIndex)->RefAttr(a->Name)->AsHexString();
    default: return a->GetAsWideString();
    }
}

bool TReportRunner::SaveDocumentAs(const QString& target, QString& error) const
{
    return CopyFileWhole(documentSink_->FileName(), target, error);
}

// ---- the command line's logon and run --------------------------------------------------------

bool TReportRunner::SetSessionFromUserId(TOracleSession* session)
{
    const QString text = session->LogonUsername();
    QString user, password, mode, database;
    if (!ParseConnectString(text, user, password, mode, database))
        return false;
    session->SetLogonUsername(user);
    session->SetLogonPassword(password);
    if (!database.isEmpty())
        session->SetLogonDatabase(database);
    session->ConnectAs = StringToConnectAs(mode);
    return user.isEmpty() && password.isEmpty() && text.startsWith(QLatin1Char('/'));
}

bool TReportRunner::ReadPasswordFile(const QString& fileName, QString& password, QString& error)
{
    // Never through a link: one another user planted could lead to a file
    // of this user's that is no password file. What is opened is judged.
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        error = errno == ELOOP ? QStringLiteral("it is a symbolic link") : qt_error_string(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        error = qt_error_string(errno);
    else if (!S_ISREG(st.st_mode))
        error = QStringLiteral("it is not a regular file");
    else if (st.st_uid != ::geteuid())
        error = QStringLiteral("it belongs to another user");
    else if ((st.st_mode & 077) != 0)
        error = QStringLiteral("other users may read or change it");
    ok = ok && error.isEmpty();
    QByteArray bytes(4096, '\0');
    ssize_t n = 0;
    while (ok && (n = ::read(fd, bytes.data(), size_t(bytes.size()))) < 0 && errno == EINTR) {
    }
    if (ok && n < 0) {
        error = qt_error_string(errno);
        ok = false;
    }
    ::close(fd);
    if (ok) {
        qsizetype end = 0;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        password = QString::fromUtf8(bytes.constData(), end);
    }
    bytes.fill('\0');
    return ok;
}

TReportRunner::TUserIdLogon TReportRunner::PrepareUserIdLogon(
    const QString& userId, const QString& passwordFile, bool unattended)
{
    TUserIdLogon logon;
    Session->SetLogonUsername(userId);
    logon.OSLogon = SetSessionFromUserId(Session);
    if (!passwordFile.isEmpty() && !logon.OSLogon && Session->LogonPassword().isEmpty()) {
        QString password, error;
        if (!ReadPasswordFile(passwordFile, password, error)) {
            logon.FailId = QStringLiteral("M-PASSWORDFILE");
            logon.FailEnglish = QStringLiteral("The password file %1 is not used: %2");
            logon.FailArgs = {Variant(passwordFile), Variant(error)};
            return logon;
        }
        Session->SetLogonPassword(password);
    }
    logon.Judged = true;
    logon.Automatic = !Session->LogonPassword().isEmpty() || logon.OSLogon;
    if (!logon.Automatic && unattended) {
        // Nobody is there to type the password.
        QString who = Session->LogonUsername();
        if (!Session->LogonDatabase().isEmpty())
            who += QLatin1Char('@') + Session->LogonDatabase();
        logon.FailId = QStringLiteral("M-NOPASSWORD");
        logon.FailEnglish = QStringLiteral("No password was given to log on as %1");
        logon.FailArgs = {Variant(who)};
    }
    return logon;
}

TReportRunner::TRunOutcome TReportRunner::RunToEnd(const std::function<bool()>& start)
{
    const bool started = start ? start() : Start();
    // The timer wakes the wait now and then, as the window's own wait: a
    // run whose end comes with no message of its own still ends it.
    QTimer tick;
    tick.start(10);
    WaitWhileRunning();
    if (!started)
        return TRunOutcome::NotStarted;
    return runThread_ && runThread_->ErrorCode != 0 ? TRunOutcome::Failed : TRunOutcome::Done;
}
