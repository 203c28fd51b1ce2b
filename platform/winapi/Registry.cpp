#include "Registry.h"

#include "Ansi.h"
#include "Desktop.h"
#include "RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QZ_SYSCONFDIR
#define QZ_SYSCONFDIR "/etc"
#endif

namespace plat {

using regfile::Node;
using regfile::splitPath;

namespace {

enum class HiveId { User, Machine };

// What identifies one version of a hive file: a save replaces the file, so
// the inode changes even when size and time happen to stay the same.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st)
{
    Stamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

Stamp statFile(const QString& file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

struct Hive {
    QString file;
    HiveId id = HiveId::User;
    Node root;
    bool loaded = false;
    Stamp stamp;
};

struct Store {
    std::recursive_mutex mutex;
    std::map<QString, std::unique_ptr<Hive>> hives;
    bool machineReadOnly = false;
    std::function<bool(const QString&)> saveFault;
};

Store& store()
{
    static Store s;
    return s;
}

// Only an absolute folder counts: a relative one would make the hives (and
// what the programs trust in them) follow whatever folder a program happens
// to be started in. Anything else is ignored for the default locations.
QString registryDir()
{
    const QString dir = qEnvironmentVariable("QUORVEX_REGISTRY_DIR");
    return QDir::isAbsolutePath(dir) ? dir : QString();
}

// The user's configuration folder; as root for another user that user's
// (see xdgConfigHome), never root's.
QString configHome()
{
    QString x = xdgConfigHome();
    while (x.size() > 1 && x.endsWith(QLatin1Char('/')))
        x.chop(1);
    return x;
}

bool isRoot() { return ::geteuid() == 0; }

QString hivePath(HiveId id)
{
    const QString dir = registryDir();
    if (!dir.isEmpty())
        return QDir(dir).absoluteFilePath(id == HiveId::User ? QStringLiteral("user.reg") : QStringLiteral("machine.reg"));
    if (id == HiveId::User)
        return configHome() + QStringLiteral("/quorvex/user.reg");
    const QString system = QStringLiteral(QZ_SYSCONFDIR "/quorvex/machine.reg");
    if (isRoot() || QFileInfo::exists(system))
        return system;
    return configHome() + QStringLiteral("/quorvex/machine.reg");
}

bool hiveWritable(HiveId id)
{
    if (id == HiveId::User)
        return true;
    if (store().machineReadOnly)
        return false;
    return !registryDir().isEmpty() || isRoot();
}

QString hiveName(HiveId id) { return id == HiveId::User ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE"); }

Hive& hiveObject(HiveId id)
{
    Store& s = store();
    const QString path = hivePath(id);
    auto& slot = s.hives[path];
    if (!slot) {
        slot = std::make_unique<Hive>();
        slot->file = path;
        slot->id = id;
    }
    return *slot;
}

// Brings the tree up to the file on disk.
void refresh(Hive& h)
{
    // Run as root for another user, the user's hive is read by a process
    // that has become the user (root opens nothing the user controls),
    // once, and again after each change this run made.
    if (h.id == HiveId::User && actingForOtherUser()) {
        if (h.loaded)
            return;
        h.root.children.clear();
        h.root.values.clear();
        h.loaded = true;
        h.stamp = {};
        QByteArray bytes;
        const QString file = h.file;
        if (!runAsInvokingUser(
                [&file](QByteArray& reply) {
                    QFile f(file);
                    if (!f.exists())
                        return true;
                    if (!f.open(QIODevice::ReadOnly))
                        return false;
                    reply = f.readAll();
                    return true;
                },
                &bytes))
            return;
        QStringList warnings;
        regfile::parse(bytes, h.root, &warnings);
        for (const QString& w : warnings)
            qWarning("registry file %s: %s", qPrintable(h.file), qPrintable(w));
        return;
    }
    const Stamp now = statFile(h.file);
    if (h.loaded && now == h.stamp)
        return;
    h.root.children.clear();
    h.root.values.clear();
    h.stamp = now;
    h.loaded = true;
    if (!now.exists)
        return;
    QFile f(h.file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The stamp of the file actually read, in case it was replaced between.
    struct stat st;
    if (::fstat(f.handle(), &st) == 0)
        h.stamp = stampOf(st);
    QStringList warnings;
    regfile::parse(f.readAll(), h.root, &warnings);
    for (const QString& w : warnings)
        qWarning("registry file %s: %s", qPrintable(h.file), qPrintable(w));
}

Hive& hive(HiveId id)
{
    Hive& h = hiveObject(id);
    refresh(h);
    return h;
}

bool saveHive(const Hive& h, const QByteArray& bytes)
{
    QSaveFile f(h.file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The user's hive may hold scrambled logon history: keep it private.
    f.setPermissions(h.id == HiveId::User ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                                          : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ReadOther));
    if (store().saveFault && store().saveFault(h.file)) {
        f.write(bytes.left(bytes.size() / 2));
        f.cancelWriting();
        f.commit();
        return false;
    }
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

using Change = std::function<RegStatus(Node& root, bool& changed)>;

// The lock of one hive between processes: an exclusive flock on a file
// beside the hive. The kernel lets it go when its holder ends, however it
// ends, so no lock is ever left stale, and taking it writes nothing (a
// program's exit stores several settings, each under the lock). The file
// is removed before the lock is let go; a process that was waiting on the
// removed file finds another one (or none) at the name, and tries again.
class HiveLock {
public:
    explicit HiveLock(const QString& path) : path_(QFile::encodeName(path)) {}
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    ~HiveLock()
    {
        if (fd_ < 0)
            return;
        ::unlink(path_.constData());
        ::close(fd_);
    }

    bool tryLock(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Read-only: a lock needs no write access, so the users who share
            // the machine's hive can all take it.
            const int fd = ::open(path_.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0)
                return false;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat held {}, named {};
                if (::fstat(fd, &held) == 0 && ::stat(path_.constData(), &named) == 0 && held.st_dev == named.st_dev
                    && held.st_ino == named.st_ino) {
                    fd_ = fd;
                    return true;
                }
                // The holder before removed it while this process waited.
                ::close(fd);
                continue;
            }
            const int code = errno;
            ::close(fd);
            if (code != EWOULDBLOCK && code != EINTR)
                return false;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    QByteArray path_;
    int fd_ = -1;
};

// A change of one hive: under its lock, on the file as it is now, saved at once.
RegStatus modify(HiveId id, const Change& change)
{
    if (!hiveWritable(id))
        return RegStatus::AccessDenied;
    Hive& h = hiveObject(id);
    // Run as root for another user, the user's hive is that user's file: it
    // is changed by a process that has become the user, so that it stays the
    // user's and root never opens a folder the user controls. This process
    // reads the file again when it next needs it.
    if (id == HiveId::User && actingForOtherUser()) {
        QByteArray answer;
        runAsInvokingUser(
            [&](QByteArray& reply) {
                reply = QByteArray::number(int(modify(id, change)));
                return true;
            },
            &answer);
        h.loaded = false;
        bool ok = false;
        const int status = answer.toInt(&ok);
        return ok ? RegStatus(status) : RegStatus::AccessDenied;
    }
    const QString dir = QFileInfo(h.file).absolutePath();
    if (!QDir().mkpath(dir))
        return RegStatus::IoError;
    HiveLock lock(h.file + QStringLiteral(".lock"));
    if (!lock.tryLock(std::chrono::seconds(10)))
        return RegStatus::IoError;
    refresh(h);
    bool changed = false;
    const RegStatus st = change(h.root, changed);
    if (!changed)
        return st;
    if (!saveHive(h, regfile::serialize(h.root, hiveName(h.id)))) {
        // The tree holds a change the file does not: read the file again.
        h.loaded = false;
        return RegStatus::IoError;
    }
    h.stamp = statFile(h.file);
    return st;
}

struct Layer {
    HiveId id;
    QStringList prefix;
};

const QStringList kClasses{QStringLiteral("Software"), QStringLiteral("Classes")};

std::vector<Layer> layersOf(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser: return {{HiveId::User, {}}};
    case RegRoot::LocalMachine: return {{HiveId::Machine, {}}};
    case RegRoot::ClassesRoot: return {{HiveId::User, kClasses}, {HiveId::Machine, kClasses}};
    default: return {};
    }
}

const Node* findIn(const Layer& l, const QStringList& comps) { return hive(l.id).root.descend(l.prefix + comps); }

bool validKeyName(const QString& c)
{
    if (c.size() > 255)
        return false;
    for (QChar ch : c)
        if (ch.unicode() < 0x20)
            return false;
    return true;
}

bool validPath(const QStringList& comps)
{
    for (const QString& c : comps)
        if (!validKeyName(c))
            return false;
    return true;
}

bool validValueName(const QString& n) { return n.size() <= 16383; }

bool keyExists(RegRoot root, const QStringList& comps)
{
    if (comps.isEmpty())
        return true;
    for (const Layer& l : layersOf(root))
        if (findIn(l, comps))
            return true;
    return false;
}

// The hive a write to this key goes to, or nothing for the read-only roots.
std::optional<Layer> writeLayer(RegRoot root, const QStringList& comps)
{
    switch (root) {
    case RegRoot::CurrentUser: return Layer{HiveId::User, {}};
    case RegRoot::LocalMachine: return Layer{HiveId::Machine, {}};
    case RegRoot::ClassesRoot:
        // The user's own class key takes the write; anything else goes to
        // the machine's classes, as Windows does.
        if (!comps.isEmpty() && hive(HiveId::User).root.descend(kClasses + QStringList{comps.first()}))
            return Layer{HiveId::User, kClasses};
        return Layer{HiveId::Machine, kClasses};
    default: return std::nullopt;
    }
}

// The hive a value change of an existing key goes to.
std::optional<Layer> valueLayer(RegRoot root, const QStringList& comps)
{
    if (root == RegRoot::ClassesRoot) {
        if (hive(HiveId::User).root.descend(kClasses + comps))
            return Layer{HiveId::User, kClasses};
        return Layer{HiveId::Machine, kClasses};
    }
    return writeLayer(root, comps);
}

bool mayWrite(RegRoot root, const QStringList& comps)
{
    const auto l = writeLayer(root, comps);
    return l && hiveWritable(l->id);
}

RegStatus openKey(RegRoot root, const QStringList& comps, uint32_t access, RegistryKey& out, bool create, bool* created);

} // namespace

// Gives the implementation access to a handle's insides.
struct RegistryAccess {
    static void set(RegistryKey& k, RegRoot root, const QStringList& comps, uint32_t access)
    {
        k.open_ = true;
        k.root_ = root;
        k.components_ = comps;
        k.access_ = access;
    }
    static const QStringList& comps(const RegistryKey& k) { return k.components_; }
};

namespace {

RegStatus openKey(RegRoot root, const QStringList& comps, uint32_t access, RegistryKey& out, bool create, bool* created)
{
    if (created)
        *created = false;
    if (!validPath(comps))
        return RegStatus::InvalidParameter;
    std::lock_guard guard(store().mutex);
    const bool wantsWrite = (access & KEY_WRITE_BITS) != 0;
    if (keyExists(root, comps)) {
        if (wantsWrite && !mayWrite(root, comps))
            return RegStatus::AccessDenied;
        RegistryAccess::set(out, root, comps, access);
        return RegStatus::Ok;
    }
    if (!create)
        return RegStatus::NotFound;
    const auto l = writeLayer(root, comps);
    if (!l)
        return RegStatus::AccessDenied;
    if (l->prefix.size() + comps.size() > regfile::kMaxKeyDepth)
        return RegStatus::InvalidParameter;
    const RegStatus st = modify(l->id, [&](Node& r, bool& changed) {
        Node* n = &r;
        for (const QString& c : l->prefix + comps) {
            bool made = false;
            n = &n->ensureChild(c, &made);
            changed = changed || made;
        }
        return RegStatus::Ok;
    });
    if (st != RegStatus::Ok)
        return st;
    if (created)
        *created = true;
    RegistryAccess::set(out, root, comps, access);
    return RegStatus::Ok;
}

} // namespace

// ---- RegistryKey --------------------------------------------------------------

QString rootName(RegRoot root)
{
    switch (root) {
    case RegRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case RegRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegRoot::Users: return QStringLiteral("HKEY_USERS");
    case RegRoot::PerformanceData: return QStringLiteral("HKEY_PERFORMANCE_DATA");
    case RegRoot::CurrentConfig: return QStringLiteral("HKEY_CURRENT_CONFIG");
    case RegRoot::DynData: return QStringLiteral("HKEY_DYN_DATA");
    }
    return QString();
}

QString statusText(RegStatus status)
{
    switch (status) {
    case RegStatus::Ok: return QStringLiteral("The operation completed successfully.");
    case RegStatus::NotFound: return QStringLiteral("The system cannot find the file specified.");
    case RegStatus::AccessDenied: return QStringLiteral("Access is denied.");
    case RegStatus::MoreData: return QStringLiteral("More data is available.");
    case RegStatus::InvalidParameter: return QStringLiteral("The parameter is incorrect.");
    case RegStatus::IoError: return QStringLiteral("The registry file could not be saved.");
    }
    return QString();
}

RegStatus RegistryKey::open(RegRoot root, const QString& path, uint32_t access, RegistryKey& out)
{
    return openKey(root, splitPath(path), access, out, false, nullptr);
}

RegStatus RegistryKey::create(RegRoot root, const QString& path, uint32_t access, RegistryKey& out, bool* created)
{
    return openKey(root, splitPath(path), access, out, true, created);
}

QString RegistryKey::path() const { return components_.join(QLatin1Char('\\')); }

bool RegistryKey::exists() const
{
    if (!open_)
        return false;
    std::lock_guard guard(store().mutex);
    return keyExists(root_, components_);
}

RegStatus RegistryKey::openSubKey(const QString& path, uint32_t access, RegistryKey& out) const
{
    if (!open_)
        return RegStatus::InvalidParameter;
    if (!exists())
        return RegStatus::NotFound;
    return openKey(root_, components_ + splitPath(path), access, out, false, nullptr);
}

RegStatus RegistryKey::createSubKey(const QString& path, uint32_t access, RegistryKey& out, bool* created) const
{
    if (!open_)
        return RegStatus::InvalidParameter;
    if (!exists())
        return RegStatus::NotFound;
    if (!splitPath(path).isEmpty() && !(access_ & KEY_CREATE_SUB_KEY) && !keyExists(root_, components_ + splitPath(path)))
        return RegStatus::AccessDenied;
    return openKey(root_, components_ + splitPath(path), access, out, true, created);
}

bool RegistryKey::subKeyExists(const QString& path) const
{
    if (!open_)
        return false;
    std::lock_guard guard(store().mutex);
    return keyExists(root_, components_) && keyExists(root_, components_ + splitPath(path));
}

RegStatus RegistryKey::deleteSubKey(const QString& path) const
{
    if (!open_)
        return RegStatus::InvalidParameter;
    const QStringList sub = splitPath(path);
    if (sub.isEmpty() || !validPath(sub))
        return RegStatus::InvalidParameter;
    std::lock_guard guard(store().mutex);
    const QStringList full = components_ + sub;
    bool found = false;
    RegStatus result = RegStatus::Ok;
    for (const Layer& l : layersOf(root_)) {
        if (!findIn(l, full))
            continue;
        found = true;
        const RegStatus st = modify(l.id, [&](Node& r, bool& changed) {
            const QStringList p = l.prefix + full;
            Node* parent = r.descend(p.mid(0, p.size() - 1));
            changed = parent && parent->removeChild(p.last());
            return changed ? RegStatus::Ok : RegStatus::NotFound;
        });
        if (st != RegStatus::Ok && result == RegStatus::Ok)
            result = st;
    }
    return found ? result : RegStatus::NotFound;
}

namespace {

// The names of a key's subkeys or values over the layers of its root; a name
// that an earlier layer has (in any case) is not listed again.
template <class NamesOf>
RegStatus collectNames(RegRoot root, const QStringList& components, QStringList& out, NamesOf namesOf)
{
    std::lock_guard guard(store().mutex);
    if (!keyExists(root, components))
        return RegStatus::NotFound;
    for (const Layer& l : layersOf(root)) {
        const Node* n = findIn(l, components);
        if (!n)
            continue;
        for (const QString& name : namesOf(*n)) {
            bool seen = false;
            for (const QString& s : out)
                seen = seen || regfile::sameName(s, name);
            if (!seen)
                out << name;
        }
    }
    return RegStatus::Ok;
}

} // namespace

RegStatus RegistryKey::subKeyNames(QStringList& out) const
{
    out.clear();
    if (!open_)
        return RegStatus::InvalidParameter;
    if (!(access_ & KEY_ENUMERATE_SUB_KEYS))
        return RegStatus::AccessDenied;
    const RegStatus st = collectNames(root_, components_, out, [](const Node& n) {
        QStringList names;
        for (const auto& c : n.children)
            names << c->name;
        return names;
    });
    std::stable_sort(out.begin(), out.end(), regfile::keyNameLess);
    return st;
}

bool RegistryKey::hasSubKeys() const
{
    QStringList names;
    RegistryKey k = *this;
    k.access_ |= KEY_ENUMERATE_SUB_KEYS;
    return k.subKeyNames(names) == RegStatus::Ok && !names.isEmpty();
}

RegStatus RegistryKey::valueNames(QStringList& out) const
{
    out.clear();
    if (!open_)
        return RegStatus::InvalidParameter;
    if (!(access_ & KEY_QUERY_VALUE))
        return RegStatus::AccessDenied;
    return collectNames(root_, components_, out, [](const Node& n) {
        QStringList names;
        for (const regfile::Value& v : n.values)
            names << v.name;
        return names;
    });
}

bool RegistryKey::valueExists(const QString& name) const
{
    uint32_t type = 0;
    return queryValue(name, &type, nullptr) == RegStatus::Ok;
}

RegStatus RegistryKey::queryValue(const QString& name, uint32_t* type, QByteArray* data) const
{
    if (!open_)
        return RegStatus::InvalidParameter;
    if (!(access_ & KEY_QUERY_VALUE))
        return RegStatus::AccessDenied;
    std::lock_guard guard(store().mutex);
    for (const Layer& l : layersOf(root_)) {
        const Node* n = findIn(l, components_);
        if (!n)
            continue;
        if (const regfile::Value* v = n->value(name)) {
            if (type)
                *type = v->type;
            if (data)
                *data = v->data;
            return RegStatus::Ok;
        }
    }
    return RegStatus::NotFound;
}

RegStatus RegistryKey::queryValueAnsi(const QString& name, uint32_t* type, QByteArray* data) const
{
    uint32_t t = 0;
    QByteArray d;
    const RegStatus st = queryValue(name, &t, &d);
    if (st != RegStatus::Ok)
        return st;
    if (type)
        *type = t;
    if (data)
        *data = Registry::toAnsiForm(t, d);
    return RegStatus::Ok;
}

RegStatus RegistryKey::queryValue(const QString& name, uint32_t* type, QByteArray* data, qsizetype bufferSize,
                                  qsizetype* size, bool ansi) const
{
    uint32_t t = 0;
    QByteArray d;
    const RegStatus st = ansi ? queryValueAnsi(name, &t, &d) : queryValue(name, &t, &d);
    if (st != RegStatus::Ok)
        return st;
    if (type)
        *type = t;
    if (size)
        *size = d.size();
    if (d.size() > bufferSize)
        return RegStatus::MoreData;
    if (data)
        *data = d;
    return RegStatus::Ok;
}

RegStatus RegistryKey::setValue(const QString& name, uint32_t type, const QByteArray& data) const
{
    if (!open_)
        return RegStatus::InvalidParameter;
    if (!(access_ & KEY_SET_VALUE))
        return RegStatus::AccessDenied;
    if (!validValueName(name))
        return RegStatus::InvalidParameter;
    std::lock_guard guard(store().mutex);
    if (!keyExists(root_, components_))
        return RegStatus::NotFound;
    const auto l = valueLayer(root_, components_);
    if (!l)
        return RegStatus::AccessDenied;
    return modify(l->id, [&](Node& r, bool& changed) {
        Node* n = r.descend(l->prefix + components_);
        if (!n && components_.isEmpty()) {
            // The classes root itself, before the first class was written.
            n = &r;
            for (const QString& c : l->prefix)
                n = &n->ensureChild(c);
        }
        if (!n)
            return RegStatus::NotFound; // deleted meanwhile by another process
        changed = n->setValue(name, type, data);
        return RegStatus::Ok;
    });
}

RegStatus RegistryKey::setValueAnsi(const QString& name, uint32_t type, const QByteArray& data) const
{
    return setValue(name, type, Registry::fromAnsiForm(type, data));
}

RegStatus RegistryKey::deleteValue(const QString& name) const
{
    if (!open_)
        return RegStatus::InvalidParameter;
    if (!(access_ & KEY_SET_VALUE))
        return RegStatus::AccessDenied;
    std::lock_guard guard(store().mutex);
    for (const Layer& l : layersOf(root_)) {
        const Node* n = findIn(l, components_);
        if (!n || !n->value(name))
            continue;
        return modify(l.id, [&](Node& r, bool& changed) {
            Node* m = r.descend(l.prefix + components_);
            changed = m && m->removeValue(name);
            return changed ? RegStatus::Ok : RegStatus::NotFound;
        });
    }
    return RegStatus::NotFound;
}

std::optional<QString> RegistryKey::stringValue(const QString& name) const
{
    uint32_t t = 0;
    QByteArray d;
    if (queryValue(name, &t, &d) != RegStatus::Ok || (t != REG_SZ && t != REG_EXPAND_SZ))
        return std::nullopt;
    return Registry::decodeString(d);
}

std::optional<uint32_t> RegistryKey::dwordValue(const QString& name) const
{
    uint32_t t = 0;
    QByteArray d;
    if (queryValue(name, &t, &d) != RegStatus::Ok || t != REG_DWORD || d.size() != 4)
        return std::nullopt;
    return qFromLittleEndian<quint32>(d.constData());
}

std::optional<uint64_t> RegistryKey::qwordValue(const QString& name) const
{
    uint32_t t = 0;
    QByteArray d;
    if (queryValue(name, &t, &d) != RegStatus::Ok || t != REG_QWORD || d.size() != 8)
        return std::nullopt;
    return qFromLittleEndian<quint64>(d.constData());
}

std::optional<QStringList> RegistryKey::multiStringValue(const QString& name) const
{
    uint32_t t = 0;
    QByteArray d;
    if (queryValue(name, &t, &d) != RegStatus::Ok || t != REG_MULTI_SZ)
        return std::nullopt;
    return Registry::decodeMultiString(d);
}

std::optional<QByteArray> RegistryKey::binaryValue(const QString& name) const
{
    uint32_t t = 0;
    QByteArray d;
    if (queryValue(name, &t, &d) != RegStatus::Ok || t != REG_BINARY)
        return std::nullopt;
    return d;
}

RegStatus RegistryKey::setString(const QString& name, const QString& text, uint32_t type) const
{
    return setValue(name, type, Registry::encodeString(text));
}

RegStatus RegistryKey::setDword(const QString& name, uint32_t value) const
{
    return setValue(name, REG_DWORD, Registry::encodeDword(value));
}

RegStatus RegistryKey::setQword(const QString& name, uint64_t value) const
{
    return setValue(name, REG_QWORD, Registry::encodeQword(value));
}

RegStatus RegistryKey::setMultiString(const QString& name, const QStringList& items) const
{
    return setValue(name, REG_MULTI_SZ, Registry::encodeMultiString(items));
}

RegStatus RegistryKey::setBinary(const QString& name, const QByteArray& data) const
{
    return setValue(name, REG_BINARY, data);
}

// ---- Registry -----------------------------------------------------------------

QString Registry::hiveFile(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser:
    case RegRoot::ClassesRoot: return hivePath(HiveId::User);
    case RegRoot::LocalMachine: return hivePath(HiveId::Machine);
    default: return QString();
    }
}

bool Registry::isWritable(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser: return true;
    case RegRoot::ClassesRoot: return true; // the user's own classes at least
    case RegRoot::LocalMachine: return hiveWritable(HiveId::Machine);
    default: return false;
    }
}

RegStatus Registry::readValue(RegRoot root, const QString& path, const QString& name, uint32_t* type,
                              QByteArray* data, bool ansi)
{
    RegistryKey k;
    const RegStatus st = RegistryKey::open(root, path, KEY_READ, k);
    if (st != RegStatus::Ok)
        return st;
    return ansi ? k.queryValueAnsi(name, type, data) : k.queryValue(name, type, data);
}

std::optional<QString> Registry::readString(RegRoot root, const QString& path, const QString& name)
{
    RegistryKey k;
    if (RegistryKey::open(root, path, KEY_READ, k) != RegStatus::Ok)
        return std::nullopt;
    return k.stringValue(name);
}

QStringList Registry::subKeyNames(RegRoot root, const QString& path)
{
    RegistryKey k;
    QStringList names;
    if (RegistryKey::open(root, path, KEY_READ, k) == RegStatus::Ok)
        k.subKeyNames(names);
    return names;
}

bool Registry::keyExists(RegRoot root, const QString& path)
{
    RegistryKey k;
    return RegistryKey::open(root, path, KEY_READ, k) == RegStatus::Ok;
}

void Registry::dropCache()
{
    std::lock_guard guard(store().mutex);
    store().hives.clear();
}

QByteArray Registry::encodeString(const QString& text)
{
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append(2, '\0');
    return out;
}

QString Registry::decodeString(const QByteArray& data)
{
    QString s;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t u = char16_t(uchar(data[i]) | (uchar(data[i + 1]) << 8));
        if (u == 0)
            break;
        s.append(QChar(u));
    }
    return s;
}

QByteArray Registry::encodeMultiString(const QStringList& items)
{
    QByteArray out;
    for (const QString& s : items)
        out += encodeString(s);
    out.append(2, '\0');
    return out;
}

QStringList Registry::decodeMultiString(const QByteArray& data)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t u = char16_t(uchar(data[i]) | (uchar(data[i + 1]) << 8));
        if (u != 0) {
            cur.append(QChar(u));
            continue;
        }
        if (cur.isEmpty())
            break;
        out << cur;
        cur.clear();
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}

QByteArray Registry::encodeDword(uint32_t value)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(value, b.data());
    return b;
}

