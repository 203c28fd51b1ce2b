/*
 * Runs a SQL*Plus style script in one database session through OCI and reports what ran and what
 * failed. runSqlScript builds a Runner, whose run logs on, gives the top script to runFile and
 * ends the transaction. runFile takes items from the splitter and hands them to runItem, which
 * sends SQL and PL/SQL through statement and execute, acts on client commands itself, and calls
 * runFile again for nested scripts. Nested scripts share the session, variables, error handling,
 * spool file and counters, so an EXIT in an inner script ends the whole run. Rows go to out,
 * failures and the summary to err.
 */
#include "SqlRun.h"

#include "OciFunctions.h"
#include "SqlScript.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

namespace qzdb::tool {

namespace {

namespace fs = std::filesystem;
using script::Item;

constexpr int kMostNested = 20; // SQL*Plus's limit of nested scripts

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> args(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// A SQL*Plus argument may be quoted to hold blanks.
std::vector<std::string> quotedArgs(const std::string& s)
{
    // The text "my file" 10 gives two arguments, my file and 10. A quote counts only at the start
    // of an argument and is closed by the same character, so the other kind may stand inside.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size())
            break;
        std::string w;
        if (s[i] == '"' || s[i] == '\'') {
            const char q = s[i++];
            while (i < s.size() && s[i] != q)
                w += s[i++];
            ++i;
        } else {
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
                w += s[i++];
        }
        out.push_back(w);
    }
    return out;
}

// False only when the file cannot be opened; an empty file reads as empty text. Binary mode keeps
// the line ends as they are in the file.
bool readFile(const fs::path& p, std::string& text)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

class Runner {
public:
    Runner(const SqlRunOptions& o, std::ostream& out, std::ostream& err) : o_(o), out_(out), err_(err) {}
    ~Runner() { close(); }

    int run()
    {
        if (!logon())
            return 1;
        const fs::path top = o_.script;
        topDir_ = top.parent_path();
        if (!runFile(top, {}, "")) {
            err_ << "qzdb sql: unable to open " << o_.script << "\n";
            close();
            return 1;
        }
        // When the script ended itself, stop() has already committed or rolled back. A script that
        // simply runs out is committed here, even after failed statements, and before close() ends
        // the session.
        if (!stopped_)
            endTransaction(true);
        close();
        err_ << "qzdb sql: " << ran_ << (ran_ == 1 ? " statement" : " statements") << " run, " << failed_ << " failed"
             << (stopped_ && exitCode_ != 0 ? ", the script stopped" : "") << "\n";
        if (exited_)
            return exitCode_;
        return failed_ ? 1 : 0;
    }

private:
    // What to do on a failed statement, or on EXIT. With exit false, commit and rollback say what
    // CONTINUE does to the transaction; with neither it stays open. A code of -1 asks for the
    // error's number.
    struct Handling {
        bool exit = false;
        bool named = false; // a code was named; else the run's own (1 when a statement failed)
        int code = 1;
        bool commit = false, rollback = false;
    };

    // The order matters: the server is attached before it is set in the service context, and the
    // user and password are set in the session handle before OCISessionBegin reads them. The error
    // handle comes first because the later calls report through it.
    bool logon()
    {
        if (OCIEnvCreate(&env_, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != OCI_SUCCESS)
            return fail0("cannot make an environment");
        OCIHandleAlloc(env_, reinterpret_cast<dvoid**>(&errh_), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env_, reinterpret_cast<dvoid**>(&srv_), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env_, reinterpret_cast<dvoid**>(&svc_), OCI_HTYPE_SVCCTX, 0, nullptr);
        OCIHandleAlloc(env_, reinterpret_cast<dvoid**>(&ses_), OCI_HTYPE_SESSION, 0, nullptr);
        const std::string& db = o_.database;
        if (OCIServerAttach(srv_, errh_, reinterpret_cast<const OraText*>(db.c_str()), sb4(db.size()), OCI_DEFAULT) !=
            OCI_SUCCESS)
            return fail0(errorText());
        OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, srv_, 0, OCI_ATTR_SERVER, errh_);
        const bool external = o_.user == "/";
        if (!external) {
            OCIAttrSet(ses_, OCI_HTYPE_SESSION, const_cast<char*>(o_.user.data()), ub4(o_.user.size()),
                       OCI_ATTR_USERNAME, errh_);
            OCIAttrSet(ses_, OCI_HTYPE_SESSION, const_cast<char*>(o_.password.data()), ub4(o_.password.size()),
                       OCI_ATTR_PASSWORD, errh_);
        }
        OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, ses_, 0, OCI_ATTR_SESSION, errh_);
        const sword rc = OCISessionBegin(svc_, errh_, ses_, external ? OCI_CRED_EXT : OCI_CRED_RDBMS, OCI_DEFAULT);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
            return fail0(errorText());
        loggedOn_ = true;
        return true;
    }

