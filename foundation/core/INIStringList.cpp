/*
 * Loads, searches, edits and saves INI text directly on a list of 8-bit lines, so comments, blank
 * lines and order survive a change. Files pass through replaceable open and sleep hooks inside a
 * retry loop, and the byte-order mark is split off on the way in and put back on the way out.
 * Searches move Cursor through the lines and leave the hit in FoundLine, which the removing and
 * writing methods then use as the index to delete or insert at. A read from a named section works
 * on an extracted copy, while a read without a section walks this list itself. Conversion follows
 * the type of the caller's default when reading and the type of the value when writing.
 */
#include "INIStringList.h"

#include "Ansi.h"
#include "Exception.h"
#include "INIStringListUnit.h"
#include "Letters.h"
#include "SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <array>
#include <charconv>
#include <limits>
#include <mutex>

thread_local bool IniKeyFound = false;

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// Guards both hooks below. The current... functions hand out copies made under the lock, so an
// opener or a sleeper runs with the mutex free and may take its time or even replace a hook.
std::mutex hookMutex;
IniFileOpener customOpener;
IniRetrySleeper customSleeper;

IniFileOpener currentOpener()
{
    std::lock_guard lock(hookMutex);
    if (customOpener)
        return customOpener;
    return &DefaultIniFileOpener;
}

IniRetrySleeper currentSleeper()
{
    std::lock_guard lock(hookMutex);
    if (customSleeper)
        return customSleeper;
    return [](int ms) { QThread::msleep(ulong(ms)); };
}

// Removes blanks and control characters (codes 0 to 32) at both ends.
QByteArray trimControls(const QByteArray& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s.at(b)) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s.at(e - 1)) <= ' ')
        --e;
    return s.mid(b, e - b);
}

bool isIntegerCode(uint16_t t)
{
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        return true;
    default:
        return false;
    }
}

bool isFloatCode(uint16_t t) { return t == varSingle || t == varDouble || t == varCurrency || t == varDate; }

// varUString is the wide string of our variant layer as much as varOleStr.
bool isStringCode(uint16_t t) { return t == varOleStr || t == varStrArg || t == varString || t == varUString; }

Variant utf8MarkedToWide(const QByteArray& value) { return Variant(QString::fromUtf8(value.mid(kUtf8Mark.size()))); }

// A found value converted by the type of the default. A value that cannot
// be converted leaves the default (integers, Booleans) or gives 0.0.
Variant convertByDefault(const QByteArray& value, const Variant& Default)
{
    // The default chooses the conversion, not the look of the stored text: "12" comes back as an
    // integer, a double or a string depending on what the caller passed. A default of a type
    // handled by none of the branches is returned as it is.
    const uint16_t t = Default.type();
    const QString text = QString::fromLatin1(value); // digits and signs are ASCII
    if (isIntegerCode(t)) {
        // An empty value counts as 0 here, not as unreadable. Text that is no whole number, or one
        // outside 32 bits such as 3000000000, gives the default instead.
        if (value.isEmpty())
            return Variant(int32_t(0));
        int64_t v = 0;
        if (qzini::parseWholeInteger(text, v) && v >= std::numeric_limits<int32_t>::min()
            && v <= std::numeric_limits<int32_t>::max())
            return Variant(int32_t(v));
        return Default;
    }
    if (isFloatCode(t)) {
        double d = 0;
        if (!qzini::parseDotFloat(text, d))
            d = 0.0;
        return Variant(d);
    }
    if (isStringCode(t)) {
        if (value.startsWith(kUtf8Mark))
            return utf8MarkedToWide(value);
        return Variant::fromAnsi(value);
    }
    if (t == varBoolean) {
        // Numbers are tried before words, so "0" is false and any other number, such as "2", is
        // true.
        double d = 0;
        if (qzini::parseDotFloat(text, d))
            return Variant(d != 0);
        if (value.compare("true", Qt::CaseInsensitive) == 0)
            return Variant(true);
        if (value.compare("false", Qt::CaseInsensitive) == 0)
            return Variant(false);
        return Default;
    }
    return Default;
}

QByteArray shortestDouble(double v)
{
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room and its error code needs no check.
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return QByteArray(buf.data(), r.ptr - buf.data());
}

// Singles need their own overload: 0.1 held as a float gives "0.1" here, but widened to double
// first it would give "0.10000000149011612".
QByteArray shortestSingle(float v)
{
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return QByteArray(buf.data(), r.ptr - buf.data());
}

QByteArray readWholeDevice(QIODevice& dev, const QString& fileName)
{
    if (!dev.isOpen() || !dev.isReadable())
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, dev.errorString()));
    QByteArray data = dev.readAll();
    // readAll has no way to report a failure; without this check a read broken off half-way would
    // pass for a complete, shorter file.
    if (auto* fd = qobject_cast<QFileDevice*>(&dev); fd && fd->error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, fd->errorString()));
    return data;
}

