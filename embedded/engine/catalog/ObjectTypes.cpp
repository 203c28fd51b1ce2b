#include "ObjectTypes.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "OracleSql.h"
#include "OracleSqlLexer.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

namespace qzdb {

namespace {

using sql::Tok;
using sql::Token;

constexpr int kTypecodeObject = 108, kTypecodeRef = 110, kTypecodeCollection = 122, kTypecodeOpaque = 58;
constexpr int kTypecodeVarray = 247, kTypecodeTable = 248;

std::string nameOf(const Token& t)
{
    return t.kind == Tok::QuotedIdent ? t.value : t.upper;
}

bool isName(const Token& t)
{
    return t.kind == Tok::Word || t.kind == Tok::QuotedIdent;
}

class Parser {
public:
    explicit Parser(const std::string& text)
    {
        sql::LexResult lex = sql::tokenize(text);
        if (lex.errorCode)
            raise(lex.errorCode);
        toks_ = std::move(lex.tokens);
        // The statement may end in ";" (and a SQL*Plus "/"), as a PL/SQL unit does.
        while (!toks_.empty() && (isOp(toks_.size() - 1, ";") || isOp(toks_.size() - 1, "/")))
            toks_.pop_back();
    }
    bool atEnd() const { return i_ >= toks_.size(); }
    bool word(const char* w) const { return !atEnd() && toks_[i_].kind == Tok::Word && toks_[i_].upper == w; }
    bool op(const char* o) const { return isOp(i_, o); }
    bool take(const char* w)
    {
        if (!word(w))
            return false;
        ++i_;
        return true;
    }
    bool takeOp(const char* o)
    {
        if (!op(o))
            return false;
        ++i_;
        return true;
    }
    [[noreturn]] void fail(int code) const
    {
        raise(code, oraMessage(code), atEnd() ? (toks_.empty() ? 0 : toks_.back().offset) : toks_[i_].offset);
    }
    void expect(const char* w, int code)
    {
        if (!take(w))
            fail(code);
    }
    void expectOp(const char* o, int code)
    {
        if (!takeOp(o))
            fail(code);
    }
    // [schema.]name
    void qualified(std::string& schema, std::string& name, int code)
    {
        if (atEnd() || !isName(toks_[i_]))
            fail(code);
        name = nameOf(toks_[i_++]);
        schema.clear();
        if (op(".") && i_ + 1 < toks_.size() && isName(toks_[i_ + 1])) {
            ++i_;
            schema = std::move(name);
            name = nameOf(toks_[i_++]);
        }
    }
    int number()
    {
        if (atEnd() || toks_[i_].kind != Tok::Number)
            fail(2017);
        return std::atoi(toks_[i_++].text.c_str());
    }
    // The text of a built-in data type up to the next "," or ")" outside parentheses.
    std::string typeText()
    {
        std::string t;
        int depth = 0;
        while (!atEnd()) {
            if (depth == 0 && (op(",") || op(")")))
                break;
            if (op("("))
                ++depth;
            else if (op(")"))
                --depth;
            if (!t.empty() && toks_[i_].spaceBefore)
                t += ' ';
            t += toks_[i_].text;
            ++i_;
        }
        return t;
    }
    size_t pos() const { return i_; }
    void seek(size_t p) { i_ = p; }

private:
    bool isOp(size_t k, const char* o) const
    {
        return k < toks_.size() && toks_[k].kind == Tok::Op && toks_[k].upper == o;
    }
    std::vector<Token> toks_;
    size_t i_ = 0;
};

// The database name under which the schema's tables are reached.
std::string schemaDatabase(Connection& conn, const std::string& schema)
{
    if (schema.empty() || schema == conn.user())
        return "main";
    if (!conn.attachSchema(schema))
        return std::string();
    return schema;
}

std::string ownerOf(Connection& conn, const std::string& schema)
{
    return schema.empty() ? conn.currentSchema() : schema;
}

ObjectType xmlType()
{
    ObjectType t;
    t.owner = "SYS";
    t.name = "XMLTYPE";
    t.typecode = kTypecodeOpaque;
    t.final = false;
    return t;
}

bool isXmlType(const std::string& owner, const std::string& name)
{
    return name == "XMLTYPE" && (owner.empty() || owner == "SYS" || owner == "PUBLIC");
}

std::string qualifiedText(const std::string& db, const char* table)
{
    return sql::quoteIdent(db) + "." + table;
}

// One attribute's stored row: (attr_type_mod, attr_type_owner, attr_type_name, decl, length,
// precision, scale), read back into a TypeAttr.
TypeAttr attrFromRow(Connection& conn, const std::string& mod, const std::string& owner, const std::string& typeName,
                     const std::string& decl)
{
    TypeAttr a;
    if (mod == "REF") {
        a.sqlt = a.typecode = kTypecodeRef;
        a.typeOwner = owner;
        a.typeName = typeName;
        a.size = 36;
        return a;
    }
    if (!owner.empty()) {
        a.sqlt = kTypecodeObject;
        a.typeOwner = owner;
        a.typeName = typeName;
        a.size = 2000;
        if (isXmlType(owner, typeName)) {
            a.typecode = kTypecodeOpaque;
        } else {
            std::optional<ObjectType> t = findObjectType(conn, owner, typeName);
            a.typecode = t ? t->typecode : kTypecodeObject;
        }
        return a;
    }
    OracleColumnType c = parseOracleDeclType(decl);
    a.sqlt = c.sqlt;
    a.size = c.size;
    a.precision = c.precision;
    a.scale = c.scale;
    a.charLength = c.charLength;
    a.national = c.national;
    a.typeName = c.typeName;
    // The type codes of the published interface for the built-in types.
    switch (c.sqlt) {
    case 1: a.typecode = c.typeName == "VARCHAR" ? 1 : 9; break;
    case 2: a.typecode = 2; break;
    case 23: a.typecode = 95; break;
    case 187: case 188: case 232: a.scale = c.precision; a.precision = 0; a.typecode = c.sqlt; break;
    default: a.typecode = c.sqlt; break;
    }
    return a;
}

struct ParsedAttr {
    std::string name, mod, owner, typeName, decl;
    int length = 0, precision = 0, scale = 0;
    bool hasPrecision = false, hasScale = false;
};

// A data type in a type's definition: REF t, a named type, or a built-in type.
ParsedAttr parseDataType(Parser& p, Connection& conn, const std::string& selfOwner, const std::string& selfName)
{
    ParsedAttr a;
    const size_t start = p.pos();
    if (p.take("REF")) {
        std::string schema, name;
        p.qualified(schema, name, 902);
        a.mod = "REF";
        a.owner = ownerOf(conn, schema);
        a.typeName = name;
        const bool self = a.owner == selfOwner && name == selfName;
        if (!self && !findObjectType(conn, a.owner, name))
            raise(902, oraMessage(902));
        return a;
    }
    std::string text = p.typeText();
    if (text.empty())
        p.fail(902);
    OracleColumnType c = parseOracleDeclType(text);
    if (!c.known)
        p.fail(902);
    if (c.sqlt == kTypecodeObject) {
        p.seek(start);
        std::string schema, name;
        p.qualified(schema, name, 902);
        if (!p.atEnd() && !p.op(",") && !p.op(")"))
            p.fail(902);
        if (isXmlType(schema, name)) {
            a.owner = "SYS";
            a.typeName = "XMLTYPE";
            return a;
        }
        a.owner = ownerOf(conn, schema);
        a.typeName = name;
        // A type holds itself only through a REF.
        if ((a.owner == selfOwner && name == selfName) || !findObjectType(conn, a.owner, name))
            raise(902, oraMessage(902));
        return a;
    }
    if (c.sqlt == 8 || c.sqlt == 24 || c.sqlt == 104 || c.sqlt == 100 || c.sqlt == 101)
        raise(902, oraMessage(902)); // LONG, LONG RAW, ROWID: no attribute types; binary floats not served
    a.decl = text;
    a.typeName = c.typeName;
    a.length = c.sqlt == 2 ? 22 : c.size;
    if (c.sqlt == 2 && c.precision > 0) {
        a.precision = c.precision;
        a.hasPrecision = true;
        if (c.scale != -127) {
            a.scale = c.scale;
            a.hasScale = true;
        }
    } else if (c.sqlt == 187 || c.sqlt == 188 || c.sqlt == 232) {
        // The dictionary names timestamps with their precision, as Oracle does.
        a.scale = c.precision;
        a.hasScale = true;
        a.typeName = "TIMESTAMP(" + std::to_string(c.precision) + ")" + c.typeName.substr(9);
    }
    return a;
}

// Tables of other schemas may use the type: their schemas are looked at too (attached
// before the transaction, which ATTACH cannot join).
void attachEverySchema(Connection& conn)
{
    for (const std::string& name : Catalog(conn.folder()).userNames())
        if (name != conn.user())
            conn.attachSchema(name);
}

// Types and tables of the schema that use the type (by value or by REF).
bool hasDependents(Connection& conn, const std::string& db, const std::string& owner, const std::string& name)
{
    SqliteStatement types(conn.db(), "SELECT 1 FROM " + qualifiedText(db, "qz_type_attrs") +
                               " WHERE attr_type_owner = ?1 AND attr_type_name = ?2 AND type_name <> ?2");
    types.bind(1, owner).bind(2, name);
    if (types.row())
        return true;
    SqliteStatement cols(conn.db(), "SELECT 1 FROM " + qualifiedText(db, "sqlite_master") + " m, pragma_table_info(m.name, " +
                              sql::quoteString(db) + ") c WHERE m.type = 'table' AND (upper(c.type) = ?1 OR "
                              "upper(c.type) = ?2 OR upper(c.type) = 'REF ' || ?1 OR upper(c.type) = 'REF ' || ?2)");
    cols.bind(1, name).bind(2, owner + "." + name);
    if (cols.row())
        return true;
    // Tables of other schemas name the type with its owner; object tables are of it.
    for (const std::string& other : conn.attachedSchemas()) {
        SqliteStatement q(conn.db(), "SELECT 1 FROM " + qualifiedText(other, "sqlite_master") + " m, pragma_table_info(m.name, " +
                               sql::quoteString(other) + ") c WHERE m.type = 'table' AND (upper(c.type) = ?1 OR "
                               "upper(c.type) = 'REF ' || ?1)");
        q.bind(1, owner + "$$" + name);
        if (q.row())
            return true;
    }
    SqliteStatement tables(conn.db(), "SELECT 1 FROM " + qualifiedText(db, "qz_object_tables") + " WHERE type_owner = ?1 AND "
                            "type_name = ?2");
    tables.bind(1, owner).bind(2, name);
    return tables.row();
}

void forgetType(Connection& conn, const std::string& db, const std::string& name)
{
    SqliteStatement(conn.db(), "DELETE FROM " + qualifiedText(db, "qz_type_attrs") + " WHERE type_name = ?1").bind(1, name).run();
    SqliteStatement(conn.db(), "DELETE FROM " + qualifiedText(db, "qz_types") + " WHERE type_name = ?1").bind(1, name).run();
}

void storeAttr(Connection& conn, const std::string& db, const std::string& type, int no, const ParsedAttr& a)
{
    SqliteStatement q(conn.db(), "INSERT INTO " + qualifiedText(db, "qz_type_attrs") +
                           "(type_name, attr_no, attr_name, attr_type_mod, attr_type_owner, attr_type_name, decl, "
                           "length, precision, scale) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    q.bind(1, type).bind(2, no).bindOrNull(3, a.name).bindOrNull(4, a.mod).bindOrNull(5, a.owner);
    q.bind(6, a.typeName).bindOrNull(7, a.decl);
    if (a.length > 0)
        q.bind(8, a.length);
    if (a.hasPrecision)
        q.bind(9, a.precision);
    if (a.hasScale)
        q.bind(10, a.scale);
    q.run();
}

void createType(Connection& conn, Parser& p, bool orReplace)
{
    std::string schema, name;
    p.qualified(schema, name, 902);
    if (p.word("BODY") && name == "BODY")
        raise(3001, "unimplemented feature (CREATE TYPE BODY)");
    const std::string owner = ownerOf(conn, schema);
    const std::string db = schemaDatabase(conn, schema);
    if (db.empty())
        raise(1435, oraMessage(1435));
    if (isXmlType(owner, name))
        raise(955, oraMessage(955));
    p.take("FORCE");
    if (p.take("OID"))
        p.typeText();
    if (p.word("UNDER"))
        raise(3001, "unimplemented feature (subtypes)");
    if (!p.take("AS") && !p.take("IS"))
        p.fail(922);

    struct Def {
        int typecode = kTypecodeObject;
        bool final = true;
        int kind = 0, bound = 0;
        std::vector<ParsedAttr> attrs;
    } def;
    if (p.take("OBJECT")) {
        p.expectOp("(", 906);
        do {
            ParsedAttr a;
            if (p.atEnd())
                p.fail(904);
            if (p.word("MEMBER") || p.word("STATIC") || p.word("MAP") || p.word("ORDER") || p.word("CONSTRUCTOR"))
                raise(3001, "unimplemented feature (type methods)");
            std::string none, attrName;
            p.qualified(none, attrName, 904);
            if (!none.empty())
                p.fail(904);
            ParsedAttr t = parseDataType(p, conn, owner, name);
            t.name = attrName;
            if (attrName.size() > 30)
                raise(972, oraMessage(972));
            for (const ParsedAttr& other : def.attrs)
                if (other.name == attrName)
                    raise(957, oraMessage(957));
            def.attrs.push_back(std::move(t));
        } while (p.takeOp(","));
        p.expectOp(")", 907);
        for (;;) {
            if (p.take("NOT")) {
                if (p.take("FINAL"))
                    def.final = false;
                else
                    p.expect("INSTANTIABLE", 922);
            } else if (!p.take("FINAL") && !p.take("INSTANTIABLE")) {
                break;
            }
        }
    } else {
        def.typecode = kTypecodeCollection;
        if (p.take("VARRAY") || (p.take("VARYING") && p.take("ARRAY"))) {
            def.kind = kTypecodeVarray;
            p.expectOp("(", 906);
            def.bound = p.number();
            p.expectOp(")", 907);
        } else if (p.take("TABLE")) {
            def.kind = kTypecodeTable;
        } else {
            p.fail(922);
        }
        p.expect("OF", 922);
        def.attrs.push_back(parseDataType(p, conn, owner, name));
        if (def.attrs.back().mod.empty() && def.attrs.back().owner == owner && def.attrs.back().typeName == name)
            raise(902, oraMessage(902));
        p.take("NOT") && p.take("NULL");
    }
    if (!p.atEnd())
        p.fail(922);

    SqliteStatement exists(conn.db(), "SELECT 1 FROM " + qualifiedText(db, "qz_types") + " WHERE type_name = ?1");
    exists.bind(1, name);
    const bool existed = exists.row();
    if (existed && !orReplace)
        raise(955, oraMessage(955));

    conn.commit();
    attachEverySchema(conn);
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    try {
        if (existed) {
            if (hasDependents(conn, db, owner, name))
                raise(2303, oraMessage(2303));
            forgetType(conn, db, name);
        }
        SqliteStatement q(conn.db(), "INSERT INTO " + qualifiedText(db, "qz_types") +
                               "(type_name, typecode, final, coll_type, upper_bound) VALUES (?1, ?2, ?3, ?4, ?5)");
        q.bind(1, name).bind(2, def.typecode == kTypecodeObject ? "OBJECT" : "COLLECTION");
        q.bind(3, def.final ? "YES" : "NO");
        q.bindOrNull(4, def.kind == kTypecodeVarray ? "VARYING ARRAY" : def.kind == kTypecodeTable ? "TABLE" : "");
        if (def.kind == kTypecodeVarray)
            q.bind(5, def.bound);
        q.run();
        int no = 0;
        for (const ParsedAttr& a : def.attrs)
            storeAttr(conn, db, name, def.typecode == kTypecodeObject ? ++no : 0, a);
    } catch (...) {
        conn.rollback();
        throw;
    }
    conn.commit();
}

void dropType(Connection& conn, Parser& p)
{
    std::string schema, name;
    p.qualified(schema, name, 4050);
    if (name == "BODY" && !p.atEnd())
        raise(3001, "unimplemented feature (DROP TYPE BODY)");
    const bool force = p.take("FORCE");
    if (!force)
        p.take("VALIDATE");
    if (!p.atEnd())
        p.fail(933);
    const std::string owner = ownerOf(conn, schema);
    const std::string db = schemaDatabase(conn, schema);
    if (isXmlType(owner, name))
        raise(1031, oraMessage(1031));
    if (db.empty() || !findObjectType(conn, owner, name))
        raise(4043, "object " + name + " does not exist");
    conn.commit();
    attachEverySchema(conn);
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    try {
        if (!force && hasDependents(conn, db, owner, name))
            raise(2303, oraMessage(2303));
        forgetType(conn, db, name);
    } catch (...) {
        conn.rollback();
        throw;
    }
    conn.commit();
}

} // namespace

std::optional<ObjectType> findObjectType(Connection& conn, const std::string& schemaIn, const std::string& name)
{
    const std::string owner = ownerOf(conn, schemaIn);
    if (isXmlType(owner, name) || (name == "XMLTYPE" && schemaIn.empty()))
        return xmlType();
    const std::string db = schemaDatabase(conn, owner == conn.user() ? std::string() : owner);
    if (db.empty())
        return std::nullopt;
    Connection::TrustedScope trust(conn);
    ObjectType t;
    {
        SqliteStatement q(conn.db(), "SELECT typecode, final, coll_type, upper_bound FROM " + qualifiedText(db, "qz_types") +
                               " WHERE type_name = ?1");
        q.bind(1, name);
        if (!q.row())
            return std::nullopt;
        t.owner = owner;
        t.name = name;
        t.typecode = q.text(0) == "COLLECTION" ? kTypecodeCollection : kTypecodeObject;
        t.final = q.text(1) != "NO";
        const std::string kind = q.text(2);
        t.collectionKind = kind == "VARYING ARRAY" ? kTypecodeVarray : kind == "TABLE" ? kTypecodeTable : 0;
        t.upperBound = q.integer(3);
    }
    struct Row {
        std::string name, mod, owner, typeName, decl;
    };
    std::vector<Row> rows;
    {
        SqliteStatement q(conn.db(), "SELECT attr_name, attr_type_mod, attr_type_owner, attr_type_name, decl FROM " +
                               qualifiedText(db, "qz_type_attrs") + " WHERE type_name = ?1 ORDER BY attr_no");
        q.bind(1, name);
        while (q.row())
            rows.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)});
    }
    for (const Row& r : rows) {
        TypeAttr a = attrFromRow(conn, r.mod, r.owner, r.typeName, r.decl);
        a.name = r.name;
        if (t.typecode == kTypecodeCollection)
            t.element = a;
        else
            t.attrs.push_back(a);
    }
    return t;
}

bool isTypeStatement(const std::string& text)
{
    sql::LexResult lex = sql::tokenize(text);
    const auto& k = lex.tokens;
    auto w = [&](size_t i) { return i < k.size() && k[i].kind == Tok::Word ? k[i].upper : std::string(); };
    size_t i = 1;
    if (w(0) == "CREATE") {
        if (w(1) == "OR" && w(2) == "REPLACE")
            i = 3;
        while (w(i) == "EDITIONABLE" || w(i) == "NONEDITIONABLE")
            ++i;
        return w(i) == "TYPE";
    }
    return w(0) == "DROP" && w(1) == "TYPE";
}

void runTypeStatement(Connection& conn, const std::string& text)
{
    conn.objectTypes().clear();
    Parser p(text);
    if (p.take("DROP")) {
        p.expect("TYPE", 950);
        return dropType(conn, p);
    }
    p.expect("CREATE", 900);
    bool orReplace = false;
    if (p.take("OR")) {
        p.expect("REPLACE", 922);
        orReplace = true;
    }
    while (p.take("EDITIONABLE") || p.take("NONEDITIONABLE")) {}
    p.expect("TYPE", 901);
    createType(conn, p, orReplace);
}

} // namespace qzdb
