#pragma once
// Open requests from a second start of a program to the copy already
// running, over a local socket of the user, in place of the desktop's
// dynamic data exchange. A server offers one topic of a service (the
// program's executable name); a client sends it one command, an execute
// macro such as [Open("/home/me/r.rep")], and waits for the answer.
//
// The socket lives in a folder of the user's own: $XDG_RUNTIME_DIR/quorvex-dde,
// else quorvex-dde-<uid> in the temporary folder; the folder must belong to
// the user and be closed to others (mode 0700), or no socket is made there.
// Both ends check the other's user id (SO_PEERCRED): a server serves only
// its own user, and a client hands nothing to another user's server.
//
// On the wire one request per connection: four bytes of length (big-endian)
// of the rest, then the topic in UTF-8, a zero byte and the command in
// UTF-8. The server answers "OK\n" when the command was taken, "ERR\n" when
// not. What a server reads is bounded (kDdeMaxRequest) and must arrive
// within its read time; anything else is dropped. So are the clients that
// hold a connection without a request once the server has as many as it
// serves at once: a newcomer takes the place of the oldest of them.
//
// GUI thread only (the server answers from the event loop).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

class QSocketNotifier;

namespace plat {

class LocalDdeConnection;

// The longest request a server takes, its length field included.
constexpr qsizetype kDdeMaxRequest = 64 * 1024;

struct DdeRequest {
    QString topic;
    QString command;
};

enum class DdeFrame { Incomplete, Complete, Invalid };

// The bytes of a request.
QByteArray encodeDdeRequest(const QString& topic, const QString& command);
// Reads the request the bytes hold: Incomplete while they are a beginning
// of one, Complete when they are exactly one, Invalid for anything else
// (too long, an empty topic, no zero byte, a zero byte in the command,
// text that is not UTF-8, bytes after the request).
DdeFrame decodeDdeRequest(const QByteArray& bytes, DdeRequest& request);

// The user's socket folder (made when missing), without a trailing "/";
// empty when no private folder can be had.
QString ddeSocketFolder();
// The socket of a service in that folder; empty without a folder.
QString ddeSocketPath(const QString& service);

// The server of one topic of a service.
class LocalDdeServer : public QObject {
    Q_OBJECT
public:
    LocalDdeServer(const QString& service, const QString& topic, QObject* parent = nullptr);
    ~LocalDdeServer() override;

    QString service() const { return service_; }
    QString topic() const { return topic_; }

    // Starts serving. False when a server of the service answers already
    // (that copy of the program serves it) or when the socket cannot be
    // made; errorString() says why.
    bool listen();
    bool isListening() const;
    void close();
    QString errorString() const { return error_; }

    // A client of this user has sent a request for the topic (called before
    // OnExecuteMacro).
    std::function<void()> OnOpen;
    // The command of a request, as lines; true when it was taken. Called on
    // the GUI thread; it must not wait on the user (defer such work).
    std::function<bool(const QStringList&)> OnExecuteMacro;

    // How long a client may take to send its request.
    int ReadTimeoutMs = 5000;
    // The user id a client must have; the effective user id by default.
    // Tests set another one to see a stranger refused.
    void setExpectedPeerUid(uid_t uid) { expectedUid_ = uid; }

private:
    void acceptConnections();
    // Drops a client when every place is taken (see kMaxClients).
    void makeRoom();
    void readRequest(LocalDdeConnection* client);
    void answer(LocalDdeConnection* client, bool taken);

    QString service_;
    QString topic_;
    QString error_;
    uid_t expectedUid_;
    // The listening socket (-1 when not listening), the name it was bound
    // to and what wakes the server for newcomers.
    int listenFd_ = -1;
    QByteArray boundPath_;
    QSocketNotifier* newcomers_ = nullptr;
    // The clients being served, oldest first.
    QList<QPointer<LocalDdeConnection>> clients_;
};

enum class DdeAnswer { NoServer, Accepted, Refused };

// Sends the command to the topic of the service's running server and waits
// for its answer: NoServer when none of this user answers, Refused when it
// did not take the command or gave no answer in time.
DdeAnswer ddeExecute(const QString& service, const QString& topic, const QString& command, int timeoutMs = 5000);

// The user id of the process at the other end of a connected local socket;
// false when it cannot be told.
bool localPeerUid(int socketDescriptor, uid_t& uid);

} // namespace plat
