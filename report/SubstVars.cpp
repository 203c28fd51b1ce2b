/*
 * Finds substitution references in a SQL text, gives them values and puts their SQL form in the
 * text. Substitute drives a run: it keeps the values of the last scan by name, scans again,
 * prompts unless told not to, and replaces. Scanning yields one item per reference in text order,
 * and items with the same name share the properties of the first. Replacing notes where each
 * result starts and how far the text has moved, and collapsing "&&" notes the characters removed.
 * MapErrorPosition reads these notes backwards, so they must come from the same run as the text.
 */
#include "SubstVars.h"

#include "DateTimeByPattern.h"
#include "DravikCommonMessages.h"
#include "DravikCommonText.h"
#include "EasyRegistry.h"
#include "FormatSettings.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "StringList.h"
#include "SubstVarForm.h"

namespace {

// Not owned here and null until a host is set; the history functions then do nothing.
TSubstVarHost* g_host = nullptr;

constexpr int kHistoryEntries = 10;
const QString kHistorySection = QStringLiteral("SubstVarHistory");

// Stands in for a "&&" of an inserted value while the text's own pairs are
// collapsed.
const QString kPairMarker = QString(QChar(0x00FF)) + QChar(0x0001);

QString message(const char* id, const char* english, const QList<Variant>& args = {})
{
    return TranslateMessageFmt(QString::fromLatin1(id), QString::fromLatin1(english), args);
}

void showError(const QString& text) { ErrorMessageW(QString(), text); }

// Every character from 128 up counts as part of a name, so accented letters need no quotes. A
// blank, a dot or a hyphen ends an unquoted name.
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '#' ||
           u == '$' || u >= 128;
}

// The equals sign counts as white space, so "type=date", "type = date" and "type date" read the
// same.
bool isSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\t' || u == '\n' || u == '\r' || u == ' ' || u == '=';
}

// Only the first six characters decide, in either case. A text with a blank before SELECT is taken
// as plain text.
bool isQuery(const QString& text) { return text.left(6).toUpper() == QLatin1String("SELECT"); }

// An empty text with end at the starting place means that no token was there. Callers use this to
// tell a lone "&" from a reference and to notice an unfinished property list.
struct Token {
    QString text;
    qsizetype end = 0;  // 0-based index after the token
    bool close = false; // the bare ">"
};

