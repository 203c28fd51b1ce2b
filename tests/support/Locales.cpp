/*
 * Turns a locale setting into variable and value pairs, checks the values against the C library
 * and puts the pairs into a child's environment. setLocale changes that environment only after the
 * parser has reported nothing missing.
 */
#include "Locales.h"

#include <gtest/gtest.h>

#include <clocale>

#include <locale.h>

namespace qztest {

LocaleVariables parseLocaleSetting(const QByteArray& setting, QByteArray& missing)
{
    LocaleVariables variables;
    missing.clear();
    for (const QByteArray& item : setting.split(',')) {
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = item.left(equals).trimmed(), value = item.mid(equals + 1).trimmed();
        // Without a "=", as in "LANG", equals is -1; with an empty name, as in "=C", it is 0.
        // Either ends the parse without pairs.
        if (equals <= 0 || value.isEmpty()) {
            missing = item;
            return {};
        }
        // The locale is created only as a probe and freed at once; the process keeps its own.
        if (const locale_t l = newlocale(LC_ALL_MASK, value.constData(), static_cast<locale_t>(nullptr)))
            freelocale(l);
        else if (missing.isEmpty())
            missing = value;
        variables.emplace_back(name, value);
    }
    return variables;
}

const std::vector<const char*>& localeVariableNames()
{
    static const std::vector<const char*> names
        = {"LC_ALL", "LANG", "LANGUAGE", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
            "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
    return names;
}

bool setLocale(QProcessEnvironment& environment, const char* setting)
{
    QByteArray missing;
    const LocaleVariables variables = parseLocaleSetting(setting, missing);
    if (!missing.isEmpty()) {
        ADD_FAILURE() << "the locale " << missing.constData() << " of \"" << setting
                      << "\" is not installed (scripts/install-deps generates it)";
        return false;
    }
    // Removal comes first: an inherited LC_ALL would otherwise outrank the LANG and LC_NUMERIC of
    // a setting that names only those two.
    for (const char* name : localeVariableNames())
        environment.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : variables)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return true;
}

} // namespace qztest
