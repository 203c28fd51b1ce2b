// PL/SQL source headers: kind, name and where the executable part starts.
#include "DravikCommonSource.h"

#include <gtest/gtest.h>

namespace {
// Each string is one source line without its line break; an empty list stands for an empty source.
QList<QByteArray> lines(std::initializer_list<const char*> l)
{
    QList<QByteArray> out;
    for (const char* s : l)
        out.append(QByteArray(s));
    return out;
}
} // namespace

TEST(TextHelpersSource, HeaderKindAndName)
{
    struct Row {
        QList<QByteArray> source;
        const char* kind;
        int line;
        const char* name;
        const char* nameWithSchema;
    };
    // The line is the zero-based index where the header starts, so a comment line above it gives
    // 1. "body" counts only as the next whole word after the kind: "body_count" leaves a Package,
    // and a "body" after the name t2 changes nothing. A name ends at the first blank even inside
    // quotes, so "Do It" gives Do. Without a header the name is "?", and for an empty source it is
    // "New".
    const Row rows[] = {
        {lines({"CREATE OR REPLACE PACKAGE BODY x IS"}), "Package body", 0, "x", "x"},
        {lines({"create or replace package", "body x is"}), "Package body", 0, "x", "x"},
        {lines({"create or replace package pk is", "body_count number;"}), "Package", 0, "pk", "pk"},
        {lines({"create or replace function s.f", "return number"}), "Function", 0, "f", "s.f"},
        {lines({"-- header", "  CREATE OR REPLACE PROCEDURE \"Sc\".\"Do It\"(a number)"}), "Procedure", 1, "Do", "Sc.Do"},
        {lines({"create or replace type t as object (a number)"}), "Type", 0, "t", "t"},
        {lines({"create or replace type", "", "body t is"}), "Type body", 0, "t", "t"}, // empty lines do not stop the look
        {lines({"create or replace type", "t2 as object (a number)", "body"}), "Type", 0, "t2", "t2"},
        {lines({"create or replace and compile java source named \"Hello\" as"}), "Java source", 0, "Hello", "Hello"},
        {lines({"create or replace trigger", "  app.trg before insert on t"}), "Trigger", 0, "trg", "app.trg"},
        {lines({"ALTER TYPE t ADD ATTRIBUTE (b number)"}), "Type", 0, "t", "t"},
        {lines({"select 1 from dual"}), "", 0, "?", "?"},
        {lines({}), "", 0, "New", "New"},
    };
    for (const Row& r : rows) {
        QByteArray kind;
        // Starts at -1, which no row expects, so a routine that left it untouched would fail.
        int line = -1;
        GetSourceType(r.source, kind, line, false);
        // first() must not be called on an empty list, and one row has no lines.
        const QByteArray first = r.source.isEmpty() ? QByteArray() : r.source.first();
        EXPECT_EQ(kind, QByteArray(r.kind)) << first.constData();
        EXPECT_EQ(line, r.line) << first.constData();
        if (QByteArray(r.name).isEmpty())
            continue;
        EXPECT_EQ(GetSourceName(r.source, false, false), QByteArray(r.name)) << first.constData();
        EXPECT_EQ(GetSourceName(r.source, true, false), QByteArray(r.nameWithSchema)) << first.constData();
    }
}

TEST(TextHelpersSource, CommentsCanHideAKind)
{
    const QList<QByteArray> src = lines({"create or replace /* package */ function f", "return number"});
    QByteArray kind;
    int line = 0;
    GetSourceType(src, kind, line, false);
    EXPECT_EQ(kind, "Package"); // the comment is seen ...
    GetSourceType(src, kind, line, true);
    EXPECT_EQ(kind, "Function"); // ... unless comments are blanked
    EXPECT_EQ(GetSourceName(src, false, true), "f");

    // Starts as true, so the check after the call shows that the routine clears it when no "alter
    // type" is found.
    bool alterType = true;
    // The second argument chooses the answer for a missing header: -1 when true, 0 when false.
    // With false, 0 can thus also mean that nothing was found.
    EXPECT_EQ(FindSourceHeader(lines({"x", "y"}), true, alterType), -1);
    EXPECT_FALSE(alterType);
    EXPECT_EQ(FindSourceHeader(lines({"x", "y"}), false, alterType), 0);
    EXPECT_EQ(FindSourceHeader(lines({"x", " alter type t"}), false, alterType), 1);
    EXPECT_TRUE(alterType);
}

TEST(TextHelpersSource, ExecutablePart)
{
    struct Row {
        QList<QByteArray> source;
        const char* kind;
        int line;
        bool found;
    };
    // A trigger starts at the first "begin" or "declare" line, Java at the first non-empty line
    // after "as", which skips index 2 and gives 3. A function gives its header line, here 1 below
    // a comment. An empty kind is worked out from the source; a given one is taken as it is, so a
    // function treated as a trigger finds neither word.
    const Row rows[] = {
        {lines({"create or replace trigger t", "before insert on x", "for each row", "  begin", "null; end;"}), "", 3, true},
        {lines({"create or replace trigger t", "before insert on x", "declare", "v number;"}), "", 2, true},
        {lines({"create or replace trigger t", "before insert on x"}), "", 0, false},
        {lines({"create or replace and compile java source named x", "as", "", "public class X {}"}), "", 3, true},
        {lines({"create or replace and compile java source named x"}), "", 0, false},
        {lines({"-- c", "create or replace function f return number is"}), "", 1, true},
        {lines({"create or replace function f return number is"}), "trigger", 0, false}, // the kind given wins
        {lines({"nothing here"}), "", 0, false},
    };
    for (const Row& r : rows) {
        // Preset to the opposite of what is expected, so the routine has to write it. The flag is
        // needed because 0 is returned for "not found" and is also a valid index.
        bool found = !r.found;
        EXPECT_EQ(GetSourceBodyLine(r.source, r.kind, false, found), r.line) << r.source.first().constData();
        EXPECT_EQ(found, r.found) << r.source.first().constData();
    }
}
