// Compound files as other programs read them: an independent reader
// (python3 with olefile, strict about defects) lists what we wrote and reads
// every stream back byte for byte, from the mini stream to files that need
// DIFAT sectors; our own reader takes back trees and refuses damaged files.

#include "CompoundFile.h"

#include "Judges.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Bytes that differ from sector to sector, so that a sector read from the
// wrong place shows.
QByteArray pattern(qsizetype size, uint32_t seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

QString sha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

const char* kOlefileScript = R"PY(
import hashlib, json, sys
import olefile
out = {}
for path in sys.argv[1:]:
    try:
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
        entries = {}
        for parts in ole.listdir(streams=True, storages=True):
            name = '/'.join(parts)
            if ole.get_type(parts) == olefile.STGTY_STREAM:
                data = ole.openstream(parts).read()
                entries[name] = {'size': len(data), 'sha1': hashlib.sha1(data).hexdigest()}
            else:
                entries[name] = {'storage': True}
        out[path] = {'entries': entries}
        ole.close()
    except Exception as e:
        out[path] = {'error': repr(e)}
print(json.dumps(out))
)PY";

// What olefile makes of each file, by path.
QJsonObject readWithOlefile(const QStringList& paths) { return qztest::runPythonJudge("olefile", kOlefileScript, paths); }

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeStream(TCFileStorage* storage, const QString& name, const QByteArray& data)
{
    TCFileStream* s = storage->CreateStream(name);
    ASSERT_TRUE(s->WriteBuffer(data.constData(), int32_t(data.size())));
}

// A file shape: streams by path ("A/B" is stream B in storage A) and content.
using Shape = std::vector<std::pair<QString, QByteArray>>;

void build(TCFile& file, const Shape& shape)
{
    for (const auto& [path, data] : shape) {
        TCFileStorage* storage = file.Root();
        const QStringList parts = path.split(QLatin1Char('/'));
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            TCFileItem* item = storage->Find(parts[i]);
            storage = item ? dynamic_cast<TCFileStorage*>(item) : storage->CreateStorage(parts[i]);
            ASSERT_NE(storage, nullptr);
        }
        writeStream(storage, parts.last(), data);
    }
}

// Every stream of a tree by path, as our reader gives it.
std::map<QString, QByteArray> streamsOf(const TCFileStorage* storage, const QString& prefix = QString())
{
    std::map<QString, QByteArray> out;
    for (int i = 0; i < storage->Count(); ++i) {
        const TCFileItem* item = storage->Items(i);
        const QString path = prefix + item->Name();
        if (auto s = dynamic_cast<const TCFileStream*>(item))
            out[path] = s->Data();
        else
            out.merge(streamsOf(static_cast<const TCFileStorage*>(item), path + QLatin1Char('/')));
    }
    return out;
}

} // namespace

TEST(CompoundFile, OlefileListsEveryStreamAndReadsItBackByteForByte)
{
    if (!qztest::havePythonJudge("olefile"))
        return;
    qztest::TempDir dir;
    struct Case {
        const char* what;
        Shape shape;
    };
    std::vector<Case> cases = {
        {"a workbook of one sector, padded to 512", {{"Workbook", pattern(512, 1)}}},
        {"a stream just under the mini stream limit", {{"Workbook", pattern(4095, 2)}}},
        {"a stream at the limit, in sectors of its own", {{"Workbook", pattern(4096, 3)}}},
        {"an odd size that ends inside a sector", {{"Workbook", pattern(70001, 4)}}},
        {"an empty stream", {{"Workbook", {}}}},
        {"small and large streams side by side",
         {{"Workbook", pattern(20000, 5)}, {"\x05SummaryInformation", pattern(300, 6)}, {"Tiny", pattern(1, 7)},
          {"Other", pattern(64, 8)}}},
        {"storages inside storages", {{"Workbook", pattern(5000, 9)}, {"Box/Inner", pattern(100, 10)},
                                      {"Box/Deeper/Leaf", pattern(9000, 11)}}},
        // 109 allocation sectors in the header reach 6.8 MiB; beyond that
        // the further ones are listed in DIFAT sectors.
        {"a stream above 7 MiB", {{"Workbook", pattern(7 * 1024 * 1024 + 777, 12)}}},
        {"a stream that needs two DIFAT sectors", {{"Workbook", pattern(17 * 1024 * 1024, 13)}}},
    };
    // Many siblings: every one must stay reachable through the name tree.
    Shape many;
    for (int i = 0; i < 37; ++i)
        many.push_back({QStringLiteral("S%1").arg(i * 7919 % 1000), pattern(10 + i * 150, 100 + i)});
    cases.push_back({"37 siblings", many});

    QStringList paths;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString path = dir.file(QStringLiteral("case%1.xls").arg(i));
        TCFile file(TCFile::CreateOnDisk, path);
        build(file, cases[i].shape);
        file.Commit();
        EXPECT_EQ(fileBytes(path).size() % 512, 0) << cases[i].what;
        paths << path;
    }

    const QJsonObject seen = readWithOlefile(paths);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QJsonObject result = seen.value(paths[qsizetype(i)]).toObject();
        ASSERT_FALSE(result.contains(QStringLiteral("error"))) << result.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject entries = result.value(QStringLiteral("entries")).toObject();
        QStringList streams;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!it.value().toObject().contains(QStringLiteral("storage")))
                streams << it.key();
        EXPECT_EQ(streams.size(), qsizetype(cases[i].shape.size()));
        for (const auto& [name, data] : cases[i].shape) {
            const QJsonObject e = entries.value(name).toObject();
            EXPECT_EQ(e.value(QStringLiteral("size")).toInteger(-1), data.size()) << name.toStdString();
            EXPECT_EQ(e.value(QStringLiteral("sha1")).toString(), sha1(data)) << name.toStdString();
        }
    }
}