Token readToken(const QString& s, qsizetype pos, bool skipSeparators)
{
    if (skipSeparators)
        while (pos < s.size() && isSeparator(s.at(pos)))
            ++pos;
    Token t;
    // A quoted token may hold blanks, ">" and, written twice, a quote: "a ""b""" gives a "b". Its
    // close flag stays false, so a quoted ">" does not end the property list. Without a closing
    // quote the token runs to the end of the text, and readReference then fails for want of a
    // further property.
    if (pos < s.size() && s.at(pos) == QLatin1Char('"')) {
        qsizetype j = pos + 1;
        while (j < s.size()) {
            if (s.at(j) == QLatin1Char('"')) {
                if (j + 1 < s.size() && s.at(j + 1) == QLatin1Char('"')) {
                    t.text += QLatin1Char('"');
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            t.text += s.at(j++);
        }
        t.end = j;
        return t;
    }
    if (pos < s.size() && s.at(pos) == QLatin1Char('>')) {
        t.text = QStringLiteral(">");
        t.end = pos + 1;
        t.close = true;
        return t;
    }
    qsizetype j = pos;
    while (j < s.size() && isNameChar(s.at(j)))
        ++j;
    t.text = s.mid(pos, j - pos);
    t.end = j;
    return t;
}

bool parseBoolean(const QString& property, const QString& value)
{
    const QString v = value.toUpper();
    if (v == QLatin1String("TRUE") || v == QLatin1String("YES"))
        return true;
    if (v == QLatin1String("FALSE") || v == QLatin1String("NO"))
        return false;
    throw ESubstVarError(message("M-SUBVALERROR2",
                                 "Unknown %1 property value: %2.\r\nValid values are TRUE, FALSE, YES and NO",
                                 {property.toLower(), v}));
}

TSubstVarType parseType(const QString& value)
{
    const QString v = value.toUpper();
    if (v == QLatin1String("STRING"))
        return svtString;
    if (v == QLatin1String("INTEGER"))
        return svtInteger;
    if (v == QLatin1String("FLOAT"))
        return svtFloat;
    if (v == QLatin1String("DATE"))
        return svtDate;
    if (v == QLatin1String("NONE"))
        return svtNone;
    throw ESubstVarError(message(
        "M-SUBVALERROR1", "Unknown type property value: %1.\r\nValid values are STRING, INTEGER, FLOAT, DATE and NONE",
        {v}));
}

// Lines of a text with the length of each line's break; a text that ends
// with a break has no empty last line.
struct Line {
    qsizetype length;
    qsizetype breakLength;
};
// The break length is kept because offsets count break characters too: "a\r\nb\n" gives {1,2} and
// {1,1}. A carriage return without a line feed is a break of its own.
QList<Line> splitLines(const QString& text)
{
    QList<Line> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            const qsizetype brk = (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            lines.append({i - start, brk});
            i += brk;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.append({text.size() - start, 0});
    return lines;
}

} // namespace

void SetSubstVarHost(TSubstVarHost* host) { g_host = host; }
TSubstVarHost* SubstVarHost() { return g_host; }

// Folds only the ASCII letters, so "dept" and "DEPT" are one variable while names that differ in
// the case of an accented letter are two.
bool SameSubstVarName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

// Splits at commas outside quotes, trims each item and takes off its outer quotes: the text "a,
// b", c gives the two items a, b and c. An empty text gives one empty item, not an empty list.
QStringList SplitSubstVarList(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    QStringList items;
    QString current;
    bool quoted = false;
    for (QChar c : t) {
        // A doubled quote inside a quoted item flips the flag twice and so leaves it as it was.
        // The pair is reduced to one quote only after splitting.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    items << current;
    for (QString& item : items) {
        item = item.trimmed();
        if (item.size() > 1 && item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"'))) {
            item = item.mid(1, item.size() - 2);
            item.replace(QLatin1String("\"\""), QLatin1String("\""));
        }
    }
    return items;
}

// ---- queries ---------------------------------------------------------------------------

namespace {

// Declares every variable of the query that names another first item and
// gives it that item's value (float and date values in their SQL form).
// True when every value bound is non-empty. With dependentOf the item
// becomes a dependent of every variable bound.
bool bindVariables(TOracleQuery& q, const TSubstVars& vars, const TSubstVar* owner, TSubstVar* dependentOf)
{
    // The names are read from the query's own text, so the SQL must be set before this is called.
    const std::unique_ptr<TStringList> names = FindVariables(q.SQLText(), false);
    bool allSet = true;
    for (int i = 0; i < vars.Count(); ++i) {
        TSubstVar* item = vars.Item(i);
        if (item == owner || !item->IsFirst())
            continue;
        // A quoted reference may have blanks in its name, which a bind name cannot: the variable
        // "Dept no" is bound as :Dept_no.
        QString bindName = item->Name;
        bindName.replace(QLatin1Char(' '), QLatin1Char('_'));
        bool found = false;
        for (int n = 0; n < names->Count() && !found; ++n)
            found = names->Strings(n).compare(bindName, Qt::CaseInsensitive) == 0;
        if (!found)
            continue;
        if (dependentOf && !item->Dependents.contains(dependentOf))
            item->Dependents.append(dependentOf);
        const QString value = (item->DataType == svtFloat || item->DataType == svtDate) ? item->ReplacementText()
                                                                                       : item->Value;
        q.DeclareVariable(bindName, SQLT_STR);
        q.SetVariable(bindName, Variant(value));
        // The loop goes on after an empty value, so that the item is still entered as a dependent
        // of every variable it names and the remaining variables are declared.
        if (value.isEmpty())
            allSet = false;
    }
    return allSet;
}

} // namespace

// ---- TSubstVar ----------------------------------------------------------------------------

bool TSubstVar::IsFirst() const
{
    // Several items may carry one name; the one earliest in the text stands for all of them in the
    // prompt, the history and the binding of queries.
    const int i = owner_->IndexOfName(Name);
    return i >= 0 && owner_->Item(i) == this;
}

const QStringList& TSubstVar::ValueList()
{
    if (!listsBuilt_)
        BuildLists();
    return values_;
}

const QStringList& TSubstVar::DescriptionList()
{
    if (!listsBuilt_)
        BuildLists();
    return descriptions_;
}

// Forces the next ValueList or DescriptionList to build again, as is needed once a variable bound
// by the list query has changed.
void TSubstVar::DropLists()
{
    listsBuilt_ = false;
    values_.clear();
    descriptions_.clear();
}

// Works on local lists and stores them at the end, so an error leaves the stored lists and the
// built flag untouched, and a list that was dropped before is tried again at the next access.
void TSubstVar::BuildLists()
{
    QStringList values, descriptions;
    if (HasList() && isQuery(ListText)) {
        try {
            TOracleQuery q;
            q.SetSession(owner_->Session());
            q.SetWideSQL(ListText);
            // When a bound value is empty the query is not run. The lists then count as built but
            // are empty until DropLists is called, and the dependents entered by bindVariables
            // show which items need that after a change.
            if (bindVariables(q, *owner_, this, this)) {
                q.Execute();
                if (Descriptive && q.FieldCount() < 2)
                    throw ESubstVarError(
                        message("M-SUBVARERROR2", "Description list requires 2 fields in result set"));
                while (!q.Eof()) {
                    values << q.FieldAsWideString(0);
                    if (Descriptive)
                        descriptions << q.FieldAsWideString(1);
                    q.Next();
                }
            }
        } catch (const Exception& e) {
            throw ESubstVarError(message("M-SUBVARERROR3", "%1: Error executing SELECT statement for list:\r\n%2",
                                         {Name, e.Message}));
        }
    } else if (HasList() || HasCheckBox()) {
        values = SplitSubstVarList(HasList() ? ListText : CheckBoxText);
        if (HasList() && Descriptive) {
            if (values.size() % 2 != 0)
                throw ESubstVarError(message("M-SUBVARERROR4",
                                             "%1: Descriptive list requires even number of items:\r\nDESCLIST=\""
                                             "value, description, value, description [, ...]\"",
                                             {Name}));
            // Values and descriptions alternate and are parted here by index: "10, Sales, 20,
            // Research" gives the values 10 and 20 and the descriptions Sales and Research.
            QStringList v;
            for (int i = 0; i < values.size(); i += 2) {
                v << values.at(i);
                descriptions << values.at(i + 1);
            }
            values = v;
        }
        if (!HasList() && values.size() != 2)
            throw ESubstVarError(
                message("M-SUBVARERROR5", "%1: Checkbox requires 2 items:\r\nCHECKBOX=\"checked, unchecked\"", {Name}));
    }
    values_ = values;
    descriptions_ = descriptions;
    listsBuilt_ = true;
}

namespace {

// A DEFAULT or IFEMPTY text: a query gives the first column of its first
// row; a failed query is shown and its text is the value.
QString evaluate(const TSubstVar& item, const QString& text)
{
    if (!isQuery(text))
        return text;
    // Float and date variables bind their replacement texts, which may run
    // their own IFEMPTY queries: two such queries that bind each other would
    // never end, so a variable met again on the way counts as empty.
    static QList<const TSubstVar*> evaluating;
    if (evaluating.contains(&item))
        return QString();
    // Popped by the local object's destructor, so the variable leaves the list on every way out,
    // exceptions included. Otherwise it would count as empty in all later evaluations.
    evaluating.append(&item);
    struct Pop {
        ~Pop() { evaluating.removeLast(); }
    } pop;
    try {
        TOracleQuery q;
        q.SetSession(item.Collection()->Session());
        q.SetWideSQL(text);
        // The result is ignored on purpose of the flow: unlike a list query, a DEFAULT or IFEMPTY
        // query is run even when some bound values are empty.
        bindVariables(q, *item.Collection(), &item, nullptr);
        q.Execute();
        return q.Eof() ? QString() : q.FieldAsWideString(0);
    } catch (const Exception& e) {
        showError(message("M-SELECTERROR", "%1: Error executing SELECT statement:\r\n%2", {item.Name, e.Message}));
        return text;
    }
}

} // namespace

QString TSubstVar::EvaluatedDefault() const { return evaluate(*this, DefaultText); }

// Returns the message of the failure, or an empty string when the value fits. An empty value fits
// every type, since ReplacementText has its own rules for it.
QString TSubstVar::TypeError(const QString& value) const
{
    if (value.isEmpty())
        return QString();
    switch (DataType) {
    case svtInteger: {
        int64_t v = 0;
        if (!TryStrToInt64(value, v))
            return QStringLiteral("'%1' is not a valid integer value").arg(value);
        break;
    }
    case svtFloat: {
        double v = 0;
        if (!TryStrToFloat(value, v, FormatSettings()))
            return QStringLiteral("'%1' is not a valid floating point value").arg(value);
        break;
    }
    case svtDate:
        try {
            StrToDateTimeByPattern(value, QString());
        } catch (const EConvertError& e) {
            return e.Message;
        }
        break;
    default:
        break;
    }
    return QString();
}

// Builds the SQL text in the order value, IFEMPTY, type form, prefix and suffix. It can run a
// query and raise an error, so callers must be ready for both. As bindVariables calls it for float
// and date variables, it can be entered again while an IFEMPTY query is being prepared.
QString TSubstVar::ReplacementText() const
{
    QString t = Value;
    if (t.isEmpty()) {
        t = evaluate(*this, IfEmptyText);
        // What a query gave comes from the database, so it must fit the type
        // as a typed value does; the report's own text is its SQL.
        if (isQuery(IfEmptyText) && t != IfEmptyText)
            if (const QString e = TypeError(t); !e.isEmpty())
                throw ESubstVarError(e);
    }
    // Emptiness is tested before quoting, so an empty string variable becomes null and not a pair
    // of quotes.
    if (!t.isEmpty()) {
        switch (DataType) {
        case svtString:
            // Quotes are doubled before the outer ones are added: O'Brien becomes 'O''Brien'. Only
            // the type STRING gets this; a variable of type NONE goes into the SQL as it was
            // given.
            t = QLatin1Char('\'') + t.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            break;
        case svtFloat:
            // SQL wants a point whatever decimal sign was typed: 1,5 becomes 1.5.
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            break;
        case svtDate:
            try {
                t = QString::fromLatin1(DateToSQL(StrToDateTimeByPattern(t, QString())));
            } catch (const EConvertError&) {
                // Only the report's own IFEMPTY text gets here unread: a
                // value was checked before.
            }
            break;
        default:
            break;
        }
        return Prefix + t + Suffix;
    }
    // Without a value the prefix and suffix are left out too, so a prefix such as "and deptno = "
    // makes a whole condition vanish. With neither of them, a typed variable yields null, which
    // keeps an expression like "x = &v" complete.
    if (Prefix.isEmpty() && Suffix.isEmpty() && DataType != svtNone)
        return QStringLiteral("null");
    return t;
}

// ---- TSubstVars ----------------------------------------------------------------------------

TSubstVars::TSubstVars() = default;
TSubstVars::~TSubstVars() = default;

// Drops only the items, and with them the pointers they hold to each other in Dependents. The
// session and the notes for error positions stay, which is why Substitute resets the latter
// itself.
void TSubstVars::Clear() { items_.clear(); }

TSubstVar* TSubstVars::Add(const QString& name, const QString& value)
{
    // Each item is allocated on its own, so pointers to it stay valid while the vector grows.
    // Dependents and the reference being read rely on that.
    items_.push_back(std::make_unique<TSubstVar>(this));
    TSubstVar* item = items_.back().get();
    item->Name = name;
    item->Value = value;
    return item;
}

int TSubstVars::IndexOfName(const QString& name) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameSubstVarName(items_[i]->Name, name))
            return int(i);
    return -1;
}

namespace {

// Copies neither Hidden nor ReadOnly, nor the value and the place in the text, which belong to the
// single item.
void takeOver(TSubstVar& to, const TSubstVar& from)
{
    to.DataType = from.DataType;
    to.DefaultText = from.DefaultText;
    to.IfEmptyText = from.IfEmptyText;
    to.Prefix = from.Prefix;
    to.Suffix = from.Suffix;
    to.Hint = from.Hint;
    to.ListText = from.ListText;
    to.CheckBoxText = from.CheckBoxText;
    to.Required = from.Required;
    to.Restricted = from.Restricted;
    to.Descriptive = from.Descriptive;
    to.UpperCase = from.UpperCase;
}

// The item is already in the collection, so the search may find the item itself; then it is the
// first of its name and there is nothing to copy. Properties written after the name override the
// copied ones, and those written before it are overwritten.
void setName(TSubstVars& vars, TSubstVar& item, const QString& name)
{
    item.Name = name;
    const int first = vars.IndexOfName(name);
    if (first >= 0 && vars.Item(first) != &item)
        takeOver(item, *vars.Item(first));
}

// Expects the property name in upper case, as readReference passes it.
void setProperty(TSubstVars& vars, TSubstVar& item, const QString& property, const QString& value)
{
    if (property == QLatin1String("NAME"))
        setName(vars, item, value);
    else if (property == QLatin1String("TYPE"))
        item.DataType = parseType(value);
    else if (property == QLatin1String("DEFAULT"))
        item.DefaultText = value;
    else if (property == QLatin1String("IFEMPTY"))
        item.IfEmptyText = value;
    else if (property == QLatin1String("PREFIX"))
        item.Prefix = value;
    else if (property == QLatin1String("SUFFIX"))
        item.Suffix = value;
    else if (property == QLatin1String("HINT"))
        item.Hint = value;
    else if (property == QLatin1String("LIST"))
        item.ListText = value;
    else if (property == QLatin1String("CHECKBOX"))
        item.CheckBoxText = value;
    else if (property == QLatin1String("REQUIRED"))
        item.Required = parseBoolean(property, value);
    else if (property == QLatin1String("RESTRICTED"))
        item.Restricted = parseBoolean(property, value);
    else if (property == QLatin1String("DESCRIPTION"))
        item.Descriptive = parseBoolean(property, value);
    else if (property == QLatin1String("UPPERCASE"))
        item.UpperCase = parseBoolean(property, value);
    else if (property == QLatin1String("HIDDEN"))
        item.Hidden = parseBoolean(property, value);
    else if (property == QLatin1String("READONLY"))
        item.ReadOnly = parseBoolean(property, value);
    else
        throw ESubstVarError(message("M-SUBVARUNKNOWN", "Unknown substitution variable property: %1", {property}));
}

} // namespace

// Reads the reference whose "&" is at index i and returns the index after it. It knows two forms:
// &name, and &<name=dept type=string> with pairs up to the bare ">". Position is stored 1-based,
// Length counts from the "&" to the end.
qsizetype TSubstVars::readReference(const QString& text, qsizetype i)
{
    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('<')) {
        TSubstVar* item = Add(QString(), QString());
        item->Position = int32_t(i + 1);
        qsizetype j = i + 2;
        for (;;) {
            const Token property = readToken(text, j, true);
            if (property.close) {
                j = property.end;
                break;
            }
            // An empty property name means the end of the text or a character that no token starts
            // with. Raising here also ends the loop, as every other pass moves forward by at least
            // one character.
            if (property.text.isEmpty())
                throw ESubstVarError(message("M-SUBVARERROR1", "Substitution variable not properly terminated"));
            const Token value = readToken(text, property.end, true);
            setProperty(*this, *item, property.text.toUpper(), value.text);
            j = value.end;
        }
        item->Length = int32_t(j - i);
        // Without a name there is nothing to prompt for or to replace, so the item goes and the
        // text between "&<" and ">" stays as written.
        if (item->Name.isEmpty())
            items_.pop_back();
        return j;
    }
    const Token name = readToken(text, i + 1, false);
    // Covers a lone "&" and the first of "&&". The scan goes on with the next character, and the
    // second "&" of a pair is then passed over because of the one before it.
    if (name.text.isEmpty())
        return i + 1;
    TSubstVar* item = Add(QString(), QString());
    item->Position = int32_t(i + 1);
    item->Length = int32_t(name.end - i);
    setName(*this, *item, name.text);
    return name.end;
}

