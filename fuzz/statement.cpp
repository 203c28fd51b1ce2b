// The embedded client's statement entry: the input is an SQL text, and after
// a zero byte up to four bind values (separated by zero bytes), bound by
// position as strings (the fourth as the bytes of UTF-16 text). It is
// prepared and executed on a small database in a private folder; a query is
// described and fetched in arrays through defines of several external types
// (some in AL16UTF16). A statement that runs too long is broken from a
// watchdog thread, as a user's Cancel would.
//
// DML is rolled back after each input; anything else may have changed the
// database, so the database is then put back from its template before the
// next input, which keeps every input reproducible on its own.

#include "FuzzSupport.h"

#include "Catalog.h"
#include "OciFunctions.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kSchemaSql[] = {
    "CREATE TABLE DEPT (DEPTNO NUMBER(2) PRIMARY KEY, DNAME VARCHAR2(14), LOC VARCHAR2(13))",
    ("CREATE TABLE EMP (EMPNO NUMBER(4) PRIMARY KEY, ENAME VARCHAR2(10), JOB CHAR(9), SAL NUMBER(7,2), "
     "HIREDATE DATE, DEPTNO NUMBER(2) REFERENCES DEPT, NOTE VARCHAR2(200))"),
    "INSERT INTO DEPT VALUES (10, 'ACCOUNTING', 'NEW YORK')",
    "INSERT INTO DEPT VALUES (20, 'RESEARCH', 'DALLAS')",
    "INSERT INTO EMP VALUES (7369, 'SMITH', 'CLERK', 800, TO_DATE('17-12-1980', 'DD-MM-YYYY'), 20, NULL)",
    "INSERT INTO EMP VALUES (7499, 'ALLEN', 'SALESMAN', 1600.5, TO_DATE('20-02-1981', 'DD-MM-YYYY'), 10, 'x')",
    "INSERT INTO EMP VALUES (7521, 'WARD', 'SALESMAN', 1250, SYSDATE, 10, 'longer note text')",
    "CREATE TABLE NT (ID NUMBER(3), NV NVARCHAR2(5), NC NCHAR(3), R RAW(4))",
    "INSERT INTO NT VALUES (1, N'Gr\xC3\xBC\xC3\x9F', N'x', NULL)",
    "CREATE SEQUENCE EMP_SEQ START WITH 8000",
    "CREATE VIEW EMP_VIEW AS SELECT ENAME, SAL FROM EMP WHERE SAL > 1000",
    // DML of DEPT goes through the engine's firing of triggers
    ("CREATE TRIGGER DEPT_ROW BEFORE INSERT OR UPDATE OF DNAME ON DEPT FOR EACH ROW WHEN (NEW.LOC IS NULL) "
     "BEGIN :NEW.LOC := UPPER(:NEW.DNAME); IF UPDATING('DNAME') THEN :NEW.DNAME := :OLD.DNAME || '+'; END IF; END;"),
    "CREATE TRIGGER DEPT_STMT AFTER DELETE ON DEPT BEGIN NULL; END;",
    "COMMIT",
};

struct Client {
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIError* breakErr = nullptr;
    OCIServer* srv = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* ses = nullptr;
    bool loggedOn = false;
    std::string templateDir, workDir;