TEST(CompoundFile, OurReaderTakesBackWhatWasWritten)
{
    const Shape shape = {{"Workbook", pattern(9000, 1)},  {"small", pattern(33, 2)},
                         {"Box/Inner", pattern(4100, 3)}, {"Box/tiny", pattern(1, 4)},
                         {"Box/Sub/x", {}},               {"Last", pattern(7 * 1024 * 1024 + 5, 5)}};
    TCFile file(TCFile::CreateInMemory, QString());
    build(file, shape);
    QByteArray bytes = file.SaveToBytes();
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));

    TCFile back(buffer);
    const std::map<QString, QByteArray> streams = streamsOf(back.Root());
    EXPECT_EQ(streams.size(), shape.size());
    for (const auto& [path, data] : shape) {
        ASSERT_TRUE(streams.count(path)) << path.toStdString();
        EXPECT_TRUE(streams.at(path) == data) << path.toStdString();
    }
    // What was read is read-only.
    EXPECT_THROW(back.Root()->CreateStream(QStringLiteral("New")), ECFileError);
    auto* workbook = dynamic_cast<TCFileStream*>(back.Root()->Find(QStringLiteral("workbook")));
    ASSERT_NE(workbook, nullptr);
    EXPECT_EQ(workbook->Write("x", 1), 0);
    char first[4] = {};
    EXPECT_EQ(workbook->Read(first, 4), 4);
    EXPECT_EQ(QByteArray(first, 4), shape[0].second.left(4));
}

TEST(CompoundFile, CommitReplacesAnOldFileAndAnUncommittedFileLeavesIt)
{
    qztest::TempDir dir;
    const QString path = dir.write(QStringLiteral("book.xls"), "old contents");
    {
        TCFile file(TCFile::CreateOnDisk, path);
        writeStream(file.Root(), QStringLiteral("Workbook"), pattern(1000, 1));
        // Given up, as a save that failed halfway is.
    }
    EXPECT_EQ(fileBytes(path), QByteArray("old contents"));
    {
        TCFile file(TCFile::CreateOnDisk, path);
        writeStream(file.Root(), QStringLiteral("Workbook"), pattern(1000, 1));
        file.Commit();
    }
    TCFile back(TCFile::OpenFromDisk, path);
    ASSERT_EQ(back.Root()->Count(), 1);
    EXPECT_EQ(back.Root()->Items(0)->Name(), QStringLiteral("Workbook"));
    EXPECT_TRUE(static_cast<TCFileStream*>(back.Root()->Items(0))->Data() == pattern(1000, 1));

    // A large old file, which is let go apart from the save, and a large
    // new one over it.
    const QByteArray large = pattern(3 << 20, 2);
    for (int i = 0; i < 2; ++i) {
        TCFile file(TCFile::CreateOnDisk, path);
        writeStream(file.Root(), QStringLiteral("Workbook"), large);
        file.Commit();
    }
    TCFile again(TCFile::OpenFromDisk, path);
    EXPECT_TRUE(static_cast<TCFileStream*>(again.Root()->Items(0))->Data() == large);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.xls")});
}