    bool fail0(const std::string& why)
    {
        err_ << "qzdb sql: " << why << "\n";
        return false;
    }

    // Called by run() and again by the destructor; loggedOn_ and env_ make the second call do
    // nothing. The environment goes last, since freeing it also frees the handles allocated under
    // it.
    void close()
    {
        spool_.reset();
        if (loggedOn_) {
            OCISessionEnd(svc_, errh_, ses_, OCI_DEFAULT);
            OCIServerDetach(srv_, errh_, OCI_DEFAULT);
            loggedOn_ = false;
        }
        if (env_) {
            OCIHandleFree(env_, OCI_HTYPE_ENV);
            env_ = nullptr;
        }
    }

    // Also stores the error's number in lastCode_, which statement() later passes to stop(). Call
    // it right after the failing call, before another OCI call uses errh_.
    std::string errorText()
    {
        sb4 code = 0;
        OraText buf[2048] = {};
        if (OCIErrorGet(errh_, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS)
            return "unknown error";
        std::string t(reinterpret_cast<const char*>(buf));
        while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
            t.pop_back();
        lastCode_ = code;
        return t;
    }

    void say(const std::string& line)
    {
        out_ << line << "\n";
        if (spool_)
            *spool_ << line << "\n";
    }

    // Counts and reports, but does not stop the run: the caller decides that. The line goes to err
    // and to the spool file, not to out.
    void failure(const std::string& file, int line, const std::string& what, const std::string& why)
    {
        ++failed_;
        const std::string text = file + ":" + std::to_string(line) + ": " + what + ": " + why;
        err_ << text << "\n";
        if (spool_)
            *spool_ << text << "\n";
    }

    void endTransaction(bool commit)
    {
        if (!loggedOn_)
            return;
        if (commit)
            OCITransCommit(svc_, errh_, OCI_DEFAULT);
        else
            OCITransRollback(svc_, errh_, OCI_DEFAULT);
    }

    // A statement's rows, tab-separated under a line of the column names; false with the
    // reason when a fetch fails (the rows before it stay printed, as SQL*Plus leaves them).
    bool printRows(OCIStmt* st, std::string& why)
    {
        ub4 count = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, errh_);
        // 4000 bytes and the zero byte that ends an SQLT_STR value.
        constexpr size_t width = 4001;
        // Sized in full before the defines: OCI keeps the addresses of these buffers and
        // indicators and writes to them at each fetch, so neither vector may grow afterwards.
        std::vector<std::vector<char>> values(count, std::vector<char>(width));
        std::vector<sb2> nulls(count);
        std::string header;
        for (ub4 i = 0; i < count; ++i) {
            OCIParam* p = nullptr;
            OCIParamGet(st, OCI_HTYPE_STMT, errh_, reinterpret_cast<dvoid**>(&p), i + 1);
            OraText* name = nullptr;
            ub4 len = 0;
            OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, errh_);
            header += (i ? "\t" : "") + std::string(reinterpret_cast<const char*>(name), len);
            OCIDescriptorFree(p, OCI_DTYPE_PARAM);
            OCIDefine* d = nullptr;
            OCIDefineByPos(st, &d, errh_, i + 1, values[i].data(), sb4(width), SQLT_STR, &nulls[i], nullptr, nullptr,
                           OCI_DEFAULT);
        }
        say(header);
        size_t rows = 0;
        for (;;) {
            const sword rc = OCIStmtFetch2(st, errh_, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
            if (rc == OCI_NO_DATA)
                break;
            if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
                why = errorText();
                return false;
            }
            std::string line;
            // An indicator of -1 marks NULL, shown as an empty field; the buffer may still hold an
            // earlier row's value then.
            for (ub4 i = 0; i < count; ++i)
                line += (i ? "\t" : "") + std::string(nulls[i] == -1 ? "" : values[i].data());
            say(line);
            ++rows;
        }
        say(std::to_string(rows) + (rows == 1 ? " row selected." : " rows selected."));
        return true;
    }

