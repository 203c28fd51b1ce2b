/*
 * Recognizes what a PL/SQL source defines by scanning its lines for header keywords. GetSourceName
 * and GetSourceBodyLine both start from GetSourceType, which in turn starts from FindSourceHeader.
 * Comments are blanked at most once per call: the outer function blanks the lines and hands them
 * on with blankComments false. GetSourceType and GetSourceName search normalized copies, so their
 * positions inside a line belong to the normalized text, while line indexes are those of the
 * caller's list.
 */
#include "DravikCommonSource.h"

#include "Ansi.h"
#include "DravikCommonText.h"
#include "WideUtils.h"

namespace {

// "Package body" and "Type body" must stand before "Package" and "Type": both match at the same
// place of a body's header, and GetSourceType keeps the earlier entry unless a later one lies
// further left.
const char* const kKinds[] = {"Function", "Procedure", "Package body", "Package",
                              "Trigger",  "Type body", "Type",         "Java source"};

// The lines with their comments blanked, literals kept; positions stay.
QList<QByteArray> blanked(const QList<QByteArray>& lines)
{
    // Joined before blanking, so that a block comment running over several lines is seen as one.
    QByteArray joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            joined += "\r\n";
        joined += lines[i];
    }
    const QByteArray text = plat::ansi::encode(BlankComments(plat::ansi::decode(joined), false));
    // Cut by the lengths of the lines given (blanking keeps every length), not
    // at line breaks: a line may hold a CR or LF of its own, and the callers
    // index the lines they passed with the line numbers found here.
    QList<QByteArray> out;
    qsizetype start = 0;
    for (const QByteArray& line : lines) {
        out.append(text.mid(start, line.size()));
        // The 2 skips the CR LF put between the lines: after a first line of 10 characters the
        // second starts at 12.
        start += line.size() + 2;
    }
    return out;
}

QByteArray normalizedUpper(const QByteArray& line) { return UpperCaseAZ(NormalizeSourceLine(line)); }

bool isNameChar(char c)
{
    return IsIdentChar(QChar(plat::ansi::charOf(static_cast<unsigned char>(c))), QStringLiteral(".\""));
}

} // namespace

// Two passes, so a CREATE OR REPLACE line wins even when an ALTER TYPE line stands above it.
int FindSourceHeader(const QList<QByteArray>& lines, bool notFoundGivesMinusOne, bool& alterType)
{
    alterType = false;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (UpperCaseAZ(AnsiTrimLeft(lines[i])).startsWith("CREATE OR REPLACE"))
            return int(i);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (UpperCaseAZ(AnsiTrimLeft(lines[i])).startsWith("ALTER TYPE")) {
            alterType = true;
            return int(i);
        }
    return notFoundGivesMinusOne ? -1 : 0;
}

void GetSourceType(const QList<QByteArray>& source, QByteArray& kind, int& line, bool blankComments)
{
    kind.clear();
    line = 0;
    if (source.isEmpty())
        return;
    const QList<QByteArray> lines = blankComments ? blanked(source) : source;
    bool alterType = false;
    const int header = FindSourceHeader(lines, false, alterType);
    // Goes on past the header line until some line names a kind, so a keyword on a line of its own
    // is found too.
    for (qsizetype i = header; i < lines.size() && kind.isEmpty(); ++i) {
        const QByteArray s = normalizedUpper(lines[i]);
        qsizetype best = -1;
        for (const char* k : kKinds) {
            const qsizetype p = s.indexOf(" " + UpperCaseAZ(QByteArray(k)) + " ");
            // The leftmost keyword wins: in "CREATE OR REPLACE PROCEDURE type IS" Procedure is
            // found at 18 and Type at 28, so the kind is Procedure.
            if (p >= 0 && (best < 0 || p < best)) {
                best = p;
                kind = k;
            }
        }
        if (best >= 0)
            line = int(i);
    }
    if (kind == "Package" || kind == "Type") {
        // A header split over lines: "PACKAGE" on one, "BODY x IS" on the next.
        for (qsizetype j = line; j < lines.size(); ++j) {
            const QByteArray s = normalizedUpper(lines[j]);
            if (s.contains(" BODY ")) {
                kind += " body";
                break;
            }
            if (s.contains(" IS ") || s.contains(" AS "))
                break;
            // The kind's own line is never empty, hence the test for j > line. Empty lines between
            // PACKAGE and BODY are passed over.
            if (j > line && !AnsiTrim(lines[j]).isEmpty())
                break;
        }
    }
}

