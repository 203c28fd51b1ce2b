// The parser of filter texts: recursive descent over four levels (a
// relation, adding operators, multiplying operators, factors), building the
// nodes as it goes. Every node is held by a unique_ptr from the moment it is
// made, so an error frees whatever the failing levels had built.

#include "OracleFilterInternal.h"

#include "FormatSettings.h"

#include <QLocale>

#include <cmath>
#include <optional>

using namespace filter;

namespace {

// Limits both a bracketed name and a string literal: 256 characters pass, the 257th is refused. In
// a literal a doubled quote counts as the one character it stands for.
constexpr qsizetype MaxNameLength = 256;
// Measures the number as written, so the separator, the exponent and leading zeros all use up the
// allowance.
constexpr qsizetype MaxNumberLength = 28;
// Trees are read and freed by recursion, and texts are parsed by it: a
// filter nested deeper than this is refused before it can exhaust the stack.
constexpr int MaxDepth = 500;

// Expects the word in upper case, as readName() returns it; the comparison itself is exact. An
// empty result means that the word is no operator.
std::optional<TOperator> operatorKeyword(const QString& name)
{
    static const struct {
        const char* word;
        TOperator op;
    } keywords[] = {{"NOT", opNot}, {"DIV", opDiv}, {"MOD", opMod}, {"AND", opAnd},
                    {"SHL", opShl}, {"SHR", opShr}, {"OR", opOr},   {"XOR", opXor}};
    for (const auto& k : keywords)
        if (name == QLatin1String(k.word))
            return k.op;
    return std::nullopt;
}

// factor() turns these two words into literals before named() is asked, so a field called TRUE can
// only be reached in brackets.
bool isBooleanWord(const QString& name)
{
    return name == QLatin1String("TRUE") || name == QLatin1String("FALSE");
}

// ASCII letters and the underscore only. A name with blanks, accents or other signs has to be
// written in brackets, where bracketedName() takes it as it stands.
bool isLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Also marks where an operand ends: the loops of simple() and term() stop at these characters and
// leave them for expression().
bool isRelationalChar(char16_t c)
{
    return c == '<' || c == '=' || c == '>';
}

// One Parser reads one text. Each level calls the next tighter one, leaves pos_ on the first
// character it does not own and reports the height of its node in height_. A + B * C thus becomes
// A + (B * C), while A = 1 AND B = 2 is refused: AND binds tighter than =, so the right side is 1
// AND B and the second = is one relation too many.
class Parser {
public:
    // A NUL ends the filter, and what follows it is dropped. With none left in text_, the 0 that
    // cur() gives at the end cannot be mistaken for a character.
    Parser(const QString& text, const TFilterIdentifierEvent& identifiers)
        : text_(text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)))),
          identifiers_(identifiers), separator_(FormatSettings().DecimalSeparator.unicode())
    {
    }

    // Blank text gives a null tree and no error, so the caller has to expect one. expression()
    // also stops at a ")" or "," that nobody above it claims; here that is text left over, and
    // "1)" ends in ") not appropriate".
    TExpressionPtr parse()
    {
        TExpressionPtr tree = expression();
        if (!atEnd())
            notAppropriate();
        return tree;
    }

