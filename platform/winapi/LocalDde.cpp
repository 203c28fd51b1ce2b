#include "LocalDde.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

LocalDdeServer::LocalDdeServer(const QString& service, const QString& topic, QObject* parent)
    : QObject(parent), service_(service), topic_(topic), expectedUid_(::geteuid())
{
}

LocalDdeServer::~LocalDdeServer() { close(); }

bool LocalDdeServer::isListening() const { return server_ && server_->isListening(); }

void LocalDdeServer::close()
{
    if (!server_)
        return;
    // Only a socket this server made is removed: close() deletes it.
    server_->close();
    delete server_;
    server_ = nullptr;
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
    NameLock lock(path + QStringLiteral(".lock"));
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            error_ = QStringLiteral("%1 is served already").arg(service_);
            return false;
        }
    }
    // Nobody answers: a socket left there is from a program that ended.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        error_ = server->errorString();
        return false;
    }
    server_ = server.release();
    connect(server_, &QLocalServer::newConnection, this, &LocalDdeServer::acceptConnections);
    return true;
}

void LocalDdeServer::makeRoom()
{
    clients_.removeAll(QPointer<QLocalSocket>());
    if (clients_.size() < kMaxClients)
        return;
    // The oldest client that has sent nothing, else the oldest whose
    // request is not whole yet.
    qsizetype victim = -1;
    for (qsizetype i = 0; i < clients_.size() && victim < 0; ++i)
        if (clients_[i]->bytesAvailable() == 0 && clients_[i]->property("ddeBuffer").toByteArray().isEmpty())
            victim = i;
    for (qsizetype i = 0; i < clients_.size() && victim < 0; ++i)
        if (!clients_[i]->property("ddeDone").toBool())
            victim = i;
    if (victim < 0)
        return;
    QLocalSocket* dropped = clients_.takeAt(victim);
    dropped->abort();
    dropped->deleteLater();
}

void LocalDdeServer::acceptConnections()
{
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        uid_t uid = 0;
        if (!localPeerUid(int(socket->socketDescriptor()), uid) || uid != expectedUid_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        makeRoom();
        if (clients_.size() >= kMaxClients) {
            // Every place holds a request being answered.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        clients_.append(socket);
        socket->setReadBufferSize(kDdeMaxRequest + 1);
        socket->setProperty("ddeBuffer", QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that keeps its connection without a whole request is
        // dropped.
        QTimer::singleShot(ReadTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void LocalDdeServer::readRequest(QLocalSocket* socket)
{
    if (socket->property("ddeDone").toBool()) {
        // One request per connection: what follows it is not read.
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("ddeBuffer").toByteArray();
    buffer += socket->read(kDdeMaxRequest + 1 - buffer.size());
    socket->setProperty("ddeBuffer", buffer);
    DdeRequest request;
    switch (decodeDdeRequest(buffer, request)) {
    case DdeFrame::Incomplete: return;
    case DdeFrame::Invalid: answer(socket, false); return;
    case DdeFrame::Complete: break;
    }
    if (request.topic.compare(topic_, Qt::CaseInsensitive) != 0) {
        answer(socket, false);
        return;
    }
    QPointer<QLocalSocket> guard(socket);
    if (OnOpen)
        OnOpen();
    const bool taken = OnExecuteMacro && OnExecuteMacro(request.command.split(QLatin1Char('\n')));
    if (guard)
        answer(socket, taken);
}

void LocalDdeServer::answer(QLocalSocket* socket, bool taken)
{
    socket->setProperty("ddeDone", true);
    socket->setProperty("ddeBuffer", QVariant());
    socket->write(taken ? kAnswerTaken : kAnswerRefused);
    socket->flush();
    socket->disconnectFromServer();
}

// ---- client ----------------------------------------------------------------------------

DdeAnswer ddeExecute(const QString& service, const QString& topic, const QString& command, int timeoutMs)
{
    const QString path = ddeSocketPath(service);
    if (path.isEmpty())
        return DdeAnswer::NoServer;
    const QByteArray request = encodeDdeRequest(topic, command);
    if (request.size() > kDdeMaxRequest)
        return DdeAnswer::Refused;
    QLocalSocket socket;
    socket.connectToServer(path);
    QDeadlineTimer deadline(timeoutMs);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return DdeAnswer::NoServer;
    // A file is handed only to a program of the same user.
    uid_t uid = 0;
    if (!localPeerUid(int(socket.socketDescriptor()), uid) || uid != ::geteuid()) {
        socket.abort();
        return DdeAnswer::NoServer;
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return DdeAnswer::Refused;
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < 16) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.read(16 - reply.size());
    }
    return reply == kAnswerTaken ? DdeAnswer::Accepted : DdeAnswer::Refused;
}

} // namespace plat
