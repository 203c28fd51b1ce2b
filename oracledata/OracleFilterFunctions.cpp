// The 25 built-in functions of the filter language: IF, the five casts, the
// mathematical functions and the string functions.

#include "OracleFilterInternal.h"

#include <cmath>

using namespace filter;

namespace {

// The position of a name is its number. castNames must keep the order of TExprType, as "FLOAT" at
// index 2 becomes etFloat; mathNames and stringNames must keep the order of the enums Math and
// Text below. A new function needs its entry at the same place in both.
const char* const castNames[] = {"DATE", "STRING", "FLOAT", "INTEGER", "BOOLEAN"};
const char* const mathNames[] = {"TRUNC", "ROUND", "ABS", "ARCTAN", "COS", "EXP", "FRAC",
                                 "INT", "LN", "PI", "SIN", "SQR", "SQRT", "POWER"};
const char* const stringNames[] = {"UPPER", "LOWER", "COPY", "POS", "LENGTH"};

enum Math { mTrunc, mRound, mAbs, mArcTan, mCos, mExp, mFrac, mInt, mLn, mPi, mSin, mSqr, mSqrt, mPower };
enum Text { sUpper, sLower, sCopy, sPos, sLength };

[[noreturn]] void invalidParameter(const char* function)
{
    fail(QStringLiteral("Invalid parameter to %1").arg(QLatin1String(function)));
}

// A Boolean counts as a number and reads as 0 or 1. Dates and texts are refused unless a cast
// gives them a numeric type.
bool isNumeric(TExprType t)
{
    return t == etFloat || t == etInteger || t == etBoolean;
}

template <size_t N>
int indexOfName(const char* const (&names)[N], const QString& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return int(i);
    return -1;
}

// ln as the platform raised it: a zero argument divides by zero, a negative
// one is an invalid operation.
double checkedLn(double x)
{
    if (x == 0)
        divisionByZero();
    // NaN compares false with everything, so it needs a test of its own.
    if (x < 0 || std::isnan(x))
        invalidFloatOperation();
    return checkedFloat(std::log(x));
}

// The low 32 bits of an integral double, which must fit 64 bits as the
// platform's conversion demanded.
int32_t low32(double integral)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Written as a negated range so that NaN fails it too. Converting a double outside the 64-bit
    // range would be undefined behaviour in C++.
    if (!(integral > -limit && integral < limit))
        invalidFloatOperation();
    // Going through unsigned types drops the high bits without a signed overflow: 3000000000
    // becomes -1294967296, while -1 stays -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(integral))));
}

// Changes only the letters A to Z, whatever the locale: "straße" becomes "STRAßE". The text is
// taken by value, so the caller's string keeps its case.
QString asciiCase(QString text, bool upper)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (upper && u >= 'a' && u <= 'z')
            c = QChar(u - 32);
        else if (!upper && u >= 'A' && u <= 'Z')
            c = QChar(u + 32);
    }
    return text;
}

} // namespace

// ---- IF and casts ----------------------------------------------------------------------

TExpression* TConditional::chosen()
{
    // The count is tested first, so a missing argument is never reached. Only the chosen branch is
    // read afterwards, so IF([N] = 0, 0, 100 / [N]) does not divide when N is 0.
    if (ArgumentCount() != 3 || Argument(0)->ExprType() != etBoolean)
        fail(QStringLiteral("Invalid parameters to If"));
    return Argument(0)->AsBoolean() ? Argument(1) : Argument(2);
}

TExpression* TTypeCast::argument()
{
    // The parser refuses a cast without an argument; a node built by hand
    // without one must not be read through a missing pointer either.
    if (ArgumentCount() == 0)
        invalidParameter(castNames[target_]);
    return Argument(0);
}

// ---- mathematical functions --------------------------------------------------------------

TExprType TMathExpression::ExprType()
{
    return function_ == mTrunc || function_ == mRound ? etInteger : etFloat;
}

void TMathExpression::check()
{
    // PI reads no argument, so it works with or without brackets.
    if (function_ == mPi)
        return;
    const int wanted = function_ == mPower ? 2 : 1;
    bool ok = ArgumentCount() == wanted;
    // A wrong count leaves ok false and stops the loop before it can ask for an argument that is
    // not there.
    for (int i = 0; ok && i < wanted; ++i)
        ok = isNumeric(Argument(i)->ExprType());
    if (!ok)
        invalidParameter(mathNames[function_]);
}

double TMathExpression::argument(int index)
{
    return Argument(index)->AsFloat();
}

