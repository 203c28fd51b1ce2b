/*
 * Makes Oracle SQL on object types, REFs and object tables run on SQLite. rewriteObjectSql
 * tokenizes a statement, lets mayHoldObjects screen it, and has Rewriter turn object syntax into
 * qz_ function calls or plain column declarations. Those functions, which registerObjectFunctions
 * must install on the connection before rewritten SQL runs, pass objects around as encoded text
 * and convert their parts with fieldOf and resultField. Types come from cachedObjectType, while
 * qz_object_tables and qz_oids tell which tables hold objects and which object id a row got.
 * rowObject, insertRowObject and updateRowObject use the same tables to read and write whole rows
 * through a REF.
 */
#include "ObjectSql.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraDecimal.h"
#include "OraError.h"
#include "OraValues.h"
#include "OracleSql.h"
#include "OracleSqlInternal.h"
#include "OracleSqlLexer.h"
#include "Rowid.h"

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <set>

namespace qzdb {

namespace {

using sql::Tok;
using sql::Token;

// Types with this typecode have one `element` description and an upper bound where object types
// have a list of attributes.
constexpr int kTypecodeCollection = 122;

bool isName(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::QuotedIdent; }
// Unquoted names compare in upper case, quoted ones exactly as written: emp gives EMP, "emp" stays
// emp.
std::string nameOf(const Token& t) { return t.kind == Tok::QuotedIdent ? t.value : t.upper; }

// Maps a schema to the SQLite database holding it: the connected user's own schema is main,
// another one is attached on demand under its own name. The result is empty when the schema cannot
// be attached, which callers have to test before building SQL from it.
std::string dbOf(Connection& conn, const std::string& owner)
{
    if (owner.empty() || owner == conn.user())
        return "main";
    return conn.attachSchema(owner) ? owner : std::string();
}

// The way back from dbOf: main, or no database name, stands for the connected user.
std::string ownerOfDb(Connection& conn, const std::string& dbName)
{
    return dbName.empty() || dbName == "main" ? conn.user() : dbName;
}

// Pads the number to five digits, so 932 gives "ORA-00932: " in front of the text.
std::string oraText(int code, const std::string& text)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    return head + text;
}

std::string repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Whether a name can stand in a declared column type as it is.
bool plainName(const std::string& s)
{
    // "$$" is what declOfNamed puts between owner and type name, and namedColumnType splits at its
    // first occurrence; a name containing it would be cut in the wrong place.
    if (s.empty() || s.find("$$") != std::string::npos)
        return false;
    // Lower case is refused because namedColumnType upper-cases the declaration before it looks
    // the type up, so such a name would not be found again.
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#'))
            return false;
    return true;
}

// The declared column type that names a type of `owner`.`name` for a table of `tableOwner`.
std::string declOfNamed(const std::string& owner, const std::string& name, const std::string& tableOwner, bool ref)
{
    // Raises rather than returning a fault; rewriteObjectSql catches it and reports it as the
    // error of the statement. itemType checks plainName first to avoid the raise.
    if (!plainName(owner) || !plainName(name))
        raise(3001, "unimplemented feature (columns of a type whose name needs quotes)");
    // For a table of HR, the type HR.ADDR is declared as ADDR, SALES.ADDR as SALES$$ADDR and a REF
    // to the latter as REF SALES$$ADDR. namedColumnType reads these forms back.
    std::string t = owner == "SYS" && name == "XMLTYPE" ? std::string("XMLTYPE")
                    : owner == tableOwner                ? name
                                                         : owner + "$$" + name;
    return ref ? "REF " + t : t;
}

// ---- conversions of values into stored attribute text -----------------------------------

std::string numberTextOf(sqlite3* db, sqlite3_value* v, int& code)
{
    // Brings integer, floating and text values to one decimal spelling. `code` is written only on
    // failure, so the caller must set it to 0 first.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return numberText(static_cast<int64_t>(sqlite3_value_int64(v)));
    // exactNumberOf gets the first chance, so that digits a double cannot hold are kept where they
    // are known; the double itself is converted only when that fails.
    case SQLITE_FLOAT: {
        Decimal d;
        if (!exactNumberOf(db, v, d))
            d = decimalFromDouble(sqlite3_value_double(v));
        return decimalText(d);
    }
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        Decimal d;
        if (!p || !decimalFromText(p, d)) {
            code = 1722;
            return std::string();
        }
        return decimalText(d);
    }
    }
}

// The text must be fetched before its byte count, since sqlite3_value_text may convert the value
// and the count then refers to the converted text. NULL gives an empty string, so callers that
// tell the two apart test the type first.
std::string valueText(sqlite3_value* v)
{
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

bool textAttr(int sqlt)
{
    return sqlt == 1 || sqlt == 96 || sqlt == 112 || sqlt == 8;
}

// Converts one SQL value into the field of attribute `a`; 0 or the ORA number of the fault.
int fieldOf(Connection& conn, const TypeAttr& a, sqlite3_value* v, ObjField& f, std::string& why)
{
    // Clears the field first, and a NULL value leaves it that way whatever the attribute's type.
    // On a fault, `why` may stay empty; callers then use the standard message of the returned
    // number. The order of the tests below matters: objects and REFs are sorted out before text is
    // taken as a plain scalar.
    f = ObjField{};
    const int vt = sqlite3_value_type(v);
    if (vt == SQLITE_NULL)
        return 0;
    // A BLOB is not read as text here; the branches that accept binary data fetch its bytes
    // themselves.
    const std::string text = vt == SQLITE_BLOB ? std::string() : valueText(v);
    if (a.sqlt == 108 && a.typecode != 58) {
        std::optional<ObjRecord> r = decodeRecord(text);
        // The type must match exactly by its "OWNER.NAME" key. An HR.ADDR object given to an
        // attribute of type HR.PHONE fails with 932, "expected HR.PHONE got HR.ADDR"; a value that
        // is no object is reported as CHAR or NUMBER.
        if (!r || r->typeKey != a.typeOwner + "." + a.typeName) {
            why = "inconsistent datatypes: expected " + a.typeOwner + "." + a.typeName + " got " +
                  (r ? r->typeKey : std::string(vt == SQLITE_TEXT ? "CHAR" : "NUMBER"));
            return 932;
        }
        f.kind = ObjField::Record;
        f.record = std::make_shared<ObjRecord>(std::move(*r));
        return 0;
    }
    if (a.sqlt == 110) {
        // A REF travels through SQL in its column form but is kept in the field without that
        // wrapping; resultField and bindField put it back with refColumnText.
        std::optional<std::string> ref = refOfColumnText(text);
        if (!ref) {
            why = "inconsistent datatypes: expected REF " + a.typeOwner + "." + a.typeName + " got CHAR";
            return 932;
        }
        f.kind = ObjField::Scalar;
        f.text = *ref;
        return 0;
    }
    // Objects and REFs are ordinary TEXT to SQLite, so without this test a text attribute would
    // silently store their encoding.
    if (vt == SQLITE_TEXT && (looksLikeRecord(text) || refOfColumnText(text))) {
        why = "inconsistent datatypes: expected " + a.typeName + " got an object";
        return 932;
    }
    f.kind = ObjField::Scalar;
    if (a.sqlt == 2) {
        int code = 0;
        f.text = numberTextOf(conn.db(), v, code);
        return code;
    }
    if (a.sqlt == 12 || a.sqlt == 187 || a.sqlt == 188 || a.sqlt == 232) {
        DateTime dt;
        // The comma expression sets `why` and then returns 932. Dates are accepted as text only;
        // text that does not parse gives 1861 with the standard message.
        if (vt != SQLITE_TEXT)
            return why = "inconsistent datatypes: expected DATE got NUMBER", 932;
        if (!parseDateTime(text, dt))
            return 1861;
        // Stored in one fixed format for each attribute type, so the way the date was written in
        // the statement does not survive; timestamps are written with the attribute's scale.
        f.text = a.sqlt == 12 ? formatDate(dt) : formatTimestamp(dt, a.scale);
        return 0;
    }
    if (a.sqlt == 23 || a.sqlt == 113) {
        // Binary attributes are held as hex digits. Text input goes through its bytes and back,
        // which rejects anything but hex with 1465 and gives equal bytes equal text.
        if (vt == SQLITE_BLOB) {
            f.text = hexText(sqlite3_value_blob(v), static_cast<size_t>(sqlite3_value_bytes(v)));
            return 0;
        }
        std::string bytes;
        if (!hexToBytes(text, bytes))
            return 1465;
        f.text = hexText(bytes.data(), bytes.size());
        return 0;
    }
    // A number meant for a text attribute is spelled by the same code as a number attribute, not
    // by SQLite's own conversion to text.
    if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
        int code = 0;
        f.text = numberTextOf(conn.db(), v, code);
        return code;
    }
    f.text = vt == SQLITE_BLOB ? hexText(sqlite3_value_blob(v), static_cast<size_t>(sqlite3_value_bytes(v))) : text;
    // The limit counts bytes, and a size of 0 means none: 11 bytes for an attribute of 10 fail
    // with 6502. The codes 112 and 8 are exempt.
    if (textAttr(a.sqlt) && a.sqlt != 112 && a.sqlt != 8 && a.size > 0 && f.text.size() > static_cast<size_t>(a.size)) {
        why = "value too large for an attribute of " + std::to_string(a.size) + " bytes";
        return 6502;
    }
    // Pads with blanks after the limit test: 'AB' with a charLength of 5 is stored as 'AB' and
    // three blanks. Shorter text from a later qz_setattr gets the same treatment, because it comes
    // through here too.
    if (a.sqlt == 96 && a.charLength > 0 && f.text.size() < static_cast<size_t>(a.charLength))
        f.text.append(static_cast<size_t>(a.charLength) - f.text.size(), ' ');
    return 0;
}

