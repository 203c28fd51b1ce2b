// Whole-file saves: atomic where the folder allows it, in place where it
// takes no new files, and private files never readable by others.
#include "ClosedFolder.h"
#include "Exception.h"
#include "IniFile.h"
#include "SafeFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QIODevice>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

void setMode(const QString& file, mode_t mode) { ::chmod(QFile::encodeName(file).constData(), mode); }

// The most open umask, so that only the writer can make a file private.
struct OpenUmask {
    OpenUmask() : saved(::umask(0)) {}
    ~OpenUmask() { ::umask(saved); }
    mode_t saved;
};

QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

} // namespace

TEST(SafeFile, PrivateFilesAreOwnerOnlyWhateverTheOldModeOrUmask)
{
    OpenUmask umask0;
    qztest::TempDir dir;
    const QString fresh = dir.file(QStringLiteral("fresh.ini"));
    const QString shared = dir.write(QStringLiteral("shared.ini"), "old");
    setMode(shared, 0644);

    EXPECT_TRUE(plat::tryWritePrivateFile(fresh, "secret"));
    EXPECT_TRUE(plat::tryWritePrivateFile(shared, "secret"));
    for (const QString& f : {fresh, shared}) {
        EXPECT_EQ(modeOf(f), mode_t(0600)) << qPrintable(f);
        EXPECT_EQ(dir.read(f), QByteArray("secret"));
    }
    // A plain save keeps the mode it found, and a new plain file follows
    // the umask.
    const QString plain = dir.write(QStringLiteral("plain.txt"), "old");
    setMode(plain, 0640);
    plat::writeFileAtomically(plain, "new");
    EXPECT_EQ(modeOf(plain), mode_t(0640));
    plat::writeFileAtomically(dir.file(QStringLiteral("plain2.txt")), "new");
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("plain2.txt"))), mode_t(0666));

    // The history section writer offers the same.
    setMode(shared, 0644);
    EXPECT_TRUE(plat::WriteIniSection(shared, QStringLiteral("Logon"), {QStringLiteral("0=x")}, true));
    EXPECT_EQ(modeOf(shared), mode_t(0600));
    EXPECT_EQ(entries(dir.path()),
              (QStringList{QStringLiteral("fresh.ini"), QStringLiteral("plain.txt"), QStringLiteral("plain2.txt"),
                           QStringLiteral("shared.ini")}));
}

