#include "LocalDde.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace {

constexpr qsizetype kLengthBytes = 4;
// Clients served at once. A further one takes the place of the oldest that
// has sent nothing yet (else of the oldest unfinished one), so that
// connections kept open without a request never shut others out.
constexpr int kMaxClients = 16;
const char kAnswerTaken[] = "OK\n";
const char kAnswerRefused[] = "ERR\n";

bool decodeUtf8(const QByteArray& bytes, QString& text)
{
    // A leading U+FEFF is part of the text (a file name may begin with one).
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// A folder of ours that nobody else may enter: made when missing, closed
// when it is ours but open. A symbolic link, another user's folder or a
// file of that name is never used.
bool privateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

// Holds an exclusive lock on a file beside the socket while a server makes
// sure that no other one answers and takes the name, so that two copies
// started at once do not both take it.
class NameLock {
public:
    explicit NameLock(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~NameLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

private:
    int fd_ = -1;
};


bool socketAddress(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Waits until the socket is ready for the events or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd ready{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int rc = ::poll(&ready, 1, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// A socket connected to the server at the address, or -1. A server whose
// queue of newcomers is full is tried again until the deadline.
int connectTo(const sockaddr_un& address, const QDeadlineTimer& deadline)
{
    for (;;) {
        const int fd = newSocket();
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN || deadline.hasExpired())
            return -1;
        ::usleep(1000);
    }
}

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

QByteArray encodeDdeRequest(const QString& topic, const QString& command)
{
    const QByteArray body = topic.toUtf8() + '\0' + command.toUtf8();
    QByteArray bytes(kLengthBytes, '\0');
    qToBigEndian(quint32(body.size()), bytes.data());
    return bytes + body;
}

DdeFrame decodeDdeRequest(const QByteArray& bytes, DdeRequest& request)
{
    if (bytes.size() > kDdeMaxRequest)
        return DdeFrame::Invalid;
    if (bytes.size() < kLengthBytes)
        return DdeFrame::Incomplete;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    if (length > quint32(kDdeMaxRequest - kLengthBytes))
        return DdeFrame::Invalid;
    const qsizetype total = kLengthBytes + qsizetype(length);
    if (bytes.size() < total)
        return DdeFrame::Incomplete;
    if (bytes.size() > total)
        return DdeFrame::Invalid;
    const QByteArray body = bytes.mid(kLengthBytes);
    const qsizetype zero = body.indexOf('\0');
    if (zero <= 0 || body.indexOf('\0', zero + 1) >= 0)
        return DdeFrame::Invalid;
    DdeRequest read;
    if (!decodeUtf8(body.left(zero), read.topic) || !decodeUtf8(body.mid(zero + 1), read.command))
        return DdeFrame::Invalid;
    request = read;
    return DdeFrame::Complete;
}

QString ddeSocketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) {
        struct stat st {};
        // The runtime folder is the user's own by its definition; one that
        // is not is not trusted.
        if (::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 077) == 0) {
            const QByteArray folder = runtime + "/quorvex-dde";
            if (privateFolder(folder))
                return QFile::decodeName(folder);
        }
    }
    // Without one: a folder in the user's own cache folder. A name in the
    // shared temporary folder could be taken first by another user, which
    // would switch the hand-over off; it is the last way out, for a cache
    // folder whose path is too long for a socket.
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        cache = home.startsWith('/') ? home + "/.cache" : QByteArray();
    }
    if (!cache.isEmpty()) {
        ::mkdir(cache.constData(), 0700);
        struct stat st {};
        const QByteArray folder = cache + "/quorvex-dde";
        // Room for the service names of the programs and the lock beside them.
        constexpr qsizetype kRoomForNames = 40;
        if (::stat(cache.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && folder.size() + kRoomForNames < qsizetype(sizeof(sockaddr_un::sun_path)) && privateFolder(folder))
            return QFile::decodeName(folder);
    }
    const QByteArray folder =
        QFile::encodeName(QDir::tempPath()) + "/quorvex-dde-" + QByteArray::number(qulonglong(::geteuid()));
    if (privateFolder(folder))
        return QFile::decodeName(folder);
    return QString();
}

QString ddeSocketPath(const QString& service)
{
    const QString folder = ddeSocketFolder();
    if (folder.isEmpty() || service.isEmpty() || service.contains(QLatin1Char('/')))
        return QString();
    return folder + QLatin1Char('/') + service;
}

bool localPeerUid(int socketDescriptor, uid_t& uid)
{
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0
        || length != sizeof(cred))
        return false;
    uid = cred.uid;
    return true;
}

