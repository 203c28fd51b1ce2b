#include "RowExportUnit.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonFiles.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "FileExporters.h"
#include "FormatSettings.h"
#include "MessageText.h"
#include "OracleTypeCodes.h"
#include "SafeFile.h"

#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Rows reach the file in pieces of this size: one write per row would cost
// a system call each.
constexpr qsizetype kFlushSize = 256 * 1024;

const QString kExportDirectories = QStringLiteral("ExportDirectories");

QHash<QString, TRowExporterFactory>& factories()
{
    static QHash<QString, TRowExporterFactory> map;
    return map;
}

// The settings component with its section switched for one read or write.
class ExportSection {
public:
    explicit ExportSection(TRegistry* registry) : registry_(registry)
    {
        if (registry_) {
            saved_ = registry_->Section();
            registry_->SetSection(kExportDirectories);
        }
    }
    ~ExportSection()
    {
        if (registry_)
            registry_->SetSection(saved_);
    }
    TRegistry* operator->() const { return registry_; }
    explicit operator bool() const { return registry_ != nullptr; }

private:
    TRegistry* registry_;
    QString saved_;
};

} // namespace

// ---- TRowExporter ------------------------------------------------------------------------

TRowExporter::TRowExporter(TRowExporters* collection)
{
    if (collection)
        collection->Add(std::unique_ptr<TRowExporter>(this));
}

TRowExporter::~TRowExporter()
{
    // An exporter freed with its file still open did not complete: the
    // target keeps what it had.
    discardFile();
}

void TRowExporter::discardFile()
{
    // A save file given up before its commit takes its temporary file with
    // it and never touches the target.
    buffer_.release();
    FileOpen = false;
    OutFile.reset();
}

QString TRowExporter::ExportDirectory() const
{
    ExportSection registry(DravikForm().Registry);
    if (!registry)
        return {};
    try {
        return registry->ReadValue(Name, Variant(QString())).toString();
    } catch (const Exception&) {
        return {};
    }
}

bool TRowExporter::OpenFile()
{
    TSaveDialog dialog;
    dialog.FileName = FileName;
    dialog.Filter = Title + QStringLiteral("s|*") + Extension + QLatin1Char('|') + Title + QStringLiteral("s (ANSI)|*")
        + Extension + QStringLiteral("|All files|*.*");
    dialog.Options = ofOverwritePrompt | ofNoChangeDir | ofPathMustExist;
    if (Extension.size() > 1)
        dialog.DefaultExt = Extension.mid(1);
    dialog.InitialDir = ExportDirectory();
    failureText_.clear();
    if (FileName.isEmpty()) {
        if (!ChooseFile || !ChooseFile(dialog))
            return false;
        AnsiChosen = dialog.FilterIndex == 2;
    }
    QString target = dialog.FileName;
    try {
        AddDefaultExt(target, Extension);
        FileName = target;
        auto file = std::make_unique<plat::SafeFile>(target);
        if (!file->open(QIODevice::WriteOnly))
            throw EFileError(file->errorString());
        OutFile = std::move(file);
        buffer_.release();
        buffer_.reserve(kFlushSize + 16 * 1024);
        FileOpen = true;
        completed_ = false;
        failureText_.clear();
    } catch (const Exception& e) {
        failureText_ = SaveErrorText(target, e.message());
        return false;
    }
    // The folder is a convenience for the next export: failing to store it
    // does not make this export fail.
    ExportSection registry(DravikForm().Registry);
    if (registry) {
        try {
            registry->WriteValue(Name, Variant(QFileInfo(FileName).absolutePath()));
        } catch (const Exception& e) {
            DebugLog("Export folder not stored: " + e.message().toUtf8());
        }
    }
    return true;
}

bool TRowExporter::Prepare() { return OpenFile(); }

QString TRowExporter::SaveErrorText(const QString& target, const QString& reason)
{
    return TranslateMessageFmt(QStringLiteral("M-FILESAVEERROR"), QStringLiteral("Error saving %1\r\n(") + reason + QLatin1Char(')'),
                               {Variant(target)});
}

bool TRowExporter::WriteHeader()
{
    if (AnsiChosen)
        Encoding = 0;
    return true;
}

