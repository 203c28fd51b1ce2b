// TOracleCustomPackage: the session tie, the call preparation and the
// result conversion that every server package wrapper shares.

#include "OracleCustomPackage.h"

#include "OracleQuery.h"
#include "OracleSession.h"

TOracleCustomPackage::TOracleCustomPackage(QObject* owner)
    : QObject(owner), query_(std::make_unique<TOracleQuery>())
{
    query_->setObjectName(QStringLiteral("Query"));
}

TOracleCustomPackage::~TOracleCustomPackage()
{
    QObject::disconnect(sessionWatch_);
    session_ = nullptr;
    query_.reset();
    workList_.reset();
}

void TOracleCustomPackage::SetSession(TOracleSession* session)
{
    if (session == session_)
        return;
    QObject::disconnect(sessionWatch_);
    sessionWatch_ = {};
    session_ = session;
    query_->SetSession(session);
    // The session tells its queries when it goes; the package learns it
    // from the session object itself, so that it never keeps a dangling one.
    if (session)
        sessionWatch_ = QObject::connect(
            session, &QObject::destroyed, this, [this] { session_ = nullptr; }, Qt::DirectConnection);
}

plat::TCursor TOracleCustomPackage::Cursor() const { return query_->Cursor; }

void TOracleCustomPackage::SetCursor(plat::TCursor cursor) { query_->Cursor = cursor; }

void TOracleCustomPackage::PrepareCall() { query_->Clear(); }

void TOracleCustomPackage::NormalizeResult(const Variant& source, Variant& result)
{
    if (source.isNull())
        result = Variant();
    else if (source.isByteArray())
        result = Variant::fromAnsi(source.toBytes());
    else
        result = source;
}

TStringList& TOracleCustomPackage::WorkList()
{
    if (!workList_)
        workList_ = std::make_unique<TStringList>();
    workList_->Clear();
    return *workList_;
}