void TSubstVars::scanText(const QString& text)
{
    // Comments hide references and literals do not, as comment blanking
    // treats them; but a reference is read as a whole and passed over, so
    // that a quoted value holding "--", "/*" or a quote neither loses its
    // characters nor hides the references after it.
    enum { Normal, Literal, Block, Line } state = Normal;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (state == Normal || state == Literal) {
            if (c == QLatin1Char('&') && (i == 0 || text.at(i - 1) != QLatin1Char('&'))) {
                i = readReference(text, i);
                continue;
            }
            // A doubled quote in a literal needs no case of its own: the first quote ends the
            // literal and the second begins it again.
            if (state == Literal) {
                if (c == QLatin1Char('\''))
                    state = Normal;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                // The star is looked at again, so that "/*/" is a whole
                // comment.
                state = Block;
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                state = Line;
            } else if (c == QLatin1Char('\'')) {
                state = Literal;
            }
            ++i;
        } else if (state == Block) {
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = Normal;
                i += 2;
            } else {
                ++i;
            }
        } else {
            // A line comment ends at a line feed; a carriage return alone
            // does not end it, as the server reads it.
            if (c == QLatin1Char('\n'))
                state = Normal;
            ++i;
        }
    }
}

// Runs after the whole text is scanned, because a list query may name a variable that appears only
// further on.
void TSubstVars::checkAndBuild()
{
    for (const auto& item : items_) {
        if (item->HasList() && item->HasCheckBox())
            throw ESubstVarError(message("M-SUBVARERROR6", "LIST and CHECKBOX properties are mutually exclusive"));
        if (item->HasList() || item->HasCheckBox()) {
            item->DropLists();
            item->BuildLists();
        }
    }
}

