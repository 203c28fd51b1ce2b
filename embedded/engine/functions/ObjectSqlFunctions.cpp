// The engine's functions of object values (qz_object, qz_attr, qz_setattr, qz_ref, qz_deref,
// qz_xmltype, qz_xmltext, qz_number) and the conversion of SQL values into attributes.
#include "ObjectSql.h"
#include "ObjectSqlInternal.h"

#include "Connection.h"
#include "OraDecimal.h"
#include "OraError.h"
#include "OraValues.h"
#include "OracleSql.h"
#include "Rowid.h"

#include <sqlite3.h>

#include <cstdio>

namespace qzdb {

using namespace objsql;

namespace {

// The code is padded to five digits, so 932 gives "ORA-00932: ". With a five-digit code the prefix
// takes 11 characters and its terminating zero, which fits in head.
std::string oraText(int code, const std::string& text)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    return head + text;
}

// ---- conversions of values into stored attribute text -----------------------------------

std::string numberTextOf(sqlite3* db, sqlite3_value* v, int& code)
{
    // Writes a value as NUMBER text. The code is set only on failure, so callers must start it at
    // 0.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return numberText(static_cast<int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: {
        Decimal d;
        // A double may stand for an exact value of more digits than it can hold, so that value is
        // asked for first and the double itself is converted only when there is none.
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

std::string valueText(sqlite3_value* v)
{
    // The text must be fetched before the byte count, since fetching it may convert the value and
    // the count has to be that of the converted form. Taking the length from SQLite keeps embedded
    // zero bytes. NULL and empty text both come back as an empty string, so callers to whom the
    // difference matters test the type first.
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

bool textAttr(int sqlt)
{
    return sqlt == 1 || sqlt == 96 || sqlt == 112 || sqlt == 8;
}

} // namespace

namespace objsql {

// Converts one SQL value into the stored form of attribute `a`. It returns 0 or an ORA code; `why`
// stays empty where the code's standard message will do, which fail() then looks up. The order of
// the branches matters: NULL fits every type, objects and REFs are matched next, and only then is
// a stray object refused and the value treated as a scalar.
int fieldOf(Connection& conn, const TypeAttr& a, sqlite3_value* v, ObjField& f, std::string& why)
{
    f = ObjField{};
    const int vt = sqlite3_value_type(v);
    if (vt == SQLITE_NULL)
        return 0;
    const std::string text = vt == SQLITE_BLOB ? std::string() : valueText(v);
    // An embedded object has to decode as a record whose key equals OWNER.NAME exactly. For an
    // attribute of type HR.ADDR, the text 'abc' does not decode and gives 932 "expected HR.ADDR
    // got CHAR", while a record of HR.PERSON gives the same code with "got HR.PERSON".
    if (a.sqlt == 108 && a.typecode != 58) {
        std::optional<ObjRecord> r = decodeRecord(text);
        if (!r || r->typeKey != a.typeOwner + "." + a.typeName) {
            why = "inconsistent datatypes: expected " + a.typeOwner + "." + a.typeName + " got " +
                  (r ? r->typeKey : std::string(vt == SQLITE_TEXT ? "CHAR" : "NUMBER"));
            return 932;
        }
        f.kind = ObjField::Record;
        f.record = std::make_shared<ObjRecord>(std::move(*r));
        return 0;
    }
    // The field keeps the bare REF without its column form; resultField puts that form back with
    // refColumnText when the attribute is read.
    if (a.sqlt == 110) {
        std::optional<std::string> ref = refOfColumnText(text);
        if (!ref) {
            why = "inconsistent datatypes: expected REF " + a.typeOwner + "." + a.typeName + " got CHAR";
            return 932;
        }
        f.kind = ObjField::Scalar;
        f.text = *ref;
        return 0;
    }
    // Objects and REFs travel through SQLite as ordinary text, so without this test one given to a
    // character attribute would be stored as if it were a string. It must come after the two
    // branches above, where such text is what is wanted.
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
    // The text is parsed and written again, so what is stored has one format however the input was
    // spelled. Code 12 takes the date format, the others a timestamp with the attribute's scale.
    // Text that does not parse gives 1861 with its standard message.
    if (a.sqlt == 12 || a.sqlt == 187 || a.sqlt == 188 || a.sqlt == 232) {
        DateTime dt;
        if (vt != SQLITE_TEXT)
            return why = "inconsistent datatypes: expected DATE got NUMBER", 932;
        if (!parseDateTime(text, dt))
            return 1861;
        f.text = a.sqlt == 12 ? formatDate(dt) : formatTimestamp(dt, a.scale);
        return 0;
    }
    // Bytes are kept as hex because a field holds text. Hex given as text is decoded and encoded
    // again, so it ends in the same spelling as a blob of the same bytes; text that is no hex
    // gives 1465.
    if (a.sqlt == 23 || a.sqlt == 113) {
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
    // A number given to one of the remaining types goes through numberTextOf, so its digits come
    // from the exact value where there is one and not from SQLite's own rendering of a double.
    if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
        int code = 0;
        f.text = numberTextOf(conn.db(), v, code);
        return code;
    }
    f.text = vt == SQLITE_BLOB ? hexText(sqlite3_value_blob(v), static_cast<size_t>(sqlite3_value_bytes(v))) : text;
    // Only codes 1 and 96 are held to the size here, since 112 and 8 are taken out again after
    // textAttr has let them through. The size is compared with bytes, and 0 means no limit.
    if (textAttr(a.sqlt) && a.sqlt != 112 && a.sqlt != 8 && a.size > 0 && f.text.size() > static_cast<size_t>(a.size)) {
        why = "value too large for an attribute of " + std::to_string(a.size) + " bytes";
        return 6502;
    }
    // Code 96 is blank-padded to its length: with a charLength of 5, 'abc' is stored with two
    // blanks after it.
    if (a.sqlt == 96 && a.charLength > 0 && f.text.size() < static_cast<size_t>(a.charLength))
        f.text.append(static_cast<size_t>(a.charLength) - f.text.size(), ' ');
    return 0;
}

} // namespace objsql

namespace {

// Hands the value of a field of attribute `a` to SQLite as a column of its type would be.
void resultField(sqlite3_context* c, const TypeAttr& a, const ObjField& f)
{
    // The way back from fieldOf: the stored text becomes a number, a REF column, a blob or plain
    // text according to the attribute. SQLITE_TRANSIENT is needed throughout, because the strings
    // passed are locals or belong to a record that is gone once the function returns, so SQLite
    // must take its own copy.
    if (f.kind == ObjField::Null)
        return sqlite3_result_null(c);
    if (f.kind == ObjField::Record) {
        const std::string t = encodeRecord(*f.record);
        return sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    // Stored text that does not read as a number is not an error here; it falls through to the
    // last line and is handed out as text. The hex branch below does the same.
    if (a.sqlt == 2) {
        Decimal d;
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

// The pointer is the one registerObjectFunctions gave as user data. SQLite does not own it, as no
// destructor is registered, so the Connection must outlive the functions.
Connection* connOf(sqlite3_context* c) { return static_cast<Connection*>(sqlite3_user_data(c)); }

// An empty text stands for the standard message of the code, which lets callers pass on the `why`
// of fieldOf without looking at it. SQLite copies the message, so the local string may go.
void fail(sqlite3_context* c, int code, const std::string& text)
{
    const std::string m = oraText(code, text.empty() ? oraMessage(code) : text);
    sqlite3_result_error(c, m.c_str(), -1);
}

// qz_object('OWNER.NAME', value, ...): the constructor of an object or collection type.
void fnObject(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    Connection& conn = *connOf(c);
    const std::string key = valueText(argv[0]);
    auto t = cachedObjectType(conn, key);
    if (!t)
        return fail(c, 902, "");
    ObjRecord r;
    r.typeKey = key;
    const bool collection = t->typecode == kTypecodeCollection;
    r.kind = collection ? 'C' : 'O';
    // The first argument is the type key, hence one less. An object needs exactly one value per
    // attribute, while a collection takes any number up to its upper bound, where 0 sets no limit:
    // with a bound of 3, a fourth element gives 22909.
    const int n = argc - 1;
    if (!collection && n != static_cast<int>(t->attrs.size()))
        return fail(c, 2315, "incorrect number of arguments for default constructor");
    if (collection && t->upperBound > 0 && n > t->upperBound)
        return fail(c, 22909, "exceeded maximum VARRAY limit");
    // Values are matched to attributes by position, and the elements of a collection all use the
    // one element type. The first value that does not fit ends the call, so no partly filled
    // object is returned.
    for (int i = 0; i < n; ++i) {
        ObjField f;
        std::string why;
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
    // The literal comes as text because SQLite would read a long one with a fraction as a double
    // and lose digits before the engine saw it.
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
    std::string text = valueText(argv[0]);
    std::optional<ObjRecord> r;
    // Each round resolves one name against the object held in `text`, then puts what it found back
    // there for the next. For qz_attr(p, 'ADDR', 'CITY'), the first round finds ADDR and encodes
    // that record into `text`; the second decodes it and returns CITY. A REF is followed to its
    // row before the name is looked up, so the path may cross tables.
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
        // Names are compared exactly, letter case included, so the caller has to pass them as the
        // type stores them.
        while (t && i < t->attrs.size() && t->attrs[i].name != want)
            ++i;
        // The record may hold fewer fields than its type has attributes, so the index is checked
        // against both before it is used.
        if (!t || i == t->attrs.size() || i >= r->fields.size())
            return fail(c, 904, "\"" + want + "\": invalid identifier");
        const TypeAttr& a = t->attrs[i];
        const ObjField& f = r->fields[i];
        if (k + 1 == argc)
            return resultField(c, a, f);
        // A NULL on the way makes everything below it NULL, unlike qz_setattr, which raises 6530
        // for the same path.
        if (f.kind == ObjField::Null)
            return sqlite3_result_null(c);
        text = f.kind == ObjField::Record ? encodeRecord(*f.record) : refColumnText(f.text);
    }
}
// qz_setattr(object, value, 'NAME', ...): the object with one attribute (through embedded
// objects) changed; a NULL object has no attributes to change (ORA-06530).
void fnSetAttr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    Connection& conn = *connOf(c);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return fail(c, 6530, "Reference to uninitialized composite");
    std::optional<ObjRecord> top = decodeRecord(valueText(argv[0]));
    if (!top)
        return fail(c, 932, "inconsistent datatypes: expected an object got CHAR");
    // The pointer moves down inside `top` itself, not through copies, so a change made to a nested
    // record is there when `top` is encoded as a whole at the end.
    ObjRecord* r = &*top;
    for (int k = 2; k < argc; ++k) {
        auto t = cachedObjectType(conn, r->typeKey);
        const std::string want = valueText(argv[k]);
        size_t i = 0;
        while (t && i < t->attrs.size() && t->attrs[i].name != want)
            ++i;
        if (!t || i == t->attrs.size())
            return fail(c, 904, "\"" + want + "\": invalid identifier");
        // A record shorter than its type is filled up with empty fields, so that index i exists.
        // This has to be done before the reference to the field is taken, as resizing may move the
        // fields.
        if (r->fields.size() < t->attrs.size())
            r->fields.resize(t->attrs.size());
        ObjField& f = r->fields[i];
        // Only the last name receives the value, and it is converted by the rules of that
        // attribute, just as in the constructor.
        if (k + 1 == argc) {
            std::string why;
            if (int code = fieldOf(conn, t->attrs[i], argv[1], f, why))
                return fail(c, code, why);
            break;
        }
        // The path goes through embedded records only. A REF is held as a scalar field, so it is
        // not followed, and no row of another table is changed through it.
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
    // A NULL rowid, as an outer join gives for a row without a match, makes a NULL REF and no
    // error.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || dot == std::string::npos)
        return sqlite3_result_null(c);
    int64_t rowid = 0;
    // The row may be named by SQLite's integer rowid or by its text form; text that cannot be read
    // as one gives 1410.
    if (sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
        rowid = sqlite3_value_int64(argv[1]);
    } else if (auto id = rowidFromText(valueText(argv[1]))) {
        rowid = *id;
    } else {
        return fail(c, 1410, "");
    }
    // The key is split at its first dot: 'HR.EMP' gives owner HR and table EMP, and further dots
    // would stay in the table name.
    const std::string owner = key.substr(0, dot), table = key.substr(dot + 1);
    const std::string out = refColumnText(rowRefValue(owner, table, rowid, objectId(*connOf(c), owner, table, rowid)));
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// qz_deref(ref): the row object, NULL for a dangling REF.
void fnDeref(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    std::optional<std::string> ref = refOfColumnText(valueText(argv[0]));
    // Two failures are kept apart: a value that is no REF at all is a type error, 932, while a REF
    // that cannot be parsed or whose row is not found gives NULL.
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
    // This looks at the shape and does not parse: the first character that is not blank must be
    // '<', and a '>' must occur somewhere. So '  <a/>' passes and 'a<b>' gives 31011. The text is
    // returned as given, leading blanks included.
    const size_t i = t.find_first_not_of(" \t\r\n");
    if (i == std::string::npos || t[i] != '<' || t.find('>') == std::string::npos)
        return fail(c, 31011, "XML parsing failed");
    sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// qz_xmltext(xml): getClobVal() and getStringVal() of an XMLTYPE value.
void fnXmlText(sqlite3_context* c, int, sqlite3_value** argv)
{
    // An XMLTYPE value is already its text, so it is passed through unchanged and NULL stays NULL.
    sqlite3_result_value(c, argv[0]);
}
// The collection of a value and its type; false (with the result set) when it is none.
bool collectionOf(sqlite3_context* c, sqlite3_value* v, ObjRecord& r, std::shared_ptr<const ObjectType>& t)
{
    std::optional<ObjRecord> d = decodeRecord(valueText(v));
    if (d)
        t = cachedObjectType(*connOf(c), d->typeKey);
    // A record of kind 'O' is refused here as well as text that does not decode. When this returns
    // false the error is already set, so callers have only to return.
    if (!d || d->kind != 'C' || !t) {
        fail(c, 932, "inconsistent datatypes: expected a collection");
        return false;
    }
    r = std::move(*d);
    return true;
}

// The collection argument of a function that gives NULL for a NULL collection; false when
// the result is set (NULL, or the error of a value that is no collection).
bool collectionArg(sqlite3_context* c, sqlite3_value* v, ObjRecord& r, std::shared_ptr<const ObjectType>& t)
{
    // NULL has to be caught before collectionOf, which decodes the value's text and would see only
    // an empty string. qz_coll_append skips this step because a NULL collection is an error there.
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return false;
    }
    return collectionOf(c, v, r, t);
}

// qz_coll_slots(collection): a JSON array with one entry per element, whose keys json_each
// hands out as the elements' positions (from 0); NULL for a NULL collection.
void fnCollSlots(sqlite3_context* c, int, sqlite3_value** argv)
{
    ObjRecord r;
    std::shared_ptr<const ObjectType> t;
    if (!collectionArg(c, argv[0], r, t))
        return;
    // Only the number of entries counts; the zeros are fillers. Three elements give [0,0,0], whose
    // json_each keys 0, 1 and 2 are then passed to qz_coll_element. An empty collection gives []
    // and so no rows.
    std::string out = "[";
    for (size_t i = 0; i < r.fields.size(); ++i)
        out += i ? ",0" : "0";
    out += "]";
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// qz_coll_element(collection, position): the element at the position (from 0).
void fnCollElement(sqlite3_context* c, int, sqlite3_value** argv)
{
    ObjRecord r;
    std::shared_ptr<const ObjectType> t;
    if (!collectionArg(c, argv[0], r, t))
        return;
    const sqlite3_int64 k = sqlite3_value_int64(argv[1]);
    // A position outside the collection gives NULL, not an error. The sign is tested before the
    // cast, which would turn a negative position into a huge one.
    if (k < 0 || static_cast<size_t>(k) >= r.fields.size())
        return sqlite3_result_null(c);
    resultField(c, t->element, r.fields[static_cast<size_t>(k)]);
}

// qz_coll_count(collection): its number of elements.
void fnCollCount(sqlite3_context* c, int, sqlite3_value** argv)
{
    ObjRecord r;
    std::shared_ptr<const ObjectType> t;
    if (collectionArg(c, argv[0], r, t))
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(r.fields.size()));
}

// qz_coll_append(collection, element): the collection with the element after its last one.
// A NULL collection has no rows to add to (ORA-22908).
void fnCollAppend(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return fail(c, 22908, "reference to NULL table value");
    ObjRecord r;
    std::shared_ptr<const ObjectType> t;
    if (!collectionOf(c, argv[0], r, t))
        return;
    // The bound is checked before the element is added, so a collection with a bound of 3 that
    // already holds 3 elements is refused.
    if (t->upperBound > 0 && r.fields.size() >= static_cast<size_t>(t->upperBound))
        return fail(c, 22909, "exceeded maximum VARRAY limit");
    ObjField f;
    std::string why;
    if (int code = fieldOf(*connOf(c), t->element, argv[1], f, why))
        return fail(c, code, why);
    r.fields.push_back(std::move(f));
    const std::string out = encodeRecord(r);
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// qz_coll_agg('OWNER.TYPE', element): the collection of the elements given, in their order.
struct CollectionAgg {
    bool started = false;
    // The first error is kept here, later rows are then skipped, and collAggFinal raises it.
    int error = 0;
    std::string why;
    std::shared_ptr<const ObjectType> type;
    ObjRecord record;
};

void collAggStep(sqlite3_context* c, int, sqlite3_value** argv)
{
    // SQLite zeroes this memory on first use and later frees it without running destructors. So it
    // holds only a pointer, and the state with its strings and shared_ptr lives on the heap until
    // collAggFinal deletes it.
    auto* slot = static_cast<CollectionAgg**>(sqlite3_aggregate_context(c, sizeof(CollectionAgg*)));
    if (!slot)
        return sqlite3_result_error_nomem(c);
    if (!*slot)
        *slot = new CollectionAgg;
    CollectionAgg& a = **slot;
    if (a.error)
        return;
    // The type is taken from the first row of the group; the first argument of later rows is not
    // read.
    if (!a.started) {
        a.started = true;
        a.record.kind = 'C';
        a.record.typeKey = valueText(argv[0]);
        a.type = cachedObjectType(*connOf(c), a.record.typeKey);
        if (!a.type) {
            a.error = 902;
            return;
        }
    }
    ObjField f;
    // A NULL element is no error and stays in the collection as a NULL field, so the count equals
    // the number of rows. After a failure the field is added too, but the record is then never
    // encoded.
    a.error = fieldOf(*connOf(c), a.type->element, argv[1], f, a.why);
    a.record.fields.push_back(std::move(f));
}

void collAggFinal(sqlite3_context* c)
{
    // Asking for 0 bytes allocates nothing, so a group without rows finds no state and gives NULL,
    // not an empty collection.
    auto* slot = static_cast<CollectionAgg**>(sqlite3_aggregate_context(c, 0));
    if (!slot || !*slot)
        return sqlite3_result_null(c);
    CollectionAgg* a = *slot;
    if (a->error)
        fail(c, a->error, a->why);
    else {
        const std::string out = encodeRecord(a->record);
        sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    }
    // Reached after an error as well as after a result; returning early from either branch would
    // leak the state.
    delete a;
}
} // namespace

int attributeText(const TypeAttr& a, std::string_view in, std::string& out)
{
    // Text is taken over as it is except for numbers, which are parsed and written again so that
    // equal numbers get the same text. On 1722 `out` still holds the input.
    out.assign(in);
    if (a.sqlt == 2) {
        Decimal d;
        if (!decimalFromText(in, d))
            return 1722;
        out = decimalText(d);
    }
    return 0;
}
void registerObjectFunctions(Connection& conn)
{
    sqlite3* db = conn.db();
    // Innocuous: views may use them (they only read, and every schema may read every other).
    const int reads = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    // Only the two XML functions are declared deterministic, as their results depend on nothing
    // but the argument. Functions that look up types or rows through the connection must not be,
    // or SQLite could reuse a result after the catalogue or the row has changed.
    const int flags = reads | SQLITE_DETERMINISTIC;
    // An argument count of -1 lets SQLite accept any number, so the function itself has to check
    // how many it was given.
    sqlite3_create_function_v2(db, "qz_object", -1, reads, &conn, fnObject, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_attr", -1, reads, &conn, fnAttr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_number", 1, reads, &conn, fnNumber, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_setattr", -1, reads, &conn, fnSetAttr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_ref", 2, reads, &conn, fnRef, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_deref", 1, reads, &conn, fnDeref, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_xmltype", 1, flags, &conn, fnXmlType, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_xmltext", 1, flags, &conn, fnXmlText, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_coll_slots", 1, reads, &conn, fnCollSlots, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_coll_element", 2, reads, &conn, fnCollElement, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_coll_count", 1, reads, &conn, fnCollCount, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_coll_append", 2, reads, &conn, fnCollAppend, nullptr, nullptr, nullptr);
    // An aggregate is registered with step and final callbacks in place of the scalar one, which
    // must be null.
    sqlite3_create_function_v2(db, "qz_coll_agg", 2, reads, &conn, nullptr, collAggStep, collAggFinal, nullptr);
}

} // namespace qzdb