    // Runs one statement; false with the reason when it failed.
    bool execute(const std::string& text, std::string& why)
    {
        OCIStmt* st = nullptr;
        OCIHandleAlloc(env_, reinterpret_cast<dvoid**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        struct Free {
            OCIStmt* s;
            ~Free() { OCIHandleFree(s, OCI_HTYPE_STMT); }
        } free{st};
        if (OCIStmtPrepare(st, errh_, reinterpret_cast<const OraText*>(text.data()), ub4(text.size()), OCI_NTV_SYNTAX,
                           OCI_DEFAULT) != OCI_SUCCESS) {
            why = errorText();
            return false;
        }
        ub2 type = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, errh_);
        const bool query = type == OCI_STMT_SELECT;
        // A query is executed with 0 iterations, so no row is fetched before printRows has defined
        // its buffers; other statements need 1 to run at all.
        const sword rc = OCIStmtExecute(svc_, st, errh_, query ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT);
        if (rc == OCI_ERROR || rc == OCI_INVALID_HANDLE) {
            why = errorText();
            return false;
        }
        if (rc == OCI_SUCCESS_WITH_INFO) {
            // a unit created with compilation errors, and the like: not whole
            why = errorText();
            return false;
        }
        return !query || printRows(st, why);
    }

    // Reads the words of EXIT or WHENEVER from index `from`. The code starts as 0 for EXIT and 1
    // for WHENEVER, but stop() uses it only when named is set. "SQL.SQLCODE ROLLBACK" gives code
    // -1, named and rollback; "ROLLBACK" alone leaves named false.
    Handling parseExit(const std::vector<std::string>& w, size_t from, bool forWhenever)
    {
        Handling h;
        h.exit = true;
        h.code = forWhenever ? 1 : 0;
        // A number is cut to nine digits so that std::stoi cannot overflow, then to its low byte:
        // 300 gives 44. It therefore never collides with -1. The last code named wins.
        for (size_t i = from; i < w.size(); ++i) {
            const std::string k = upper(w[i]);
            h.named = h.named || (k != "COMMIT" && k != "ROLLBACK");
            if (k == "SUCCESS")
                h.code = 0;
            else if (k == "FAILURE")
                h.code = 1;
            else if (k == "WARNING")
                h.code = 2;
            else if (k == "SQL.SQLCODE")
                h.code = -1; // the error's number
            else if (k == "COMMIT")
                h.commit = true;
            else if (k == "ROLLBACK")
                h.rollback = true;
            else if (!k.empty() && std::all_of(k.begin(), k.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                h.code = std::stoi(k.substr(0, 9)) & 0xff;
        }
        return h;
    }

    // Ends the run for the whole nest of scripts: the loops in runFile see stopped_ and take no
    // further item. The transaction is committed unless ROLLBACK was named.
    void stop(const Handling& h, int sqlCode)
    {
        endTransaction(!h.rollback);
        stopped_ = true;
        exited_ = true;
        // Without a named code the result is 1 after any failure, else 0. For -1 it is the low
        // byte of the error's number: 942 gives 174.
        exitCode_ = !h.named ? (failed_ ? 1 : 0) : h.code == -1 ? (sqlCode & 0xff) : h.code;
    }

    // Runs the items of one script file; false when it cannot be read.
    bool runFile(const fs::path& path, const std::vector<std::string>& positional, const std::string&)
    {
        std::string text;
        if (!readFile(path, text))
            return false;
        ++depth_;
        // Arguments become &1, &2 and so on in the splitter that all scripts share, so a nested
        // script's values replace its caller's of the same number and stay after it returns.
        for (size_t i = 0; i < positional.size(); ++i)
            splitter_.variables()[std::to_string(i + 1)] = positional[i];
        script::Source src(text);
        const std::string name = path.string();
        Item it;
        while (!stopped_ && splitter_.next(src, it))
            runItem(path, name, it);
        --depth_;
        return true;
    }

    void runItem(const fs::path& path, const std::string& file, const Item& it)
    {
        const std::string what = script::firstWords(it.kind == Item::Kind::Command ? it.text : it.text);
        // Nothing with an unset variable is sent or acted on. For SQL and PL/SQL this counts as an
        // error under WHENEVER SQLERROR EXIT; a client command is only reported and counted.
        if (!it.undefined.empty()) {
            failure(file, it.line, what, "substitution variable &" + it.undefined + " has no value (DEFINE it)");
            if (it.kind != Item::Kind::Command && onError_.exit)
                stop(onError_, 0);
            return;
        }
        if (it.kind == Item::Kind::Sql || it.kind == Item::Kind::Plsql) {
            statement(file, it.line, what, it.text);
            return;
        }
        const std::vector<std::string> w = args(it.args);
        const std::string& c = it.word;
        if (c == "REMARK" || c == "DEFINE" || c == "UNDEFINE" || c == "SET")
            return; // the splitter carried them out; other SET options change only the display
        if (c == "PROMPT") {
            std::string t = it.args;
            // Only the one blank that parts PROMPT from its text goes; further blanks are
            // indentation and stay.
            if (!t.empty() && (t[0] == ' ' || t[0] == '\t'))
                t.erase(0, 1);
            say(t);
            return;
        }
        if (c == "UNTERMINATED") {
            failure(file, it.line, script::firstWords(it.text), "not ended by ; or a / line: not run");
            return;
        }
        if (c == "WHENEVER") {
            if (w.size() >= 2 && upper(w[0]) == "SQLERROR") {
                const std::string k = upper(w[1]);
                if (k == "EXIT")
                    onError_ = parseExit(w, 2, true);
                else if (k == "CONTINUE") {
                    // Starts afresh so that an earlier EXIT no longer holds. CONTINUE ROLLBACK
                    // then sets rollback; CONTINUE alone leaves the transaction open after a
                    // failure.
                    onError_ = Handling{};
                    const std::string then = w.size() > 2 ? upper(w[2]) : std::string();
                    onError_.commit = then == "COMMIT";
                    onError_.rollback = then == "ROLLBACK";
                }
            }
            // WHENEVER OSERROR: a script that cannot be opened is a failure either way
            return;
        }
        if (c == "EXIT" || c == "QUIT") {
            stop(parseExit(w, 0, false), 0);
            return;
        }
        if (c == "EXECUTE") {
            // "p(1);" is cut to "p(1)" and becomes "BEGIN p(1); END;", so the block has one
            // semicolon there whether or not the script wrote one.
            std::string body = it.args;
            while (!body.empty() && (std::isspace(static_cast<unsigned char>(body.back())) || body.back() == ';'))
                body.pop_back();
            statement(file, it.line, "EXECUTE", "BEGIN " + body + "; END;");
            return;
        }
        if (c == "SPOOL") {
            const std::vector<std::string> q = quotedArgs(it.args);
            if (q.empty())
                return;
            const std::string k = upper(q[0]);
            if (k == "OFF" || k == "OUT") {
                spool_.reset();
                return;
            }
            fs::path p = q[0];
            if (!p.has_extension())
                p += ".lst";
            const bool append = q.size() > 1 && upper(q[1]) == "APPEND";
            // Opened apart from spool_, so that a SPOOL that fails leaves the earlier file in use.
            auto f = std::make_unique<std::ofstream>(p, append ? std::ios::app : std::ios::trunc);
            if (!*f) {
                failure(file, it.line, "SPOOL", "unable to open " + p.string());
                return;
            }
            spool_ = std::move(f);
            return;
        }
        if (c == "@" || c == "@@" || c == "START") {
            std::vector<std::string> q = quotedArgs(it.args);
            if (q.empty()) {
                failure(file, it.line, c, "no script named");
                return;
            }
            fs::path p = q[0];
            if (!p.has_extension())
                p += ".sql";
            // @@ is the calling script's folder; @ and START the current folder, then the first
            // script's folder
            if (p.is_relative()) {
                if (c == "@@")
                    p = path.parent_path() / p;
                else if (!fs::exists(p))
                    p = topDir_ / p;
            }
            // The top script runs at depth 1, so a script at depth 20 cannot call another. This
            // also ends a chain of scripts that call themselves.
            if (depth_ >= kMostNested) {
                failure(file, it.line, c + " " + q[0], "scripts nested more than " + std::to_string(kMostNested) + " deep");
                return;
            }
            const std::string named = c + " " + q[0];
            q.erase(q.begin());
            // False means only that the file did not open; failures inside it were counted as they
            // happened. WHENEVER SQLERROR is not applied here, so the caller goes on with its next
            // item.
            if (!runFile(p, q, file))
                failure(file, it.line, named, "unable to open " + p.string());
            return;
        }
        // Commands that change only what is shown are skipped; those that would change what
        // runs, where, or the machine (HOST) are not served, and so no later statement is
        // taken for having run as its author meant.
        static const char* skipped[] = {"COLUMN", "TTITLE", "BTITLE", "BREAK", "COMPUTE", "CLEAR", "REPHEADER",
                                        "REPFOOTER", "ATTRIBUTE", "TIMING", "SHOW", "PAUSE", "DESCRIBE", "PRINT",
                                        "HELP", "LIST"};
        for (const char* s : skipped)
            if (c == s)
                return;
        failure(file, it.line, c, "the client command " + c + " is not served by qzdb sql");
    }

    // ran_ counts successes only. failure() must come before stop(), because stop() reads failed_
    // when no code was named. With exit false, a failed statement ends the transaction only if
    // CONTINUE named COMMIT or ROLLBACK.
    void statement(const std::string& file, int line, const std::string& what, const std::string& text)
    {
        std::string why;
        if (execute(text, why)) {
            ++ran_;
            return;
        }
        failure(file, line, what, why);
        if (onError_.exit)
            stop(onError_, lastCode_);
        else if (onError_.commit || onError_.rollback)
            endTransaction(onError_.commit);
    }

    const SqlRunOptions& o_;
    std::ostream& out_;
    std::ostream& err_;
    OCIEnv* env_ = nullptr;
    OCIError* errh_ = nullptr;
    OCIServer* srv_ = nullptr;
    OCISvcCtx* svc_ = nullptr;
    OCISession* ses_ = nullptr;
    bool loggedOn_ = false;
    script::Splitter splitter_;
    Handling onError_;
    std::unique_ptr<std::ofstream> spool_;
    fs::path topDir_;
    int depth_ = 0;
    int ran_ = 0, failed_ = 0;
    int lastCode_ = 0;
    bool stopped_ = false, exited_ = false;
    int exitCode_ = 0;
};

} // namespace

int runSqlScript(const SqlRunOptions& options, std::ostream& out, std::ostream& err)
{
    // The destructor frees the OCI environment also when logon fails, where run() returns without
    // closing.
    Runner r(options, out, err);
    return r.run();
}

} // namespace qzdb::tool