bool TRowExporter::CanExport(int) { return true; }

void TRowExporter::Finish()
{
    // Without a file there is nothing that could have failed to close.
    if (!FileOpen) {
        completed_ = true;
        return;
    }
    completed_ = CloseFile();
}

void TRowExporter::Abandon()
{
    discardFile();
    completed_ = false;
}

void TRowExporter::FormatText(const QString& text, bool, QString& result) { result = text; }

void TRowExporter::AddColumn(const QString& name, int32_t typeCode, int gridItem)
{
    QString formatted;
    FormatText(name, false, formatted);
    Columns.AddObject(formatted, reinterpret_cast<void*>(intptr_t(typeCode)));
    ColumnHeadings.append(name);
    ColumnItems.push_back(gridItem);
}

void TRowExporter::AddValue(const Variant& value)
{
    const QString text = value.toString();
    // Only numbers are made plain: a text column's "1,5" is data, not a
    // number in the user's notation.
    const int column = Values.Count();
    const int32_t type = column < Columns.Count() ? ColumnType(column) : 0;
    if (NumbersPlain && IsNumericType(type) && IsLocalNumber(text)) {
        Values.Add(PlainNumberText(text));
        return;
    }
    QString formatted;
    FormatText(text, true, formatted);
    Values.Add(formatted);
}

void TRowExporter::WriteRow()
{
    Values.Clear();
    ++RowCount;
}

void TRowExporter::WriteTextRow(const QStringView* texts, int count)
{
    for (int i = 0; i < count; ++i)
        AddValue(Variant(texts[i].toString()));
    WriteRow();
}

void TRowExporter::WriteCellRow(const QAnyStringView* texts, int count)
{
    // The texts not in UTF-16 are widened one after the other into one
    // string, and their views made once it stops growing.
    cellChars_.resize(0);
    cellEnds_.clear();
    for (int i = 0; i < count; ++i)
        texts[i].visit([&](auto text) {
            using View = decltype(text);
            if constexpr (std::is_same_v<View, QLatin1StringView>)
                cellChars_.append(text);
            else if constexpr (!std::is_same_v<View, QStringView>)
                cellChars_.append(text.toString());
            if constexpr (!std::is_same_v<View, QStringView>)
                cellEnds_.push_back(cellChars_.size());
        });
    cellViews_.clear();
    size_t widened = 0;
    qsizetype from = 0;
    for (int i = 0; i < count; ++i)
        texts[i].visit([&](auto text) {
            if constexpr (std::is_same_v<decltype(text), QStringView>) {
                cellViews_.push_back(text);
            } else {
                cellViews_.emplace_back(cellChars_.constData() + from, cellEnds_[widened] - from);
                from = cellEnds_[widened++];
            }
        });
    WriteTextRow(cellViews_.data(), count);
}

void TRowExporter::appendText(QStringView text)
{
    // Most of an export is ASCII: it is copied byte for byte, and only the
    // rest goes through the code page or the UTF-8 encoder.
    const qsizetype start = buffer_.size();
    const qsizetype size = text.size();
    buffer_.resize(start + size);
    char* out = buffer_.data() + start;
    const char16_t* in = text.utf16();
    qsizetype ascii = 0;
    while (ascii < size && in[ascii] < 0x80) {
        out[ascii] = char(in[ascii]);
        ++ascii;
    }
    if (ascii == size)
        return;
    const QStringView rest = text.mid(ascii);
    if (Encoding == 0) {
        out += ascii;
        for (const QChar c : rest) {
            const int b = plat::ansi::byteOf(c.unicode());
            *out++ = b < 0 ? '?' : char(b);
        }
        return;
    }
    // Encoded straight into the buffer: a line's own UTF-8 copy would be
    // one more allocation per row.
    buffer_.resize(start + ascii);
    QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype at = buffer_.size();
    buffer_.resize(at + encoder.requiredSpace(rest.size()));
    char* end = encoder.appendToBuffer(buffer_.data() + at, rest);
    buffer_.resize(end - buffer_.constData());
}

void TRowExporter::AppendText(QStringView text)
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    appendText(text);
}

void TRowExporter::AppendASCII(char c)
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    buffer_.append(c);
}