bool TSubstVars::Scan(const QString& text)
{
    Clear();
    try {
        // The session must be set by now, since building the lists can run queries. Values are not
        // restored yet: Substitute does that after the scan.
        scanText(text);
        checkAndBuild();
        return true;
    } catch (const Exception& e) {
        Clear();
        showError(e.Message);
        return false;
    }
}

// Turns each "&&" into one "&" and, with record, notes the 1-based place of every removed
// character in the text before collapsing: "a&&b" gives "a&b" and the note 3. The notes come in
// rising order, which MapErrorPosition needs.
QString TSubstVars::collapse(QString text, bool record)
{
    if (record)
        collapse_.clear();
    QString out;
    out.reserve(text.size());
    if (!text.isEmpty())
        out += text.at(0);
    qsizetype i = 1;
    while (i < text.size()) {
        if (text.at(i) == QLatin1Char('&') && text.at(i - 1) == QLatin1Char('&')) {
            if (record)
                collapse_.append(int32_t(i + 1));
            // The "&" after the removed one starts afresh, so that "&&&&"
            // gives "&&".
            ++i;
            if (i < text.size())
                out += text.at(i++);
            continue;
        }
        out += text.at(i++);
    }
    return out;
}

// Looks at all items, repeated names included, and stops at the first failure.
QString TSubstVars::CheckValues() const
{
    for (const auto& item : items_)
        if (const QString e = item->TypeError(item->Value); !e.isEmpty())
            return e;
    return QString();
}