// ---- server ----------------------------------------------------------------------------

// One client's connection: what it has sent so far, and what wakes the
// server when it sends more.
class LocalDdeConnection : public QObject {
public:
    LocalDdeConnection(int fd, QObject* parent)
        : QObject(parent), fd_(fd), readable_(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
    }
    ~LocalDdeConnection() override { abort(); }

    int fd() const { return fd_; }
    QSocketNotifier* readable() const { return readable_; }
    // Bytes that have come and are not read yet.
    qsizetype waiting() const
    {
        int count = 0;
        return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &count) == 0 ? count : 0;
    }
    void abort()
    {
        delete readable_;
        readable_ = nullptr;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    QByteArray buffer;
    bool done = false;

private:
    int fd_;
    QSocketNotifier* readable_;
};

LocalDdeServer::LocalDdeServer(const QString& service, const QString& topic, QObject* parent)
    : QObject(parent), service_(service), topic_(topic), expectedUid_(::geteuid())
{
}

LocalDdeServer::~LocalDdeServer() { close(); }

bool LocalDdeServer::isListening() const { return listenFd_ >= 0; }

void LocalDdeServer::close()
{
    const auto clients = std::exchange(clients_, {});
    for (const QPointer<LocalDdeConnection>& client : clients)
        delete client.data();
    if (listenFd_ < 0)
        return;
    delete newcomers_;
    newcomers_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    // Only the socket this server made is removed.
    ::unlink(boundPath_.constData());
    boundPath_.clear();
}

bool LocalDdeServer::listen()
{
    close();
    error_.clear();
    const QString path = ddeSocketPath(service_);
    if (path.isEmpty()) {
        error_ = QStringLiteral("No private folder for the socket of %1").arg(service_);
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address;
    if (!socketAddress(name, address)) {
        error_ = QStringLiteral("The socket path of %1 is too long").arg(service_);
        return false;
    }
    NameLock lock(path + QStringLiteral(".lock"));
    if (const int probe = newSocket(); probe >= 0) {
        // A server that answers, or whose queue of newcomers is full, is there.
        const bool served = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
            || errno == EAGAIN;
        ::close(probe);
        if (served) {
            error_ = QStringLiteral("%1 is served already").arg(service_);
            return false;
        }
    }
    // Nobody answers: a socket left there is from a program that ended.
    ::unlink(name.constData());
    const int fd = newSocket();
    if (fd < 0) {
        error_ = lastError();
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        error_ = lastError();
        ::close(fd);
        return false;
    }
    // The user's alone, as its folder is.
    if (::chmod(name.constData(), 0600) != 0 || ::listen(fd, 50) != 0) {
        error_ = lastError();
        ::close(fd);
        ::unlink(name.constData());
        return false;
    }
    listenFd_ = fd;
    boundPath_ = name;
    newcomers_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(newcomers_, &QSocketNotifier::activated, this, &LocalDdeServer::acceptConnections);
    return true;
}

void LocalDdeServer::makeRoom()
{
    clients_.removeAll(QPointer<LocalDdeConnection>());
    if (clients_.size() < kMaxClients)
        return;
    // The oldest client that has sent nothing, else the oldest whose
    // request is not whole yet.
    qsizetype victim = -1;
    for (qsizetype i = 0; i < clients_.size() && victim < 0; ++i)
        if (clients_[i]->waiting() == 0 && clients_[i]->buffer.isEmpty())
            victim = i;
    for (qsizetype i = 0; i < clients_.size() && victim < 0; ++i)
        if (!clients_[i]->done)
            victim = i;
    if (victim < 0)
        return;
    LocalDdeConnection* dropped = clients_.takeAt(victim);
    dropped->abort();
    dropped->deleteLater();
}

void LocalDdeServer::acceptConnections()
{
    while (listenFd_ >= 0) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        uid_t uid = 0;
        if (!localPeerUid(fd, uid) || uid != expectedUid_) {
            ::close(fd);
            continue;
        }
        makeRoom();
        if (clients_.size() >= kMaxClients) {
            // Every place holds a request being answered.
            ::close(fd);
            continue;
        }
        auto* client = new LocalDdeConnection(fd, this);
        clients_.append(client);
        connect(client->readable(), &QSocketNotifier::activated, this, [this, client] { readRequest(client); });
        // A client that keeps its connection without a whole request is
        // dropped.
        QTimer::singleShot(ReadTimeoutMs, client, [this, client] {
            clients_.removeAll(client);
            client->abort();
            client->deleteLater();
        });
        readRequest(client);
    }
}