TEST(CompoundFile, RefusedNamesAndFilesGiveTheirCodes)
{
    qztest::TempDir dir;
    TCFile file(TCFile::CreateInMemory, QString());
    file.Root()->CreateStream(QStringLiteral("Workbook"));
    const struct {
        QString name;
        const char* why;
    } refused[] = {
        {QStringLiteral("Workbook"), "the name is used"},
        {QStringLiteral("WORKBOOK"), "names compare without regard to case"},
        {QString(), "empty"},
        {QString(32, QLatin1Char('n')), "longer than 31 characters"},
        {QStringLiteral("a/b"), "a slash"},
        {QStringLiteral("a!b"), "an exclamation mark"},
    };
    for (const auto& r : refused) {
        try {
            file.Root()->CreateStream(r.name);
            ADD_FAILURE() << r.why;
        } catch (const ECFileError& e) {
            EXPECT_EQ(e.code(), ECFileError::CreateStream) << r.why;
            EXPECT_EQ(e.Message, QStringLiteral("Can not create a stream")) << r.why;
        }
    }
    EXPECT_NE(file.Root()->CreateStream(QString(31, QLatin1Char('n'))), nullptr);

    const auto codeOf = [](auto&& action) {
        try {
            action();
        } catch (const ECFileError& e) {
            return e.code();
        }
        return -1;
    };
    EXPECT_EQ(codeOf([&] { TCFile(TCFile::CreateOnDisk, dir.file(QStringLiteral("no/such/folder/a.xls"))); }),
              ECFileError::CreateDocfile);
    const QString text = dir.write(QStringLiteral("text.xls"), QByteArray(2048, 'x'));
    EXPECT_EQ(codeOf([&] { TCFile(TCFile::OpenFromDisk, text); }), ECFileError::OpenDocfile);
    EXPECT_EQ(codeOf([&] { TCFile(TCFile::OpenFromDisk, dir.file(QStringLiteral("missing.xls"))); }),
              ECFileError::OpenDocfile);
    QByteArray garbage(4096, 'x');
    QBuffer buffer(&garbage);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(codeOf([&] { TCFile{buffer}; }), ECFileError::CreateDocfile);
}

TEST(CompoundFile, StreamPositionsGrowTheStreamAndRefuseTheImpossible)
{
    TCFile file(TCFile::CreateInMemory, QString());
    TCFileStream* s = file.Root()->CreateStream(QStringLiteral("Workbook"));
    EXPECT_TRUE(s->WriteLongWord(0x04030201));
    EXPECT_TRUE(s->WriteWord(0x0605));
    EXPECT_EQ(s->Position(), 6);
    // Past the end: the stream grows, with zero bytes, on the next write.
    EXPECT_EQ(s->SetPosition(10), 10);
    EXPECT_EQ(s->Size(), 6);
    EXPECT_TRUE(s->WriteWord(0x0807));
    EXPECT_EQ(s->Data(), QByteArray::fromHex("010203040506000000000708"));
    // Back inside: bytes are overwritten, the size stays.
    EXPECT_EQ(s->Seek(-12, TCFileStream::FromEnd), 0);
    EXPECT_TRUE(s->WriteWord(0xBBAA));
    EXPECT_EQ(s->Data(), QByteArray::fromHex("aabb03040506000000000708"));
    EXPECT_EQ(s->Seek(2, TCFileStream::FromCurrent), 4);

    EXPECT_EQ(s->Seek(-5, TCFileStream::FromCurrent), -1);
    EXPECT_EQ(s->Position(), 4);
    try {
        s->SetPosition(-1);
        ADD_FAILURE() << "a position before the start was taken";
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.code(), ECFileError::SetStreamPosition);
        EXPECT_EQ(e.Message, QStringLiteral("Can not set stream position"));
    }
    EXPECT_FALSE(s->WriteBuffer(nullptr, 4));
}