// Needs the very text that was scanned, since the items hold places in it. Works on a copy, so the
// caller's text changes only on success. With no items it succeeds but leaves replaced_ false and
// the "&&" pairs alone; Substitute then collapses them.
bool TSubstVars::Replace(QString& text)
{
    collapse_.clear();
    replaced_ = false;
    if (items_.empty())
        return true;
    try {
        if (const QString e = CheckValues(); !e.isEmpty())
            throw ESubstVarError(e);
        QString out = text;
        int32_t shift = 0;
        // The items are in text order, so the running shift corrects each stored place for the
        // replacements before it. If &v at Position 5 with Length 2 becomes 1234, the shift is 2,
        // and an item at Position 12 is replaced from index 13.
        for (const auto& item : items_) {
            QString replacement = item->ReplacementText();
            replacement.replace(QLatin1String("&&"), kPairMarker);
            const qsizetype pos = item->Position - 1 + shift;
            out.remove(pos, item->Length);
            out.insert(pos, replacement);
            item->ResultStart = int32_t(pos);
            item->ResultLength = int32_t(replacement.size());
            shift += item->ResultLength - item->Length;
            item->Shift = shift;
        }
        // The marker has two characters like the "&&" it stands for, so ResultStart and
        // ResultLength stay right. Putting the pairs back must follow the collapse, or a "&&"
        // within a value would lose one character.
        out = collapse(out, true);
        out.replace(kPairMarker, QLatin1String("&&"));
        text = out;
        replaced_ = true;
        return true;
    } catch (const Exception& e) {
        collapse_.clear();
        showError(e.Message);
        return false;
    }
}

