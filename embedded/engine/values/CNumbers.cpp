#include "CNumbers.h"

#include <charconv>
#include <clocale>
#include <cstdlib>

#include <locale.h>

namespace qzdb {

namespace {

locale_t cLocale()
{
    // Made once and kept for the life of the process: the functions below run
    // on any thread, up to the last call of a client that is being unloaded.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

std::string formatted(double v, std::chars_format form, int precision, size_t room)
{
    std::string out(room, '\0');
    const auto r = std::to_chars(out.data(), out.data() + out.size(), v, form, precision);
    out.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - out.data()) : 0);
    return out;
}

} // namespace

double cStrtod(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

std::string cScientific(double v, int precision, bool upper)
{
    // "-d." + digits + "e-308"
    std::string s = formatted(v, std::chars_format::scientific, precision, static_cast<size_t>(precision) + 16);
    if (upper)
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string cFixed(double v, int precision)
{
    // The largest double has 309 digits before the point.
    return formatted(v, std::chars_format::fixed, precision, static_cast<size_t>(precision) + 320);
}

} // namespace qzdb
