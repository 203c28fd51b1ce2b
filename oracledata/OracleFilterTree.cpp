// The expression nodes of the filter language: the base reads by type, the
// literals, the operator nodes with their type rules, and wildcard matching.

#include "OracleFilterInternal.h"

#include "FormatSettings.h"

#include <cmath>
#include <limits>

namespace filter {

// One set for each thread, so parses on different threads do not change each other's options. The
// values remain after a parse until they are set again on that thread.
Flags& currentFlags()
{
    thread_local Flags flags;
    return flags;
}

// The other error helpers build their text and end here, so what they raise is an EExpression as
// well.
void fail(const QString& message)
{
    throw EExpression(message);
}

void internalError(int code)
{
    fail(QStringLiteral("Internal parser error. Code %1").arg(code));
}

void cannotRead(TExprType type, const char* what)
{
    fail(QStringLiteral("Cannot read %1 as %2").arg(ExprTypeName(type), QLatin1String(what)));
}

void divisionByZero()
{
    fail(QStringLiteral("Floating point division by zero"));
}

void invalidFloatOperation()
{
    fail(QStringLiteral("Invalid floating point operation"));
}

// Applied to a result as soon as it is computed, so an infinity is caught at the operator that
// made it: 1E308 * 10 fails at once and does not travel up the tree.
double checkedFloat(double value)
{
    if (std::isnan(value))
        invalidFloatOperation();
    if (std::isinf(value))
        fail(QStringLiteral("Floating point overflow"));
    return value;
}

} // namespace filter

using namespace filter;

namespace {

QString floatText(double value)
{
    return FloatToStr(value);
}

QString dateText(TDateTime value)
{
    double whole = 0;
    // The fraction of the value is the time of day. 45000.5 is written with its time, 45000 as the
    // date alone, and so is a moment at exactly midnight.
    const bool timeOfDay = std::modf(value, &whole) != 0;
    return FormatDateTime(timeOfDay ? QStringLiteral("ddddd tt") : QStringLiteral("ddddd"), value);
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// 32-bit integer arithmetic as the filter language defines it: wrapping on
// overflow, and an error in place of a trap for a zero divisor.
int32_t wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// Truncates toward zero as C++ does: -7 DIV 2 is -3, and integerMod() gives the matching remainder
// -1. The divisor -1 is handled apart because INT_MIN / -1 does not fit into 32 bits and is
// undefined in C++.
int32_t integerDiv(int32_t left, int32_t right)
{
    if (right == 0)
        fail(QStringLiteral("Division by zero"));
    if (right == -1)
        return wrap(0u - static_cast<uint32_t>(left)); // INT_MIN DIV -1 wraps to INT_MIN
    return left / right;
}

int32_t integerMod(int32_t left, int32_t right)
{
    if (right == 0)
        fail(QStringLiteral("Division by zero"));
    // Division by -1 leaves no remainder, and INT_MIN % -1 is as undefined as the quotient.
    if (right == -1)
        return 0;
    return left % right;
}

double floatDivide(double left, double right)
{
    // The dividend decides which error a zero divisor gives: 5 / 0 is a division by zero, 0 / 0 an
    // invalid operation.
    if (right == 0) {
        if (left == 0 || std::isnan(left))
            invalidFloatOperation();
        divisionByZero();
    }
    return checkedFloat(left / right);
}

// Compares two values of one type. For texts it gets the result of compare() and 0, so a negative
// result makes opLT true, as in -1 < 0.
template <class T>
bool compareOrdered(TOperator op, const T& left, const T& right)
{
    switch (op) {
    case opEq: return left == right;
    case opNEQ: return left != right;
    case opLT: return left < right;
    case opGT: return left > right;
    case opLTE: return left <= right;
    case opGTE: return left >= right;
    default: internalError(13);
    }
}

// Gives the common type of two operands: the one that TExprType declares first wins. Reordering
// that enum would change how mixed operands are calculated and compared.
TExprType earlier(TExprType a, TExprType b)
{
    return a < b ? a : b;
}

} // namespace

QString ExprTypeName(TExprType type)
{
    switch (type) {
    case etDate: return QStringLiteral("Date");
    case etString: return QStringLiteral("String");
    case etFloat: return QStringLiteral("Float");
    case etInteger: return QStringLiteral("Integer");
    case etBoolean: return QStringLiteral("Boolean");
    }
    return QString();
}

QString OperatorName(TOperator op)
{
    // Indexed by the operator's value, so the order has to follow the declaration of TOperator. An
    // operator added there needs its name at the same place here.
    static const char* const names[] = {"opNot", "opMult", "opDivide", "opDiv", "opMod", "opAnd",
                                        "opShl", "opShr", "opPlus", "opMinus", "opOr", "opXor",
                                        "opEq", "opNEQ", "opLT", "opGT", "opLTE", "opGTE"};
    return QLatin1String(names[op]);
}

// ---- base reads ------------------------------------------------------------------------

TExpression::TExpression()
    : CaseInsensitive(currentFlags().caseInsensitive), PartialCompare(currentFlags().partialCompare)
{
}

// The base reads convert from the node's own type by calling the read of that type. A node
// therefore has to override the read that matches its ExprType(); if it does not, the call ends in
// cannotRead() and not in endless recursion. A Boolean has no reading as a date here.
TDateTime TExpression::AsDate()
{
    switch (const TExprType t = ExprType()) {
    case etString: return StrToDateTime(AsString());
    case etFloat: return AsFloat();
    case etInteger: return AsInteger();
    default: cannotRead(t, "Date");
    }
}

QString TExpression::AsString()
{
    switch (const TExprType t = ExprType()) {
    case etDate: return dateText(AsDate());
    case etFloat: return floatText(AsFloat());
    case etInteger: return QString::number(AsInteger());
    case etBoolean: return booleanText(AsBoolean());
    default: cannotRead(t, "String");
    }
}

double TExpression::AsFloat()
{
    // Text is not turned into a number: a String node ends in the error unless its class overrides
    // this read. A Boolean goes through AsInteger() and gives 1 or 0.
    switch (const TExprType t = ExprType()) {
    case etDate: return AsDate();
    case etInteger: return AsInteger();
    case etBoolean: return AsInteger();
    default: cannotRead(t, "Float");
    }
}

int32_t TExpression::AsInteger()
{
    // Float is left to the error, so a fraction is not dropped silently. A date does lose its time
    // of day: 45000.75 gives 45000.
    switch (const TExprType t = ExprType()) {
    case etDate: {
        const double d = std::trunc(AsDate());
        // Written as a negated range test so that a NaN, for which both comparisons are false, is
        // refused too. Casting a value outside the range would be undefined.
        if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()))
            invalidFloatOperation();
        return static_cast<int32_t>(d);
    }
    case etBoolean: return AsBoolean() ? 1 : 0;
    default: cannotRead(t, "integer");
    }
}