// Hands the value of a field of attribute `a` to SQLite as a column of its type would be.
void resultField(sqlite3_context* c, const TypeAttr& a, const ObjField& f)
{
    // The reverse of fieldOf. SQLITE_TRANSIENT makes SQLite copy the data, which is required since
    // the strings built here are gone when the function returns.
    if (f.kind == ObjField::Null)
        return sqlite3_result_null(c);
    if (f.kind == ObjField::Record) {
        const std::string t = encodeRecord(*f.record);
        return sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (a.sqlt == 2) {
        Decimal d;
        // Text that does not parse as a number falls through to the last line and is handed over
        // as text.
        if (decimalFromText(f.text, d))
            return resultDecimal(c, d);
    }
    if (a.sqlt == 110) {
        const std::string t = refColumnText(f.text);
        return sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (a.sqlt == 23 || a.sqlt == 113) {
        std::string bytes;
        if (hexToBytes(f.text, bytes))
            return sqlite3_result_blob(c, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    sqlite3_result_text(c, f.text.data(), static_cast<int>(f.text.size()), SQLITE_TRANSIENT);
}

// The pointer is the one registerObjectFunctions passed in; the functions do not own it, so the
// Connection has to outlive them.
Connection* connOf(sqlite3_context* c) { return static_cast<Connection*>(sqlite3_user_data(c)); }

// An empty `text` selects the standard message of the code, which is how faults without a special
// wording are passed on. The caller must return right after, so that no later result replaces the
// error.
void fail(sqlite3_context* c, int code, const std::string& text)
{
    const std::string m = oraText(code, text.empty() ? oraMessage(code) : text);
    sqlite3_result_error(c, m.c_str(), -1);
}

// qz_object('OWNER.NAME', value, ...): the constructor of an object or collection type.
void fnObject(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    // argv[0] is the type key the rewrite puts in front, and the values follow it. They are
    // converted one by one, and the first that does not fit its attribute ends the call with that
    // fault.
    Connection& conn = *connOf(c);
    const std::string key = valueText(argv[0]);
    auto t = cachedObjectType(conn, key);
    if (!t)
        return fail(c, 902, "");
    ObjRecord r;
    r.typeKey = key;
    const bool collection = t->typecode == kTypecodeCollection;
    r.kind = collection ? 'C' : 'O';
    // argv[0] is not a value, so four arguments mean three attributes or elements.
    const int n = argc - 1;
    if (!collection && n != static_cast<int>(t->attrs.size()))
        return fail(c, 2315, "incorrect number of arguments for default constructor");
    // An upper bound of 0 means no limit. With a bound of 3, four elements fail with 22909 and
    // three or fewer pass, including an empty collection.
    if (collection && t->upperBound > 0 && n > t->upperBound)
        return fail(c, 22909, "exceeded maximum VARRAY limit");
    for (int i = 0; i < n; ++i) {
        ObjField f;
        std::string why;
        // Elements of a collection share one description, while an object has one for each
        // position; argv is shifted by one because of the type key.
        if (int code = fieldOf(conn, collection ? t->element : t->attrs[static_cast<size_t>(i)], argv[i + 1], f, why))
            return fail(c, code, why);
        r.fields.push_back(std::move(f));
    }
    const std::string out = encodeRecord(r);
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// qz_number('text'): a number literal with all its digits, for the attribute it is given to.
void fnNumber(sqlite3_context* c, int, sqlite3_value** argv)
{
    Decimal d;
    if (!decimalFromText(valueText(argv[0]), d))
        return fail(c, 1722, "");
    resultDecimal(c, d);
}

// qz_attr(object, 'NAME', ...): an attribute, through embedded objects and REFs.
void fnAttr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    Connection& conn = *connOf(c);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    // `text` holds the object or REF reached so far, and each name is looked up in it. For
    // qz_attr(p.boss, 'ADDR', 'CITY') with a REF in p.boss, the first round loads the row and puts
    // its ADDR object into `text`, and the second decodes that and returns CITY.
    std::string text = valueText(argv[0]);
    std::optional<ObjRecord> r;
    for (int k = 1; k < argc; ++k) {
        if (std::optional<std::string> ref = refOfColumnText(text)) {
            std::optional<RowRef> rr = parseRowRef(*ref);
            r = rr ? rowObject(conn, *rr) : std::nullopt;
            if (!r)
                return sqlite3_result_null(c); // a dangling REF gives NULL attributes
        } else if (!(r = decodeRecord(text))) {
            return fail(c, 904, "\"" + valueText(argv[k]) + "\": invalid identifier");
        }
        auto t = cachedObjectType(conn, r->typeKey);
        const std::string want = valueText(argv[k]);
        size_t i = 0;
        while (t && i < t->attrs.size() && t->attrs[i].name != want)
            ++i;
        // Attributes and fields run in parallel, so the position found in the type is the index in
        // the record. The range test covers a record holding fewer fields than its type has
        // attributes.
        if (!t || i == t->attrs.size() || i >= r->fields.size())
            return fail(c, 904, "\"" + want + "\": invalid identifier");
        const TypeAttr& a = t->attrs[i];
        const ObjField& f = r->fields[i];
        if (k + 1 == argc)
            return resultField(c, a, f);
        // A NULL on the way makes the whole chain NULL, unlike in fnSetAttr, where it is an error.
        if (f.kind == ObjField::Null)
            return sqlite3_result_null(c);
        // A REF must get its column form back, or refOfColumnText would not recognise it in the
        // next round.
        text = f.kind == ObjField::Record ? encodeRecord(*f.record) : refColumnText(f.text);
    }
}

// The object id row `rowid` of the object table got when it was inserted; 0 when none.
int64_t objectId(Connection& conn, const std::string& owner, const std::string& table, int64_t rowid)
{
    // Returns 0 as well when the schema cannot be reached or has no qz_oids table. Callers compare
    // the result with the id inside a REF, so a 0 does not match a REF that carries a real id.
    const std::string db = dbOf(conn, owner);
    if (db.empty())
        return 0;
    Connection::TrustedScope trust(conn);
    sqlite3_stmt* q = nullptr;
    const std::string sql =
        "SELECT oid FROM " + sql::quoteIdent(db) + ".qz_oids WHERE table_name = ?1 AND row_id = ?2";
    int64_t oid = 0;
    if (sqlite3_prepare_v2(conn.db(), sql.c_str(), -1, &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(q, 2, rowid);
        if (sqlite3_step(q) == SQLITE_ROW)
            oid = sqlite3_column_int64(q, 0);
    }
    sqlite3_finalize(q);
    return oid;
}

// qz_setattr(object, value, 'NAME', ...): the object with one attribute (through embedded
// objects) changed; a NULL object has no attributes to change (ORA-06530).
void fnSetAttr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    Connection& conn = *connOf(c);
    // Arguments are the object, the new value and then the path. All but the last name step into
    // embedded objects, and the last one names the attribute that fieldOf overwrites with argv[1].
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return fail(c, 6530, "Reference to uninitialized composite");
    std::optional<ObjRecord> top = decodeRecord(valueText(argv[0]));
    if (!top)
        return fail(c, 932, "inconsistent datatypes: expected an object got CHAR");
    // `r` points into `top`, and embedded records are reached by pointer, so a change made deep
    // down is part of `top` when it is encoded at the end. `top` must not be reassigned or moved
    // while `r` is in use.
    ObjRecord* r = &*top;
    for (int k = 2; k < argc; ++k) {
        auto t = cachedObjectType(conn, r->typeKey);
        const std::string want = valueText(argv[k]);
        size_t i = 0;
        while (t && i < t->attrs.size() && t->attrs[i].name != want)
            ++i;
        if (!t || i == t->attrs.size())
            return fail(c, 904, "\"" + want + "\": invalid identifier");
        // A record shorter than its type is filled up with empty fields first, so that attributes
        // past its end can be set too.
        if (r->fields.size() < t->attrs.size())
            r->fields.resize(t->attrs.size());
        ObjField& f = r->fields[i];
        if (k + 1 == argc) {
            std::string why;
            if (int code = fieldOf(conn, t->attrs[i], argv[1], f, why))
                return fail(c, code, why);
            break;
        }
        // Only embedded objects can be entered: a NULL one has nothing to change, and a REF is not
        // followed here because the row it points to is a separate object.
        if (f.kind != ObjField::Record || !f.record)
            return fail(c, 6530, "Reference to uninitialized composite");
        r = f.record.get();
    }
    const std::string out = encodeRecord(*top);
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// qz_ref('OWNER.TABLE', rowid): the REF of a row of an object table.
void fnRef(sqlite3_context* c, int, sqlite3_value** argv)
{
    const std::string key = valueText(argv[0]);
    const size_t dot = key.find('.');
    // A NULL rowid, as an outer join yields for an unmatched row, gives a NULL REF and no error.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || dot == std::string::npos)
        return sqlite3_result_null(c);
    int64_t rowid = 0;
    // The rowid comes as SQLite's integer or in the text form rowidFromText understands; other
    // text fails with 1410.
    if (sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
        rowid = sqlite3_value_int64(argv[1]);
    } else if (auto id = rowidFromText(valueText(argv[1]))) {
        rowid = *id;
    } else {
        return fail(c, 1410, "");
    }
    const std::string owner = key.substr(0, dot), table = key.substr(dot + 1);
    // The REF carries the object id besides the rowid. rowObject compares the two later, to notice
    // that a deleted row's rowid has been taken by another row.
    const std::string out = refColumnText(rowRefValue(owner, table, rowid, objectId(*connOf(c), owner, table, rowid)));
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// qz_deref(ref): the row object, NULL for a dangling REF.
void fnDeref(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    // Two outcomes are kept apart: text that is no REF at all is a type error, whereas a REF whose
    // row cannot be found gives NULL.
    std::optional<std::string> ref = refOfColumnText(valueText(argv[0]));
    if (!ref)
        return fail(c, 932, "inconsistent datatypes: expected REF got CHAR");
    std::optional<RowRef> rr = parseRowRef(*ref);
    std::optional<ObjRecord> r = rr ? rowObject(*connOf(c), *rr) : std::nullopt;
    if (!r)
        return sqlite3_result_null(c);
    const std::string out = encodeRecord(*r);
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// qz_xmltype(text): an XMLTYPE value from its text, which must be a document or fragment.
void fnXmlType(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const std::string t = valueText(argv[0]);
    // This is a shallow look, not a parse: the first character that is not a blank must be "<" and
    // a ">" must occur somewhere. '  <a/>' passes unchanged, blanks included; 'abc' and empty text
    // fail with 31011.
    const size_t i = t.find_first_not_of(" \t\r\n");
    if (i == std::string::npos || t[i] != '<' || t.find('>') == std::string::npos)
        return fail(c, 31011, "XML parsing failed");
    sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// qz_xmltext(xml): getClobVal() and getStringVal() of an XMLTYPE value.
void fnXmlText(sqlite3_context* c, int, sqlite3_value** argv)
{
    // An XMLTYPE value is held as its plain text, so it passes through as it is, NULL included.
    sqlite3_result_value(c, argv[0]);
}

// ---- the rewrite ------------------------------------------------------------------------

class Rewriter {
public:
    // Edits are kept beside the tokens, in vectors of the same length, and t_ itself stays
    // untouched. Token indexes therefore remain valid through all the rules, and look-aheads see
    // the statement as it was written even where a part is already replaced.
    Rewriter(Connection& conn, std::vector<Token> toks)
        : conn_(conn), t_(std::move(toks)), prefix_(t_.size()), suffix_(t_.size()), repl_(t_.size()),
          replaced_(t_.size(), false), skip_(t_.size(), false)
    {
    }

    // True means that `out` holds something to act on: new SQL, prelude statements or an error.
    // False leaves the statement as it was. For DROP TABLE `out.sql` stays empty, and
    // rewriteObjectSql then fills in the original text.
    bool run(ObjectRewrite& out)
    {
        if (t_.empty())
            return false;
        if (word(0, "CREATE")) {
            // CREATE [OR REPLACE] [FORCE] VIEW ... AS SELECT: the query's object expressions
            for (size_t k = 1; k < t_.size() && k < 6; ++k)
                if (word(k, "VIEW"))
                    return query(out);
            return createTable(out);
        }
        if (word(0, "DROP") && word(1, "TABLE")) {
            size_t i = 2;
            std::string schema, name;
            if (!qualified(i, schema, name))
                return false;
            const std::string db = dbOf(conn_, schema);
            if (db.empty())
                return false;
            // Removes the bookkeeping for a dropped table of any kind. Without this, a later
            // ordinary table of the same name would still be taken for an object table.
            for (const char* cat : {".qz_object_tables", ".qz_oids"})
                out.prelude.push_back("DELETE FROM " + sql::quoteIdent(db) + cat + " WHERE table_name = " +
                                      sql::quoteString(name));
            return true;
        }
        if (!(word(0, "SELECT") || word(0, "WITH") || word(0, "INSERT") || word(0, "UPDATE") || word(0, "DELETE") ||
              word(0, "MERGE") || op(0, "(")))
            return false;
        expressions();
        if (!changed_)
            return false;
        // Has to follow expressions(), since it recognises changed items by the marks left there;
        // it also fills itemTypes_, which is handed out below.
        nameSelectItems();
        out.sql = text();
        out.selectTypes = std::move(itemTypes_);
        return true;
    }

private:
    // For views and CREATE TABLE ... AS SELECT: the expressions are rewritten, but no aliases are
    // added and no item types are reported.
    bool query(ObjectRewrite& out)
    {
        expressions();
        if (!changed_)
            return false;
        out.sql = text();
        return true;
    }

    // These three tests return false past the end of the tokens, so the rules can look several
    // tokens ahead without checking the length. word() does not match quoted identifiers, so a
    // column named "REF" in quotes is not taken for the keyword.
    bool word(size_t i, const char* w) const { return i < t_.size() && t_[i].kind == Tok::Word && t_[i].upper == w; }
    bool op(size_t i, const char* o) const { return i < t_.size() && t_[i].kind == Tok::Op && t_[i].upper == o; }
    bool nameAt(size_t i) const { return i < t_.size() && isName(t_[i]); }

    // Reads name or schema.name and moves `i` past it. On failure `i` stays where it was. At most
    // two parts are taken: of a.b.c it reads a.b and stops at the second dot.
    bool qualified(size_t& i, std::string& schema, std::string& name) const
    {
        if (!nameAt(i))
            return false;
        name = nameOf(t_[i++]);
        schema.clear();
        if (op(i, ".") && nameAt(i + 1)) {
            schema = std::move(name);
            name = nameOf(t_[i + 1]);
            i += 2;
        }
        return true;
    }

    // The first token of [from, to) carries the new text and the others print nothing, so the
    // range must not be empty. The mark also keeps the later rules in expressions() away from
    // these tokens.
    void replace(size_t from, size_t to, const std::string& text)
    {
        for (size_t k = from; k < to; ++k) {
            replaced_[k] = true;
            repl_[k].clear();
        }
        repl_[from] = text;
        changed_ = true;
    }

    // Prints a token as prefix, then its replacement or own text, then suffix. A rule can thus
    // open a call in front of a token and close it behind another without knowing what other rules
    // did to them.
    std::string text() const
    {
        std::string out;
        for (size_t i = 0; i < t_.size(); ++i) {
            // A prefix brings its own blank, so a call opened there does not run into the token
            // before it. Blanks that stood before replaced tokens are kept.
            if (i > 0 && (t_[i].spaceBefore || !prefix_[i].empty()))
                out += ' ';
            out += prefix_[i];
            out += replaced_[i] ? repl_[i] : t_[i].text;
            out += suffix_[i];
        }
        return out;
    }

    // Number literals of more digits than a double holds, in tokens [from, to), become
    // qz_number('text') so that an attribute receives all their digits (SQLite would read
    // them as doubles); a sign right after "(" or "," goes with its literal.
    void exactLiterals(size_t from, size_t to)
    {
        for (size_t k = from; k < to && k < t_.size(); ++k) {
            if (t_[k].kind != Tok::Number || replaced_[k] || !manyDigits(t_[k].text))
                continue;
            size_t start = k;
            std::string text = t_[k].text;
            // The token before the sign decides. In (-12345678901234567) the minus joins the
            // literal, giving qz_number('-12345678901234567'); in (a - 12345678901234567) it
            // follows a name, is an operator and stays outside.
            if (k > from && !replaced_[k - 1] && (op(k - 1, "-") || op(k - 1, "+")) && k >= 2 &&
                (op(k - 2, "(") || op(k - 2, ","))) {
                start = k - 1;
                if (op(k - 1, "-"))
                    text.insert(text.begin(), '-');
            }
            replace(start, k + 1, "qz_number(" + sql::quoteString(text) + ")");
        }
    }
    // Counts digits from the first that is not zero and stops at the exponent: 0.00012 has 2, and
    // 12345678901234567e3 has 17. Up to 15 digits survive a round trip through a double, so longer
    // literals need the exact path.
    static bool manyDigits(const std::string& literal)
    {
        size_t digits = 0;
        bool leading = true;
        for (char ch : literal) {
            if (ch == 'e' || ch == 'E')
                break;
            if (ch < '0' || ch > '9')
                continue;
            leading = leading && ch == '0';
            if (!leading)
                ++digits;
        }
        return digits > 15;
    }

    // The index of the "(" that the ")" at i closes.
    size_t openOf(size_t close) const
    {
        int depth = 0;
        // Runs from `close` down to 0 inclusive; testing before the decrement keeps the unsigned
        // index from wrapping. Without a partner the result is t_.size(), which callers use as
        // "not found".
        for (size_t k = close + 1; k-- > 0;) {
            if (op(k, ")"))
                ++depth;
            else if (op(k, "(") && --depth == 0)
                return k;
        }
        return t_.size();
    }
    // `open` must be the index of a "(" itself. An unclosed one gives t_.size(), as in openOf.
    size_t closeOf(size_t open) const
    {
        int depth = 0;
        for (size_t k = open; k < t_.size(); ++k) {
            if (op(k, "("))
                ++depth;
            else if (op(k, ")") && --depth == 0)
                return k;
        }
        return t_.size();
    }
    // Where the expression ending at `last` (a name or a ")") starts: a chain of names, or a
    // call with its (qualified) name.
    size_t startOf(size_t last) const
    {
        // For a.doc the result is the index of a, for pkg.f(x) that of pkg. A parenthesis without
        // a name in front starts the expression itself.
        size_t s = last;
        if (op(s, ")")) {
            s = openOf(s);
            if (s == t_.size() || s == 0 || !nameAt(s - 1))
                return s;
            --s;
        }
        while (s >= 2 && op(s - 1, ".") && nameAt(s - 2))
            s -= 2;
        return s;
    }

    std::shared_ptr<const ObjectType> typeAt(size_t i, size_t& end) const
    {
        // Looks for a type name at token i. `end` is the token after the name and has a meaning
        // only when a type is returned.
        std::string schema, name;
        end = i;
        if (t_[i].kind == Tok::Word && dialect::reservedWords().count(t_[i].upper) && !word(i, "SYS"))
            return nullptr; // IN (...), VALUES (...): words no type can be named
        if (!qualified(end, schema, name))
            return nullptr;
        if (!schema.empty() && !isSchema(schema))
            return nullptr;
        const std::string key = (schema.empty() ? conn_.currentSchema() : schema) + "." + name;
        // cachedObjectType does not remember names it failed to find, and the rules ask about
        // nearly every name in the statement, so misses are kept here. They last as long as this
        // Rewriter, that is for one statement, and a type created later is found.
        if (misses_.count(key))
            return nullptr;
        auto t = cachedObjectType(conn_, schema.empty() ? conn_.currentSchema() : schema, name);
        if (!t)
            misses_.insert(key);
        return t;
    }

    // Attaching is how another schema is tested, so the answer, yes or no, is kept for the rest of
    // the statement.
    bool isSchema(const std::string& name) const
    {
        if (name == conn_.user() || name == "SYS" || name == "PUBLIC")
            return true;
        auto it = schemas_.find(name);
        if (it != schemas_.end())
            return it->second;
        const bool known = conn_.attachSchema(name);
        schemas_[name] = known;
        return known;
    }

    std::string quotedKey(const ObjectType& t) const { return sql::quoteString(t.owner + "." + t.name); }

    // Object tables named in FROM clauses: alias -> "OWNER.TABLE".
    void collectObjectTables()
    {
        // These words open the next part of the statement. Without the list, WHERE in FROM people
        // WHERE would be taken for an alias.
        static const std::set<std::string> stop = {"WHERE", "JOIN", "ON", "GROUP", "ORDER", "INNER", "LEFT",
                                                   "RIGHT", "FULL", "CROSS", "UNION", "MINUS", "INTERSECT",
                                                   "CONNECT", "START", "HAVING", "NATURAL", "USING", "SET",
                                                   "FETCH", "FOR", "OUTER", "VALUES", "WHEN", "LIMIT"};
        // Tries any name after FROM, JOIN, UPDATE, INTO or a comma. Commas also stand between
        // select items and arguments; such names drop out at objectTableType unless an object
        // table is called the same. FROM people p of schema HR records P as HR.PEOPLE, and without
        // an alias the table name is the key.
        for (size_t j = 1; j < t_.size(); ++j) {
            if (!(word(j - 1, "FROM") || word(j - 1, "JOIN") || word(j - 1, "UPDATE") || word(j - 1, "INTO") ||
                  op(j - 1, ",")))
                continue;
            size_t k = j;
            std::string schema, name;
            if (!qualified(k, schema, name))
                continue;
            const std::string owner = schema.empty() ? conn_.currentSchema() : schema;
            if (!schema.empty() && !isSchema(schema))
                continue;
            if (!objectTableType(conn_, owner, name))
                continue;
            std::string alias = name;
            if (word(k, "AS"))
                ++k;
            if (nameAt(k) && !(t_[k].kind == Tok::Word && stop.count(t_[k].upper)))
                alias = nameOf(t_[k]);
            objectTables_[alias] = owner + "." + name;
        }
    }

    // ", 'A', 'B')" for the names of the chain .A.B from token `dot` on; the index after it.
    size_t attrNames(size_t dot, std::string& args) const
    {
        // Stops before a name followed by "(", which is a method call and no attribute. For .A.B
        // the result is dot + 4 and `args` gains ", 'A', 'B'"; a result equal to `dot` means that
        // no attribute was found.
        size_t k = dot;
        while (op(k, ".") && nameAt(k + 1) && !op(k + 2, "(")) {
            args += ", " + sql::quoteString(nameOf(t_[k + 1]));
            k += 2;
        }
        return k;
    }

    // INSERT INTO object_table VALUES (type(a, b, ...)): the object's attributes are the row.
    void insertObject()
    {
        // INSERT INTO people VALUES (person_t(1, 'A')) becomes INSERT INTO people VALUES (1, 'A'),
        // since an object table has one column for each attribute. In other shapes the statement
        // is left alone and the constructor is rewritten as an expression.
        if (!word(0, "INSERT") || !word(1, "INTO"))
            return;
        size_t i = 2;
        std::string schema, table;
        if (!qualified(i, schema, table) || (!schema.empty() && !isSchema(schema)))
            return;
        if (nameAt(i) && !word(i, "VALUES"))
            ++i; // an alias
        if (!word(i, "VALUES") || !op(i + 1, "("))
            return;
        const size_t open = i + 1, close = closeOf(open);
        // The list must end the statement, so one followed by a second row or a RETURNING clause
        // is not unwrapped.
        if (close + 1 != t_.size())
            return;
        size_t end = open + 1;
        auto t = typeAt(open + 1, end);
        if (!t || !op(end, "(") || closeOf(end) + 1 != close)
            return;
        std::optional<NamedColumnType> nt =
            objectTableType(conn_, schema.empty() ? conn_.currentSchema() : schema, table);
        // Unwrapping is right only for the table's own type; the values of another type would land
        // in columns they do not belong to.
        if (!nt || nt->owner != t->owner || nt->name != t->name)
            return;
        // Drops the type name with its "(" and the matching ")". As these tokens are now marked
        // replaced, the constructor rule passes over them, while constructors nested in the
        // arguments are still rewritten.
        replace(open + 1, end + 1, "");
        replace(close - 1, close, "");
    }

    // UPDATE ... SET alias.column.attr[.attr] = expr: the column gets its object with that
    // attribute changed.
    void setAttributes()
    {
        // SET p.a.x = 1, p.a.y = 2 becomes SET p.a = qz_setattr(qz_setattr(p.a, 1, 'X'), 2, 'Y').
        // SQLite assigns whole columns, so changes to one column have to be folded into a single
        // assignment.
        if (!word(0, "UPDATE"))
            return;
        size_t i = 0;
        int depth = 0;
        for (; i < t_.size(); ++i) {
            if (op(i, "("))
                ++depth;
            else if (op(i, ")"))
                --depth;
            else if (depth == 0 && word(i, "SET"))
                break;
        }
        size_t b = i + 1;
        // Attributes of one column set one after the other nest: qz_setattr(qz_setattr(c, v1, ...), v2, ...).
        std::string lastColumn;
        size_t groupEq = 0, groupSize = 0;
        std::set<std::string> done;
        while (b < t_.size()) {
            size_t e = b;
            depth = 0;
            // An item ends at a comma or a closing clause outside parentheses, so commas in calls
            // and words of a subquery do not split it.
            while (e < t_.size() && !(depth == 0 && (op(e, ",") || word(e, "WHERE") || word(e, "RETURNING") ||
                                                     word(e, "RETURN")))) {
                if (op(e, "("))
                    ++depth;
                else if (op(e, ")"))
                    --depth;
                ++e;
            }
            size_t eq = b;
            while (eq < e && !op(eq, "="))
                ++eq;
            // The target must be names joined by dots: alias.column.attr is 5 tokens and each
            // deeper attribute adds 2, so the distance to "=" is odd and at least 5. A first name
            // that is a schema means schema.table.column and is left alone.
            if (eq < e && eq >= b + 5 && (eq - b) % 2 == 1 && nameAt(b) && !isSchema(nameOf(t_[b]))) {
                bool chain = true;
                for (size_t k = b + 1; k < eq; k += 2)
                    chain = chain && op(k, ".") && nameAt(k + 1);
                if (chain && eq + 1 < e) {
                    std::string names;
                    for (size_t k = b + 4; k < eq; k += 2)
                        names += ", " + sql::quoteString(nameOf(t_[k]));
                    const std::string column = t_[b].text + "." + t_[b + 2].text;
                    const std::string key = nameOf(t_[b]) + "." + nameOf(t_[b + 2]);
                    if (key == lastColumn) {
                        // the comma before this item separates the arguments of the outer call
                        replace(b, eq + 1, "");
                        ++groupSize;
                        // Only the start of the group is written again, with one more opening call
                        // than before; the calls are closed by the suffixes of the separate
                        // values.
                        repl_[groupEq] = "= " + repeat("qz_setattr(", groupSize) + column + ", ";
                    } else {
                        // A column that returns after another item cannot join its earlier group.
                        // SET p.a.x = 1, p.b = 2, p.a.y = 3 finds P.A in `done` at the third item
                        // and raises 957.
                        if (done.count(key))
                            raise(957, oraMessage(957));
                        // alias.column stays as the target of the assignment, so the expression
                        // rules must not wrap it in a call.
                        for (size_t k = b; k < b + 3; ++k)
                            skip_[k] = true;
                        replace(b + 3, eq, "");
                        replace(eq, eq + 1, "= qz_setattr(" + column + ", ");
                        groupEq = eq;
                        groupSize = 1;
                        lastColumn = key;
                        done.insert(key);
                    }
                    exactLiterals(eq + 1, e);
                    // The closing part goes into the suffix and not into the replacement, so that
                    // whatever expressions() later does to the last token of the value stays
                    // inside the call.
                    suffix_[e - 1] += names + ")";
                    if (e >= t_.size() || !op(e, ","))
                        break;
                    b = e + 1;
                    continue;
                }
            }
            // Any other item ends the group, as its comma separates assignments and cannot serve
            // as a separator of arguments.
            lastColumn.clear();
            if (e >= t_.size() || !op(e, ","))
                break;
            b = e + 1;
        }
    }

    void expressions()
    {
        // The two statement forms come first because they mark tokens that the general rules below
        // must not touch. The scan then goes from left to right, and its rules move past the
        // tokens they replaced but not past the arguments of a call, so nested expressions get
        // their turn.
        insertObject();
        setAttributes();
        bool refs = false;
        // Collecting asks the database about many names, so it is done only when REF( or VALUE(
        // occurs.
        for (size_t i = 0; i + 1 < t_.size(); ++i)
            refs = refs || ((word(i, "REF") || word(i, "VALUE")) && op(i + 1, "("));
        if (refs)
            collectObjectTables();
        for (size_t i = 0; i < t_.size(); ++i) {
            if (replaced_[i] || skip_[i])
                continue;
            // A name after a dot continues a chain whose start has already been looked at, so it
            // cannot begin a new expression.
            const bool afterDot = i > 0 && op(i - 1, ".");
            // DEREF(r), REF(alias), VALUE(alias)
            if (!afterDot && op(i + 1, "(") && word(i, "DEREF")) {
                // Only the word changes. The argument is handled in the following rounds, and an
                // attribute after the call when the scan reaches its ")".
                replace(i, i + 1, "qz_deref");
                continue;
            }
            if (!afterDot && (word(i, "REF") || word(i, "VALUE")) && op(i + 1, "(") && nameAt(i + 2) &&
                op(i + 3, ")")) {
                auto it = objectTables_.find(nameOf(t_[i + 2]));
                if (it != objectTables_.end()) {
                    // REF(p) becomes qz_ref('HR.PEOPLE', p.ROWID), and VALUE(p) the qz_deref of
                    // that. An attribute behind it wraps the whole, so VALUE(p).name ends as
                    // qz_attr(qz_deref(qz_ref('HR.PEOPLE', p.ROWID)), 'NAME').
                    const std::string ref = "qz_ref(" + sql::quoteString(it->second) + ", " + t_[i + 2].text + ".ROWID)";
                    replace(i, i + 4, word(i, "REF") ? ref : "qz_deref(" + ref + ")");
                    i += 3;
                    if (op(i + 1, ".") && nameAt(i + 2)) {
                        std::string args;
                        const size_t end = attrNames(i + 1, args);
                        if (end > i + 1) {
                            // `i` already stands on the ")", three tokens after the word where the
                            // expression starts.
                            prefix_[i - 3] += "qz_attr(";
                            replace(i + 1, end, args + ")");
                            i = end - 1;
                        }
                    }
                    continue;
                }
            }
            // XMLTYPE(text), [SYS.]XMLTYPE.CREATEXML(text)
            if (!afterDot && word(i, "XMLTYPE") && op(i + 1, "(")) {
                // Replaces the name with its "("; the ")" of the statement closes the new call,
                // and the argument is still scanned.
                replace(i, i + 2, "qz_xmltype(");
                continue;
            }
            {
                // `k` steps over an optional SYS so that both spellings share one test; the
                // replacement still starts at `i` and thus removes SYS as well.
                size_t k = i;
                if (!afterDot && word(k, "SYS") && op(k + 1, ".") && word(k + 2, "XMLTYPE"))
                    k += 2;
                if (!(afterDot && k == i) && word(k, "XMLTYPE") && op(k + 1, ".") && word(k + 2, "CREATEXML") &&
                    op(k + 3, "(")) {
                    replace(i, k + 4, "qz_xmltype(");
                    i = k + 3;
                    continue;
                }
            }
            // x.getClobVal(), x.getStringVal()
            if (op(i, ".") && (word(i + 1, "GETCLOBVAL") || word(i + 1, "GETSTRINGVAL")) && op(i + 2, "(") &&
                op(i + 3, ")") && i > 0) {
                // Wraps the value in front of the method: p.doc.getClobVal() becomes
                // qz_xmltext(p.doc). The value may have been rewritten already, which is why
                // startOf works on the original tokens.
                const size_t s = startOf(i - 1);
                if (s < i) {
                    // Goes in front of an existing prefix, to enclose what was done before:
                    // p.o.doc.getClobVal() becomes qz_xmltext(qz_attr(p.o, 'DOC')).
                    prefix_[s] = "qz_xmltext(" + prefix_[s];
                    replace(i, i + 4, ")");
                    i += 3;
                    continue;
                }
            }
            // constructors: [schema.]type(args)
            if (!afterDot && nameAt(i)) {
                size_t end = i;
                if (auto t = typeAt(i, end); t && op(end, "(") && t->typecode != 58) {
                    // With no arguments the comma after the type key must be left out, so addr_t()
                    // becomes qz_object('HR.ADDR_T').
                    const bool empty = op(end + 1, ")");
                    replace(i, end + 1, "qz_object(" + quotedKey(*t) + (empty ? "" : ", "));
                    const size_t close = closeOf(end);
                    // Done here for the whole argument list, nested calls included; a nested
                    // constructor later finds these literals marked and leaves them.
                    exactLiterals(end + 1, close);
                    if (close < t_.size() && op(close + 1, ".") && nameAt(close + 2)) {
                        std::string args;
                        const size_t after = attrNames(close + 1, args);
                        if (after > close + 1) {
                            prefix_[i] += "qz_attr(";
                            replace(close + 1, after, args + ")");
                        }
                    }
                    // Continues at the "(", so constructors among the arguments are rewritten in
                    // their turn.
                    i = end;
                    continue;
                }
            }
            // alias.column.attr[.attr...]: not schema.table.column
            if (!afterDot && nameAt(i) && op(i + 1, ".") && nameAt(i + 2) && op(i + 3, ".") && nameAt(i + 4) &&
                !op(i + 5, "(") && !(t_[i].kind == Tok::Word && isSchema(t_[i].upper))) {
                // p.addr.city becomes qz_attr(p.addr, 'CITY'): the first two names stay as the
                // column, and the rest turns into arguments.
                std::string args;
                const size_t end = attrNames(i + 3, args);
                if (end > i + 3 && !op(end, "(")) {
                    prefix_[i] += "qz_attr(";
                    replace(i + 3, end, args + ")");
                    i = end - 1;
                    continue;
                }
            }
            // :v.attr (a variable of a block holding an object)
            if (t_[i].kind == Tok::Bind && op(i + 1, ".") && nameAt(i + 2) && !op(i + 3, "(")) {
                std::string args;
                const size_t end = attrNames(i + 1, args);
                prefix_[i] += "qz_attr(";
                replace(i + 1, end, args + ")");
                i = end - 1;
                continue;
            }
            // DEREF(x).attr
            if (op(i, ")") && op(i + 1, ".") && nameAt(i + 2) && !op(i + 3, "(")) {
                // Attributes behind a call are taken up only for DEREF, whose word was replaced
                // earlier in the scan. The prefix is printed before that replacement, so
                // DEREF(p.boss).name becomes qz_attr(qz_deref(p.boss), 'NAME').
                const size_t o = openOf(i);
                if (o < t_.size() && o > 0 && word(o - 1, "DEREF")) {
                    std::string args;
                    const size_t end = attrNames(i + 1, args);
                    prefix_[o - 1] += "qz_attr(";
                    replace(i + 1, end, args + ")");
                    i = end - 1;
                }
            }
        }
    }

    // Items of the main select list that the rewrite changed keep the name Oracle gives an
    // expression (its text upper-cased without blanks), not that of the engine's call.
    void nameSelectItems()
    {
        size_t i = 0;
        while (i < t_.size() && !word(i, "SELECT"))
            ++i;
        if (i == t_.size() || (i > 0 && !word(0, "SELECT")))
            return; // WITH ... or a subquery first: the main list is not told apart here
        size_t start = ++i, item = 0;
        int depth = 0;
        for (; i <= t_.size(); ++i) {
            // The list ends at FROM or INTO outside parentheses, or at the end of the statement;
            // the loop runs one step past the last token so that the final item is closed in that
            // case too.
            const bool end = i == t_.size() || (depth == 0 && (word(i, "FROM") || word(i, "INTO")));
            if (end || (depth == 0 && op(i, ","))) {
                // Unchanged items count as well, since the index is the position of the column in
                // the result.
                nameItem(start, i, item++);
                if (end)
                    return;
                start = i + 1;
                continue;
            }
            if (op(i, "("))
                ++depth;
            else if (op(i, ")"))
                --depth;
        }
    }

    // The declared type of an item that is one constructor, REF(alias) or VALUE(alias).
    std::string itemType(size_t b, size_t e) const
    {
        // A name that needs quotes gives no type here instead of the fault declOfNamed would
        // raise: a query can run without a declared type, a CREATE TABLE cannot.
        auto decl = [&](const std::string& owner, const std::string& name, bool ref) {
            return plainName(owner) && plainName(name) ? declOfNamed(owner, name, conn_.user(), ref) : std::string();
        };
        if ((word(b, "REF") || word(b, "VALUE")) && op(b + 1, "(") && nameAt(b + 2) && op(b + 3, ")") && e == b + 4) {
            auto it = objectTables_.find(nameOf(t_[b + 2]));
            if (it == objectTables_.end())
                return std::string();
            const size_t dot = it->second.find('.');
            auto nt = objectTableType(conn_, it->second.substr(0, dot), it->second.substr(dot + 1));
            return nt ? decl(nt->owner, nt->name, word(b, "REF")) : std::string();
        }
        size_t end = b;
        if (!nameAt(b) || (b > 0 && op(b - 1, ".")))
            return std::string();
        auto t = typeAt(b, end);
        // The constructor must fill the whole item. With an attribute or an operator behind it,
        // the result is no longer of that type.
        if (!t || !op(end, "(") || closeOf(end) + 1 != e)
            return std::string();
        return decl(t->owner, t->name, false);
    }

    void nameItem(size_t b, size_t e, size_t index)
    {
        if (e <= b)
            return;
        bool touched = false;
        // An item without marks keeps its own name and is not examined further.
        for (size_t k = b; k < e; ++k)
            touched = touched || replaced_[k] || !prefix_[k].empty();
        if (!touched)
            return;
        // an alias: "expr AS name" or "expr name"
        const size_t last = e - 1;
        // The last name is an alias when AS, a ")" or another name stands before it. In
        // p.addr.city a dot does, so CITY belongs to the expression.
        const bool aliased = e - b >= 2 && nameAt(last) &&
                             (word(last - 1, "AS") || op(last - 1, ")") || nameAt(last - 1)) && !op(last - 1, ".");
        // Cuts the alias off so that itemType sees the expression alone: VALUE(p) AS v and
        // VALUE(p) v both end 4 tokens after the start.
        const size_t exprEnd = !aliased ? e : word(last - 1, "AS") ? last - 1 : last;
        if (std::string type = itemType(b, exprEnd); !type.empty())
            itemTypes_.emplace_back(index, std::move(type));
        if (aliased)
            return;
        std::string name;
        // Built from the original tokens, not from their replacements, so p.addr.city is named
        // P.ADDR.CITY.
        for (size_t k = b; k < e; ++k) {
            const Token& t = t_[k];
            name += t.kind == Tok::Word ? t.upper : t.kind == Tok::QuotedIdent ? t.value
                                                  : t.kind == Tok::Bind        ? ":" + t.value
                                                                               : t.text;
        }
        // Text with a double quote in it or longer than 128 bytes gets no alias, and the column
        // keeps the name SQLite gives it.
        if (name.find('"') != std::string::npos || name.size() > 128)
            return;
        suffix_[last] += " AS " + sql::quoteIdent(name);
    }

    // CREATE TABLE t (c type, r REF type [SCOPE IS t2], ...) [NESTED TABLE c STORE AS n],
    // CREATE TABLE t OF type [(constraints)].
    bool createTable(ObjectRewrite& out)
    {
        size_t i = 1;
        if (word(i, "GLOBAL") && word(i + 1, "TEMPORARY"))
            i += 2;
        if (!word(i, "TABLE"))
            return false;
        ++i;
        std::string schema, table;
        if (!qualified(i, schema, table))
            return false;
        const std::string tableOwner = schema.empty() ? conn_.currentSchema() : schema;
        if (word(i, "AS"))
            return query(out); // CREATE TABLE ... AS SELECT
        if (word(i, "OF")) {
            size_t end = i + 1;
            auto t = typeAt(i + 1, end);
            // A table can be made of an object type but not of a collection. Returning true with
            // an error code and no SQL makes rewriteObjectSql pass on the error without filling in
            // the original statement.
            if (!t || t->typecode == kTypecodeCollection || t->typecode == 58) {
                out.errorCode = 902;
                out.errorText = oraMessage(902);
                return true;
            }
            return objectTable(out, i, end, *t, tableOwner, table);
        }
        if (!op(i, "("))
            return false;
        const size_t close = closeOf(i);
        size_t k = i + 1;
        // Goes through the list item by item. Commas inside parentheses, as in NUMBER(10,2), do
        // not end an item.
        while (k < close) {
            // one item: a column "name type ..." or a table constraint
            if (nameAt(k) && !(t_[k].kind == Tok::Word &&
                               (t_[k].upper == "CONSTRAINT" || t_[k].upper == "PRIMARY" || t_[k].upper == "UNIQUE" ||
                                t_[k].upper == "FOREIGN" || t_[k].upper == "CHECK"))) {
                // Token k is the column's name, so its type starts at the next one.
                columnType(k + 1, tableOwner);
            }
            int depth = 0;
            while (k < close && !(depth == 0 && op(k, ","))) {
                if (op(k, "("))
                    ++depth;
                else if (op(k, ")"))
                    --depth;
                ++k;
            }
            ++k;
        }
        // NESTED TABLE c STORE AS name: the collection stays in its column.
        for (size_t n = close + 1; n < t_.size(); ++n) {
            // Removes the whole clause: the names, an optional list in parentheses and an optional
            // RETURN AS with its word, as SQLite knows no such clause.
            if (word(n, "NESTED") && word(n + 1, "TABLE") && nameAt(n + 2) && word(n + 3, "STORE") &&
                word(n + 4, "AS") && nameAt(n + 5)) {
                size_t end = n + 6;
                if (op(end, "("))
                    end = closeOf(end) + 1;
                if (word(end, "RETURN") && word(end + 1, "AS") && nameAt(end + 2))
                    end += 3;
                // closeOf gives t_.size() for an unclosed list, which would put `end` one past the
                // last token; the bound keeps the range valid.
                replace(n, std::min(end, t_.size()), "");
                n = end - 1;
            }
        }
        if (!changed_)
            return false;
        out.sql = text();
        return true;
    }

    // Rewrites the type of a column starting at token k, when it names an object type.
    void columnType(size_t k, const std::string& tableOwner)
    {
        if (word(k, "REF")) {
            size_t end = k + 1;
            std::string schema, name;
            if (!qualified(end, schema, name))
                return;
            const std::string owner = schema.empty() ? conn_.currentSchema() : schema;
            // After REF the name has to be an object type, so an unknown one is an error. A plain
            // column type that is not found may be a built-in one and is left as written.
            if (!cachedObjectType(conn_, owner, name))
                raise(902, oraMessage(902));
            // boss REF person_t SCOPE IS people becomes boss REF PERSON_T; the scope has no
            // counterpart in the declaration.
            if (word(end, "SCOPE") && word(end + 1, "IS")) {
                size_t e2 = end + 2;
                std::string s2, n2;
                if (qualified(e2, s2, n2))
                    end = e2;
            }
            replace(k, end, declOfNamed(owner, name, tableOwner, true));
            return;
        }
        size_t end = k;
        auto t = typeAt(k, end);
        if (!t)
            return;
        // A built-in type name wins (a type cannot be called NUMBER anyway).
        const std::string decl = declOfNamed(t->owner, t->name, tableOwner, false);
        // When the text would not change, the statement is not marked as changed and can run as it
        // was written.
        if (end == k + 1 && decl == t_[k].text)
            return;
        replace(k, end, decl);
    }

    bool objectTable(ObjectRewrite& out, size_t ofAt, size_t end, const ObjectType& t,
                     const std::string& tableOwner, const std::string& table)
    {
        // the attributes' declarations as written in CREATE TYPE
        std::vector<std::string> cols;
        {
            const std::string db = dbOf(conn_, t.owner);
            Connection::TrustedScope trust(conn_);
            sqlite3_stmt* q = nullptr;
            // The order by attr_no matters: the columns are created in the order of the type's
            // attributes, and insertObject relies on it when it turns constructor arguments into a
            // row.
            const std::string sql = "SELECT attr_name, attr_type_mod, attr_type_owner, attr_type_name, decl FROM " +
                                    sql::quoteIdent(db) + ".qz_type_attrs WHERE type_name = ?1 ORDER BY attr_no";
            if (sqlite3_prepare_v2(conn_.db(), sql.c_str(), -1, &q, nullptr) != SQLITE_OK)
                return false;
            sqlite3_bind_text(q, 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(q) == SQLITE_ROW) {
                auto col = [&](int i) {
                    const unsigned char* p = sqlite3_column_text(q, i);
                    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
                };
                std::string decl = col(4);
                // An attribute without a stored declaration is of a named type, whose declaration
                // is made here in the view of the new table's owner.
                if (decl.empty())
                    decl = declOfNamed(col(2), col(3), tableOwner, col(1) == "REF");
                cols.push_back(sql::quoteIdent(col(0)) + " " + decl);
            }
            sqlite3_finalize(q);
        }
        std::string body;
        for (const std::string& c : cols)
            body += (body.empty() ? "" : ", ") + c;
        size_t rest = end;
        if (op(end, "(")) {
            // (constraints): table constraints, or "attr constraint" for an attribute's column
            const size_t close = closeOf(end);
            std::string inner;
            for (size_t k = end + 1; k < close && k < t_.size(); ++k)
                inner += (k > end + 1 && t_[k].spaceBefore ? " " : "") + t_[k].text;
            // CREATE TABLE people OF person_t (PRIMARY KEY (id)) becomes a column list from the
            // attributes with PRIMARY KEY (id) appended at its end.
            body += ", " + inner;
            rest = close + 1;
        }
        std::string head;
        for (size_t k = 0; k < ofAt; ++k)
            head += (k > 0 && t_[k].spaceBefore ? " " : "") + t_[k].text;
        std::string tail;
        for (size_t k = rest; k < t_.size(); ++k)
            tail += " " + t_[k].text;
        // Put together directly from the tokens before OF and those behind the constraints; the
        // edit buffers and text() play no part in this form.
        out.sql = head + " (" + body + ")" + tail;
        const std::string db = dbOf(conn_, tableOwner);
        if (db.empty())
            return false;
        // Records the table's type. objectTableType reads this row, and refreshObjectTables uses
        // it to find tables that still need their trigger.
        out.prelude.push_back("INSERT OR REPLACE INTO " + sql::quoteIdent(db) +
                              ".qz_object_tables (table_name, type_owner, type_name) VALUES (" +
                              sql::quoteString(table) + ", " + sql::quoteString(t.owner) + ", " +
                              sql::quoteString(t.name) + ")");
        return true;
    }

    Connection& conn_;
    // Must stay declared before the vectors below: members are initialised in the order of
    // declaration, and those take their size from t_.
    std::vector<Token> t_;
    std::vector<std::string> prefix_, suffix_, repl_;
    std::vector<bool> replaced_, skip_; // skip_: tokens the expression rules leave alone
    // Set by replace() alone. When it is still false after the rules have run, the original
    // statement is kept.
    bool changed_ = false;
    // Alias or table name to "OWNER.TABLE"; empty unless REF( or VALUE( occurs in the statement.
    std::map<std::string, std::string> objectTables_;
    // Mutable because the const look-up methods fill these two caches.
    mutable std::map<std::string, bool> schemas_;
    mutable std::set<std::string> misses_;
    // Position in the select list and declared type, for the items whose type is known.
    std::vector<std::pair<size_t, std::string>> itemTypes_;
};

// Whether the text may hold anything the rewrite changes: a quick look before the lookups.
bool mayHoldObjects(const std::vector<Token>& t, Connection& conn)
{
    // May say yes too often, which costs just a pass of the Rewriter, but a no skips the rewrite
    // altogether. A form added to the Rewriter therefore has to be let through here as well.
    if (t.empty())
        return false;
    if (t[0].kind == Tok::Word && t[0].upper == "DROP")
        return t.size() > 1 && t[1].kind == Tok::Word && t[1].upper == "TABLE";
    if (t[0].kind == Tok::Word && t[0].upper == "CREATE") {
        for (size_t i = 1; i < t.size() && i < 6; ++i)
            if (t[i].kind == Tok::Word && t[i].upper == "TABLE")
                return true;
        bool view = false;
        for (size_t i = 1; i < t.size() && i < 6; ++i)
            view = view || (t[i].kind == Tok::Word && t[i].upper == "VIEW");
        if (!view)
            return false;
    }
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind != Tok::Word && k.kind != Tok::QuotedIdent)
            continue;
        if (k.upper == "DEREF" || k.upper == "REF" || k.upper == "VALUE" || k.upper == "XMLTYPE" ||
            k.upper == "GETCLOBVAL" || k.upper == "GETSTRINGVAL")
            return true;
        // a.b.c
        if (i + 4 < t.size() && t[i + 1].upper == "." && t[i + 3].upper == ".")
            return true;
    }
    for (size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i].kind == Tok::Bind && t[i + 1].upper == "." && isName(t[i + 2]))
            return true;
    // UPDATE ... SET a.b.c = ... is caught by the a.b.c look above
    // constructors: any type of the schema, or a qualified call
    Connection::TrustedScope trust(conn);
    // As soon as the user's schema holds one type, a plain call may be a constructor and the
    // statement has to be looked at closely. With none, only a call qualified by a schema can be
    // one.
    sqlite3_stmt* q = nullptr;
    bool any = false;
    if (sqlite3_prepare_v2(conn.db(), "SELECT 1 FROM main.qz_types LIMIT 1", -1, &q, nullptr) == SQLITE_OK)
        any = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_finalize(q);
    if (any)
        return true;
    for (size_t i = 0; i + 3 < t.size(); ++i)
        if (isName(t[i]) && t[i + 1].upper == "." && isName(t[i + 2]) && t[i + 3].upper == "(")
            return true;
    return false;
}

} // namespace

// Keeps types per connection, together with the data version SQLite reports for their database.
// When that number has moved on, the content has changed and the type is read again. Callers hold
// a shared pointer, so a type they are working with stays alive when its entry is replaced. The
// result is null when there is no such type.
std::shared_ptr<const ObjectType> cachedObjectType(Connection& conn, const std::string& owner, const std::string& name)
{
    const std::string key = owner + "." + name;
    auto& cache = conn.objectTypes();
    auto version = [&](const std::string& db) {
        unsigned v = 0;
        sqlite3_file_control(conn.db(), db.c_str(), SQLITE_FCNTL_DATA_VERSION, &v);
        return v;
    };
    auto it = cache.find(key);
    if (it != cache.end() && (it->second.dbName.empty() || version(it->second.dbName) == it->second.version))
        return it->second.type;
    std::optional<ObjectType> t = findObjectType(conn, owner, name);
    std::shared_ptr<const ObjectType> p = t ? std::make_shared<const ObjectType>(std::move(*t)) : nullptr;
    // A miss also removes a stale entry, so a dropped type disappears, and nothing is stored for
    // it, so a type created later is found at once.
    if (!p) {
        cache.erase(key);
        return nullptr;
    }
    Connection::CachedType& c = cache[key];
    c.type = p;
    // SYS.XMLTYPE is no row of any schema: it never changes.
    c.dbName = owner == "SYS" ? std::string() : dbOf(conn, owner);
    c.version = c.dbName.empty() ? 0 : version(c.dbName);
    return p;
}

// Splits "OWNER.NAME" at the first dot; a key without a dot gives null.
std::shared_ptr<const ObjectType> cachedObjectType(Connection& conn, const std::string& typeKey)
{
    const size_t dot = typeKey.find('.');
    if (dot == std::string::npos)
        return nullptr;
    return cachedObjectType(conn, typeKey.substr(0, dot), typeKey.substr(dot + 1));
}

// Reads back what declOfNamed wrote: "REF SALES$$ADDR" gives owner SALES, name ADDR and the ref
// flag, and plain ADDR belongs to the owner of the database the table is in. A declaration naming
// no known type, such as NUMBER, gives nothing, which tells ordinary columns apart.
std::optional<NamedColumnType> namedColumnType(Connection& conn, std::string_view declIn, const std::string& dbName)
{
    std::string decl = upperAscii(declIn);
    NamedColumnType r;
    if (decl.rfind("REF ", 0) == 0) {
        r.ref = true;
        decl = decl.substr(4);
        while (!decl.empty() && decl[0] == ' ')
            decl.erase(0, 1);
    }
    if (decl == "XMLTYPE" || decl == "SYS.XMLTYPE") {
        if (r.ref)
            return std::nullopt;
        r.owner = "SYS";
        r.name = "XMLTYPE";
        return r;
    }
    const size_t sep = decl.find("$$");
    r.owner = sep == std::string::npos ? ownerOfDb(conn, dbName) : decl.substr(0, sep);
    r.name = sep == std::string::npos ? decl : decl.substr(sep + 2);
    if (r.name.empty() || !cachedObjectType(conn, r.owner, r.name))
        return std::nullopt;
    return r;
}

// Gives nothing for an ordinary table, for a schema that cannot be reached and for one without a
// qz_object_tables table.
std::optional<NamedColumnType> objectTableType(Connection& conn, const std::string& owner, const std::string& table)
{
    const std::string db = dbOf(conn, owner);
    if (db.empty())
        return std::nullopt;
    Connection::TrustedScope trust(conn);
    sqlite3_stmt* q = nullptr;
    const std::string sql =
        "SELECT type_owner, type_name FROM " + sql::quoteIdent(db) + ".qz_object_tables WHERE table_name = ?1";
    if (sqlite3_prepare_v2(conn.db(), sql.c_str(), -1, &q, nullptr) != SQLITE_OK)
        return std::nullopt;
    sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<NamedColumnType> r;
    if (sqlite3_step(q) == SQLITE_ROW) {
        r = NamedColumnType{};
        r->owner = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        r->name = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
    }
    sqlite3_finalize(q);
    return r;
}

// Gives object tables the trigger that assigns object ids. It must run after the CREATE TABLE,
// since a recorded table not yet in sqlite_master is passed over. Tables that have their trigger
// are skipped, so repeated calls do no harm.
void refreshObjectTables(Connection& conn)
{
    Connection::TrustedScope trust(conn);
    std::vector<std::string> dbs{"main"};
    dbs.insert(dbs.end(), conn.attachedSchemas().begin(), conn.attachedSchemas().end());
    for (const std::string& db : dbs) {
        const std::string d = sql::quoteIdent(db);
        std::vector<std::string> missing;
        {
            sqlite3_stmt* q = nullptr;
            const std::string sql = "SELECT x.table_name FROM " + d + ".qz_object_tables x JOIN " + d +
                                    ".sqlite_master m ON m.type = 'table' AND m.name = x.table_name WHERE NOT EXISTS "
                                    "(SELECT 1 FROM " + d + ".sqlite_master t WHERE t.type = 'trigger' AND t.name = "
                                    "'qz_oid_' || x.table_name)";
            if (sqlite3_prepare_v2(conn.db(), sql.c_str(), -1, &q, nullptr) != SQLITE_OK) {
                sqlite3_finalize(q);
                continue; // a schema made before object tables were kept
            }
            // The names are collected and the query finalized before the first trigger is created,
            // so no read of sqlite_master is open while the schema changes.
            while (sqlite3_step(q) == SQLITE_ROW)
                missing.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
            sqlite3_finalize(q);
        }
        for (const std::string& table : missing) {
            // The new id is one more than the highest in the schema's qz_oids. If ids 1 and 2
            // exist and the row with id 2 is deleted, a new row taking over its rowid gets 3,
            // because the old entry still counts when the maximum is taken. A REF with id 2 then
            // no longer matches.
            const std::string sql = "CREATE TRIGGER " + d + "." + sql::quoteIdent("qz_oid_" + table) +
                                    " AFTER INSERT ON " + sql::quoteIdent(table) +
                                    " BEGIN INSERT OR REPLACE INTO qz_oids (table_name, row_id, oid) VALUES (" +
                                    sql::quoteString(table) +
                                    ", NEW.rowid, (SELECT coalesce(max(oid), 0) + 1 FROM qz_oids)); END";
            conn.execTrusted(sql.c_str());
        }
    }
}

// Reads the row behind a REF into a record. It gives nothing when the table is no object table,
// the row is gone or the object id differs; a stored value that does not fit its attribute raises
// instead.
std::optional<ObjRecord> rowObject(Connection& conn, const RowRef& ref)
{
    std::optional<NamedColumnType> nt = objectTableType(conn, ref.owner, ref.table);
    if (!nt)
        return std::nullopt;
    auto t = cachedObjectType(conn, nt->owner, nt->name);
    const std::string db = dbOf(conn, ref.owner);
    if (!t || db.empty())
        return std::nullopt;
    std::string cols;
    for (const TypeAttr& a : t->attrs)
        cols += (cols.empty() ? "" : ", ") + sql::quoteIdent(a.name);
    // A type without attributes selects the constant 1, so the query still tells whether the row
    // exists.
    const std::string sql = "SELECT " + (cols.empty() ? std::string("1") : cols) + " FROM " + sql::quoteIdent(db) +
                            "." + sql::quoteIdent(ref.table) + " WHERE _rowid_ = ?1";
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(conn.db(), sql.c_str(), -1, &q, nullptr) != SQLITE_OK) {
        sqlite3_finalize(q);
        return std::nullopt;
    }
    sqlite3_bind_int64(q, 1, ref.rowid);
    // A row that took a deleted row's rowid is another object.
    if (objectId(conn, ref.owner, ref.table, ref.rowid) != ref.oid) {
        sqlite3_finalize(q);
        return std::nullopt;
    }
    std::optional<ObjRecord> r;
    int code = 0;
    std::string why;
    if (sqlite3_step(q) == SQLITE_ROW) {
        r = ObjRecord{};
        r->kind = 'O';
        r->typeKey = t->owner + "." + t->name;
        // Stops at the first value that cannot be converted. The error is raised only after the
        // statement is finalized, as the exception would otherwise leave it open.
        for (size_t i = 0; i < t->attrs.size() && code == 0; ++i) {
            ObjField f;
            code = fieldOf(conn, t->attrs[i], sqlite3_column_value(q, static_cast<int>(i)), f, why);
            r->fields.push_back(std::move(f));
        }
    }
    sqlite3_finalize(q);
    if (code)
        raise(code, why.empty() ? oraMessage(code) : why);
    return r;
}

namespace {

// Hands a field to a statement as a column of the attribute's type holds it (resultField's
// counterpart for writes).
void bindField(sqlite3_stmt* q, int k, const TypeAttr& a, const ObjField& f)
{
    // The casts to void let each bind call end the function, as its result code is not used.
    if (f.kind == ObjField::Null)
        return static_cast<void>(sqlite3_bind_null(q, k));
    if (f.kind == ObjField::Record) {
        const std::string t = encodeRecord(*f.record);
        return static_cast<void>(sqlite3_bind_text64(q, k, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    if (a.sqlt == 2) {
        Decimal d;
        int64_t whole = 0;
        // Whole numbers are bound as integers and others as doubles, so "12" is stored as the
        // integer 12 and "12.5" as a floating value.
        if (decimalFromText(f.text, d))
            return static_cast<void>(decimalToInt(d, whole) ? sqlite3_bind_int64(q, k, whole)
                                                            : sqlite3_bind_double(q, k, decimalToDouble(d)));
    }
    if (a.sqlt == 110) {
        const std::string t = refColumnText(f.text);
        return static_cast<void>(sqlite3_bind_text64(q, k, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    if (a.sqlt == 23 || a.sqlt == 113) {
        std::string bytes;
        if (hexToBytes(f.text, bytes))
            return static_cast<void>(sqlite3_bind_blob64(q, k, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }
    sqlite3_bind_text64(q, k, f.text.data(), f.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The type of the object table, which must be the object's.
std::shared_ptr<const ObjectType> rowTypeOf(Connection& conn, const std::string& owner, const std::string& table,
                                            const ObjRecord& obj)
{
    // Refuses a write before any SQL is built: 942 when the table is no object table or cannot be
    // reached, 932 when the object is of another type. The type returned is the table's, and its
    // attributes name the columns to write.
    std::optional<NamedColumnType> nt = objectTableType(conn, owner, table);
    auto t = nt ? cachedObjectType(conn, nt->owner, nt->name) : nullptr;
    if (!t || dbOf(conn, owner).empty())
        raise(942, oraMessage(942));
    if (obj.typeKey != t->owner + "." + t->name)
        raise(932, "inconsistent datatypes: expected " + t->owner + "." + t->name + " got " + obj.typeKey);
    return t;
}

// Runs one write of the row; the statement is finalized.
void writeRow(Connection& conn, sqlite3_stmt* q, SqlVerb verb)
{
    // Takes over the statement and finalizes it on both paths, so callers must not touch it
    // afterwards.
    const int rc = sqlite3_step(q);
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(q);
        return;
    }
    // Mapped before the statement is finalized, while the connection still holds the error of this
    // step.
    OraError e = mapSqliteError(conn.db(), rc, verb, conn.currentSchema());
    sqlite3_finalize(q);
    throw OraException(std::move(e));
}

// The caller owns the statement returned and passes it on to writeRow. A failure is thrown, so the
// result needs no test.
sqlite3_stmt* prepareWrite(Connection& conn, const std::string& sql)
{
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(conn.db(), sql.c_str(), -1, &q, nullptr) != SQLITE_OK) {
        OraError e = mapSqliteError(conn.db(), sqlite3_errcode(conn.db()), SqlVerb::Other, conn.currentSchema());
        sqlite3_finalize(q);
        throw OraException(std::move(e));
    }
    return q;
}

} // namespace

// Stores the object as a new row and returns the REF to it. The object id in that REF comes from
// the insert trigger, so refreshObjectTables must have run for the table before.
std::string insertRowObject(Connection& conn, const std::string& owner, const std::string& table, const ObjRecord& obj)
{
    auto t = rowTypeOf(conn, owner, table, obj);
    std::string cols, marks;
    for (size_t i = 0; i < t->attrs.size(); ++i) {
        cols += (i ? ", " : "") + sql::quoteIdent(t->attrs[i].name);
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    const std::string target = sql::quoteIdent(dbOf(conn, owner)) + "." + sql::quoteIdent(table);
    // SQLite does not accept an empty column list, hence the separate form for a type without
    // attributes. With two attributes the markers are ?1, ?2.
    const std::string sql = t->attrs.empty() ? "INSERT INTO " + target + " DEFAULT VALUES"
                                             : "INSERT INTO " + target + " (" + cols + ") VALUES (" + marks + ")";
    conn.beginTransaction();
    sqlite3_stmt* q = prepareWrite(conn, sql);
    static const ObjField none;
    // A record with fewer fields than the type has attributes stores NULL in the remaining
    // columns.
    for (size_t i = 0; i < t->attrs.size(); ++i)
        bindField(q, static_cast<int>(i + 1), t->attrs[i], i < obj.fields.size() ? obj.fields[i] : none);
    writeRow(conn, q, SqlVerb::Insert);
    // The trigger inserts into qz_oids as well, but SQLite restores the last rowid when a trigger
    // ends, so this is the rowid of the object's own row.
    const int64_t rowid = sqlite3_last_insert_rowid(conn.db());
    return rowRefValue(owner, table, rowid, objectId(conn, owner, table, rowid));
}

// Writes all attributes of the object over the row its REF points to, not just changed ones.
void updateRowObject(Connection& conn, const RowRef& ref, const ObjRecord& obj)
{
    auto t = rowTypeOf(conn, ref.owner, ref.table, obj);
    // Both tests are needed. The id shows that the rowid now belongs to another object, while
    // rowObject shows that the row is gone, since the trigger acts on inserts alone and a deleted
    // row's id stays recorded. They come before the early return, so a type without attributes is
    // checked too.
    if (objectId(conn, ref.owner, ref.table, ref.rowid) != ref.oid || !rowObject(conn, ref))
        raise(21700, "object does not exist or is marked for delete");
    if (t->attrs.empty())
        return;
    std::string sets;
    // The attributes take the markers from ?1 on and the rowid the one after them: with two
    // attributes it is ?3.
    for (size_t i = 0; i < t->attrs.size(); ++i)
        sets += (i ? ", " : "") + sql::quoteIdent(t->attrs[i].name) + " = ?" + std::to_string(i + 1);
    const std::string sql = "UPDATE " + sql::quoteIdent(dbOf(conn, ref.owner)) + "." + sql::quoteIdent(ref.table) +
                            " SET " + sets + " WHERE _rowid_ = ?" + std::to_string(t->attrs.size() + 1);
    conn.beginTransaction();
    sqlite3_stmt* q = prepareWrite(conn, sql);
    static const ObjField none;
    for (size_t i = 0; i < t->attrs.size(); ++i)
        bindField(q, static_cast<int>(i + 1), t->attrs[i], i < obj.fields.size() ? obj.fields[i] : none);
    sqlite3_bind_int64(q, static_cast<int>(t->attrs.size() + 1), ref.rowid);
    writeRow(conn, q, SqlVerb::Update);
}

// Numbers are checked and brought to their stored spelling, and other attribute types take the
// text as given. On 1722 `out` holds the input unchanged.
int attributeText(const TypeAttr& a, std::string_view in, std::string& out)
{
    out.assign(in);
    if (a.sqlt == 2) {
        Decimal d;
        if (!decimalFromText(in, d))
            return 1722;
        out = decimalText(d);
    }
    return 0;
}

// The entry point for a statement. `changed` stays false when the text cannot be tokenized or
// holds nothing of interest, and the caller goes on with its own text. Faults are returned in
// errorCode and errorText; the OraExceptions thrown by the rules do not leave this function.
ObjectRewrite rewriteObjectSql(std::string_view sql, Connection& conn)
{
    ObjectRewrite out;
    sql::LexResult lex = sql::tokenize(sql);
    if (lex.errorCode || !mayHoldObjects(lex.tokens, conn))
        return out;
    Rewriter r(conn, std::move(lex.tokens));
    try {
        out.changed = r.run(out);
    } catch (const OraException& e) {
        // Starts from an empty result, so that prelude statements collected before the fault are
        // not handed out with it.
        out = ObjectRewrite{};
        out.errorCode = e.error().code;
        out.errorText = e.error().message;
    }
    // A rewrite that consists of prelude statements alone, as for DROP TABLE, still needs a
    // statement to run.
    if (out.changed && out.sql.empty() && out.errorCode == 0)
        out.sql.assign(sql);
    return out;
}

void registerObjectFunctions(Connection& conn)
{
    sqlite3* db = conn.db();
    // Innocuous: views may use them (they only read, and every schema may read every other).
    const int reads = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    // Only the two XML functions depend on nothing but their argument, so SQLite may reuse their
    // results. Functions that look up types or rows can answer differently for the same arguments
    // and must not carry this flag.
    const int flags = reads | SQLITE_DETERMINISTIC;
    // An argument count of -1 lets SQLite pass any number, as constructors and attribute chains
    // vary in length; the others have a fixed count that SQLite checks itself.
    sqlite3_create_function_v2(db, "qz_object", -1, reads, &conn, fnObject, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_attr", -1, reads, &conn, fnAttr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_number", 1, reads, &conn, fnNumber, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_setattr", -1, reads, &conn, fnSetAttr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_ref", 2, reads, &conn, fnRef, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_deref", 1, reads, &conn, fnDeref, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_xmltype", 1, flags, &conn, fnXmlType, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_xmltext", 1, flags, &conn, fnXmlText, nullptr, nullptr, nullptr);
}

} // namespace qzdb