void writeWholeDevice(QIODevice& dev, const QString& fileName, const QByteArray& bytes)
{
    if (!dev.isOpen() || !dev.isWritable())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, dev.errorString()));
    if (dev.write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, dev.errorString()));
    // The two file types that write beside their target replace it only on commit, so an exception
    // thrown before this point leaves a QSaveFile's target untouched. Other devices are just
    // closed.
    if (auto* sf = qobject_cast<QSaveFile*>(&dev)) {
        if (!sf->commit())
            throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, sf->errorString()));
    } else if (auto* pf = dynamic_cast<plat::PendingFile*>(&dev)) {
        if (!pf->commit())
            throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, pf->errorString()));
    } else {
        dev.close();
    }
}

} // namespace

std::unique_ptr<QIODevice> DefaultIniFileOpener(const QString& fileName, IniFileMode mode)
{
    if (mode == IniFileMode::Load) {
        // Read whole at once: a regular file within the bound only.
        auto f = std::make_unique<QBuffer>();
        // The file is read during opening, so a missing or oversized file already fails here, and
        // the buffer is filled before it is opened for reading.
        QString error;
        if (!plat::readRegularFile(fileName, plat::kMostTextFileBytes, f->buffer(), &error))
            throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, error));
        f->open(QIODevice::ReadOnly);
        return f;
    }
    // Saved on commit beside the target and renamed over it, so that a
    // failed save leaves the old file whole; in place where the folder
    // takes no new files.
    auto f = std::make_unique<plat::PendingFile>(fileName);
    if (!f->open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f->errorString()));
    return f;
}

void SetIniFileOpener(IniFileOpener opener)
{
    std::lock_guard lock(hookMutex);
    customOpener = std::move(opener);
}

void SetIniRetrySleeper(IniRetrySleeper sleeper)
{
    std::lock_guard lock(hookMutex);
    customSleeper = std::move(sleeper);
}

// --- files -----------------------------------------------------------------

void TINIStringList::LoadFromFile(const QString& fileName)
{
    // Copied once, so every attempt of this load uses the same opener even if the hook is replaced
    // meanwhile. The sleeper is fetched anew for each pause.
    const IniFileOpener open = currentOpener();
    QByteArray data;
    for (int attempt = 1;; ++attempt) {
        try {
            // The device of an attempt is freed before the next one starts.
            std::unique_ptr<QIODevice> dev = open(fileName, IniFileMode::Load);
            if (!dev)
                throw EFileError(QStringLiteral("Cannot open file \"%1\".").arg(fileName));
            data = readWholeDevice(*dev, fileName);
            break;
        } catch (...) {
            // The last attempt passes its own error on without a pause. With 10 attempts there are
            // at most 9 pauses of 25 ms, 225 ms in all, plus the time of the attempts.
            if (attempt >= IniFileAttempts)
                throw;
        }
        currentSleeper()(IniFileRetryPauseMs);
    }
    // Only a whole read replaces the lines.
    SetText(data);
}

void TINIStringList::SaveToFile(const QString& fileName)
{
    const IniFileOpener open = currentOpener();
    // Built once before the loop, so each attempt writes identical bytes.
    QByteArray bytes = Text();
    if (byteOrderMark_)
        bytes.prepend(kUtf8Mark);
    for (int attempt = 1;; ++attempt) {
        try {
            std::unique_ptr<QIODevice> dev = open(fileName, IniFileMode::Save);
            if (!dev)
                throw EFileError(QStringLiteral("Cannot create file \"%1\".").arg(fileName));
            writeWholeDevice(*dev, fileName, bytes);
            return;
        } catch (...) {
            if (attempt >= IniFileAttempts)
                throw;
        }
        currentSleeper()(IniFileRetryPauseMs);
    }
}

void TINIStringList::SetText(const QByteArray& text)
{
    // An editor's byte-order mark would otherwise stick to the first line and
    // hide a section header there.
    byteOrderMark_ = text.startsWith(kUtf8Mark);
    TAnsiStringList::SetText(byteOrderMark_ ? text.mid(kUtf8Mark.size()) : text);
}

void TINIStringList::Clear()
{
    TAnsiStringList::Clear();
    // Without this reset, a list that is cleared and refilled line by line would be saved with the
    // mark of its former text.
    byteOrderMark_ = false;
}

// --- searching -------------------------------------------------------------

QByteArray TINIStringList::upperHeader(const QByteArray& section)
{
    return '[' + plat::upperCaseAZ(section) + ']';
}

