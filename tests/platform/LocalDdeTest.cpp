// Open requests over the user's local socket: the request bytes, the
// server's checks of topic and peer, and the client's answer. The client
// runs in a thread, so that the event loop here serves it.

#include "LocalDde.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A server in this process and a client in a thread of it: the client's
// calls block while the event loop here serves it.
plat::DdeAnswer Send(const QString& service, const QString& topic, const QString& command)
{
    auto answer = std::async(std::launch::async, [=] { return plat::ddeExecute(service, topic, command, 5000); });
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answer.get();
}

// A socket of this process connected to the server at the path, as another program of the
// user would connect; -1 when it cannot.
int connectedSocket(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(OpenRequests, RequestsAreReadOnlyWhenWholeAndWellFormed)
{
    const QByteArray good = plat::encodeDdeRequest(QStringLiteral("System"), QStringLiteral("[Open(\"/r\u00e9.rep\")]"));
    plat::DdeRequest request;
    ASSERT_EQ(plat::decodeDdeRequest(good, request), plat::DdeFrame::Complete);
    EXPECT_EQ(request.topic, QStringLiteral("System"));
    EXPECT_EQ(request.command, QStringLiteral("[Open(\"/r\u00e9.rep\")]"));
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_EQ(plat::decodeDdeRequest(good.left(n), request), plat::DdeFrame::Incomplete) << n;
    // Texts come back as they were sent, a leading U+FEFF included.
    for (const QString& text : {QStringLiteral("\uFEFF/r.rep"), QStringLiteral("a\nb"), QString()}) {
        ASSERT_EQ(plat::decodeDdeRequest(plat::encodeDdeRequest(QStringLiteral("\uFEFFSystem"), text), request),
                  plat::DdeFrame::Complete);
        EXPECT_EQ(request.topic, QStringLiteral("\uFEFFSystem"));
        EXPECT_EQ(request.command, text);
    }

    const auto frame = [](const QByteArray& body) {
        QByteArray bytes(4, '\0');
        bytes[2] = char(body.size() >> 8);
        bytes[3] = char(body.size() & 0xFF);
        return bytes + body;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } invalid[] = {
        {"bytes after the request", good + "x"},
        {"no zero byte", frame("System[Open(\"x\")]")},
        {"an empty topic", frame(QByteArray("\0cmd", 4))},
        {"two zero bytes", frame(QByteArray("System\0a\0b", 10))},
        {"a topic that is not UTF-8", frame(QByteArray("Sys\xFF\0cmd", 8))},
        {"a command that is not UTF-8", frame(QByteArray("System\0\xC3(", 9))},
        {"a length beyond the limit", QByteArray("\x00\x01\x00\x00", 4)},
        {"more bytes than the limit", QByteArray(plat::kDdeMaxRequest + 1, 'a')},
    };
    for (const auto& c : invalid)
        EXPECT_EQ(plat::decodeDdeRequest(c.bytes, request), plat::DdeFrame::Invalid) << c.what;
}

TEST(OpenRequests, TheServerTakesCommandsOfItsTopicFromItsOwnUserOnly)
{
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString service = QStringLiteral("ddetest");
    EXPECT_EQ(plat::ddeExecute(service, QStringLiteral("System"), QStringLiteral("x"), 500), plat::DdeAnswer::NoServer);

    plat::LocalDdeServer server(service, QStringLiteral("System"));
    QStringList commands;
    int opens = 0;
    server.OnOpen = [&] { ++opens; };
    server.OnExecuteMacro = [&](const QStringList& lines) {
        commands << lines;
        return lines.join(QString()).startsWith(QLatin1Char('['));
    };
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    // The folder of the socket is the user's alone.
    EXPECT_EQ(int(QFileInfo(runtime.file(QStringLiteral("quorvex-dde"))).permissions()) & 0x0077, 0);
    // A second server of the service finds the first one.
    plat::LocalDdeServer second(service, QStringLiteral("System"));
    EXPECT_FALSE(second.listen());

    EXPECT_EQ(Send(service, QStringLiteral("system"), QStringLiteral("[Open(\"a\")]")), plat::DdeAnswer::Accepted);
    EXPECT_EQ(Send(service, QStringLiteral("System"), QStringLiteral("Open(\"a\")")), plat::DdeAnswer::Refused);
    EXPECT_EQ(Send(service, QStringLiteral("Other"), QStringLiteral("[Open(\"b\")]")), plat::DdeAnswer::Refused);
    EXPECT_EQ(commands, (QStringList{QStringLiteral("[Open(\"a\")]"), QStringLiteral("Open(\"a\")")}));
    EXPECT_EQ(opens, 2);

    // A client of another user is turned away before anything is read.
    server.setExpectedPeerUid(::geteuid() + 1);
    EXPECT_EQ(Send(service, QStringLiteral("System"), QStringLiteral("[Open(\"c\")]")), plat::DdeAnswer::Refused);
    EXPECT_EQ(commands.size(), 2);
    EXPECT_EQ(opens, 2);
}

TEST(OpenRequests, ASocketLeftByAProgramThatEndedIsTakenOver)
{
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString path = plat::ddeSocketPath(QStringLiteral("ended"));
    ASSERT_FALSE(path.isEmpty());
    // A bound socket nobody listens on, as a program that died leaves it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(plat::ddeExecute(QStringLiteral("ended"), QStringLiteral("System"), QStringLiteral("x"), 500),
              plat::DdeAnswer::NoServer);
    plat::LocalDdeServer server(QStringLiteral("ended"), QStringLiteral("System"));
    server.OnExecuteMacro = [](const QStringList&) { return true; };
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    EXPECT_EQ(Send(QStringLiteral("ended"), QStringLiteral("System"), QStringLiteral("x")), plat::DdeAnswer::Accepted);
}