TEST(CompoundFile, WholeBuffersAreTakenByEmptyStreamsAndWrittenAtThePositionOtherwise)
{
    TCFile file(TCFile::CreateInMemory, QString());
    TCFileStream* s = file.Root()->CreateStream(QStringLiteral("Workbook"));
    const QByteArray big = pattern(70000, 7);
    EXPECT_TRUE(s->WriteBytes(big));
    EXPECT_EQ(s->Data(), big);
    EXPECT_EQ(s->Position(), 70000);
    // Not empty any more: the bytes go where the position is.
    EXPECT_EQ(s->SetPosition(2), 2);
    EXPECT_TRUE(s->WriteBytes(QByteArray("xy")));
    EXPECT_EQ(s->Size(), 70000);
    EXPECT_EQ(s->Data().left(5), big.left(2) + "xy" + big.mid(4, 1));
    EXPECT_EQ(s->Position(), 4);
    // An empty stream moved past its start keeps the gap of zero bytes.
    TCFileStream* t = file.Root()->CreateStream(QStringLiteral("Other"));
    EXPECT_EQ(t->SetPosition(3), 3);
    EXPECT_TRUE(t->WriteBytes(QByteArray("ab")));
    EXPECT_EQ(t->Data(), QByteArray("\0\0\0ab", 5));

    // A file read back is read-only: nothing is taken.
    QByteArray bytes = file.SaveToBytes();
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TCFile read(buffer);
    auto* back = dynamic_cast<TCFileStream*>(read.Root()->Find(QStringLiteral("Workbook")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Data().left(4), big.left(2) + "xy");
    EXPECT_FALSE(back->WriteBytes(QByteArray("zz")));
    EXPECT_EQ(back->Size(), 70000);
}

TEST(CompoundFile, AStreamInPiecesIsWrittenAsTheJoinedBytes)
{
    // Small pieces among large ones, more of them than one write takes,
    // and a file large enough to be handed to the disk as it grows.
    std::vector<QByteArray> pieces;
    uint32_t seed = 1;
    for (qsizetype size : {qsizetype(5), qsizetype(8220), qsizetype(65535), qsizetype(65536), qsizetype(3 << 20)})
        for (int i = 0; i < (size < 100 ? 2500 : size < 70000 ? 30 : 2); ++i)
            pieces.push_back(pattern(size, seed++));
    std::rotate(pieces.begin(), pieces.begin() + 2401, pieces.end());
    QByteArray joined;
    for (const QByteArray& piece : pieces)
        joined.append(piece);

    TCFile whole(TCFile::CreateInMemory, QString());
    writeStream(whole.Root(), QStringLiteral("Workbook"), joined);
    const QByteArray expected = whole.SaveToBytes();

    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("pieces.xls"));
    {
        TCFile file(TCFile::CreateOnDisk, path);
        ASSERT_TRUE(file.Root()->CreateStream(QStringLiteral("Workbook"))->WritePieces(pieces));
        file.Commit();
    }
    EXPECT_TRUE(fileBytes(path) == expected);
    TCFile inMemory(TCFile::CreateInMemory, QString());
    ASSERT_TRUE(inMemory.Root()->CreateStream(QStringLiteral("Workbook"))->WritePieces(pieces));
    EXPECT_TRUE(inMemory.SaveToBytes() == expected);
}

TEST(CompoundFile, DamagedFilesAreRefusedNotFollowed)
{
    TCFile file(TCFile::CreateInMemory, QString());
    build(file, {{"Workbook", pattern(6000, 1)}, {"small", pattern(200, 2)}, {"Second", pattern(5000, 3)}});
    const QByteArray good = file.SaveToBytes();
    // Sectors: 0 the allocation table, 1 the directory, 2 the mini table,
    // 3 the mini stream, 4 to 15 the workbook, 16 on the second stream.
    const auto at = [](int sector) { return 512 + sector * 512; };
    const auto set32 = [](QByteArray& b, qsizetype offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[offset + i] = char(v >> (8 * i));
    };
    struct Damage {
        const char* what;
        std::function<void(QByteArray&)> apply;
    };
    const Damage damages[] = {
        {"the workbook's chain loops back on itself", [&](QByteArray& b) { set32(b, at(0) + 4 * 5, 4); }},
        {"the directory's chain points past the file", [&](QByteArray& b) { set32(b, at(0) + 4 * 1, 9999); }},
        {"a stream is larger than its chain", [&](QByteArray& b) { set32(b, at(1) + 128 + 0x78, 600000); }},
        {"a sibling points back at its parent", [&](QByteArray& b) { set32(b, at(1) + 128 + 0x44, 0); }},
        {"two streams share their sectors", [&](QByteArray& b) { set32(b, at(1) + 3 * 128 + 0x74, 4); }},
        {"the file ends inside the directory", [&](QByteArray& b) { b.truncate(at(1) + 10); }},
        {"the allocation table is missing", [&](QByteArray& b) { set32(b, 0x4C, 0xFFFFFFFF); }},
        {"the sector size is not one of the format's", [&](QByteArray& b) { b[0x1E] = 20; }},
    };
    {
        QByteArray bytes = good;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_NO_THROW(TCFile{buffer}) << "the undamaged file";
    }
    for (const Damage& d : damages) {
        QByteArray bytes = good;
        d.apply(bytes);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_THROW(TCFile{buffer}, ECFileError) << d.what;
    }
}