    void logon()
    {
        const std::string& db = workDir;
        if (OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()), sb4(db.size()), 0) != OCI_SUCCESS)
            qzfuzz::fail(__FILE__, __LINE__, "OCIServerAttach", QString());
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("FUZZ"), 4, OCI_ATTR_USERNAME, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("fuzz"), 4, OCI_ATTR_PASSWORD, err);
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        if (OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT) != OCI_SUCCESS)
            qzfuzz::fail(__FILE__, __LINE__, "OCISessionBegin", QString());
        loggedOn = true;
    }

    void logoff()
    {
        if (!loggedOn)
            return;
        OCISessionEnd(svc, err, ses, OCI_DEFAULT);
        OCIServerDetach(srv, err, OCI_DEFAULT);
        loggedOn = false;
    }

    // The database as the template holds it, and a session on it.
    void reset()
    {
        logoff();
        std::error_code ec;
        fs::remove_all(workDir, ec);
        fs::create_directory(workDir);
        fs::permissions(workDir, fs::perms::owner_all);
        for (const auto& entry : fs::directory_iterator(templateDir)) {
            // The fuzzer's timer signals may interrupt a copy; it is simply
            // made again.
            for (int attempt = 0;; ++attempt) {
                ec.clear();
                fs::copy_file(entry.path(), fs::path(workDir) / entry.path().filename(),
                              fs::copy_options::overwrite_existing, ec);
                if (!ec)
                    break;
                if (attempt == 20)
                    qzfuzz::fail(__FILE__, __LINE__, "copy_file", QString::fromStdString(ec.message()));
            }
        }
        logon();
    }

    sword run(const char* sql)
    {
        OCIStmt* st = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        sword rc = OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql), ub4(std::strlen(sql)), OCI_NTV_SYNTAX,
                                  OCI_DEFAULT);
        if (rc == OCI_SUCCESS)
            rc = OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return rc;
    }
};

Client* client = nullptr;

// Breaks the session's call when it is still running after its time.
class Watchdog {
public:
    Watchdog() : thread_([this] { loop(); }) {}

