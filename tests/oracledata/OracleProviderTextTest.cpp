// The provider's statements: "?" parameters become named variables only
// where they are parameters, and the default order comes from ORDER BY.
#include "OracleProviderText.h"

#include "Exception.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Checks both directions: marks that are parameters get the names V0, V1 and so on from left to
// right, and a parameter for which no mark is found raises an error.
TEST(ProviderText, ParameterMarksBecomeVariablesInOrder)
{
    // The count limits the replacement: with 1, the second mark of "(?,?)" stays, and with 0
    // nothing changes. Skipped text must also end in the right place: the "--" comment stops at
    // the line break, so the mark after it becomes :V1, and q'[who?]' ends at the bracket and
    // quote together.
    const struct {
        const char* sql;
        int count;
        const char* expected;
    } rows[] = {
        {"update emp set sal = ? where empno = ?", 2, "update emp set sal = :V0 where empno = :V1"},
        {"insert into t values (?,?)", 1, "insert into t values (:V0,?)"},
        // Marks inside literals, quoted names and comments are text.
        {"update t set a = 'why?', b = ? where c = ?", 2, "update t set a = 'why?', b = :V0 where c = :V1"},
        {"update t set a = 'it''s ?' , b = ?", 1, "update t set a = 'it''s ?' , b = :V0"},
        {"update \"Q?\" set a = ? -- really?\nwhere b = ?", 2, "update \"Q?\" set a = :V0 -- really?\nwhere b = :V1"},
        {"select /* ? */ a from t where b = ?", 1, "select /* ? */ a from t where b = :V0"},
        {"update t set a = q'[who?]', b = ?", 1, "update t set a = q'[who?]', b = :V0"},
        {"update t set a = nq'{x?}', b = ?", 1, "update t set a = nq'{x?}', b = :V0"},
        {"select ? from dual", 0, "select ? from dual"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ReplaceParameterMarks(QString::fromUtf8(r.sql), r.count), QString::fromUtf8(r.expected)) << r.sql;

    // The rewritten statement is dropped; an empty result means that no error was raised.
    const auto message = [](const char* sql, int count) {
        try {
            ReplaceParameterMarks(QString::fromUtf8(sql), count);
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    };
    // The one mark takes parameter 0, so the message names parameter 1, the first left without a
    // place. Below, the marks lie inside literals, one of them never closed, so parameter 0
    // already fails.
    EXPECT_EQ(message("update t set a = ?", 2), QStringLiteral("No variable for parameter 1"));
    EXPECT_EQ(message("update t set a = '?'", 1), QStringLiteral("No variable for parameter 0"));
    EXPECT_EQ(message("update t set a = 'open ?", 1), QStringLiteral("No variable for parameter 0"));
}

TEST(ProviderText, DefaultOrderFromOrderBy)
{
    // Their order matters, since ORDER BY may give a position counted from 1: "order by 2" means
    // ID, while 0 and 4 are out of range.
    const QStringList columns{QStringLiteral("NAME"), QStringLiteral("ID"), QStringLiteral("Mixed")};
    const struct {
        const char* sql;
        // Column names in sorting order, joined by semicolons. An empty text means that no order
        // object may be returned.
        const char* fields;
        // The part of fields that sorts downwards; a column that is not listed here sorts upwards.
        const char* desc;
        // Columns wrapped in upper(), which become case-insensitive ones. So "2 desc,
        // upper(t.name)" gives ID;NAME with ID descending and NAME here.
        const char* caseIns;
    } rows[] = {
        {"select name, id from t order by 2 desc, upper(t.name)", "ID;NAME", "ID", "NAME"},
        {"select * from t order by name asc, id", "NAME;ID", "", ""},
        {"select * from t order by t.id desc, \"Mixed\" desc", "ID;Mixed", "ID;Mixed", ""},
        {"select * from t order by upper( name ) desc", "NAME", "NAME", "NAME"},
        {"select * from t where a = 'order by x' order by id for update", "ID", "", ""},
        {"select * from t order /* by name */ by id", "ID", "", ""},
        // An item that is no column leaves no order at all.
        {"select * from t order by lower(name)", "", "", ""},
        {"select * from t order by id, name || 'x'", "", "", ""},
        {"select * from t order by id nulls first", "", "", ""},
        {"select * from t order by 4", "", "", ""},
        {"select * from t order by 0", "", "", ""},
        {"select * from t", "", "", ""},
        {"select * from t order id", "", "", ""},
        {"select * from (select * from t order by id)", "", "", ""},
    };
    for (const auto& r : rows) {
        const std::unique_ptr<plat::TIndexDef> o = ParseDefaultOrder(QString::fromUtf8(r.sql), columns);
        // Has to be settled before the checks below, which read through the pointer.
        if (!*r.fields) {
            EXPECT_EQ(o, nullptr) << r.sql;
            continue;
        }
        ASSERT_NE(o, nullptr) << r.sql;
        // The default order carries no name; only its field lists describe it.
        EXPECT_EQ(o->Name, QString()) << r.sql;
        EXPECT_EQ(o->Fields, QString::fromUtf8(r.fields)) << r.sql;
        EXPECT_EQ(o->DescFields, QString::fromUtf8(r.desc)) << r.sql;
        EXPECT_EQ(o->CaseInsFields, QString::fromUtf8(r.caseIns)) << r.sql;
    }
}