double TMathExpression::AsFloat()
{
    // TRUNC and ROUND have an integer result, so this read goes through AsInteger and gives the
    // same 32-bit value.
    if (ExprType() == etInteger)
        return AsInteger();
    check();
    if (function_ == mPi)
        return 3.141592653589793;
    // The argument is checked before use, so the functions below start from a finite number. Those
    // that can leave the finite range, such as EXP(1000), check their result again.
    const double x = checkedFloat(argument(0));
    switch (function_) {
    case mAbs: return std::fabs(x);
    case mArcTan: return std::atan(x);
    case mCos: return checkedFloat(std::cos(x));
    case mExp: return checkedFloat(std::exp(x));
    // The fraction keeps the sign of the argument: -2.75 gives -0.75 here and -2 from INT.
    case mFrac: return x - std::trunc(x);
    case mInt: return std::trunc(x);
    case mLn: return checkedLn(x);
    case mSin: return checkedFloat(std::sin(x));
    case mSqr: return checkedFloat(x * x);
    case mSqrt:
        if (x < 0)
            invalidFloatOperation();
        return std::sqrt(x);
    // Computed as exp(y * ln x), so a zero or negative base raises in checkedLn even for a whole
    // exponent, as in POWER(-2, 2). Results are subject to rounding.
    case mPower: return checkedFloat(std::exp(checkedLn(x) * checkedFloat(argument(1))));
    default: internalError(11);
    }
}

int32_t TMathExpression::AsInteger()
{
    switch (function_) {
    case mTrunc:
        check();
        return low32(std::trunc(checkedFloat(argument(0))));
    // ROUND(2.5) gives 2 and ROUND(3.5) gives 4.
    case mRound:
        check();
        // The current rounding mode is to nearest, halves to the even neighbour.
        return low32(std::nearbyint(checkedFloat(argument(0))));
    // ABS is of type Float, but an integer read stays in integers. The unsigned subtraction wraps,
    // so -2147483648 returns itself instead of overflowing.
    case mAbs: {
        check();
        const int32_t v = Argument(0)->AsInteger();
        return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
    }
    default: return TExpression::AsInteger();
    }
}

// ---- string functions ------------------------------------------------------------------

TExprType TStringExpression::ExprType()
{
    return function_ == sPos || function_ == sLength ? etInteger : etString;
}

void TStringExpression::check()
{
    const int wanted = function_ == sCopy ? 3 : function_ == sPos ? 2 : 1;
    bool ok = ArgumentCount() == wanted;
    for (int i = 0; ok && i < wanted; ++i) {
        const TExprType t = Argument(i)->ExprType();
        // The start and count of COPY must be Integer or Boolean. Every other argument may be
        // anything but a date and is read as text, so LENGTH(123) is 3.
        ok = function_ == sCopy && i > 0 ? t == etInteger || t == etBoolean : t != etDate;
    }
    if (!ok)
        invalidParameter(stringNames[function_]);
}

QString TStringExpression::AsString()
{
    if (ExprType() == etInteger)
        return TExpression::AsString();
    check();
    const QString text = Argument(0)->AsString();
    switch (function_) {
    case sUpper: return asciiCase(text, true);
    case sLower: return asciiCase(text, false);
    default: {
        // Only COPY gets here. A start below 1 counts as 1 and leaves the count as it is, so
        // COPY('HELLO', 0, 2) gives "HE".
        const qsizetype start = std::max<qsizetype>(Argument(1)->AsInteger(), 1);
        const qsizetype count = Argument(2)->AsInteger();
        if (start > text.size() || count < 0)
            return QString();
        // The count is cut to what remains: COPY('HELLO', 4, 10) takes min(10, 5 - 4 + 1) = 2
        // characters, "LO".
        return text.mid(start - 1, std::min(count, text.size() - start + 1));
    }
    }
}

int32_t TStringExpression::AsInteger()
{
    if (ExprType() != etInteger)
        return TExpression::AsInteger();
    check();
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    if (function_ == sLength)
        return int32_t(Argument(0)->AsString().size());
    const QString needle = Argument(0)->AsString();
    // indexOf finds an empty needle at 0, which would be reported as position 1.
    if (needle.isEmpty())
        return 0;
    // Positions count from 1, and the -1 of a failed search becomes 0: POS('L', 'HELLO') is 3. The
    // search heeds case whatever the filter options say.
    return int32_t(Argument(1)->AsString().indexOf(needle) + 1);
}

// ---- lookup ----------------------------------------------------------------------------

TExpressionPtr CreateFilterFunction(const QString& name, TParameterListPtr& arguments)
{
    if (name == QLatin1String("IF"))
        return std::make_unique<TConditional>(std::move(arguments));
    if (const int i = indexOfName(castNames, name); i >= 0)
        return std::make_unique<TTypeCast>(std::move(arguments), TExprType(i));
    if (const int i = indexOfName(mathNames, name); i >= 0)
        return std::make_unique<TMathExpression>(std::move(arguments), i);
    if (const int i = indexOfName(stringNames, name); i >= 0)
        return std::make_unique<TStringExpression>(std::move(arguments), i);
    // No branch has moved the arguments away at this point, so the caller can still pass them on.
    return nullptr;
}

bool filter::isTypeCast(const QString& name)
{
    // Uses the table that CreateFilterFunction searches, so the two agree on which names are
    // casts.
    return indexOfName(castNames, name) >= 0;
}