    void arm()
    {
        std::lock_guard lock(m_);
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        cv_.notify_all();
    }
    void disarm()
    {
        std::lock_guard lock(m_);
        armed_ = false;
    }

private:
    void loop()
    {
        std::unique_lock lock(m_);
        for (;;) {
            if (!armed_) {
                cv_.wait(lock);
                continue;
            }
            if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_
                && std::chrono::steady_clock::now() >= deadline_) {
                armed_ = false;
                OCIBreak(client->svc, client->breakErr);
            }
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

Watchdog* watchdog = nullptr;

void setUp()
{
    client = new Client;
    Client& c = *client;
    const std::string base = qzfuzz::tempDir().toStdString();
    c.templateDir = base + "/template";
    c.workDir = base + "/db";
    qzdb::Catalog::create(c.templateDir);
    qzdb::Catalog(c.templateDir).addUser("FUZZ", "fuzz", false);

    OCIEnvCreate(&c.env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<dvoid**>(&c.err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<dvoid**>(&c.breakErr), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<dvoid**>(&c.srv), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<dvoid**>(&c.svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<dvoid**>(&c.ses), OCI_HTYPE_SESSION, 0, nullptr);

    const std::string work = c.workDir;
    c.workDir = c.templateDir;
    c.logon();
    for (const char* sql : kSchemaSql)
        if (c.run(sql) != OCI_SUCCESS)
            qzfuzz::fail(__FILE__, __LINE__, sql, QString());
    c.logoff();
    c.workDir = work;
    c.reset();
    watchdog = new Watchdog;
}

std::string errorText()
{
    sb4 code = 0;
    OraText buf[1024] = {0};
    OCIErrorGet(client->err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
    return reinterpret_cast<char*>(buf);
}

constexpr int kRows = 4;
constexpr int kTextSize = 128;

struct ColumnBuffer {
    ub2 dty = SQLT_STR;
    sb4 size = kTextSize;
    std::vector<unsigned char> data;
    sb2 ind[kRows] = {};
    ub2 len[kRows] = {};
    ub2 rcode[kRows] = {};
};

// Each column gets another external type, so that the conversions run too.
void typeFor(int column, ColumnBuffer& b)
{
    static const std::pair<ub2, sb4> types[] = {
        {SQLT_STR, kTextSize}, {SQLT_INT, 8}, {SQLT_FLT, 8}, {SQLT_DAT, 7}, {SQLT_VNU, 22},
        {SQLT_CHR, kTextSize}, {SQLT_INT, 4}, {SQLT_BIN, kTextSize}, {SQLT_STR, 2},
    };
    const auto& t = types[size_t(column) % (sizeof types / sizeof types[0])];
    b.dty = t.first;
    b.size = t.second;
    b.data.assign(size_t(b.size) * kRows, 0);
}

void fetchAll(OCIStmt* st)
{
    ub4 columns = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &columns, nullptr, OCI_ATTR_PARAM_COUNT, client->err);
    std::vector<ColumnBuffer> buffers(std::min<ub4>(columns, 12));
    for (size_t i = 0; i < buffers.size(); ++i) {
        OCIParam* param = nullptr;
        if (OCIParamGet(st, OCI_HTYPE_STMT, client->err, reinterpret_cast<dvoid**>(&param), ub4(i + 1)) == OCI_SUCCESS) {
            ub2 type = 0, size = 0;
            OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, client->err);
            OCIAttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, client->err);
            OCIDescriptorFree(param, OCI_DTYPE_PARAM);
        }
        ColumnBuffer& b = buffers[i];
        typeFor(int(i), b);
        OCIDefine* define = nullptr;
        OCIDefineByPos(st, &define, client->err, ub4(i + 1), b.data.data(), b.size, b.dty, b.ind, b.len, b.rcode,
                       OCI_DEFAULT);
        if (i % 4 == 3) { // national text in AL16UTF16
            ub2 id = QZ_CSID_AL16UTF16;
            OCIAttrSet(define, OCI_HTYPE_DEFINE, &id, 0, OCI_ATTR_CHARSET_ID, client->err);
        }
    }
    for (int round = 0; round < 3; ++round) {
        watchdog->arm();
        const sword rc = OCIStmtFetch(st, client->err, kRows, OCI_FETCH_NEXT, OCI_DEFAULT);
        watchdog->disarm();
        ub4 fetched = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROW_COUNT, client->err);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!client->loggedOn)
        client->reset();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string sql = input.substr(0, cut);
    std::vector<std::string> binds;
    if (cut != std::string::npos) {
        size_t from = cut + 1;
        while (binds.size() < 4 && from <= input.size()) {
            const size_t end = std::min(input.find('\0', from), input.size());
            binds.push_back(input.substr(from, end - from));
            from = end + 1;
        }
    }

    OCIStmt* st = nullptr;
    OCIHandleAlloc(client->env, reinterpret_cast<dvoid**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    ub2 type = 0;
    bool prepared = false;
    sword rc = OCIStmtPrepare(st, client->err, reinterpret_cast<const OraText*>(sql.data()), ub4(sql.size()),
                              OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (rc == OCI_SUCCESS) {
        prepared = true;
        OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, client->err);
        std::vector<std::vector<char>> values;
        for (size_t i = 0; i < binds.size(); ++i) {
            values.emplace_back(binds[i].begin(), binds[i].end());
            values.back().push_back('\0');
            OCIBind* bind = nullptr;
            // The fourth value is bound as the bytes of UTF-16 text.
            const bool utf16 = i == 3;
            OCIBindByPos(st, &bind, client->err, ub4(i + 1), values.back().data(),
                         sb4(values.back().size() - (utf16 ? 1 : 0)), utf16 ? SQLT_CHR : SQLT_STR, nullptr, nullptr,
                         nullptr, 0, nullptr, OCI_DEFAULT);
            if (utf16) {
                ub2 id = OCI_UTF16ID;
                OCIAttrSet(bind, OCI_HTYPE_BIND, &id, 0, OCI_ATTR_CHARSET_ID, client->err);
            }
        }
        watchdog->arm();
        rc = OCIStmtExecute(client->svc, st, client->err, type == OCI_STMT_SELECT ? 0 : 1, 0, nullptr, nullptr,
                            OCI_DEFAULT);
        watchdog->disarm();
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO && rc != OCI_NO_DATA) {
            const std::string text = errorText();
            QZ_FUZZ_CHECK(text.rfind("ORA-", 0) == 0, QString::fromStdString(text));
        } else if (type == OCI_STMT_SELECT) {
            fetchAll(st);
        }
    } else {
        const std::string text = errorText();
        QZ_FUZZ_CHECK(text.rfind("ORA-", 0) == 0, QString::fromStdString(text));
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);

    const bool dml = !prepared || type == OCI_STMT_SELECT || type == OCI_STMT_UPDATE || type == OCI_STMT_DELETE
        || type == OCI_STMT_INSERT || type == 16 /* MERGE */;
    if (dml)
        OCITransRollback(client->svc, client->err, OCI_DEFAULT);
    else
        client->logoff(); // the next input starts from the template
    return 0;
}
