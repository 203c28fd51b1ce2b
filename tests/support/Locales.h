#pragma once
// The locale settings under which numbers and texts are judged, as users
// have them: a decimal point, a decimal comma, and an English desktop whose
// numbers alone are German. scripts/install-deps generates their locales; a
// test that needs one that is missing fails, it never passes in the C locale
// instead.
//
// A setting is written as the variables that make it: "LC_ALL=de_DE.UTF-8",
// "LANG=en_US.UTF-8,LC_NUMERIC=de_DE.UTF-8". QZ_TEST_LOCALE set to one makes a
// test program run under it, in place of the locale of whoever started it.

#include <QByteArray>
#include <QProcessEnvironment>

#include <utility>
#include <vector>

namespace qztest {

inline constexpr const char* kLocaleSettings[]
    = {"LC_ALL=C.UTF-8", "LC_ALL=en_US.UTF-8", "LC_ALL=de_DE.UTF-8", "LANG=en_US.UTF-8,LC_NUMERIC=de_DE.UTF-8"};

using LocaleVariables = std::vector<std::pair<QByteArray, QByteArray>>;

// The variables of a setting. missing is the first locale the C library has
// not got, or empty.
LocaleVariables parseLocaleSetting(const QByteArray& setting, QByteArray& missing);

// Every variable that chooses a locale: a setting replaces them all.
const std::vector<const char*>& localeVariableNames();

// The environment of a child process with the setting in place of the
// locale variables it had. False, and the test fails, when a locale of the
// setting is missing.
bool setLocale(QProcessEnvironment& environment, const char* setting);

} // namespace qztest