void LocalDdeServer::readRequest(LocalDdeConnection* client)
{
    if (client->fd() < 0)
        return;
    // What a client sends is read up to one byte beyond the longest
    // request, which is then refused.
    bool ended = false;
    while (client->buffer.size() <= kDdeMaxRequest) {
        char chunk[4096];
        const size_t room = size_t(std::min<qsizetype>(kDdeMaxRequest + 1 - client->buffer.size(), sizeof(chunk)));
        const ssize_t n = ::recv(client->fd(), chunk, room, 0);
        if (n > 0) {
            client->buffer.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    DdeRequest request;
    switch (decodeDdeRequest(client->buffer, request)) {
    case DdeFrame::Incomplete:
        if (ended) {
            // Gone before its request was whole.
            clients_.removeAll(client);
            client->abort();
            client->deleteLater();
        }
        return;
    case DdeFrame::Invalid: answer(client, false); return;
    case DdeFrame::Complete: break;
    }
    if (request.topic.compare(topic_, Qt::CaseInsensitive) != 0) {
        answer(client, false);
        return;
    }
    // One request per connection: what follows it is not read.
    client->done = true;
    client->readable()->setEnabled(false);
    QPointer<LocalDdeConnection> guard(client);
    if (OnOpen)
        OnOpen();
    const bool taken = OnExecuteMacro && OnExecuteMacro(request.command.split(QLatin1Char('\n')));
    if (guard)
        answer(client, taken);
}

void LocalDdeServer::answer(LocalDdeConnection* client, bool taken)
{
    client->done = true;
    client->buffer.clear();
    // A few bytes on a connection nothing was written to yet: they fit.
    const char* text = taken ? kAnswerTaken : kAnswerRefused;
    (void)::send(client->fd(), text, std::strlen(text), MSG_NOSIGNAL);
    clients_.removeAll(client);
    client->abort();
    client->deleteLater();
}

// ---- client ----------------------------------------------------------------------------

DdeAnswer ddeExecute(const QString& service, const QString& topic, const QString& command, int timeoutMs)
{
    const QString path = ddeSocketPath(service);
    sockaddr_un address;
    if (path.isEmpty() || !socketAddress(QFile::encodeName(path), address))
        return DdeAnswer::NoServer;
    const QByteArray request = encodeDdeRequest(topic, command);
    if (request.size() > kDdeMaxRequest)
        return DdeAnswer::Refused;
    const QDeadlineTimer deadline(timeoutMs);
    const int fd = connectTo(address, deadline);
    if (fd < 0)
        return DdeAnswer::NoServer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A file is handed only to a program of the same user.
    uid_t uid = 0;
    if (!localPeerUid(fd, uid) || uid != ::geteuid())
        return DdeAnswer::NoServer;
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (!(n < 0 && (errno == EINTR || (errno == EAGAIN && waitFor(fd, POLLOUT, deadline)))))
            return DdeAnswer::Refused;
    }
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < 16) {
        char chunk[16];
        const ssize_t n = ::recv(fd, chunk, size_t(16 - reply.size()), 0);
        if (n > 0)
            reply.append(chunk, n);
        else if (!(n < 0 && (errno == EINTR || (errno == EAGAIN && waitFor(fd, POLLIN, deadline)))))
            break;
    }
    return reply == kAnswerTaken ? DdeAnswer::Accepted : DdeAnswer::Refused;
}

} // namespace plat
