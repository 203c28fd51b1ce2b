// The object cache: row objects pinned through their REFs, instances unpinned and freed,
// object tables pinned, and persistent objects written to their rows when marked, flushed
// or committed.
#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "ObjectSql.h"
#include "OraValues.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

// The row object a REF points to, in the environment's cache: one instance per REF value,
// holding the row as it is at each pin.
sword pinRow(EnvH* e, ErrorH* err, const RefH& r, dvoid** object)
{
    SessionH* session = liveSession(r.session);
    if (!session || !session->conn)
        raise(1012);
    qzdb::Connection& conn = *session->conn;
    std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
    std::optional<qzdb::RowRef> rr = qzdb::parseRowRef(r.value);
    std::optional<qzdb::ObjRecord> row = rr ? qzdb::pinRowObject(conn, *rr) : std::nullopt;
    if (!row)
        return record(err, qzdb::OraError{21700, "object does not exist or is marked for delete", -1, false});
    InstanceH* inst = nullptr;
    auto it = e->pinned.find(r.value);
    if (it != e->pinned.end())
        inst = as<InstanceH>(it->second, kHtypeInstance);
    if (!inst || inst->objType->owner + "." + inst->objType->name != row->typeKey) {
        const size_t dot = row->typeKey.find('.');
        auto t = loadType(session, row->typeKey.substr(0, dot), row->typeKey.substr(dot + 1));
        if (!t)
            raise(22303, "type \"" + row->typeKey + "\" not found");
        if (inst)
            destroy(inst);
        inst = newInstance(e, e, session, std::move(t));
        e->pinned[r.value] = inst;
        inst->persistent = true;
        inst->tableOwner = rr->owner;
        inst->table = rr->table;
        inst->rowRef = r.value;
        inst->session = session;
    }
    // Changes not flushed yet are the caller's: a pin does not undo them.
    if (inst->dirty) {
        *object = inst;
        return OCI_SUCCESS;
    }
    fillInstance(*inst, session, &*row);
    *object = inst;
    return OCI_SUCCESS;
}

} // namespace

