#include "Vorn.h"

#include "OracleLOB.h"
#include "OracleSession.h"
#include "OracleTypeCodes.h"

namespace {

const QString kResult = QStringLiteral("function_result");

TDateTime dateOf(const Variant& v) { return v.isClear() ? TDateTime(0) : v.toDateTime(); }

} // namespace

QString TVornDirList::Name() const { return FieldAsStringByName(QStringLiteral("NAME")); }

QChar TVornDirList::ItemType() const
{
    const QString t = FieldAsStringByName(QStringLiteral("ITEM_TYPE"));
    return t.isEmpty() ? QChar(u' ') : t.at(0);
}

int32_t TVornDirList::DataLength() const { return FieldAsIntegerByName(QStringLiteral("DATA_LENGTH")); }
bool TVornDirList::Compressed() const { return FieldAsStringByName(QStringLiteral("COMPRESSED")) == u"Y"; }
bool TVornDirList::ReadOnly() const { return FieldAsStringByName(QStringLiteral("READ_ONLY")) == u"Y"; }
QString TVornDirList::CreatedBy() const { return FieldAsStringByName(QStringLiteral("CREATED_BY")); }
TDateTime TVornDirList::DateCreated() const { return FieldAsDateByName(QStringLiteral("DATE_CREATED")); }
QString TVornDirList::ModifiedBy() const { return FieldAsStringByName(QStringLiteral("MODIFIED_BY")); }
TDateTime TVornDirList::DateModified() const { return FieldAsDateByName(QStringLiteral("DATE_MODIFIED")); }
QString TVornDirList::LockedBy() const { return FieldAsStringByName(QStringLiteral("LOCKED_BY")); }
TDateTime TVornDirList::DateLocked() const { return FieldAsDateByName(QStringLiteral("DATE_LOCKED")); }

QString TVorn::Prefix() const { return schemaName_.isEmpty() ? QString() : schemaName_ + QLatin1Char('.'); }

Variant TVorn::Call(const char* routine, int resultType, std::initializer_list<Param> params, bool split,
                    QObject* resultObject)
{
    PrepareCall();
    TOracleQuery& q = Query();
    if (resultType) {
        q.DeclareVariable(kResult, resultType);
        if (resultObject)
            q.SetComplexVariable(kResult, resultObject);
    }
    for (const Param& p : params) {
        const QString name = QLatin1String(p.name);
        q.DeclareVariable(name, p.type);
        if (p.complex)
            q.SetComplexVariable(name, p.complex);
        else
            q.SetVariable(name, Variant(p.value));
    }
    TStringList& sql = q.SQL();
    sql.Add(QStringLiteral("begin"));
    QString head = (resultType ? QStringLiteral("  :function_result := ") : QStringLiteral("  ")) + Prefix() +
                   QStringLiteral("\"VORN\".\"") + QLatin1String(routine) + QLatin1Char('"');
    if (params.size() == 0) {
        sql.Add(head + QLatin1Char(';'));
    } else if (params.size() == 1 && !split) {
        const QString n = QLatin1String(params.begin()->name);
        sql.Add(head + QLatin1Char('(') + n + QStringLiteral(" => :") + n + QStringLiteral(");"));
    } else {
        sql.Add(head + QLatin1Char('('));
        size_t i = 0;
        for (const Param& p : params) {
            const QString n = QLatin1String(p.name);
            sql.Add(QStringLiteral("    ") + n + QStringLiteral(" => :") + n +
                    (++i == params.size() ? QStringLiteral(");") : QStringLiteral(",")));
        }
    }
    sql.Add(QStringLiteral("end;"));
    q.Execute();
    Variant result;
    if (resultType)
        NormalizeResult(q.GetVariable(kResult), result);
    return result;
}

void TVorn::Copy(const QString& itemName, const QString& newDir)
{
    Call("COPY", 0, {{"P_ITEMNAME", SQLT_STR, itemName, nullptr}, {"P_NEWDIR", SQLT_STR, newDir, nullptr}});
}

void TVorn::CreateDir(const QString& dirName) { Call("CREATE_DIR", 0, {{"P_DIRNAME", SQLT_STR, dirName, nullptr}}); }

