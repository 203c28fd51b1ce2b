#include "Handles.h"

#include "Connection.h"
#include "Diagnostics.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace qzc {

namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_set<const Handle*>& registry()
{
    static auto* r = new std::unordered_set<const Handle*>(); // lives until exit: handles may outlive statics
    return *r;
}

} // namespace

Handle::~Handle() = default;

std::recursive_mutex& lifeMutex()
{
    static auto* m = new std::recursive_mutex();
    return *m;
}



void registerHandle(Handle* h, Handle* parent)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().insert(h);
    h->parent = parent;
    if (parent)
        parent->children.push_back(h);
}

Handle* lookup(const void* p, ub4 type)
{
    if (!p)
        return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto* h = static_cast<const Handle*>(p);
    if (!registry().count(h))
        return nullptr;
    if (h->tag != kTag || h->check != kCheck || (type != 0 && h->type != type))
        return nullptr;
    return const_cast<Handle*>(h);
}

void destroy(Handle* h)
{
    if (!h)
        return;
    // Children first, newest first, so that a statement goes before its session.
    std::vector<Handle*> kids;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        kids.swap(h->children);
    }
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        destroy(*it);
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().erase(h);
        if (h->parent) {
            auto& sib = h->parent->children;
            sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
        }
        h->check = 0;
    }
    std::lock_guard<std::recursive_mutex> life(lifeMutex());
    delete h;
}

const std::string& keepText(Handle& h, const std::string& text)
{
    Handle* owner = &h;
    while (owner->type == OCI_DTYPE_PARAM && owner->parent)
        owner = owner->parent;
    return *owner->keptTexts.insert(text).first;
}

sword record(ErrorH* err, const OraError& e)
{
    if (err) {
        err->err = e;
        err->has = true;
    }
    if (e.code == 1403)
        return OCI_NO_DATA;
    return e.warning ? OCI_SUCCESS_WITH_INFO : OCI_ERROR;
}

sword record(ErrorH* err, int code) { return record(err, OraError{code, qzdb::oraMessage(code), -1, false}); }

sword unimplemented(ErrorH* err, const char* name)
{
    return record(err, OraError{3001, std::string("unimplemented feature (") + name + ")", -1, false});
}

sword entryFault(const char* name, ErrorH* err)
{
    int ora = qzdb::faultFor(name);
    if (!ora)
        return 0;
    return record(err, OraError{ora, qzdb::oraMessage(ora), -1, false});
}

sword entryException(ErrorH* err, const std::exception* e)
{
    std::string what = e ? e->what() : "unknown exception";
    return record(err, OraError{600, "internal error code, arguments: [qzdb], [" + what + "]", -1, false});
}

void copyText(const std::string& s, OraText* buf, ub4 bufsz)
{
    if (!buf || bufsz == 0)
        return;
    size_t n = std::min<size_t>(s.size(), bufsz - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
}

EnvH* envOf(const void* parent)
{
    Handle* h = lookup(parent, 0);
    if (!h)
        return nullptr;
    if (h->type == OCI_HTYPE_ENV)
        return static_cast<EnvH*>(h);
    return h->env;
}

qzdb::Connection& connectionOf(SvcH* svc)
{
    if (!svc->session || !lookup(svc->session, OCI_HTYPE_SESSION) || !svc->session->conn)
        qzdb::raise(1012);
    return *svc->session->conn;
}

} // namespace qzc