// No type converts to Boolean, so the number 1 does not pass as TRUE. Nodes that have a truth
// value override this.
bool TExpression::AsBoolean()
{
    cannotRead(ExprType(), "boolean");
}

// ---- literals --------------------------------------------------------------------------

TDateTime TStringLiteral::AsDate() { return StrToDateTime(value_); }
QString TFloatLiteral::AsString() { return floatText(value_); }
QString TIntegerLiteral::AsString() { return floatText(value_); }
QString TBooleanLiteral::AsString() { return booleanText(value_); }

// ---- type rules ------------------------------------------------------------------------

TExprType OperatorResultType(TOperator op, TExprType type)
{
    // Decides by the common type of the operands which operators are allowed; the result keeps
    // that type with one exception, integer division by "/". The Integer case tests a range and so
    // relies on the order of TOperator from opMult to opXor.
    bool ok = false;
    TExprType result = type;
    switch (type) {
    case etDate: ok = op == opPlus || op == opMinus; break;
    case etString: ok = op == opPlus; break;
    case etFloat: ok = op == opMult || op == opDivide || op == opPlus || op == opMinus; break;
    case etInteger:
        ok = op == opNot || (op >= opMult && op <= opXor);
        // 7 / 2 is 3.5 and has to be read as a float; DIV stays with integers and gives 3.
        if (op == opDivide)
            result = etFloat;
        break;
    case etBoolean: ok = op == opNot || op == opAnd || op == opOr || op == opXor; break;
    }
    if (!ok)
        fail(QStringLiteral("Operator %1 incompatible with %2").arg(OperatorName(op), ExprTypeName(type)));
    return result;
}

// ---- unary -----------------------------------------------------------------------------

TUnaryOp::TUnaryOp(TOperator op, TExpressionPtr operand) : op_(op), operand_(std::move(operand))
{
    // Checks the operator alone. Whether it suits the operand is found out in ExprType(), which a
    // surrounding arithmetic node calls while it is being built.
    if (op != opNot && op != opPlus && op != opMinus)
        fail(QStringLiteral("%1 is not simple unary operator").arg(OperatorName(op)));
    operandType_ = operand_->ExprType();
}

TExprType TUnaryOp::ExprType()
{
    return OperatorResultType(op_, operandType_);
}

double TUnaryOp::AsFloat()
{
    switch (op_) {
    case opPlus: return operand_->AsFloat();
    case opMinus: return -operand_->AsFloat();
    // Only NOT gets here. The base read goes through AsInteger(), so NOT 5 gives -6 as a float.
    default: return TExpression::AsFloat();
    }
}

