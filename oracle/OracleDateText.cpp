// A DATE column of a result is shown through this on every row: interpreting
// the two locale formats per value cost more than the fetch itself.

#include "OracleDateText.h"

#include "CompiledDateFormat.h"
#include "FormatSettings.h"

#include <cmath>
#include <optional>

namespace {

// The two formats of one locale, compiled; renewed when the settings change.
struct Plan {
    QString shortDate, longTime, shortTime, am, pm;
    QChar dateSeparator, timeSeparator;
    std::optional<TCompiledDateFormat> date, dateTime;

    bool matches(const TFormatSettings& fs) const
    {
        return date && same(shortDate, fs.ShortDateFormat) && same(longTime, fs.LongTimeFormat)
            && same(shortTime, fs.ShortTimeFormat) && same(am, fs.TimeAMString) && same(pm, fs.TimePMString)
            && dateSeparator == fs.DateSeparator && timeSeparator == fs.TimeSeparator;
    }
    // The plan's copies share the settings' texts until those change: the
    // check on every date is then a comparison of addresses.
    static bool same(const QString& kept, const QString& current)
    {
        return (kept.constData() == current.constData() && kept.size() == current.size()) || kept == current;
    }
};

} // namespace

QString FastDateText(TDateTime value)
{
    QString text;
    AppendFastDateText(value, text);
    return text;
}

void AppendFastDateText(TDateTime value, QString& out)
{
    const TFormatSettings& fs = FormatSettings();
    // One plan per thread: the run thread and the window format dates at once.
    thread_local Plan plan;
    if (!plan.matches(fs)) {
        // Names of days and months come from the settings as well; a change
        // of them alone is a change of locale, which changes the formats too.
        plan = Plan{fs.ShortDateFormat, fs.LongTimeFormat, fs.ShortTimeFormat, fs.TimeAMString, fs.TimePMString,
                    fs.DateSeparator, fs.TimeSeparator,
                    TCompiledDateFormat::compile(QStringLiteral("ddddd"), fs),
                    TCompiledDateFormat::compile(QStringLiteral("ddddd tt"), fs)};
    }
    if (value != std::floor(value))
        plan.dateTime->appendText(value, out);
    else
        plan.date->appendText(value, out);
}