// False means that the scan, the prompt or the replacement did not succeed; the text is then still
// changed, as its "&&" pairs are collapsed. The old values must be gathered before Clear destroys
// their items.
bool TSubstVars::Substitute(QString& text, TOracleSession* session, bool doNotPrompt)
{
    givenText_ = text;
    session_ = session;
    QList<QPair<QString, QString>> previous;
    for (const auto& item : items_)
        previous.append({item->Name, item->Value});
    Clear();
    collapse_.clear();
    replaced_ = false;

    bool result = false;
    if (Scan(text)) {
        for (int i = Count() - 1; i >= 0; --i) {
            TSubstVar* item = Item(i);
            for (const auto& p : previous)
                if (SameSubstVarName(p.first, item->Name)) {
                    // Where a name occurred more than once, the value of its earliest item is
                    // taken and given to every new item of that name.
                    item->Value = p.second;
                    break;
                }
        }
        if (doNotPrompt || Prompt()) {
            QString copy = text;
            if (Replace(copy)) {
                text = copy;
                result = true;
            }
        }
    }
    // Replace has already collapsed the text when replaced_ is set. A second pass would halve the
    // "&&" that came from values.
    if (!replaced_)
        text = collapse(text, true);
    substitutedText_ = text;
    return result;
}

bool TSubstVars::Prompt()
{
    // Only the first item of each name is asked about its Hidden flag. When all are hidden there
    // is no window, and the run goes on as if OK had been pressed.
    bool visible = false;
    for (const auto& item : items_)
        if (item->IsFirst() && !item->Hidden)
            visible = true;
    if (!visible)
        return true;
    try {
        if (!RunSubstVarForm(*this))
            return false;
        SaveHistory();
        return true;
    } catch (const Exception& e) {
        showError(e.Message);
        return false;
    }
}