TEST(SafeFile, AFolderThatTakesNoNewFilesIsWrittenInPlace)
{
    qztest::TempDir dir;
    const QString sub = dir.file(QStringLiteral("closed"));
    QDir().mkpath(sub);
    const QString plain = sub + QStringLiteral("/plain.txt");
    const QString secret = sub + QStringLiteral("/secret.ini");
    const QString absent = sub + QStringLiteral("/absent.txt");
    for (const QString& f : {plain, secret}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a longer old text");
        file.close();
        setMode(f, 0644);
    }
    {
        qztest::ClosedFolder closed(sub);
        if (!closed.closed())
            GTEST_SKIP() << "skipped: this file system cannot close a folder to new files";
        QString error;
        EXPECT_TRUE(plat::tryWriteFileAtomically(plain, "new", &error)) << qPrintable(error);
        EXPECT_TRUE(plat::tryWritePrivateFile(secret, "pw", &error)) << qPrintable(error);
        EXPECT_FALSE(plat::tryWriteFileAtomically(absent, "x", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_THROW(plat::writePrivateFile(absent, "x"), EFileError);
    }
    EXPECT_EQ(dir.read(plain), QByteArray("new"));
    EXPECT_EQ(modeOf(plain), mode_t(0644));
    EXPECT_EQ(dir.read(secret), QByteArray("pw"));
    EXPECT_EQ(modeOf(secret), mode_t(0600));
    EXPECT_EQ(entries(sub), (QStringList{QStringLiteral("plain.txt"), QStringLiteral("secret.ini")}));
}

TEST(SafeFile, LinksAreFollowedAndFoldersRefused)
{
    qztest::TempDir dir;
    const QString target = dir.write(QStringLiteral("target.txt"), "old");
    const QString link = dir.file(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));
    plat::writePrivateFile(link, "via link");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(dir.read(target), QByteArray("via link"));
    EXPECT_EQ(modeOf(target), mode_t(0600));

    QDir().mkpath(dir.file(QStringLiteral("folder")));
    EXPECT_FALSE(plat::tryWriteFileAtomically(dir.file(QStringLiteral("folder")), "x"));
    EXPECT_FALSE(plat::tryWriteFileAtomically(dir.file(QStringLiteral("missing/x.txt")), "x"));

    // Through a device: nothing reaches the disk before commit.
    plat::PendingFile pending(target);
    ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
    pending.write("pending");
    EXPECT_EQ(dir.read(target), QByteArray("via link"));
    EXPECT_TRUE(pending.commit());
    EXPECT_EQ(dir.read(target), QByteArray("pending"));
}

TEST(SafeFile, AReadOnlyFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "skipped: root may write any file";
    qztest::TempDir dir;
    const QString file = dir.write(QStringLiteral("ro.txt"), "old");
    setMode(file, 0444);
    EXPECT_FALSE(plat::tryWriteFileAtomically(file, "new"));
    EXPECT_FALSE(plat::tryWritePrivateFile(file, "new"));
    EXPECT_EQ(dir.read(file), QByteArray("old"));
    EXPECT_EQ(modeOf(file), mode_t(0444));
}

namespace {

// A device that takes a few bytes and then reports the disk full, as a file
// does when the disk fills up part way through a write.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }
    QByteArray taken;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (room_ == 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = std::min(size, room_);
        taken.append(data, n);
        room_ -= n;
        return n;
    }

private:
    qint64 room_;
};

} // namespace

TEST(SafeFile, AShortWriteIsFollowedUntilTheSystemSaysWhy)
{
    const QByteArray bytes(1000, 'x');
    FillingDevice roomy(5000);
    EXPECT_TRUE(plat::writeWhole(roomy, bytes.constData(), bytes.size()));
    EXPECT_EQ(roomy.taken, bytes);
    FillingDevice full(300);
    QString error;
    EXPECT_FALSE(plat::writeWhole(full, bytes.constData(), bytes.size(), &error));
    EXPECT_EQ(full.taken.size(), 300);
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
}

