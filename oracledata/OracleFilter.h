#pragma once
// The record filter language of the data set: a filter text ("([SAL] > 1000)
// AND ([NAME] = 'S*')") parsed into a tree of typed expression nodes, which
// the data set reads as a Boolean once per record.
//
// Every node can be read as a date, a text, a float, an integer or a Boolean
// and says its type and whether it is null. A node supplies the reads its
// class knows; every other read follows the base rules on its type (an
// Integer node read as a float gives its integer, a String node read as a
// float is an error). Column references are nodes the caller makes in its
// identifier factory; the language knows nothing of data sets.
//
// Errors are EExpression with the texts the data set's users see. Integer
// arithmetic wraps in 32 bits; a zero divisor and a float result that is not
// finite raise EExpression instead of reaching the processor.
//
// Threads: a tree is read by one thread at a time. A parse keeps its two
// option flags in variables of the calling thread, so parses on different
// threads do not meet.

#include "DateTime.h"
#include "Exception.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The expression types, in the order that decides the common type of two
// operands (the earlier wins).
enum TExprType { etDate, etString, etFloat, etInteger, etBoolean };

enum TOperator {
    opNot, opMult, opDivide, opDiv, opMod, opAnd, opShl, opShr,
    opPlus, opMinus, opOr, opXor,
    opEq, opNEQ, opLT, opGT, opLTE, opGTE
};

// The filter options of a data set (a set of these bits).
enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;

class EExpression : public Exception {
public:
    using Exception::Exception;
};

// "Date", "String", "Float", "Integer", "Boolean".
QString ExprTypeName(TExprType type);
// "opNot" ... "opGTE", as messages name the operators.
QString OperatorName(TOperator op);

class TExpression {
public:
    // The node takes the option flags of the parse that is running on this
    // thread (or of the last one).
    TExpression();
    virtual ~TExpression() = default;
    TExpression(const TExpression&) = delete;
    TExpression& operator=(const TExpression&) = delete;

    virtual TDateTime AsDate();
    virtual QString AsString();
    virtual double AsFloat();
    virtual int32_t AsInteger();
    virtual bool AsBoolean();
    virtual bool IsNull() { return false; }
    virtual TExprType ExprType() = 0;

    bool CaseInsensitive = false;
    bool PartialCompare = true;
};

using TExpressionPtr = std::unique_ptr<TExpression>;

// The arguments of a function, in written order; owns them.
class TParameterList {
public:
    int Count() const { return int(items_.size()); }
    TExpression* Items(int index) const { return items_[size_t(index)].get(); }
    void Add(TExpressionPtr item) { items_.push_back(std::move(item)); }

private:
    std::vector<TExpressionPtr> items_;
};

using TParameterListPtr = std::unique_ptr<TParameterList>;

class TStringLiteral : public TExpression {
public:
    explicit TStringLiteral(QString value) : value_(std::move(value)) {}
    TDateTime AsDate() override;
    QString AsString() override { return value_; }
    TExprType ExprType() override { return etString; }

private:
    QString value_;
};

class TFloatLiteral : public TExpression {
public:
    explicit TFloatLiteral(double value) : value_(value) {}
    TDateTime AsDate() override { return value_; }
    QString AsString() override;
    double AsFloat() override { return value_; }
    TExprType ExprType() override { return etFloat; }

private:
    double value_;
};

class TIntegerLiteral : public TExpression {
public:
    explicit TIntegerLiteral(int32_t value) : value_(value) {}
    TDateTime AsDate() override { return value_; }
    QString AsString() override;
    double AsFloat() override { return value_; }
    int32_t AsInteger() override { return value_; }
    TExprType ExprType() override { return etInteger; }

private:
    int32_t value_;
};

class TBooleanLiteral : public TExpression {
public:
    explicit TBooleanLiteral(bool value) : value_(value) {}
    TDateTime AsDate() override { return value_ ? 1 : 0; }
    QString AsString() override;
    double AsFloat() override { return value_ ? 1 : 0; }
    int32_t AsInteger() override { return value_ ? 1 : 0; }
    bool AsBoolean() override { return value_; }
    TExprType ExprType() override { return etBoolean; }

private:
    bool value_;
};

// NOT, unary plus and unary minus over one operand.
class TUnaryOp : public TExpression {
public:
    // The operand's type is read here, so an ill-typed operand raises now.
    TUnaryOp(TOperator op, TExpressionPtr operand);
    double AsFloat() override;
    int32_t AsInteger() override;
    bool AsBoolean() override;
    TExprType ExprType() override;

private:
    TOperator op_;
    TExpressionPtr operand_;
    TExprType operandType_;
};