bool TINIStringList::headsSection(int index, const QByteArray& upperHeaderText) const
{
    // The caller passes the header already upper-cased by upperHeader. The bracket is tested on
    // the untrimmed line, so "[Main]  " matches but "  [Main]" does not.
    const QByteArray& line = Strings(index);
    return line.startsWith('[') && plat::upperCaseAZ(trimControls(line)) == upperHeaderText;
}

QByteArray TINIStringList::nextSignificantLine()
{
    while (Cursor < Count()) {
        // Cursor ends one past the returned line, so Cursor - 1 is its index; NextPair relies on
        // that. Since empty lines are skipped, an empty result can only mean the end of the list.
        const QByteArray& line = Strings(Cursor++);
        if (!line.isEmpty() && line.at(0) != ';')
            return line;
    }
    return {};
}

bool TINIStringList::FirstPair(QByteArray& Name, QByteArray& Value)
{
    Cursor = 0;
    return NextPair(Name, Value);
}

bool TINIStringList::NextPair(QByteArray& Name, QByteArray& Value)
{
    Name.clear();
    Value.clear();
    while (Cursor < Count()) {
        const QByteArray line = nextSignificantLine();
        if (line.isEmpty())
            return false;
        // Set before the look-ahead for continuation lines, so it stays on the key line however
        // far Cursor moves on.
        FoundLine = Cursor - 1;
        if (line.startsWith('[')) {
            Name = line;
            return true;
        }
        const qsizetype p = line.indexOf('=');
        if (p <= 0)
            continue; // no "=", or a continuation line that follows no key
        // Only the name is trimmed: "Size = 5" gives the name "Size" and the value " 5".
        Name = trimControls(line.left(p));
        Value = line.mid(p + 1);
        // Joins continuation lines to the value with CR LF: "Key=a", "=b", "=c" give "a", "b" and
        // "c" as three lines. The first significant line that does not begin with "=" belongs to
        // the next pair and is handed back by moving Cursor one step back.
        while (Cursor < Count()) {
            const QByteArray next = nextSignificantLine();
            if (next.isEmpty())
                break;
            if (!next.startsWith('=')) {
                --Cursor; // put it back
                break;
            }
            Value += "\r\n";
            Value += next.mid(1);
        }
        return true;
    }
    return false;
}

bool TINIStringList::FirstPairInSection(const QByteArray& Section, QByteArray& Name, QByteArray& Value)
{
    const QByteArray target = upperHeader(Section);
    Cursor = 0;
    while (Cursor < Count()) {
        const int index = Cursor++;
        // When the section has no keys, the pair returned is the following header, so callers must
        // check the name for a leading "[" before using it.
        if (headsSection(index, target))
            return NextPair(Name, Value);
    }
    return false;
}

bool TINIStringList::FindSection(const QByteArray& Section)
{
    const QByteArray target = upperHeader(Section);
    Cursor = 0;
    while (Cursor < Count()) {
        const int index = Cursor++;
        if (headsSection(index, target)) {
            // May equal Count() when the header is the last line, so test it before reading the
            // line there.
            FoundLine = Cursor;
            return true;
        }
    }
    return false;
}

std::unique_ptr<TINIStringList> TINIStringList::ExtractSection(const QByteArray& Section, bool WithRest) const
{
    auto result = std::make_unique<TINIStringList>();
    const QByteArray target = upperHeader(Section);
    QByteArray current;
    bool first = true;
    bool takeAll = false;
    for (int i = 0; i < Count(); ++i) {
        const QByteArray& line = Strings(i);
        if (takeAll) {
            result->Add(line);
            continue;
        }
        if (line.startsWith('['))
            current = plat::upperCaseAZ(trimControls(line));
        if (current == target) {
            // Only the very first header is dropped. From "[A]", "x=1", "[B]", "y=2", "[A]",
            // "z=3", section A yields "x=1", "[A]", "z=3". Lines before the first header belong to
            // no section and are never taken unless they follow a match.
            if (!first)
                result->Add(line);
            first = false;
            if (WithRest)
                takeAll = true;
        }
    }
    return result;
}

// --- reading ---------------------------------------------------------------

Variant TINIStringList::ReadKeyValue(const QByteArray& Key, const Variant& Default)
{
    IniKeyFound = false;
    QByteArray name, value;
    for (bool ok = FirstPair(name, value); ok; ok = NextPair(name, value)) {
        // The first match wins, even when a later line repeats the key. The flag is set before the
        // conversion, so a caller can tell a missing key from one whose text did not convert.
        if (name == Key) {
            IniKeyFound = true;
            return convertByDefault(value, Default);
        }
    }
    return Default;
}