QByteArray GetSourceName(const QList<QByteArray>& source, bool keepSchema, bool blankComments)
{
    if (source.isEmpty())
        return QByteArrayLiteral("New");
    const QList<QByteArray> lines = blankComments ? blanked(source) : source;
    QByteArray kind;
    int kindLine = 0;
    GetSourceType(lines, kind, kindLine, false);
    if (kind.isEmpty())
        return QByteArrayLiteral("?");
    const bool isJava = kind == "Java source";
    // A body's name follows BODY, which may stand on a later line than PACKAGE or TYPE.
    const QByteArray keyword = kind.endsWith(" body") ? QByteArrayLiteral("BODY") : UpperCaseAZ(kind);

    qsizetype lineNo = -1, pos = 0;
    for (qsizetype i = kindLine; i < lines.size(); ++i) {
        const qsizetype p = normalizedUpper(lines[i]).indexOf(" " + keyword + " ");
        if (p >= 0) {
            lineNo = i;
            // Upper-casing moves nothing, so this position also fits the mixed-case line read
            // below. With " create or replace trigger scott.t  " p is 18 and pos 27, the "s".
            pos = p + keyword.size() + 2;
            break;
        }
    }
    if (lineNo < 0)
        return QByteArray();

    QByteArray current = NormalizeSourceLine(lines[lineNo]);
    // Each call goes on where the last one stopped and moves to the following lines when needed;
    // an empty result means the source ended first.
    auto nextWord = [&]() -> QByteArray {
        while (true) {
            while (pos < current.size() && !isNameChar(current.at(pos)))
                ++pos;
            if (pos < current.size())
                break;
            if (++lineNo >= lines.size())
                return QByteArray();
            current = NormalizeSourceLine(lines[lineNo]);
            pos = 0;
        }
        const qsizetype start = pos;
        while (pos < current.size() && isNameChar(current.at(pos)))
            ++pos;
        return current.mid(start, pos - start);
    };
    QByteArray name = nextWord();
    if (isJava && UpperCaseAZ(name) == "NAMED")
        name = nextWord();
    // Quotes go before the dot is looked for: "SCOTT"."EMP" becomes SCOTT.EMP and then EMP.
    name.replace("\"", "");
    if (!keepSchema) {
        const qsizetype dot = name.indexOf('.');
        if (dot >= 0)
            name.remove(0, dot + 1);
    }
    return name;
}

int GetSourceBodyLine(const QList<QByteArray>& source, const QByteArray& kind, bool blankComments,
                      bool& found)
{
    const QList<QByteArray> lines = blankComments ? blanked(source) : source;
    QByteArray foundKind;
    int kindLine = 0;
    GetSourceType(lines, foundKind, kindLine, false);
    // A kind given by the caller replaces the detected one, but the scans below still start at the
    // detected kind's line, or at 0 without one.
    const QByteArray k = UpperCaseAZ(kind.isEmpty() ? foundKind : kind);
    found = !k.isEmpty();
    if (k == "TRIGGER") {
        for (qsizetype i = kindLine; i < lines.size(); ++i) {
            const QByteArray s = UpperCaseAZ(AnsiTrimLeft(lines[i]));
            if (s.startsWith("BEGIN") || s.startsWith("DECLARE") || s.startsWith("CALL"))
                return int(i);
        }
        found = false;
        return 0;
    }
    if (k == "JAVA SOURCE") {
        for (qsizetype i = kindLine; i < lines.size(); ++i) {
            const QString wide = plat::ansi::decode(lines[i]);
            if (FindWord(QStringLiteral("AS"), wide) > 0 || FindWord(QStringLiteral("IS"), wide) > 0) {
                for (qsizetype j = i + 1; j < lines.size(); ++j)
                    if (!AnsiTrim(lines[j]).isEmpty())
                        return int(j);
                // Only the first line with AS or IS counts; when nothing but empty lines follow
                // it, the result is "not found".
                break;
            }
        }
        found = false;
        return 0;
    }
    return kindLine;
}