// The arithmetic and logical operators "*" to XOR.
class TBinaryOp : public TExpression {
public:
    // The common type of the operands is read here.
    TBinaryOp(TOperator op, TExpressionPtr left, TExpressionPtr right);
    TDateTime AsDate() override;
    QString AsString() override;
    double AsFloat() override;
    int32_t AsInteger() override;
    bool AsBoolean() override;
    TExprType ExprType() override;

private:
    TOperator op_;
    TExpressionPtr left_, right_;
    TExprType commonType_;
};

// The comparisons "=" to ">="; the common type is decided at each read.
class TRelationalOp : public TExpression {
public:
    TRelationalOp(TOperator op, TExpressionPtr left, TExpressionPtr right);
    QString AsString() override;
    double AsFloat() override;
    int32_t AsInteger() override;
    bool AsBoolean() override;
    TExprType ExprType() override { return etBoolean; }

private:
    TOperator op_;
    TExpressionPtr left_, right_;
};

// The type of an operator's result over operands of a type; "Operator %s
// incompatible with %s" when the operator does not apply.
TExprType OperatorResultType(TOperator op, TExprType type);

// Whether the whole text matches the pattern: "?" is any one character, "*"
// any run of characters (also none), anything else itself. At most text
// length times pattern length steps, whatever the pattern.
bool MatchWildcards(const QString& text, const QString& pattern);

// ---- functions -------------------------------------------------------------------------

// The base of the built-in functions. Arguments are checked when the node is
// read, not when it is built.
class TFunction : public TExpression {
public:
    explicit TFunction(TParameterListPtr arguments) : Arguments(std::move(arguments)) {}
    int ArgumentCount() const { return Arguments ? Arguments->Count() : 0; }
    TExpression* Argument(int index) const { return Arguments->Items(index); }

    // Absent when the name was written without brackets.
    TParameterListPtr Arguments;
};

// IF(condition, when true, when false): the type and every read are those of
// the branch the condition chooses at that moment.
class TConditional : public TFunction {
public:
    using TFunction::TFunction;
    TDateTime AsDate() override { return chosen()->AsDate(); }
    QString AsString() override { return chosen()->AsString(); }
    double AsFloat() override { return chosen()->AsFloat(); }
    int32_t AsInteger() override { return chosen()->AsInteger(); }
    bool AsBoolean() override { return chosen()->AsBoolean(); }
    TExprType ExprType() override { return chosen()->ExprType(); }

private:
    TExpression* chosen();
};

// DATE(x), STRING(x), FLOAT(x), INTEGER(x), BOOLEAN(x): the named type over
// the reads of the first argument.
class TTypeCast : public TFunction {
public:
    TTypeCast(TParameterListPtr arguments, TExprType target) : TFunction(std::move(arguments)), target_(target) {}
    TDateTime AsDate() override { return argument()->AsDate(); }
    QString AsString() override { return argument()->AsString(); }
    double AsFloat() override { return argument()->AsFloat(); }
    int32_t AsInteger() override { return argument()->AsInteger(); }
    bool AsBoolean() override { return argument()->AsBoolean(); }
    TExprType ExprType() override { return target_; }

private:
    TExpression* argument();
    TExprType target_;
};

// TRUNC, ROUND, ABS, ARCTAN, COS, EXP, FRAC, INT, LN, PI, SIN, SQR, SQRT,
// POWER, numbered in that order.
class TMathExpression : public TFunction {
public:
    TMathExpression(TParameterListPtr arguments, int function)
        : TFunction(std::move(arguments)), function_(function) {}
    double AsFloat() override;
    int32_t AsInteger() override;
    TExprType ExprType() override;

private:
    void check();
    double argument(int index);
    int function_;
};

// UPPER, LOWER, COPY, POS, LENGTH, numbered in that order.
class TStringExpression : public TFunction {
public:
    TStringExpression(TParameterListPtr arguments, int function)
        : TFunction(std::move(arguments)), function_(function) {}
    QString AsString() override;
    int32_t AsInteger() override;
    TExprType ExprType() override;

private:
    void check();
    int function_;
};

// A node for a built-in function name (upper case), taking the arguments
// over; nothing, with the arguments left to the caller, for any other name.
TExpressionPtr CreateFilterFunction(const QString& name, TParameterListPtr& arguments);

// ---- parser ----------------------------------------------------------------------------

// Makes the node of a name that is no keyword or built-in function (a column
// of the caller): the name as written for a bracketed name, upper-cased
// otherwise, and its arguments when brackets followed it. Returns nothing for
// a name it does not know; a node it returns owns the arguments.
using TFilterIdentifierEvent = std::function<TExpressionPtr(const QString& name, TParameterListPtr arguments)>;

// The tree of a filter text; nothing for a text that is empty or blank. Any
// error raises EExpression and frees what was built. Numbers use the decimal
// separator of the format settings.
TExpressionPtr ParseFilterExpression(const QString& text, TFilterOptions options,
                                     const TFilterIdentifierEvent& identifiers);