int32_t TUnaryOp::AsInteger()
{
    switch (op_) {
    case opPlus: return operand_->AsInteger();
    // Negated as unsigned, because -INT_MIN overflows a signed int; here it wraps to INT_MIN.
    case opMinus: return wrap(0u - static_cast<uint32_t>(operand_->AsInteger()));
    default:
        // NOT flips the bits of an integer and the truth value of a Boolean: NOT 5 is -6, NOT TRUE
        // is 0.
        if (operandType_ == etInteger)
            return ~operand_->AsInteger();
        if (operandType_ == etBoolean)
            return operand_->AsBoolean() ? 0 : 1;
        internalError(6);
    }
}

bool TUnaryOp::AsBoolean()
{
    if (op_ == opNot)
        return !operand_->AsBoolean();
    return TExpression::AsBoolean();
}

// ---- binary ----------------------------------------------------------------------------

TBinaryOp::TBinaryOp(TOperator op, TExpressionPtr left, TExpressionPtr right)
    : op_(op), left_(std::move(left)), right_(std::move(right))
{
    // A range test over TOperator: the binary operators have to stay together from opMult to
    // opXor.
    if (op < opMult || op > opXor)
        fail(QStringLiteral("%1 is not a simple binary operator").arg(OperatorName(op)));
    // Asking the operands for their types also checks them, so an unsuitable operator further down
    // fails while the tree is built. This node's own operator is checked when its ExprType() is
    // called.
    commonType_ = earlier(left_->ExprType(), right_->ExprType());
}

TExprType TBinaryOp::ExprType()
{
    return OperatorResultType(op_, commonType_);
}

TDateTime TBinaryOp::AsDate()
{
    // ExprType() refuses an unsuitable operator before anything is calculated, so for dates only
    // plus and minus remain.
    switch (ExprType()) {
    case etDate:
        if (op_ == opPlus)
            return checkedFloat(left_->AsDate() + right_->AsDate());
        if (op_ == opMinus)
            return checkedFloat(left_->AsDate() - right_->AsDate());
        internalError(14);
    // The parts are joined first and the whole text is then read as a date; the parts need not be
    // dates themselves.
    case etString: return StrToDateTime(AsString());
    case etFloat: return AsFloat();
    case etInteger: return AsInteger();
    case etBoolean: return AsBoolean() ? 1 : 0;
    }
    internalError(14);
}

QString TBinaryOp::AsString()
{
    if (ExprType() == etString) {
        if (op_ != opPlus)
            internalError(10);
        return left_->AsString() + right_->AsString();
    }
    return TExpression::AsString();
}

double TBinaryOp::AsFloat()
{
    switch (ExprType()) {
    case etDate: return AsDate();
    // Reached by "/" on two integers as well, as its result type is Float. Both sides are read as
    // floats before dividing, which keeps the fraction.
    case etFloat: {
        const double l = left_->AsFloat();
        const double r = right_->AsFloat();
        switch (op_) {
        case opMult: return checkedFloat(l * r);
        case opDivide: return floatDivide(l, r);
        case opPlus: return checkedFloat(l + r);
        case opMinus: return checkedFloat(l - r);
        default: internalError(11);
        }
    }
    // The calculation is done in the node's own type and converted afterwards: 2147483647 + 1
    // wraps first and gives -2147483648, also when a float is asked for.
    case etInteger: return AsInteger();
    case etBoolean: return AsBoolean() ? 1 : 0;
    case etString: return 0;
    }
    return 0;
}

int32_t TBinaryOp::AsInteger()
{
    switch (ExprType()) {
    case etInteger: {
        const int32_t l = left_->AsInteger();
        const int32_t r = right_->AsInteger();
        // Unsigned copies, because overflow is defined for them and signed overflow is not. DIV
        // and MOD need the sign and use the originals.
        const uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
        switch (op_) {
        case opMult: return wrap(ul * ur);
        case opDiv: return integerDiv(l, r);
        case opMod: return integerMod(l, r);
        case opAnd: return wrap(ul & ur);
        // Only the low five bits of the count are used, since shifting by 32 or more is undefined
        // in C++: 1 SHL 33 shifts by 1 and gives 2.
        case opShl: return wrap(ul << (ur & 31u));
        // Shifts in zeros, not the sign: -1 SHR 28 is 15.
        case opShr: return wrap(ul >> (ur & 31u));
        case opPlus: return wrap(ul + ur);
        case opMinus: return wrap(ul - ur);
        case opOr: return wrap(ul | ur);
        case opXor: return wrap(ul ^ ur);
        default: internalError(12);
        }
    }
    case etBoolean: return AsBoolean() ? 1 : 0;
    default: return 0;
    }
}