// A link another user planted in a shared sticky folder (as /tmp is) is not
// followed; this user's own links and links in other folders are.
TEST(SafeFile, LinksOfOthersInASharedFolderAreRefused)
{
    qztest::TempDir dir;
    const QString shared = dir.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString target = dir.write(QStringLiteral("victim.txt"), "kept");
    const QString own = shared + QStringLiteral("/own.csv");
    const QString planted = shared + QStringLiteral("/planted.csv");
    ASSERT_TRUE(QFile::link(target, own));
    ASSERT_TRUE(QFile::link(target, planted));
    QString error;
    EXPECT_TRUE(plat::tryWriteFileAtomically(own, "own", &error)) << qPrintable(error);
    EXPECT_EQ(dir.read(target), QByteArray("own"));
    EXPECT_TRUE(plat::tryWriteFileAtomically(shared + QStringLiteral("/new.csv"), "new", &error)) << qPrintable(error);
    // Only a process that may give files away can make a link of another user.
    if (::lchown(QFile::encodeName(planted).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "skipped: links of another user cannot be made here";
    plat::SafeFile out(planted);
    EXPECT_FALSE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(out.errorString().contains(planted + QStringLiteral(" is a link of another user"))) << qPrintable(out.errorString());
    EXPECT_FALSE(plat::tryWriteFileAtomically(planted, "planted"));
    EXPECT_EQ(dir.read(target), QByteArray("own"));
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    // The same link outside a shared folder is the user's to follow.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    EXPECT_TRUE(plat::tryWriteFileAtomically(planted, "followed", &error)) << qPrintable(error);
    EXPECT_EQ(dir.read(target), QByteArray("followed"));
}

// What another user planted in a shared sticky folder lends the program
// nothing: a file of the name gives its mode neither to the new file nor
// keeps it, and a link in place of a folder of the path is not followed.
TEST(SafeFile, AFileOrAFolderLinkPlantedInASharedFolderLendsNothing)
{
    qztest::TempDir dir;
    const QString shared = dir.file(QStringLiteral("shared"));
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString plantedFile = dir.write(QStringLiteral("shared/out.csv"), "planted");
    const QString plantedFolder = shared + QStringLiteral("/sub");
    const QString ownFolder = shared + QStringLiteral("/mine");
    ASSERT_TRUE(QFile::link(elsewhere, plantedFolder));
    ASSERT_TRUE(QFile::link(elsewhere, ownFolder));
    if (::lchown(QFile::encodeName(plantedFolder).constData(), 65534, 65534) != 0
        || ::chown(QFile::encodeName(plantedFile).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "skipped: files of another user cannot be made here";
    ASSERT_EQ(::chmod(QFile::encodeName(plantedFile).constData(), 06777), 0);
    const mode_t saved = ::umask(022);

    QString error;
    EXPECT_TRUE(plat::tryWriteFileAtomically(plantedFile, "mine", &error)) << qPrintable(error);
    EXPECT_EQ(dir.read(plantedFile), QByteArray("mine"));
    EXPECT_EQ(modeOf(plantedFile), mode_t(0644));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(plantedFile).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Once the file is the user's own, its mode is kept.
    setMode(plantedFile, 0600);
    EXPECT_TRUE(plat::tryWriteFileAtomically(plantedFile, "again", &error)) << qPrintable(error);
    EXPECT_EQ(modeOf(plantedFile), mode_t(0600));

    // A planted folder link, as the last folder or further up; through
    // every route of saving.
    for (const QString& name : {plantedFolder + QStringLiteral("/out.csv"),
                                plantedFolder + QStringLiteral("/../shared/sub/out.csv"),
                                shared + QStringLiteral("/./sub/deeper/out.csv")}) {
        plat::SafeFile out(name);
        EXPECT_FALSE(out.open(QIODevice::WriteOnly)) << qPrintable(name);
        EXPECT_TRUE(out.errorString().contains(QStringLiteral("/sub is a link of another user"))) << qPrintable(out.errorString());
        EXPECT_FALSE(plat::tryWriteFileAtomically(name, "x"));
        plat::PendingFile pending(name);
        ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
        pending.write("x");
        EXPECT_FALSE(pending.commit());
    }
    QDir().mkpath(elsewhere + QStringLiteral("/deeper"));
    EXPECT_FALSE(plat::tryWriteFileAtomically(plantedFolder + QStringLiteral("/deeper/out.csv"), "x"));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(elsewhere + QStringLiteral("/deeper")).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The user's own link there is followed, and so is the planted one
    // once the folder is no longer shared.
    EXPECT_TRUE(plat::tryWriteFileAtomically(ownFolder + QStringLiteral("/own.csv"), "own", &error)) << qPrintable(error);
    EXPECT_EQ(dir.read(QStringLiteral("elsewhere/own.csv")), QByteArray("own"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    EXPECT_TRUE(plat::tryWriteFileAtomically(plantedFolder + QStringLiteral("/out.csv"), "followed", &error))
        << qPrintable(error);
    EXPECT_EQ(dir.read(QStringLiteral("elsewhere/out.csv")), QByteArray("followed"));
    ::umask(saved);
}

namespace {

// Another user who plants a link at a name in a shared folder and takes it
// away again, over and over, until stopped.
class LinkToggler {
public:
    LinkToggler(const QString& folder, const QString& name, const QString& victim)
    {
        const QByteArray dir = QFile::encodeName(folder), link = QFile::encodeName(name),
                         to = QFile::encodeName(victim);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork: the folder is entered
            // while this process may still reach it.
            if (::chdir(dir.constData()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            for (;;) {
                ::symlink(to.constData(), link.constData());
                ::unlink(link.constData());
            }
        }
    }
    ~LinkToggler()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

} // namespace

// The link comes and goes while the program writes the name again and
// again: each write replaces the name or is refused, and the file the link
// names is never changed, through any route of saving.
TEST(SafeFile, ALinkPlantedAndRemovedDuringWritesNeverChangesItsTarget)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: only root can run a second user's process here";
    qztest::TempDir dir;
    const QString shared = dir.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = dir.write(QStringLiteral("victim.txt"), "kept");
    const QString name = shared + QStringLiteral("/out.csv");
    QStringList failures;
    {
        LinkToggler toggler(shared, QStringLiteral("out.csv"), victim);
        ASSERT_TRUE(toggler.started());
        for (int i = 0; i < 600; ++i) {
            // Each write makes a new file, as the outputs of runs in /tmp do.
            QFile::remove(name);
            const QByteArray bytes = "mine " + QByteArray::number(i);
            QString error;
            bool ok = false;
            switch (i % 3) {
            case 0: {
                plat::SafeFile out(name);
                ok = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
                error = out.errorString();
                break;
            }
            case 1:
                ok = plat::tryWriteFileAtomically(name, bytes, &error);
                break;
            default: {
                plat::PendingFile pending(name);
                ok = pending.open(QIODevice::WriteOnly) && pending.write(bytes) == bytes.size() && pending.commit();
                error = pending.errorString();
            }
            }
            if (!ok)
                failures << error;
        }
    }
    EXPECT_EQ(dir.read(victim), QByteArray("kept"));
    for (const QString& error : std::as_const(failures))
        EXPECT_FALSE(error.isEmpty());
    // Nothing of the writes' own is left beside the name.
    for (const QString& entry : entries(shared))
        EXPECT_EQ(entry, QStringLiteral("out.csv"));
}

// Files read whole: a regular file within the bound, and nothing else, and
// never a wait on a pipe.
TEST(SafeFile, OnlyARegularFileWithinTheBoundIsReadWhole)
{
    qztest::TempDir dir;
    const QString fifo = dir.file(QStringLiteral("pipe.rep"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.file(QStringLiteral("zero.rep"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    const struct {
        QString name;
        qint64 bound;
        bool read;
        const char* why;
    } cases[] = {
        {dir.write(QStringLiteral("r.rep"), "Dravik Report\r\n"), 100, true, ""},
        {dir.write(QStringLiteral("empty.rep"), ""), 100, true, ""},
        {dir.write(QStringLiteral("big.rep"), QByteArray(101, 'x')), 100, false, "The file is larger than 100 bytes."},
        {dir.write(QStringLiteral("edge.rep"), QByteArray(100, 'x')), 100, true, ""},
        {fifo, 100, false, "Not a regular file."},
        {link, 100, false, "Not a regular file."},
        {QStringLiteral("/dev/zero"), 100, false, "Not a regular file."},
        {dir.path(), 100, false, "Not a regular file."},
        {dir.file(QStringLiteral("missing.rep")), 100, false, "No such file or directory"},
        // A file of the kernel's that tells no size is held to the bound.
        {QStringLiteral("/proc/self/pagemap"), 4096, false, "The file is larger than 4096 bytes."},
    };
    for (const auto& c : cases) {
        QByteArray bytes;
        QString error;
        EXPECT_EQ(plat::readRegularFile(c.name, c.bound, bytes, &error), c.read) << qPrintable(c.name);
        EXPECT_EQ(error, QString::fromLatin1(c.why)) << qPrintable(c.name);
        if (c.read)
            EXPECT_EQ(bytes, dir.read(c.name));
        else
            EXPECT_TRUE(bytes.isEmpty());
    }
}

// A writer killed part way leaves nothing beside the target: the new file
// has no name until it is whole.
TEST(SafeFile, AWriterKilledPartWayLeavesNothingBehind)
{
    qztest::TempDir dir;
    const QString target = dir.write(QStringLiteral("out.csv"), "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        plat::SafeFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            ::_exit(1);
        const QByteArray block(1024 * 1024, 'x');
        for (int i = 0; i < 4; ++i)
            out.write(block);
        ::kill(::getpid(), SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.csv")});
    EXPECT_EQ(dir.read(target), QByteArray("old"));
}

namespace {

// A child that makes a temporary folder with a file in it, tells its path
// through the pipe and then is killed (or waits to be).
pid_t childWithTempFolder(const QString& base, int pipeEnd, bool killed)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    plat::OwnTempFolder folder(base, QStringLiteral("result-"));
    QFile file(folder.filePath(QStringLiteral("tmp00001.html")));
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'x')) != 4096)
        ::_exit(1);
    file.close();
    const QByteArray path = QFile::encodeName(folder.path()) + '\n';
    if (::write(pipeEnd, path.constData(), size_t(path.size())) != path.size())
        ::_exit(1);
    if (killed)
        ::kill(::getpid(), SIGKILL);
    ::pause();
    ::_exit(2);
}

QString readLine(int fd)
{
    QByteArray line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return QFile::decodeName(line);
}

} // namespace

// A killed run's temporary folder is removed by the next one; a folder a
// live process holds, a link of the pattern and a folder in a base others
// may change are left alone.
TEST(SafeFile, TheTemporaryFolderOfAKilledRunGoesAtTheNextStart)
{
    qztest::TempDir dir;
    const QString base = dir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0700), 0);
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    // The live one first: a folder made after the dead one has died would clear it away.
    const pid_t live = childWithTempFolder(base, pipes[1], false);
    // However the test ends, the live child goes too (it would hold the output pipe open).
    struct EndChild {
        pid_t pid;
        ~EndChild()
        {
            if (::kill(pid, SIGKILL) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    } endLive{live};
    const QString liveFolder = readLine(pipes[0]);
    const pid_t dead = childWithTempFolder(base, pipes[1], true);
    const QString deadFolder = readLine(pipes[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(dead, &status, 0), dead);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(QFileInfo(deadFolder).isDir()) << qPrintable(deadFolder);
    ASSERT_TRUE(QFileInfo(liveFolder).isDir()) << qPrintable(liveFolder);

    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    dir.write(QStringLiteral("elsewhere/keep"), "k");
    const QString link = base + QStringLiteral("/result-linked");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(link).constData()), 0);

    // A base others may write to: nothing in it is judged.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    {
        plat::OwnTempFolder shared(base, QStringLiteral("result-"));
        EXPECT_TRUE(QFileInfo(deadFolder).isDir());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0700), 0);
    {
        plat::OwnTempFolder own(base, QStringLiteral("result-"));
        ASSERT_TRUE(own.isValid());
        EXPECT_FALSE(QFileInfo::exists(deadFolder));
        EXPECT_TRUE(QFileInfo(liveFolder + QStringLiteral("/tmp00001.html")).isFile());
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/keep")).isFile());
        EXPECT_TRUE(QFileInfo(own.path()).isDir());
        EXPECT_TRUE(QFileInfo(own.path()).fileName().startsWith(QStringLiteral("result-")));
        ::kill(live, SIGKILL);
        ASSERT_EQ(::waitpid(live, &status, 0), live);
        // Its holder gone, the folder is stale for the next one.
        plat::OwnTempFolder next(base, QStringLiteral("result-"));
        EXPECT_FALSE(QFileInfo::exists(liveFolder));
        EXPECT_TRUE(QFileInfo(own.path()).isDir());
    }
    ::close(pipes[0]);
    ::close(pipes[1]);
    EXPECT_EQ(QDir(base).entryList({QStringLiteral("*result-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("result-linked")});
}
