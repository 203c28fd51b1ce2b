// The prompts of the automatic master/detail configuration and the rewrite
// of a detail's top-level condition.

#include "OracleMasterDetail.h"

#include "OracleDataSetSupport.h"
#include "OracleSelectText.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards installedPrompts, which one thread may replace while another copies it.
QMutex promptsLock;
TMasterDetailPrompts installedPrompts;

// The text with every comment replaced by blanks (line breaks kept), so
// that positions stay those of the text; quoted text is no comment.
QString blankComments(const QString& sql)
{
    QString out = sql;
    const qsizetype n = out.size();
    QChar quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (!quote.isNull()) {
            // A doubled quote inside a literal closes it here and reopens it at the next
            // character, so no case of its own is needed.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('-') && i + 1 < n && out.at(i + 1) == QLatin1Char('-')) {
            while (i < n && out.at(i) != QLatin1Char('\n') && out.at(i) != QLatin1Char('\r'))
                out[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < n && out.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = out.indexOf(QLatin1String("*/"), i + 2);
            // A comment that is never closed is blanked up to the end of the text.
            const qsizetype stop = end < 0 ? n : end + 2;
            for (; i < stop; ++i)
                if (out.at(i) != QLatin1Char('\n') && out.at(i) != QLatin1Char('\r'))
                    out[i] = QLatin1Char(' ');
            // The inner loop leaves i on the first character after the comment; stepping back lets
            // the ++i of the for loop land there instead of skipping it.
            --i;
        }
    }
    return out;
}

// The positions of the whole words of the masked, upper-cased text.
struct Word {
    qsizetype Position;
    QString Text;
};

// A word is an unbroken run of identifier characters, so ORDERS is one word and does not match
// ORDER.
std::vector<Word> wordsOf(const QString& work)
{
    std::vector<Word> words;
    const qsizetype n = work.size();
    for (qsizetype i = 0; i < n;) {
        if (!IsSQLIdentifierChar(work.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && IsSQLIdentifierChar(work.at(i)))
            ++i;
        words.push_back({start, work.mid(start, i - start)});
    }
    return words;
}

} // namespace

void SetMasterDetailPrompts(const TMasterDetailPrompts& prompts)
{
    QMutexLocker lock(&promptsLock);
    installedPrompts = prompts;
}

TMasterDetailPrompts MasterDetailPrompts()
{
    // The copy is made under the lock, and the defaults are filled into the copy only, so
    // installedPrompts keeps its empty members.
    TMasterDetailPrompts prompts;
    {
        QMutexLocker lock(&promptsLock);
        prompts = installedPrompts;
    }
    if (!prompts.ShowMessage)
        prompts.ShowMessage = [](const QString& text) { DataSetMessage(text); };
    if (!prompts.Confirm)
        prompts.Confirm = [](const QString&) { return false; };
    if (!prompts.SelectCollectionColumn)
        prompts.SelectCollectionColumn = [](const QStringList&, int& index, bool& readOnly) {
            index = -1;
            readOnly = false;
            return false;
        };
    return prompts;
}

bool ReplaceTopLevelCondition(QString& sql, const QString& condition)
{
    // The positions found in work are used further down to cut sql itself. Comments are blanked
    // first, so that a quote or parenthesis inside one cannot mislead the masking.
    const QString work = MaskNestedText(blankComments(sql)).toUpper();
    const std::vector<Word> words = wordsOf(work);
    qsizetype where = -1;
    qsizetype next = -1;
    // The loop goes on after the clauses are found, because a set operator further on must still
    // give false. sql is assigned only after the loop, so it is unchanged then.
    for (size_t i = 0; i < words.size(); ++i) {
        const QString& w = words[i].Text;
        const QString following = i + 1 < words.size() ? words[i + 1].Text : QString();
        if (w == QLatin1String("UNION") || w == QLatin1String("INTERSECT") || w == QLatin1String("MINUS") ||
            w == QLatin1String("EXCEPT"))
            return false;
        // START, CONNECT, GROUP and ORDER count only together with the word that follows, so a
        // column called start is no clause.
        const bool clause = (w == QLatin1String("START") && following == QLatin1String("WITH")) ||
                            ((w == QLatin1String("CONNECT") || w == QLatin1String("GROUP") ||
                              w == QLatin1String("ORDER")) &&
                             following == QLatin1String("BY")) ||
                            w == QLatin1String("HAVING") || w == QLatin1String("FOR");
        if (w == QLatin1String("WHERE") && where < 0 && next < 0)
            where = words[i].Position;
        else if (clause && next < 0)
            next = words[i].Position;
    }
    if (where >= 0) {
        // With "select * from emp where a = 1 order by b" where is 18 and next is 30: the text
        // before 18, the condition and the text from 30 on are joined.
        const qsizetype end = next < 0 ? sql.size() : next;
        sql = sql.left(where) + condition + sql.mid(end);
    } else {
        // The line break put in front also ends a "--" comment on the line before, which would
        // otherwise swallow the condition.
        const qsizetype at = next < 0 ? sql.size() : next;
        sql = sql.left(at) + QStringLiteral("\r\n") + condition + sql.mid(at);
    }
    return true;
}

QStringList SplitNameList(const QString& names)
{
    QStringList out;
    // The added separator yields one more empty piece, which the test below drops.
    for (const QString& piece : (names + QLatin1Char(';')).split(QLatin1Char(';'))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}
