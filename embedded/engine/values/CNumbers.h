// Numbers to text and back in the C locale's form, whatever locale the process
// runs under. The programs that load the client set the C library's locale
// from the user's environment, where the decimal point may be a comma: strtod
// and printf would then read "0.1" as 0 and write 0.1 as "0,1". Every
// conversion of the engine goes through these instead.
#pragma once

#include <string>

namespace qzdb {

// strtod as the C locale reads: blanks, sign, digits, point, exponent, "inf",
// "nan"; *end (when given) is set past what was read.
double cStrtod(const char* text, char** end = nullptr);

// printf's "%.*e" ("%.*E" with upper) and "%.*f" of a finite value.
std::string cScientific(double v, int precision, bool upper = false);
std::string cFixed(double v, int precision);

} // namespace qzdb
