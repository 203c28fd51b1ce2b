// The any-file routines on local paths, and database file system paths
// refused with a clear error while that side is not connected.
#include "AnyFile.h"

#include "Desktop.h"
#include "Exception.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AnyFile, VornPathsAreKnownByTheirPrefixOnly)
{
    const struct {
        const char* path;
        bool vorn;
    } cases[] = {{"VORN:\\loc\\a.rep", true}, {"vorn:\\x", true}, {"VoRn:", true}, {"/tmp/VORN:\\a.rep", false},
                 {"VORN\\a.rep", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsVornPath(QString::fromLatin1(c.path)), c.vorn);
        EXPECT_EQ(IsLocalPath(QString::fromLatin1(c.path)), !c.vorn);
    }
}

TEST(AnyFile, LocalFilesAreReadWrittenCopiedAndTested)
{
    qztest::TempDir dir;
    const QString name = dir.file(QStringLiteral("r.rep"));
    EXPECT_FALSE(AnyFileExists(name));
    EXPECT_EQ(AnyFileAge(name), -1);
    EXPECT_FALSE(AnyFileExists(dir.path())) << "a folder is no file";

    const struct {
        QStringList lines;
        QByteArray bytes;
    } cases[] = {
        {{QStringLiteral("Café €"), QString()}, QByteArray("Caf\xE9 \x80\r\n\r\n")},
        {{QStringLiteral("Łódź")}, QByteArray("\xEF\xBB\xBF\xC5\x81\xC3\xB3\x64\xC5\xBA\r\n")},
    };
    for (const auto& c : cases) {
        TStringList lines;
        for (const QString& line : c.lines)
            lines.Add(line);
        SaveStringsToAnyFile(lines, name);
        EXPECT_EQ(readFile(name), c.bytes);
        TStringList back;
        LoadStringsFromAnyFile(back, name);
        EXPECT_EQ(back.toList(), c.lines);
    }
    EXPECT_TRUE(AnyFileExists(name));
    EXPECT_EQ(AnyFileAge(name), plat::fileDosDateTime(name));
    EXPECT_GT(AnyFileAge(name), 0);

    // Byte lines go out as they are, and come back split at any line end.
    TAnsiStringList bytes;
    bytes.Add(QByteArray("\xEF\xBB\xBF" "a\x81"));
    bytes.Add(QByteArray("b"));
    SaveStringsToAnyFile(bytes, name);
    EXPECT_EQ(readFile(name), QByteArray("\xEF\xBB\xBF" "a\x81\r\nb\r\n"));
    dir.write(QStringLiteral("lf.rep"), "x\ny\rz");
    TAnsiStringList read;
    LoadStringsFromAnyFile(read, dir.file(QStringLiteral("lf.rep")));
    EXPECT_EQ(read.toList(), (QList<QByteArray>{"x", "y", "z"}));

    const QString copy = dir.write(QStringLiteral("copy.rep"), "old");
    EXPECT_TRUE(CopyAnyFile(name, copy));
    EXPECT_EQ(readFile(copy), readFile(name));
    EXPECT_FALSE(CopyAnyFile(dir.file(QStringLiteral("missing.rep")), copy));
    EXPECT_EQ(readFile(copy), readFile(name)) << "a failed copy leaves the target";
    EXPECT_FALSE(CopyAnyFile(name, dir.file(QStringLiteral("no/folder/x.rep"))));

    EXPECT_THROW(LoadStringsFromAnyFile(read, dir.file(QStringLiteral("missing.rep"))), EFileError);
    EXPECT_THROW(SaveStringsToAnyFile(bytes, dir.file(QStringLiteral("no/folder/x.rep"))), EFileError);
    EXPECT_TRUE(ForceAnyDirectories(dir.file(QStringLiteral("a/b"))));
    EXPECT_TRUE(DeleteAnyFile(copy));
    EXPECT_FALSE(AnyFileExists(copy));
}

TEST(AnyFile, DatabaseFileSystemPathsNeverReachTheLocalDisk)
{
    const QString name = QStringLiteral("VORN:\\reports\\a.rep");
    EXPECT_FALSE(AnyFileExists(name));
    EXPECT_EQ(AnyFileAge(name), 0);
    EXPECT_FALSE(CopyAnyFile(name, QStringLiteral("VORN:\\reports\\b.rep")));
    EXPECT_FALSE(DeleteAnyFile(name));
    EXPECT_FALSE(ForceAnyDirectories(QStringLiteral("VORN:\\reports\\new")));
    TAnsiStringList lines;
    lines.Add("x");
    try {
        SaveStringsToAnyFile(lines, name);
        FAIL() << "saved to a database file system path";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
    }
    EXPECT_THROW(LoadStringsFromAnyFile(lines, name), EFileError);
    EXPECT_FALSE(QFileInfo::exists(name));
}