bool TRowExporter::AppendQuotedASCII(QStringView text, const QChar* separator)
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    if (separator && separator->unicode() >= 0x80)
        return false;
    const qsizetype start = buffer_.size();
    const qsizetype size = text.size();
    buffer_.resize(start + size + 3);
    char* out = buffer_.data() + start;
    if (separator)
        *out++ = char(separator->unicode());
    *out++ = '"';
    // One pass both looks at the characters and copies them.
    const char16_t* in = text.utf16();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight characters at a time: this loop is most of a CSV file's making.
    // A text of eight or more ends with the eight that end it, some of them
    // looked at twice.
    const auto plainEight = [&](qsizetype at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        // Signed compares: a unit from 0x8000 up is negative, so "above 0x7F"
        // is tested as "not within 0..0x7F".
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F)),
                                             _mm_cmplt_epi16(v, _mm_setzero_si128()));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(short('"'))),
                                             _mm_cmpeq_epi16(v, _mm_set1_epi16(short('\r'))));
        if (_mm_movemask_epi8(_mm_or_si128(outside, special)))
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(v, v));
        return true;
    };
    if (size >= 8) {
        for (; i + 8 <= size; i += 8)
            if (!plainEight(i)) {
                buffer_.resize(start);
                return false;
            }
        if (i < size && !plainEight(size - 8)) {
            buffer_.resize(start);
            return false;
        }
        i = size;
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80 || c == u'"' || c == u'\r') {
            buffer_.resize(start);
            return false;
        }
        out[i] = char(c);
    }
    out[size] = '"';
    buffer_.resize(out + size + 1 - buffer_.constData());
    return true;
}

bool TRowExporter::AppendQuotedASCII(QLatin1StringView text, const QChar* separator)
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    if (separator && separator->unicode() >= 0x80)
        return false;
    const char* in = text.data();
    const qsizetype size = text.size();
    const qsizetype start = buffer_.size();
    buffer_.resize(start + size + 3);
    char* out = buffer_.data() + start;
    if (separator)
        *out++ = char(separator->unicode());
    *out++ = '"';
    // One pass both looks at the bytes and copies them.
    const auto refuse = [&] {
        buffer_.resize(start);
        return false;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time (a byte from 0x80 up is negative), or eight;
    // the last ones are those that end the text, some looked at twice.
    const auto plain = [](__m128i v) {
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        return _mm_movemask_epi8(_mm_or_si128(v, special)) == 0;
    };
    const auto copy16 = [&](qsizetype at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
        return plain(v);
    };
    const auto copy8 = [&](qsizetype at) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), v);
        return plain(v);
    };
    if (size >= 16) {
        for (; i + 16 <= size; i += 16)
            if (!copy16(i))
                return refuse();
        if (i < size && !copy16(size - 16))
            return refuse();
        i = size;
    } else if (size >= 8) {
        if (!copy8(0) || !copy8(size - 8))
            return refuse();
        i = size;
    }
#endif
    for (; i < size; ++i) {
        const char c = in[i];
        if (static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\r')
            return refuse();
        out[i] = c;
    }
    out[size] = '"';
    buffer_.resize(out + size + 1 - buffer_.constData());
    return true;
}

void TRowExporter::EndLine()
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kFlushSize)
        FlushBuffer();
}

void TRowExporter::WriteLine(const QString& text)
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    appendText(text);
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kFlushSize)
        FlushBuffer();
}

void TRowExporter::WriteJoinedLine(const TStringList& fields, QChar separator)
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    const QString separatorText(separator);
    for (int i = 0; i < fields.Count(); ++i) {
        if (i > 0)
            appendText(separatorText);
        appendText(fields[i]);
    }
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kFlushSize)
        FlushBuffer();
}

void TRowExporter::WriteBytes(const QByteArray& bytes)
{
    if (!FileOpen)
        throw EFileError(QStringLiteral("File not open"));
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushSize)
        FlushBuffer();
}