private:
    char16_t cur() const { return pos_ < text_.size() ? text_.at(pos_).unicode() : 0; }
    bool atEnd() const { return pos_ >= text_.size(); }
    // The end of the text and the two characters that close an operand inside brackets or an
    // argument list. The levels only look at them; factor() and argumentList() step over them.
    bool atEndOfFactor() const { return atEnd() || cur() == ')' || cur() == ','; }

    void skipBlanks()
    {
        // Control characters count as blanks too, so a filter may hold tabs and line breaks.
        while (!atEnd() && cur() >= 1 && cur() <= 32)
            ++pos_;
    }

    [[noreturn]] static void tooComplex() { fail(QStringLiteral("Expression too complex")); }

    // The height of a node over children of these heights.
    static int grown(int a, int b)
    {
        // Chains grow as deep as brackets do, because each operator takes the tree so far as its
        // left child: 1+2+3 goes through the heights 1, 2 and 3. A flat chain of 501 operands is
        // therefore refused although its factors never nest.
        const int h = std::max(a, b) + 1;
        if (h > MaxDepth)
            tooComplex();
        return h;
    }

    // Counts a factor for as long as it is being read. The heights cannot replace this: grown()
    // sees finished nodes only, and ((((1)))) adds no node at all while each bracket costs several
    // calls on the stack.
    struct Nesting {
        explicit Nesting(int& depth) : depth_(++depth)
        {
            if (depth_ > MaxDepth)
                tooComplex();
        }
        ~Nesting() { --depth_; }
        int& depth_;
    };

    [[noreturn]] void notAppropriate() const
    {
        fail(QStringLiteral("%1 not appropriate").arg(QChar(cur())));
    }

    // Accepts digits from the start, so both callers check for a letter first. The upper case
    // makes keywords, functions and names without brackets independent of how they were typed.
    QString readName()
    {
        const qsizetype start = pos_;
        while (!atEnd() && (isLetter(cur()) || isDigit(cur())))
            ++pos_;
        return text_.mid(start, pos_ - start).toUpper();
    }

    // expression := simple [relop simple]
    TExpressionPtr expression()
    {
        skipBlanks();
        // An empty place is returned as null because only the caller knows whether it is allowed:
        // parse() lets it pass, factor() and argumentList() raise an error.
        if (atEndOfFactor())
            return nullptr;
        TExpressionPtr left = simple();
        // Kept in a local, as reading the right side overwrites height_.
        int height = height_;
        skipBlanks();
        if (isRelationalChar(cur())) {
            const TOperator op = relationalOperator();
            // A missing right side needs no test: factor() fails at the end of the text, at ")"
            // and at ",", so simple() does not return null.
            TExpressionPtr right = simple();
            height = grown(height, height_);
            left = std::make_unique<TRelationalOp>(op, std::move(left), std::move(right));
        }
        skipBlanks();
        if (!atEndOfFactor()) {
            // A second relation needs brackets; anything else here follows a
            // complete expression (A NOT B) and would silently replace it.
            if (isRelationalChar(cur()))
                fail(QStringLiteral("Syntax error"));
            notAppropriate();
        }
        height_ = height;
        return left;
    }

    TOperator relationalOperator()
    {
        QString op{QChar(cur())};
        ++pos_;
        // The second character is taken before the lookup, or <= would be read as < with a stray =
        // behind it. The two must be adjacent and in this order: =< is refused, and in "< =" the =
        // fails as an operand.
        if (isRelationalChar(cur())) {
            op += QChar(cur());
            ++pos_;
        }
        static const struct {
            const char* text;
            TOperator op;
        } ops[] = {{"=", opEq}, {"<>", opNEQ}, {"<", opLT}, {">", opGT}, {"<=", opLTE}, {">=", opGTE}};
        for (const auto& o : ops)
            if (op == QLatin1String(o.text))
                return o.op;
        fail(QStringLiteral("%1 not a valid operator").arg(op));
    }

    // simple := term {(+ | - | OR | XOR) term}
    TExpressionPtr simple()
    {
        TExpressionPtr left = term();
        int height = height_;
        // Groups from the left: 10 - 3 - 2 becomes (10 - 3) - 2 = 5, since the tree built so far
        // turns into the left child of the next node.
        for (;;) {
            skipBlanks();
            const char16_t c = cur();
            if (atEndOfFactor() || c == '*' || c == '/' || isRelationalChar(c))
                break;
            if (c == '+' || c == '-') {
                ++pos_;
                TExpressionPtr right = term();
                height = grown(height, height_);
                left = std::make_unique<TBinaryOp>(c == '+' ? opPlus : opMinus, std::move(left), std::move(right));
                continue;
            }
            // term() has already taken its own keywords, so apart from OR and XOR the word can
            // only be NOT. It is put back, and expression() refuses it.
            const qsizetype start = pos_;
            const std::optional<TOperator> op = operatorAfterOperand();
            if (op != opOr && op != opXor) {
                pos_ = start;
                break;
            }
            TExpressionPtr right = term();
            height = grown(height, height_);
            left = std::make_unique<TBinaryOp>(*op, std::move(left), std::move(right));
        }
        height_ = height;
        return left;
    }

    // term := factor {(* | / | DIV | MOD | AND | SHL | SHR) factor}
    TExpressionPtr term()
    {
        TExpressionPtr left = factor();
        int height = height_;
        for (;;) {
            skipBlanks();
            const char16_t c = cur();
            if (atEndOfFactor() || c == '+' || c == '-' || isRelationalChar(c))
                break;
            if (c == '*' || c == '/') {
                ++pos_;
                TExpressionPtr right = factor();
                height = grown(height, height_);
                left = std::make_unique<TBinaryOp>(c == '*' ? opMult : opDivide, std::move(left), std::move(right));
                continue;
            }
            // The word has to be read to learn which level it belongs to. In A AND B OR C this
            // loop takes A AND B, meets OR, puts it back and returns; simple() then reads it
            // again.
            const qsizetype start = pos_;
            const std::optional<TOperator> op = operatorAfterOperand();
            if (op != opDiv && op != opMod && op != opAnd && op != opShl && op != opShr) {
                pos_ = start;
                break;
            }
            TExpressionPtr right = factor();
            height = grown(height, height_);
            left = std::make_unique<TBinaryOp>(*op, std::move(left), std::move(right));
        }
        height_ = height;
        return left;
    }

    // After an operand only an operator keyword may follow: the word is read
    // and its operator returned; anything else is an error.
    std::optional<TOperator> operatorAfterOperand()
    {
        // The callers have dealt with the end of the text and with the symbols, so what starts no
        // word here is misplaced, such as the second number in "1 2".
        if (!isLetter(cur()))
            fail(QStringLiteral("char %1 in input stream").arg(QChar(cur())));
        const QString name = readName();
        if (std::optional<TOperator> op = operatorKeyword(name))
            return op;
        if (isBooleanWord(name))
            fail(QStringLiteral("Boolean literal not allowed here"));
        fail(QStringLiteral("Identifier %1 not allowed here").arg(name));
    }

    // Signs and NOT take a single factor as operand and so bind tighter than the binary operators:
    // -2 + 3 is (-2) + 3, and NOT A = B compares NOT A with B.
    TExpressionPtr factor()
    {
        const Nesting nesting(nesting_);
        skipBlanks();
        const char16_t c = cur();
        // Literals and bracketed names keep this height; the branches that read something nested
        // replace it.
        height_ = 1;
        if (!atEnd() && (c == '+' || c == '-')) {
            ++pos_;
            TExpressionPtr operand = factor();
            height_ = grown(height_, 0);
            return std::make_unique<TUnaryOp>(c == '+' ? opPlus : opMinus, std::move(operand));
        }
        if (!atEnd() && c == '[')
            return bracketedName();
        if (!atEnd() && c == '\'')
            return std::make_unique<TStringLiteral>(stringLiteral());
        if (!atEnd() && isDigit(c))
            return number();
        if (!atEnd() && c == '(') {
            ++pos_;
            // Brackets make no node of their own: inner is passed on with the height that
            // expression() left.
            TExpressionPtr inner = expression();
            if (!inner)
                fail(QStringLiteral("invalid sub-expression"));
            skipBlanks();
            if (cur() != ')' || atEnd())
                fail(QStringLiteral(" ) expected"));
            ++pos_;
            return inner;
        }
        if (atEnd() || !isLetter(c)) {
            if (atEndOfFactor())
                fail(QStringLiteral("Unexpected end of factor"));
            fail(QStringLiteral("Syntax error"));
        }
        const QString name = readName();
        // Keywords come before names, and NOT is the only one that can start an operand.
        if (std::optional<TOperator> op = operatorKeyword(name)) {
            if (*op != opNot)
                fail(QStringLiteral("%1 not allowed here").arg(OperatorName(*op)));
            TExpressionPtr operand = factor();
            height_ = grown(height_, 0);
            return std::make_unique<TUnaryOp>(opNot, std::move(operand));
        }
        if (isBooleanWord(name))
            return std::make_unique<TBooleanLiteral>(name == QLatin1String("TRUE"));
        return named(name);
    }

    TExpressionPtr named(const QString& name)
    {
        skipBlanks();
        // Stays null when no bracket follows the name, whereas "()" gives an empty list; a cast is
        // refused in both cases.
        TParameterListPtr arguments;
        int height = 1;
        if (!atEnd() && cur() == '(') {
            arguments = argumentList(name);
            height = grown(height_, 0);
        }
        if (isTypeCast(name) && (!arguments || arguments->Count() == 0))
            missingArgument(name);
        // Functions are tried first, and identifiers_ is asked only if no node came back. A field
        // that shares its name with a function therefore has to be bracketed.
        TExpressionPtr node = CreateFilterFunction(name, arguments);
        if (!node && identifiers_)
            node = identifiers_(name, std::move(arguments));
        if (!node)
            fail(QStringLiteral("Unknown Identifier %1").arg(name));
        height_ = height;
        return node;
    }

    [[noreturn]] static void missingArgument(const QString& name)
    {
        fail(QStringLiteral("Missing parameter to %1").arg(name));
    }

    // "(" expression {"," expression} ")", or "()" for a function that takes
    // nothing (PI()). An empty place between the commas is refused: it would
    // reach the function as an argument that is not there.
    TParameterListPtr argumentList(const QString& name)
    {
        auto list = std::make_unique<TParameterList>();
        // The height of the tallest argument, to which named() adds one for its own node: in F(1,
        // 2+3) the arguments have 1 and 2, so the call has 3.
        int height = 0;
        ++pos_;
        skipBlanks();
        if (!atEnd() && cur() == ')') {
            ++pos_;
            height_ = height;
            return list;
        }
        for (;;) {
            // Stops at the comma or bracket without taking it. F(1,) gives null at the ")" and
            // reports a missing parameter; a text that ends after the comma is reported as badly
            // formed.
            TExpressionPtr argument = expression();
            if (!argument) {
                if (atEnd())
                    fail(QStringLiteral("Incorrectly formed parameters"));
                missingArgument(name);
            }
            list->Add(std::move(argument));
            height = std::max(height, height_);
            skipBlanks();
            if (atEnd() || cur() != ',')
                break;
            ++pos_;
        }
        if (atEnd() || cur() != ')')
            fail(QStringLiteral("Incorrectly formed parameters"));
        ++pos_;
        height_ = height;
        return list;
    }

    // Passes the name on as written, case and blanks included, without looking at keywords, casts
    // or functions, so [AND] can name a field. The first "]" ends it.
    TExpressionPtr bracketedName()
    {
        ++pos_;
        const qsizetype start = pos_;
        while (!atEnd() && cur() != ']') {
            if (pos_ - start >= MaxNameLength)
                fail(QStringLiteral("Fieldname too long"));
            ++pos_;
        }
        if (atEnd())
            fail(QStringLiteral("Unterminated fieldname"));
        const QString name = text_.mid(start, pos_ - start);
        ++pos_;
        TExpressionPtr node = identifiers_ ? identifiers_(name, nullptr) : nullptr;
        if (!node)
            fail(QStringLiteral("Unknown Identifier %1").arg(name));
        return node;
    }

    QString stringLiteral()
    {
        ++pos_;
        QString value;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("Unterminated string"));
            // A quote ends the literal unless another follows directly. Then the first is skipped
            // and the second is added below like any other character: 'it''s' gives it's.
            if (cur() == '\'') {
                ++pos_;
                if (atEnd() || cur() != '\'')
                    return value;
            }
            if (value.size() >= MaxNameLength)
                fail(QStringLiteral("String too long"));
            value += QChar(cur());
            ++pos_;
        }
    }

    // Allows one separator, which must come before the exponent, and one exponent. The separator
    // is the one from the format settings, not necessarily a dot.
    TExpressionPtr number()
    {
        const qsizetype start = pos_;
        bool separator = false, exponent = false;
        const auto bad = [] { fail(QStringLiteral("Bad numeric format")); };
        while (!atEnd()) {
            const char16_t c = cur();
            if (isDigit(c)) {
                ++pos_;
            } else if (c == separator_) {
                if (separator || exponent)
                    bad();
                separator = true;
                ++pos_;
            } else if (c == 'E' || c == 'e') {
                if (exponent)
                    bad();
                exponent = true;
                ++pos_;
                // Only a minus may precede the digits of the exponent, and one digit at least must
                // follow: 1E-3 is read, 1E and 1E+3 are refused.
                if (cur() == '-')
                    ++pos_;
                if (!isDigit(cur()))
                    bad();
            } else {
                break;
            }
            if (pos_ - start > MaxNumberLength)
                bad();
        }
        QString digits = text_.mid(start, pos_ - start);
        if (!separator && !exponent) {
            // The value decides, not the length: leading zeros do not make
            // a number a float.
            qsizetype first = 0;
            while (first + 1 < digits.size() && digits.at(first) == QLatin1Char('0'))
                ++first;
            bool ok = false;
            // Ten digits are enough for the largest 32-bit value. 2147483647 stays an integer,
            // 2147483648 goes on to become a float. As a sign is a node of its own, -2147483648 is
            // a negated float.
            const qulonglong value = digits.size() - first <= 10 ? digits.mid(first).toULongLong(&ok) : 0;
            if (ok && value <= 2147483647u)
                return std::make_unique<TIntegerLiteral>(int32_t(value));
        }
        // The C locale knows only the dot as separator.
        digits.replace(QChar(separator_), QLatin1Char('.'));
        bool ok = false;
        const double value = QLocale::c().toDouble(digits, &ok);
        if (!ok || !std::isfinite(value))
            bad();
        return std::make_unique<TFloatLiteral>(value);
    }

    const QString text_;
    qsizetype pos_ = 0;
    // Only a reference, so the event has to outlive the parser.
    const TFilterIdentifierEvent& identifiers_;
    const char16_t separator_;
    int height_ = 0;  // of the node the last level returned
    int nesting_ = 0; // factors being read, one inside another
};

} // namespace

TExpressionPtr ParseFilterExpression(const QString& text, TFilterOptions options,
                                     const TFilterIdentifierEvent& identifiers)
{
    // Has to happen before parsing: a node copies the flags in its constructor and is not told of
    // later changes. Nodes that the identifier event makes during the parse get them the same way.
    Flags& flags = currentFlags();
    flags.caseInsensitive = (options & foCaseInsensitive) != 0;
    flags.partialCompare = (options & foNoPartialCompare) == 0;
    return Parser(text, identifiers).parse();
}