Variant TINIStringList::ReadValue(const QByteArray& Section, const QByteArray& Key, const Variant& Default)
{
    Variant result;
    if (Section.isEmpty()) {
        try {
            result = ReadKeyValue(Key, Default);
        } catch (...) {
            result = Default;
        }
    } else {
        // The search runs on a copy, so Cursor and FoundLine of this list stay put, and keys in a
        // repeated section of the same name are found too. The branch above moves both.
        const auto lines = ExtractSection(Section, false);
        result = lines->ReadKeyValue(Key, Default);
    }
    // Also a default passed as marked 8-bit text comes back as wide text.
    if (result.type() == varString) {
        const QByteArray bytes = result.toBytes();
        if (bytes.startsWith(kUtf8Mark))
            result = utf8MarkedToWide(bytes);
    }
    return result;
}

QByteArray TINIStringList::ReadSectionText(const QByteArray& Section, const QByteArray& Default, bool WithRest)
{
    const QByteArray text = ExtractSection(Section, WithRest)->Text();
    return text.isEmpty() ? Default : text;
}

// --- writing ---------------------------------------------------------------

bool TINIStringList::RemoveEntry(const QByteArray& Section, const QByteArray& Key)
{
    IniKeyFound = false;
    if (!Key.isEmpty()) {
        QByteArray name, value;
        bool ok = Section.isEmpty() ? FirstPair(name, value) : FirstPairInSection(Section, name, value);
        // Stops at the next header, so a key of the same name in another section is not touched.
        // With an empty Section the search covers just the lines before the first header.
        for (; ok && !name.startsWith('['); ok = NextPair(name, value)) {
            if (name != Key)
                continue;
            // Each deletion moves the following line up to FoundLine, so the index stays fixed
            // while the continuation lines go. It ends where the key line stood, and WriteValue
            // inserts the replacement there.
            Delete(FoundLine);
            while (FoundLine < Count() && Strings(FoundLine).startsWith('='))
                Delete(FoundLine);
            IniKeyFound = true;
            return true;
        }
        return false;
    }
    if (!FindSection(Section))
        return false;
    // Comments inside the section go as well; the header itself stays at FoundLine - 1.
    while (FoundLine < Count() && !Strings(FoundLine).startsWith('['))
        Delete(FoundLine);
    if (FoundLine < Count())
        Insert(FoundLine, QByteArray()); // keeps the sections apart
    IniKeyFound = true;
    return true;
}

void TINIStringList::DeleteSection(const QByteArray& Section)
{
    // After an emptied section FoundLine is the line just below the header, hence the - 1.
    if (RemoveEntry(Section, QByteArray()))
        Delete(FoundLine - 1);
}

int TINIStringList::EnsureSection(const QByteArray& Section)
{
    Cursor = 0;
    if (Section.isEmpty())
        return 0;
    if (FindSection(Section))
        return FoundLine;
    // The blank line in front sets the section off from earlier text, and the index returned is
    // that of the blank line behind the header. A key inserted there pushes that blank down: an
    // empty list becomes "", "[S]", "K=v", "".
    Add(QByteArray());
    Add('[' + Section + ']');
    Add(QByteArray());
    return Count() - 1;
}

QByteArray TINIStringList::ValueToIniText(const Variant& value)
{
    switch (value.type()) {
    case varEmpty:
    case varNull:
        return {};
    case varBoolean:
        return value.toBool() ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
    case varSingle:
        return shortestSingle(float(value.toDouble()));
    case varDouble:
    case varCurrency:
    case varDate:
        // Never the locale's form: the reader knows only "." (a date is its
        // day serial, which reads back as the same double).
        return shortestDouble(value.toDouble());
    default:
        break;
    }
    if (value.isInteger())
        return QByteArray::number(qlonglong(value.toInt64()));
    return value.toAnsi();
}

bool TINIStringList::WriteValue(const QByteArray& Section, const QByteArray& Key, const Variant& Value)
{
    // Removing first gives the old position; otherwise the key goes directly below the header of
    // the first such section, ahead of any same-named key in a later repeat, so the next read
    // finds the new value.
    const int index = RemoveEntry(Section, Key) ? FoundLine : EnsureSection(Section);
    // An empty Key replaces the whole contents of the section with the lines of the value, written
    // without "=" in front.
    const QByteArray sep = Key.isEmpty() ? QByteArray() : QByteArrayLiteral("=");
    // Deliberately the base list type: SetText of TINIStringList would strip a leading EF BB BF,
    // which in a value marks it as UTF-8 and must be written with it.
    TAnsiStringList lines;
    lines.SetText(ValueToIniText(Value));
    // An empty value still needs its line: it is written as "Key=", which keeps the key present
    // for later reads.
    if (lines.Count() == 0) {
        Insert(index, Key + sep);
        return true;
    }
    Insert(index, Key + sep + lines[0]);
    for (int i = 1; i < lines.Count(); ++i)
        Insert(index + i, sep + lines[i]);
    return true;
}