QByteArray Registry::encodeQword(uint64_t value)
{
    QByteArray b(8, '\0');
    qToLittleEndian<quint64>(value, b.data());
    return b;
}

QByteArray Registry::encodeDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, 8);
    return encodeQword(bits);
}

bool Registry::decodeDouble(const QByteArray& data, double* value)
{
    if (data.size() != 8)
        return false;
    const quint64 bits = qFromLittleEndian<quint64>(data.constData());
    std::memcpy(value, &bits, 8);
    return true;
}

bool Registry::isStringType(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

QByteArray Registry::toAnsiForm(uint32_t type, const QByteArray& data)
{
    if (!isStringType(type))
        return data;
    // Every UTF-16 unit becomes one byte, zeros included, as the A functions
    // convert the whole buffer.
    QString s;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        s.append(QChar(char16_t(uchar(data[i]) | (uchar(data[i + 1]) << 8))));
    return ansi::encode(s);
}

QByteArray Registry::fromAnsiForm(uint32_t type, const QByteArray& data)
{
    if (!isStringType(type))
        return data;
    const QString s = ansi::decode(data);
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    // An 8-bit string set without its terminating zero still gets one.
    if (type != REG_MULTI_SZ && !data.endsWith('\0'))
        out.append(2, '\0');
    return out;
}

void Registry::setMachineReadOnlyForTesting(bool readOnly)
{
    std::lock_guard guard(store().mutex);
    store().machineReadOnly = readOnly;
}

void Registry::setSaveFaultForTesting(std::function<bool(const QString& file)> fault)
{
    std::lock_guard guard(store().mutex);
    store().saveFault = std::move(fault);
}

} // namespace plat