void TRowExporter::FlushBuffer()
{
    if (!OutFile || buffer_.isEmpty())
        return;
    QString error;
    const bool ok = plat::writeWhole(*OutFile, buffer_.constData(), buffer_.size(), &error);
    // The buffer keeps its room for the next piece.
    buffer_.resize(0);
    if (!ok) {
        failureText_ = SaveErrorText(FileName, error);
        throw EFileError(failureText_);
    }
}

bool TRowExporter::CloseFile()
{
    if (!FileOpen) {
        OutFile.reset();
        return false;
    }
    FileOpen = false;
    bool ok = true;
    try {
        FlushBuffer();
    } catch (const Exception&) {
        ok = false;
    }
    if (ok && OutFile) {
        ok = OutFile->commit();
        if (!ok && failureText_.isEmpty())
            failureText_ = SaveErrorText(FileName, OutFile->errorString());
    } else if (OutFile) {
        OutFile->cancelWriting();
    }
    OutFile.reset();
    buffer_.release();
    return ok;
}

QString TRowExporter::GetMenuCaption() const
{
    return TranslateMessageFmt(QStringLiteral("MN-EXPORT-") + Name.toUpper(), Name, {});
}

int32_t TRowExporter::ColumnType(int index) const
{
    return int32_t(reinterpret_cast<intptr_t>(Columns.Objects(index)));
}

// ---- TRowExporters -----------------------------------------------------------------------

TRowExporters::~TRowExporters() = default;

void TRowExporters::Clear() { items_.clear(); }

TRowExporter* TRowExporters::GetItem(int index) const
{
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TRowExporter* TRowExporters::Add(std::unique_ptr<TRowExporter> item)
{
    items_.push_back(std::move(item));
    return items_.back().get();
}

int TRowExporters::IndexOf(const TRowExporter* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)].get() == item)
            return i;
    return -1;
}

TRowExporter* TRowExporters::FindByName(const QString& name) const
{
    for (const auto& item : items_)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

namespace {

void finalize(TRowExporters& exporters)
{
    DebugLog("Finalization RowExportUnit");
    exporters.Clear();
    DebugLog("Finalization RowExportUnit done");
}

// The unit's templates, freed with a trace at the end of the process.
struct TUnitExporters {
    // The debug log is made first, so that it is still there when this
    // goes.
    TUnitExporters() { (void)DebugLogEnabled(); }
    ~TUnitExporters() { finalize(exporters); }
    TRowExporters exporters;
};

TUnitExporters& unitExporters()
{
    static TUnitExporters unit;
    return unit;
}

} // namespace

void FinalizeRowExportUnit() { finalize(unitExporters().exporters); }

TRowExporters& RowExporters()
{
    TRowExporters& exporters = unitExporters().exporters;
    if (exporters.Count() == 0) {
        exporters.Add(std::make_unique<TCSVExporter>());
        exporters.Add(std::make_unique<TTSVExporter>());
        exporters.Add(std::make_unique<THTMLExporter>());
        exporters.Add(std::make_unique<TXMLExporter>());
        exporters.Add(std::make_unique<TSQLExporter>());
    }
    return exporters;
}

void RegisterExporterFactory(const QString& name, TRowExporterFactory factory)
{
    factories().insert(name.toUpper(), factory);
}

std::unique_ptr<TRowExporter> CreateRegisteredExporter(const QString& name)
{
    const TRowExporterFactory factory = factories().value(name.toUpper());
    return factory ? factory() : nullptr;
}

// ---- numbers in the user's locale --------------------------------------------------------

bool IsLocalNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first != QLatin1Char('+') && first != QLatin1Char('-') && !first.isDigit())
        return false;
    const TFormatSettings& fs = FormatSettings();
    if (!text.contains(fs.DecimalSeparator))
        return false;
    QString probe = text;
    const qsizetype thousand = probe.indexOf(fs.ThousandSeparator);
    if (thousand >= 0)
        probe.remove(thousand, 1);
    probe.replace(fs.DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    probe.toDouble(&ok);
    return ok;
}

QString PlainNumberText(const QString& text)
{
    const TFormatSettings& fs = FormatSettings();
    QString plain = text;
    plain.remove(fs.ThousandSeparator);
    const qsizetype point = plain.indexOf(fs.DecimalSeparator);
    if (point >= 0)
        plain[point] = QLatin1Char('.');
    return plain;
}