TEST(OpenRequests, SocketsLiveOnlyInAFolderClosedToOthers)
{
    qztest::TempDir runtime;
    qztest::TempDir temp;
    qztest::TempDir cache;
    qztest::ScopedEnv tmpdir("TMPDIR", temp.path().toUtf8());
    qztest::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
    // Without a runtime folder, the user's own cache folder, which no other
    // user can take first as a name of the shared temporary folder.
    const QString fallback = cache.path() + QStringLiteral("/quorvex-dde");
    const QString planted = temp.path() + QStringLiteral("/quorvex-dde-") + QString::number(::geteuid());
    ASSERT_TRUE(QDir().mkpath(planted));
    ::chown(QFile::encodeName(planted).constData(), 65534, 65534);
    const QString own = runtime.path() + QStringLiteral("/quorvex-dde");
    qztest::TempDir elsewhere;
    const struct {
        const char* what;
        std::function<QString()> prepare; // gives XDG_RUNTIME_DIR
        QString folder;
    } cases[] = {
        {"a private runtime folder", [&] { return runtime.path(); }, own},
        {"no runtime folder", [] { return QString(); }, fallback},
        {"a relative runtime folder", [] { return QStringLiteral("run"); }, fallback},
        {"a runtime folder open to others",
         [&] {
             ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
             return runtime.path();
         },
         fallback},
        {"a link in place of the socket folder",
         [&] {
             ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
             QDir(own).removeRecursively();
             QFile::link(elsewhere.path(), own);
             return runtime.path();
         },
         fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString value = c.prepare();
        qztest::ScopedEnv env("XDG_RUNTIME_DIR", value.toUtf8());
        EXPECT_EQ(plat::ddeSocketFolder(), c.folder);
    }
    EXPECT_EQ(int(QFileInfo(fallback).permissions()) & 0x0077, 0);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // A cache folder that is not the user's own is no way out: the shared
    // temporary folder is.
    ::chmod(QFile::encodeName(planted).constData(), 0700);
    QDir(fallback).removeRecursively();
    if (::chown(QFile::encodeName(cache.path()).constData(), 65534, 65534) == 0) {
        ::chown(QFile::encodeName(planted).constData(), ::geteuid(), ::getegid());
        qztest::ScopedEnv env("XDG_RUNTIME_DIR", QByteArray());
        EXPECT_EQ(plat::ddeSocketFolder(), planted);
        ::chown(QFile::encodeName(cache.path()).constData(), ::geteuid(), ::getegid());
    }
}

TEST(OpenRequests, ConnectionsHeldWithoutARequestDoNotShutOthersOut)
{
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString service = QStringLiteral("idle");
    plat::LocalDdeServer server(service, QStringLiteral("System"));
    QStringList commands;
    server.OnExecuteMacro = [&](const QStringList& lines) {
        commands << lines;
        return true;
    };
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    // A process of the same user connects again and again and never sends.
    const QByteArray path = QFile::encodeName(plat::ddeSocketPath(service));
    std::vector<int> idle;
    for (int i = 0; i < 24; ++i) {
        const int fd = connectedSocket(path);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Send(service, QStringLiteral("System"), QStringLiteral("[Open(\"a\")]")), plat::DdeAnswer::Accepted);
    EXPECT_EQ(Send(service, QStringLiteral("System"), QStringLiteral("[Open(\"b\")]")), plat::DdeAnswer::Accepted);
    EXPECT_EQ(commands, (QStringList{QStringLiteral("[Open(\"a\")]"), QStringLiteral("[Open(\"b\")]")}));
    for (int fd : idle)
        ::close(fd);
}

TEST(OpenRequests, AClientThatStopsSendingIsAnsweredWhenItsRequestIsWhole)
{
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString service = QStringLiteral("halfclosed");
    plat::LocalDdeServer server(service, QStringLiteral("System"));
    QStringList commands;
    server.OnExecuteMacro = [&](const QStringList& lines) {
        commands << lines;
        return true;
    };
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    const QByteArray path = QFile::encodeName(plat::ddeSocketPath(service));
    const QByteArray whole = plat::encodeDdeRequest(QStringLiteral("System"), QStringLiteral("[Open(\"a\")]"));
    const struct {
        const char* what;
        QByteArray sent;
        QByteArray answer;
    } cases[] = {
        {"a whole request", whole, "OK\n"},
        {"half a request", whole.left(whole.size() / 2), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = connectedSocket(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.sent.constData(), size_t(c.sent.size()), MSG_NOSIGNAL), c.sent.size());
        ::shutdown(fd, SHUT_WR);
        // The server closes the connection either way: the read ends.
        auto reply = std::async(std::launch::async, [fd] {
            QByteArray got;
            char chunk[16];
            ssize_t n;
            while ((n = ::recv(fd, chunk, sizeof(chunk), 0)) > 0)
                got.append(chunk, n);
            return got;
        });
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reply.get(), c.answer);
        ::close(fd);
    }
    EXPECT_EQ(commands, QStringList{QStringLiteral("[Open(\"a\")]")});
    EXPECT_EQ(Send(service, QStringLiteral("System"), QStringLiteral("[Open(\"b\")]")), plat::DdeAnswer::Accepted);
}