void TVorn::Delete(const QString& itemName) { Call("DELETE", 0, {{"P_ITEMNAME", SQLT_STR, itemName, nullptr}}); }

bool TVorn::DirectoryExists(const QString& path)
{
    return Call("DIRECTORY_EXISTS", SQLT_STR, {{"P_PATH", SQLT_STR, path, nullptr}}).toString() == u"Y";
}

bool TVorn::FileExists(const QString& fileName)
{
    return Call("FILE_EXISTS", SQLT_STR, {{"P_FILENAME", SQLT_STR, fileName, nullptr}}).toString() == u"Y";
}

QString TVorn::GetAttr(const QString& itemName, const QString& attrName)
{
    return Call("GET_ATTR", SQLT_STR,
                {{"P_ITEMNAME", SQLT_STR, itemName, nullptr}, {"P_ATTRNAME", SQLT_STR, attrName, nullptr}})
        .toString();
}

TDateTime TVorn::GetDate(const QString& itemName)
{
    return dateOf(Call("GET_DATE", SQLT_DAT, {{"P_ITEMNAME", SQLT_STR, itemName, nullptr}}, true));
}

void TVorn::GetDir(const QString& path, const QString& mask, bool allDirs, TVornDirList& list)
{
    list.SetSession(Session());
    Call("GET_DIR", 0,
         {{"P_PATH", SQLT_STR, path, nullptr},
          {"P_MASK", SQLT_STR, mask, nullptr},
          {"P_ALLDIRS", SQLT_STR, allDirs ? QStringLiteral("Y") : QStringLiteral("N"), nullptr},
          {"P_CRS", SQLT_RSET, QString(), &list}});
    list.Execute();
}

void TVorn::LockFile(const QString& fileName) { Call("LOCK_FILE", 0, {{"P_FILENAME", SQLT_STR, fileName, nullptr}}); }

void TVorn::Move(const QString& itemName, const QString& newDir)
{
    Call("MOVE", 0, {{"P_ITEMNAME", SQLT_STR, itemName, nullptr}, {"P_NEWDIR", SQLT_STR, newDir, nullptr}});
}

QString TVorn::OsUser() { return Call("OS_USER", SQLT_STR, {}).toString(); }

std::unique_ptr<TLOBLocator> TVorn::ReadFile(const QString& fileName)
{
    // The locator dies with a failed call; on success it is the caller's.
    auto lob = std::make_unique<TLOBLocator>(Session(), SQLT_BLOB);
    Call("READ_FILE", SQLT_BLOB, {{"P_FILENAME", SQLT_STR, fileName, nullptr}}, false, lob.get());
    return lob;
}

void TVorn::Rename(const QString& itemName, const QString& newName)
{
    Call("RENAME", 0, {{"P_ITEMNAME", SQLT_STR, itemName, nullptr}, {"P_NEWNAME", SQLT_STR, newName, nullptr}});
}

void TVorn::SetAttr(const QString& itemName, const QString& attrName, const QString& value)
{
    Call("SET_ATTR", 0,
         {{"P_ITEMNAME", SQLT_STR, itemName, nullptr},
          {"P_ATTRNAME", SQLT_STR, attrName, nullptr},
          {"P_VALUE", SQLT_STR, value, nullptr}});
}

void TVorn::UnlockFile(const QString& fileName)
{
    Call("UNLOCK_FILE", 0, {{"P_FILENAME", SQLT_STR, fileName, nullptr}});
}

void TVorn::WriteFile(const QString& fileName, TLOBLocator& data)
{
    Call("WRITE_FILE", 0, {{"P_FILENAME", SQLT_STR, fileName, nullptr}, {"P_DATA", SQLT_BLOB, QString(), &data}});
}

QString JoinVornPath(const QString& a, const QString& b)
{
    if (a.isEmpty() || a.endsWith(QLatin1Char('\\')) || b.isEmpty() || b.startsWith(QLatin1Char('\\')))
        return a + b;
    return a + QLatin1Char('\\') + b;
}

bool IsSafeVornName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\')) && name != u"." && name != u".." &&
           !name.contains(QLatin1Char('/'));
}