QZ_EXPORT sword OCIObjectPin(OCIEnv* env, OCIError* err_, OCIRef* object_ref, OCIComplexObject*, OCIPinOpt,
                             OCIDuration, OCILockOpt, dvoid** object)
{
    return entry("OCIObjectPin", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        RefH* r = refOf(object_ref);
        if (!e || !r || !object)
            return OCI_INVALID_HANDLE;
        if (r->value.empty())
            return record(err, qzdb::OraError{21560, "argument 3 is null, invalid, or out of range", -1, false});
        if (r->value.rfind("R:", 0) == 0)
            return pinRow(e, err, *r, object);
        if (r->value.rfind("T:", 0) != 0)
            return unimplemented(err, "OCIObjectPin of this REF");
        // A type descriptor already in the cache needs no session.
        const std::string key = r->value.substr(2);
        auto it = e->tdos.find(key);
        if (it != e->tdos.end() && tdoOf(it->second)) {
            *object = it->second;
            return OCI_SUCCESS;
        }
        // The object calls name no service context: the REF's type is read in the session
        // that described it.
        SessionH* session = liveSession(r->session);
        if (!session || !session->conn)
            raise(1012);
        std::lock_guard<std::recursive_mutex> lock(session->conn->callMutex());
        *object = cachedTdo(e, typeOfRef(session, *r));
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectUnpin(OCIEnv* env, OCIError* err_, dvoid* object)
{
    return entry("OCIObjectUnpin", err_, true, [&](ErrorH*) -> sword {
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !lookup(object, 0))
            return OCI_INVALID_HANDLE;
        // Type descriptors stay in the cache until the environment ends.
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectFree(OCIEnv* env, OCIError* err_, dvoid* instance, ub2)
{
    return entry("OCIObjectFree", err_, true, [&](ErrorH*) -> sword {
        if (!as<EnvH>(env, OCI_HTYPE_ENV))
            return OCI_INVALID_HANDLE;
        if (RefH* r = refOf(instance)) {
            destroy(r);
            return OCI_SUCCESS;
        }
        if (auto* inst = as<InstanceH>(instance, kHtypeInstance)) {
            if (inst->ownInd.empty())
                return OCI_SUCCESS; // an embedded object goes with its owner
            for (auto it = inst->env->pinned.begin(); it != inst->env->pinned.end(); ++it)
                if (it->second == inst) {
                    inst->env->pinned.erase(it);
                    break;
                }
            destroy(inst);
            return OCI_SUCCESS;
        }
        if (tdoOf(instance))
            return OCI_SUCCESS; // a type descriptor belongs to the cache
        return OCI_INVALID_HANDLE;
    });
}

// ---- persistent objects: object tables, changes and flushes ----------------------------

namespace {

// Writes one persistent object to its row when it is new or dirty.
void flushOne(InstanceH& inst)
{
    if (!inst.persistent || !(inst.isNew || inst.dirty))
        return;
    SessionH* session = liveSession(inst.session);
    if (!session || !session->conn)
        raise(1012);
    qzdb::Connection& conn = *session->conn;
    std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
    // A row holds the attributes, whatever the object's own indicator says.
    const qzdb::ObjRecord rec = recordOf(inst, inst.ind, 0);
    if (inst.isNew) {
        inst.rowRef = qzdb::insertRowObject(conn, inst.tableOwner, inst.table, rec);
        inst.isNew = false;
        // Its REF pins this instance from now on.
        inst.env->pinned[inst.rowRef] = &inst;
    } else {
        std::optional<qzdb::RowRef> rr = qzdb::parseRowRef(inst.rowRef);
        if (!rr)
            raise(21700, "object does not exist or is marked for delete");
        qzdb::updateRowObject(conn, *rr, rec);
    }
    inst.dirty = false;
}

// A standalone instance (not one embedded in another), or nullptr.
InstanceH* standalone(dvoid* object)
{
    auto* inst = as<InstanceH>(object, kHtypeInstance);
    return inst && !inst->ownInd.empty() ? inst : nullptr;
}

} // namespace

namespace qzc {

void flushObjectCache(EnvH* env, SessionH* session)
{
    if (!env)
        return;
    // Flushing never adds or frees instances of the environment: the list stays.
    const std::vector<Handle*> children = env->children;
    for (Handle* h : children)
        if (auto* inst = as<InstanceH>(h, kHtypeInstance); inst && inst->persistent && inst->session == session)
            flushOne(*inst);
}

} // namespace qzc

QZ_EXPORT sword OCIObjectPinTable(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, const OraText* schema_name,
                                  ub4 s_n_length, const OraText* object_name, ub4 o_n_length, const OCIRef*,
                                  OCIDuration, dvoid** object)
{
    return entry("OCIObjectPinTable", err_, true, [&](ErrorH*) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        if (!e || !svc || !object_name || !object)
            return OCI_INVALID_HANDLE;
        qzdb::Connection& conn = connectionOf(svc);
        std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
        // Names as the dictionary keeps them; no schema is the session's.
        const std::string table(reinterpret_cast<const char*>(object_name), o_n_length);
        std::string owner = schema_name && s_n_length ? std::string(reinterpret_cast<const char*>(schema_name), s_n_length)
                                                      : conn.currentSchema();
        std::optional<qzdb::NamedColumnType> nt = qzdb::objectTableType(conn, owner, table);
        if (!nt)
            raise(4043, "object " + owner + "." + table + " does not exist");
        // One table object per table and session in the cache.
        const std::string key = "table:" + owner + "." + table + ":" + std::to_string(reinterpret_cast<uintptr_t>(svc->session));
        if (auto it = e->pinned.find(key); it != e->pinned.end())
            if (auto* t = as<ObjTableH>(it->second, kHtypeObjTable)) {
                *object = t;
                return OCI_SUCCESS;
            }
        auto* t = make<ObjTableH>(kHtypeObjTable, e, e);
        t->owner = owner;
        t->table = table;
        t->typeKey = nt->owner + "." + nt->name;
        t->session = svc->session;
        e->pinned[key] = t;
        *object = t;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectMarkUpdate(OCIEnv* env, OCIError* err_, dvoid* object)
{
    return entry("OCIObjectMarkUpdate", err_, true, [&](ErrorH*) -> sword {
        InstanceH* inst = standalone(object);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !inst)
            return OCI_INVALID_HANDLE;
        // A transient object has no row to write.
        if (inst->persistent)
            inst->dirty = true;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectFlush(OCIEnv* env, OCIError* err_, dvoid* object)
{
    return entry("OCIObjectFlush", err_, true, [&](ErrorH*) -> sword {
        InstanceH* inst = standalone(object);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !inst)
            return OCI_INVALID_HANDLE;
        flushOne(*inst);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCICacheFlush(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, dvoid*,
                              OCIRef* (*get)(dvoid* context, ub1* last), OCIRef**)
{
    return entry("OCICacheFlush", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        if (!e || !svc)
            return OCI_INVALID_HANDLE;
        if (get)
            return unimplemented(err, "OCICacheFlush of chosen objects");
        flushObjectCache(e, svc->session);
        return OCI_SUCCESS;
    });
}