bool TBinaryOp::AsBoolean()
{
    switch (op_) {
    // AND and OR leave the right side unread once the left one decides, so an error waiting there,
    // such as a division by zero, is not raised. XOR needs both.
    case opAnd: return left_->AsBoolean() && right_->AsBoolean();
    case opOr: return left_->AsBoolean() || right_->AsBoolean();
    case opXor: return left_->AsBoolean() != right_->AsBoolean();
    default: internalError(13);
    }
}

// ---- relational ------------------------------------------------------------------------

TRelationalOp::TRelationalOp(TOperator op, TExpressionPtr left, TExpressionPtr right)
    : op_(op), left_(std::move(left)), right_(std::move(right))
{
    // Looks at the operator only. The operand types are compared in AsBoolean(), at each
    // evaluation.
    if (op < opEq || op > opGTE)
        fail(QStringLiteral("%1 is not relational operator").arg(OperatorName(op)));
}

QString TRelationalOp::AsString() { return booleanText(AsBoolean()); }
double TRelationalOp::AsFloat() { return AsBoolean() ? 1 : 0; }
int32_t TRelationalOp::AsInteger() { return AsBoolean() ? 1 : 0; }

bool TRelationalOp::AsBoolean()
{
    // Nulls are settled before any value is read. Two nulls are equal, and a null differs from any
    // value, so = and <> always have an answer, unlike in SQL. The other four relations are false
    // as soon as one side is null, <= and >= between two nulls included.
    const bool leftNull = left_->IsNull();
    const bool rightNull = right_->IsNull();
    if (leftNull || rightNull) {
        if (op_ == opEq)
            return leftNull && rightNull;
        if (op_ == opNEQ)
            return !(leftNull && rightNull);
        return false;
    }
    // Both sides are read in the common type, so the conversions and errors of the reads above
    // apply here.
    switch (earlier(left_->ExprType(), right_->ExprType())) {
    case etDate: return compareOrdered(op_, left_->AsDate(), right_->AsDate());
    case etFloat: return compareOrdered(op_, left_->AsFloat(), right_->AsFloat());
    case etInteger: return compareOrdered(op_, left_->AsInteger(), right_->AsInteger());
    case etString: {
        QString l = left_->AsString();
        QString r = right_->AsString();
        // Folded before the wildcards are matched, so the option works for patterns too.
        if (CaseInsensitive) {
            l = l.toUpper();
            r = r.toUpper();
        }
        // The right side is the pattern: NAME = 'A*' finds names starting with A, while 'A*' =
        // NAME takes the star as a plain character. Only = and <> know wildcards.
        if (PartialCompare && op_ == opEq)
            return MatchWildcards(l, r);
        if (PartialCompare && op_ == opNEQ)
            return !MatchWildcards(l, r);
        // Orders by character code, not by the rules of a language, so "Z" comes before "a" unless
        // case is ignored.
        return compareOrdered(op_, QStringView(l).compare(QStringView(r)), 0);
    }
    case etBoolean:
        // Truth values have no order in this language: TRUE > FALSE is an error.
        if (op_ != opEq && op_ != opNEQ)
            fail(QStringLiteral("cannot apply %1 to boolean operands").arg(OperatorName(op_)));
        return compareOrdered(op_, left_->AsBoolean(), right_->AsBoolean());
    }
    return false;
}

// ---- wildcards -------------------------------------------------------------------------

bool MatchWildcards(const QString& text, const QString& pattern)
{
    // Greedy with a return to the last "*": when a literal part fails, the
    // last star takes one more character and the part is tried again. Each
    // pattern character is compared at most once per text position.
    qsizetype t = 0, p = 0;
    // The place after the last star, or -1 before the first one, and the text position at which
    // that star stops. For "abcbd" and "a*bd" the star first takes nothing; "b" fits but "c" is
    // not "d", so it takes "b", then "c", and "bd" fits the rest.
    qsizetype starPattern = -1, starText = 0;
    const qsizetype tn = text.size(), pn = pattern.size();
    while (t < tn) {
        // Tested before the plain comparison, so a star in the pattern stays a wildcard even where
        // the text holds a star too.
        if (p < pn && pattern.at(p) == QLatin1Char('*')) {
            starPattern = ++p;
            starText = t;
        } else if (p < pn && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == text.at(t))) {
            ++p;
            ++t;
        } else if (starPattern >= 0) {
            // Also the way back when the pattern is used up with text left over, as for "abab" and
            // "*ab", where the first "ab" comes too early.
            p = starPattern;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "abc" fits "abc*" and an empty text fits "*". A "?" left
    // over needs a character and makes the match fail.
    while (p < pn && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pn;
}
