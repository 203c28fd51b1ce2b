// A SQL script cut as SQL*Plus cuts it (SQL*Plus User's Guide and Reference: "Running SQL
// Commands", "Running PL/SQL Blocks", "Using Substitution Variables", the command reference).
#include "SqlScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qzdb::script::Item;
using qzdb::script::Splitter;

namespace {

// One item as "S:line:text", "P:line:text" or "C:line:WORD args", with "?name" for an
// undefined variable.
std::vector<std::string> cut(const std::string& text, Splitter& sp)
{
    std::vector<std::string> out;
    for (const Item& it : sp.split(text)) {
        std::string s = it.kind == Item::Kind::Sql ? "S" : it.kind == Item::Kind::Plsql ? "P" : "C";
        s += ":" + std::to_string(it.line) + ":";
        s += it.kind == Item::Kind::Command ? it.word + (it.word == "UNTERMINATED" ? "" : " " + it.args) : it.text;
        if (!it.undefined.empty())
            s += "?" + it.undefined;
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> cut(const std::string& text)
{
    Splitter sp;
    return cut(text, sp);
}

} // namespace

TEST(SqlScript, StatementsEndAtASemicolonOrASlashLine)
{
    struct Case {
        const char* script;
        std::vector<std::string> items;
    } cases[] = {
        {"select 1 from dual;\n", {"S:1:select 1 from dual"}},
        {"select 1\nfrom dual\n/\n", {"S:1:select 1\nfrom dual"}},
        // a ";" inside a literal, a quoted name, a comment or a q-quote ends nothing
        {"insert into t values ('a;\nb');\n", {"S:1:insert into t values ('a;\nb')"}},
        {"select \"x;\" from t; -- done\n", {"S:1:select \"x;\" from t"}},
        {"select 1 /* ; */ from dual;\n", {"S:1:select 1 /* ; */ from dual"}},
        {"select q'[it's;]' from dual;\n", {"S:1:select q'[it's;]' from dual"}},
        {"select 1 from dual; select 2\nfrom dual;\n", {"S:1:select 1 from dual; select 2\nfrom dual"}},
        // blank lines stay in a statement; a "." line drops it unrun
        {"create table t (\n\n  a number\n);\n", {"S:1:create table t (\n\n  a number\n)"}},
        {"select 1\n.\nselect 2 from dual;\n", {"S:3:select 2 from dual"}},
        // comments and empty "/" lines between statements are nothing to run
        {"-- note\n/* a\nlonger note */\n/\ncommit;\n", {"S:5:commit"}},
        {"select 1 from dual", {"C:1:UNTERMINATED"}},
        {"\r\nselect 1 from dual;\r\n", {"S:2:select 1 from dual"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut(c.script), c.items) << c.script;
}

TEST(SqlScript, PlsqlEndsAtASlashLineOnly)
{
    struct Case {
        const char* script;
        std::vector<std::string> items;
    } cases[] = {
        {"begin\n  null;\nend;\n/\n", {"P:1:begin\n  null;\nend;"}},
        {"DECLARE\n  n NUMBER;\nBEGIN\n  n := 1;\nEND;\n/\nselect 1 from dual;\n",
         {"P:1:DECLARE\n  n NUMBER;\nBEGIN\n  n := 1;\nEND;", "S:7:select 1 from dual"}},
        {"create or replace\nprocedure p is\nbegin\n  null;\nend;\n/\n",
         {"P:1:create or replace\nprocedure p is\nbegin\n  null;\nend;"}},
        {"CREATE OR REPLACE EDITIONABLE PACKAGE BODY k AS\nEND k;\n/\n",
         {"P:1:CREATE OR REPLACE EDITIONABLE PACKAGE BODY k AS\nEND k;"}},
        {"create type pt as object (x number);\n/\n", {"P:1:create type pt as object (x number);"}},
        {"create trigger tr before insert on t\nbegin\n  null;\nend;\n/\n",
         {"P:1:create trigger tr before insert on t\nbegin\n  null;\nend;"}},
        // a "/" inside a comment or a literal of the block is no end
        {"begin\n/*\n/\n*/\n  x := '\n/\n';\nend;\n/\n", {"P:1:begin\n/*\n/\n*/\n  x := '\n/\n';\nend;"}},
        // CREATE TABLE and CREATE VIEW are SQL
        {"create or replace view v as select 1 a from dual;\n", {"S:1:create or replace view v as select 1 a from dual"}},
        {"begin null; end;\n", {"C:1:UNTERMINATED"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut(c.script), c.items) << c.script;
}

TEST(SqlScript, ClientCommands)
{
    struct Case {
        const char* script;
        std::vector<std::string> items;
    } cases[] = {
        {"REM note; with a semicolon\nremark x\n", {"C:1:REMARK ", "C:2:REMARK "}},
        {"prompt Loading; please wait\n", {"C:1:PROMPT  Loading; please wait"}},
        {"pro x\n", {"C:1:PROMPT  x"}},
        {"set echo on\nset transaction read only;\n", {"C:1:SET  echo on", "S:2:set transaction read only"}},
        {"whenever sqlerror exit failure rollback\n", {"C:1:WHENEVER  sqlerror exit failure rollback"}},
        {"@other.sql a b\n@@sub/x\nstart y\n", {"C:1:@ other.sql a b", "C:2:@@ sub/x", "C:3:START  y"}},
        {"spool out.log\nspool off\n", {"C:1:SPOOL  out.log", "C:2:SPOOL  off"}},
        {"exec p(1);\nexit\n", {"C:1:EXECUTE  p(1);", "C:2:EXIT "}},
        // "-" at the end continues a command on the next line
        {"column name -\nformat a20\n", {"C:1:COLUMN name \nformat a20"}},
        {"!ls\nhost ls\n", {"C:1:HOST ls", "C:2:HOST  ls"}},
        // words that begin statements are no commands
        {"delete from t;\nlock table t in exclusive mode;\nsavepoint a;\n",
         {"S:1:delete from t", "S:2:lock table t in exclusive mode", "S:3:savepoint a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut(c.script), c.items) << c.script;
}

TEST(SqlScript, SubstitutionVariables)
{
    struct Case {
        const char* script;
        std::vector<std::string> items;
    } cases[] = {
        {"define t = emp\nselect * from &t;\n", {"C:1:DEFINE  t = emp", "S:2:select * from emp"}},
        {"define p = 'app'\nselect 1 from &p._items;\n", {"C:1:DEFINE  p = 'app'", "S:2:select 1 from app_items"}},
        {"DEFINE n = \"two words\"\nprompt &&n\n", {"C:1:DEFINE  n = \"two words\"", "C:2:PROMPT  two words"}},
        {"select '&missing' from dual;\n", {"S:1:select '&missing' from dual?MISSING"}},
        {"set define off\nselect 'AT&T' from dual;\n", {"C:1:SET  define off", "S:2:select 'AT&T' from dual"}},
        {"define x = 1\nset define ^\nselect ^x, '&x' from dual;\n",
         {"C:1:DEFINE  x = 1", "C:2:SET  define ^", "S:3:select 1, '&x' from dual"}},
        {"define x = 1\nundefine x\nselect &x from dual;\n",
         {"C:1:DEFINE  x = 1", "C:2:UNDEFINE  x", "S:3:select &x from dual?X"}},
        // a lone & and && followed by no name stay as written
        {"select 1 from dual where 'a' = 'a & b';\n", {"S:1:select 1 from dual where 'a' = 'a & b'"}},
        // where a statement ends is read from the line as written
        {"define e = 'x;'\nselect '&e'\nfrom dual;\n", {"C:1:DEFINE  e = 'x;'", "S:2:select 'x;'\nfrom dual"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut(c.script), c.items) << c.script;
    // Definitions stay for the scripts run after.
    Splitter sp;
    cut("define who = scott\n", sp);
    EXPECT_EQ(cut("select '&who' from dual;\n", sp), std::vector<std::string>{"S:1:select 'scott' from dual"});
}