// Takes a 0-based column and line in the substituted text and turns them into the place in the
// given text. It undoes the steps in reverse order: first the collapsing of "&&", then the
// replacements, and finally the offset is split into line and column again.
void TSubstVars::MapErrorPosition(int& column, int& line) const
{
    // The added break gives the last line an entry even when it is empty, so a place at the very
    // end of the text still falls on a line. The given text gets the same below.
    const QList<Line> outLines = splitLines(substitutedText_ + QStringLiteral("\r\n"));
    qsizetype offset = column;
    for (int l = 0; l < line && l < outLines.size(); ++l)
        offset += outLines[l].length + outLines[l].breakLength;

    // Every "&" removed at or before the place moves it one on.
    for (const int32_t removed : collapse_)
        if (removed - 1 <= offset)
            ++offset;

    if (replaced_) {
        const TSubstVar* last = nullptr;
        int32_t previousShift = 0;
        int32_t shiftBefore = 0;
        // Finds the last replacement that starts at or before the offset. shiftBefore ends up
        // including that item, while previousShift holds the shift before it.
        for (const auto& item : items_) {
            if (item->ResultStart > offset)
                break;
            previousShift = shiftBefore;
            last = item.get();
            shiftBefore = item->Shift;
        }
        if (last) {
            // Behind the replacement the whole shift is taken off; inside it the place becomes the
            // start of the reference. With "a = &v and" turned into "a = 1234 and", offset 9 maps
            // to 7, and offset 6, inside the number, maps to 4.
            if (offset >= last->ResultStart + last->ResultLength)
                offset -= last->Shift;
            else
                offset = last->ResultStart - previousShift;
        }
    }

    const QList<Line> inLines = splitLines(givenText_ + QStringLiteral("\r\n"));
    int l = 0;
    while (l < inLines.size() && offset >= inLines[l].length + inLines[l].breakLength) {
        offset -= inLines[l].length + inLines[l].breakLength;
        ++l;
    }
    line = l;
    column = int(offset);
}

