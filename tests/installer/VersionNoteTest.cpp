// The version note our programs carry, read from their files.

#include "Judges.h"
#include "TestSupport.h"
#include "VersionNote.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

// Puts a note into this test program itself; its four numbers come back joined by dots as
// 4.2.0.117.
QZ_VERSION_NOTE(4, 2, 0, 117);

namespace {

TEST(VersionNote, AProgramsNoteIsReadFromItsFile)
{
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_EQ(plat::versionNoteText(self), QStringLiteral("4.2.0.117"));
    EXPECT_EQ(plat::versionNoteText(QStringLiteral("/bin/sh")), QString()) << "a program without the note";

    qztest::TempDir dir;
    // The literal is split because E is a hex digit and would be read as part of \x7f. The four
    // bytes start an ELF file, but plain text follows.
    EXPECT_EQ(plat::versionNoteText(dir.write(QStringLiteral("x"), "\x7f" "ELF not really")), QString());
    EXPECT_EQ(plat::versionNoteText(dir.file(QStringLiteral("missing"))), QString());

    // Every cut of the real image is refused or read, never overrun.
    QFile file(self);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    // The results are not compared: what counts is that parsing returns when the image ends early,
    // even by a single byte.
    for (qsizetype cut : {qsizetype(64), image.size() / 2, image.size() - 1})
        plat::parseVersionNote(image.left(cut));

    if (!qztest::haveJudge("readelf"))
        return;
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-n"), self});
    readelf.waitForFinished();
    const QString out = QString::fromUtf8(readelf.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral(".note.quorvex.version")) && out.contains(QStringLiteral("Quorvex")))
        << out.toStdString();
}

} // namespace