// ---- history ----------------------------------------------------------------------------

namespace {

// Runs f with the settings in the history section; errors are ignored.
template <class F> void withHistorySection(F f)
{
    TRegistry* settings = g_host ? g_host->Settings() : nullptr;
    if (!settings)
        return;
    const QString saved = settings->Section();
    try {
        settings->SetSection(kHistorySection);
        f(*settings);
    } catch (...) {
        // the history is a convenience: unreadable settings leave it as it was
    }
    // Has its own try block so that the section is put back even when f failed; other users of the
    // same settings would otherwise read and write in the history section.
    try {
        settings->SetSection(saved);
    } catch (...) {
        // settings that cannot go back to their section keep their values all the same
    }
}

} // namespace

// Gives the newest value first, as SaveHistory stores them. Without a host or readable settings
// the list is empty.
QStringList TSubstVars::History(const QString& name) const
{
    QStringList result;
    withHistorySection([&](TRegistry& settings) {
        TStringList list;
        list.SetCommaText(settings.ReadValue(name, Variant(QString())).toString());
        for (int i = 0; i < list.Count(); ++i)
            result << list.Strings(i);
    });
    return result;
}

void TSubstVars::SaveHistory()
{
    for (const auto& item : items_) {
        // Repeated names would store the same entry again, and values chosen from a list or a
        // check box are offered there anyway. Blank values are not worth keeping.
        if (!item->IsFirst() || item->HasList() || item->HasCheckBox() || item->Value.trimmed().isEmpty())
            continue;
        withHistorySection([&](TRegistry& settings) {
            TStringList list;
            list.SetCommaText(settings.ReadValue(item->Name, Variant(QString())).toString());
            // Runs backwards because Delete moves the later entries down. Removing an equal entry,
            // in whatever case, before inserting moves it to the front: with A, B, C stored, the
            // value b gives b, A, C.
            for (int i = list.Count() - 1; i >= 0; --i)
                if (list.Strings(i).compare(item->Value, Qt::CaseInsensitive) == 0)
                    list.Delete(i);
            list.Insert(0, item->Value);
            while (list.Count() > kHistoryEntries)
                list.Delete(list.Count() - 1);
            settings.WriteValue(item->Name, Variant(list.CommaText()));
        });
    }
}
