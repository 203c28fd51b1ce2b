#include "XLSFormula.h"

#include "Ansi.h"
#include "XLSUtils.h"

#include <cstring>

namespace {

struct TXLSFunctionRec {
    const char* Name;
    int32_t Number;
    // -1: any number; the compiler counts the arguments of the text.
    int32_t ArgCount;
};

constexpr TXLSFunctionRec kFunctions[] = {
    {"IF", 1, -1},           {"ISERROR", 3, 1},      {"AND", 36, -1},        {"OR", 37, -1},
    {"NOT", 38, 1},          {"COUNT", 0, -1},       {"SUM", 4, -1},         {"AVERAGE", 5, -1},
    {"MIN", 6, -1},          {"MAX", 7, -1},         {"ROW", 8, -1},         {"COLUMN", 9, -1},
    {"NPV", 11, -1},         {"STDEV", 12, -1},      {"SUMPRODUCT", 228, -1}, {"SUMSQ", 321, -1},
    {"SUMX2MY2", 304, 2},    {"SUMX2PY2", 305, 2},   {"SUMXMY2", 303, 2},    {"SUMIF", 345, -1},
    {"SIN", 15, 1},          {"COS", 16, 1},         {"TAN", 17, 1},         {"ATAN", 18, 1},
    {"SQRT", 20, 1},         {"EXP", 21, 1},         {"LN", 22, 1},          {"LOG10", 23, 1},
    {"ABS", 24, 1},          {"INT", 25, 1},         {"SIGN", 26, 1},        {"ROUND", 27, 2},
    {"LOOKUP", 28, -1},      {"INDEX", 29, -1},      {"REPT", 30, 2},        {"MID", 31, 3},
    {"LEN", 32, 1},          {"VALUE", 33, 1},       {"MOD", 39, 2},         {"DSUM", 41, 3},
    {"VAR", 46, -1},         {"DATE", 65, 3},        {"TIME", 66, 3},        {"DAY", 67, 1},
    {"MONTH", 68, 1},        {"YEAR", 69, 1},        {"WEEKDAY", 70, -1},    {"HOUR", 71, 1},
    {"MINUTE", 72, 1},       {"SECOND", 73, 1},      {"NOW", 74, 0},         {"HLOOKUP", 101, -1},
    {"VLOOKUP", 102, -1},    {"LOWER", 112, 1},      {"UPPER", 113, 1},      {"PROPER", 114, 1},
    {"LEFT", 115, -1},       {"RIGHT", 116, -1},     {"TRIM", 118, 1},       {"REPLACE", 119, 4},
    {"SUBSTITUTE", 120, -1}, {"ISERR", 126, 1},      {"ISTEXT", 127, 1},     {"ISNUMBER", 128, 1},
    {"ISBLANK", 129, 1},     {"COUNTA", 169, -1},    {"TRUNC", 197, -1},     {"ROUNDUP", 212, 2},
    {"ROUNDDOWN", 213, 2},   {"TODAY", 221, 0},      {"FLOOR", 285, 2},      {"CEILING", 288, 2},
    {"CONCATENATE", 336, -1}, {"SUBTOTAL", 344, -1}, {"COUNTBLANK", 347, 1},
};
static_assert(std::size(kFunctions) == 75);

// The names in table order, so a name's position is its entry. Few names,
// few buckets: a look-up scans a short list.
const TXLSFunctionRec* findFunction(const QString& upperName)
{
    struct Names : THashedStringList {
        Names() : THashedStringList(7, xls::HashKind::Crc)
        {
            for (const TXLSFunctionRec& f : kFunctions)
                Add(QByteArray(f.Name));
        }
    };
    static const Names names;
    const int position = names.IndexOf(upperName.toLatin1());
    return position < 0 ? nullptr : &kFunctions[position];
}

struct OperatorRec {
    const char* Text;
    int32_t Priority;
    uint8_t Ptg;
};

// The priority goes by the first character, so all comparisons share one.
constexpr OperatorRec kOperators[] = {
    {"(", 20, 0x15},  {")", 30, 0x15}, {"+", 40, 0x03},  {"-", 40, 0x04},  {"*", 45, 0x05},  {"/", 50, 0x06},
    {"<", 35, 0x09}, {"<=", 35, 0x0A}, {"=", 35, 0x0B}, {">=", 35, 0x0C}, {">", 35, 0x0D}, {"<>", 35, 0x0E},
};

// Above every two-sided operator: -A1*2 is (-A1)*2.
constexpr int32_t kUnaryPriority = 60;
constexpr uint8_t kPtgUplus = 0x12;
constexpr uint8_t kPtgUminus = 0x13;

constexpr uint8_t kPtgStr = 0x17;
constexpr uint8_t kPtgBool = 0x1D;
constexpr uint8_t kPtgNum = 0x1F;
constexpr uint8_t kPtgArea = 0x25;
constexpr uint8_t kPtgArea3d = 0x3B;
constexpr uint8_t kPtgFuncVar = 0x42;
constexpr uint8_t kPtgRef = 0x44;
constexpr uint8_t kPtgRef3d = 0x5A;

// A call's argument count fills 7 bits of its token; spreadsheets of the
// format take at most 30.
constexpr int kMaxArguments = 30;
constexpr int kMaxStringLength = 255;

const OperatorRec* findOperator(const QString& text)
{
    for (const OperatorRec& op : kOperators)
        if (text == QLatin1String(op.Text))
            return &op;
    return nullptr;
}

[[noreturn]] void invalidFormula() { throw EXLSError(8); }

bool isOpenParen(const TToken& t) { return t.Kind == TToken::Operator && t.Text == QLatin1String("("); }

// The mantissa of a number whose exponent sign comes next ("1E" of "1E+5").
bool isMantissaWithExponent(const QString& t)
{
    if (t.size() < 2 || (t.back() != QLatin1Char('E') && t.back() != QLatin1Char('e')))
        return false;
    qsizetype digits = 0, points = 0;
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t.at(i).isDigit() && t.at(i).unicode() < 128)
            ++digits;
        else if (t.at(i) == QLatin1Char('.'))
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

void put16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Flags byte of a corner: column relative 40 hex, row relative 80 hex.
uint8_t relativeFlags(uint8_t absoluteFlags)
{
    uint8_t f = 0;
    if (!(absoluteFlags & TCellCoord::ColAbsolute))
        f |= 0x40;
    if (!(absoluteFlags & TCellCoord::RowAbsolute))
        f |= 0x80;
    return f;
}

void putCell(QByteArray& out, uint16_t row, uint8_t col, uint8_t flags)
{
    put16(out, row);
    out.append(char(col));
    out.append(char(relativeFlags(flags)));
}

void putArea(QByteArray& out, const TRangeRect& r)
{
    put16(out, r.FirstRow);
    put16(out, r.LastRow);
    out.append(char(r.FirstCol));
    out.append(char(relativeFlags(r.FirstFlags())));
    out.append(char(r.LastCol));
    out.append(char(relativeFlags(r.LastFlags())));
}

} // namespace

// --- TRPNParser -----------------------------------------------------------------------------

void TRPNParser::Parse(const QString& text, const QStringList& operators)
{
    text_ = text;
    operators_ = operators;
    stringQuote_ = QLatin1Char('"');
    nameQuote_ = QLatin1Char('\'');
    Tokenize();
    ToRPN();
}

void TRPNParser::Clear()
{
    tokens_.clear();
    output_.clear();
}

bool TRPNParser::isOperatorChar(QChar c) const { return operators_.contains(QString(c)); }

void TRPNParser::flush(QString& token)
{
    const QString t = token.trimmed();
    token.clear();
    if (t.isEmpty())
        return;
    TToken tok;
    tok.Text = t;
    if (OnClassify)
        OnClassify(tok);
    tokens_.push_back(std::move(tok));
}

void TRPNParser::Tokenize()
{
    QString t;
    bool inString = false, inName = false;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        const QChar c = text_.at(i);
        if (!isOperatorChar(c) || inString || inName) {
            t.append(c);
            if (c == stringQuote_) {
                if (!inName) {
                    if (inString)
                        flush(t);
                    inString = !inString;
                }
            } else if (c == nameQuote_) {
                if (!inString)
                    inName = !inName;
            }
            continue;
        }
        // The sign of an exponent belongs to its number.
        if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && isMantissaWithExponent(t.trimmed())) {
            t.append(c);
            continue;
        }
        flush(t);
        t = c;
        if (i + 1 < text_.size() && operators_.contains(QString(c) + text_.at(i + 1))) {
            t.append(text_.at(i + 1));
            ++i;
        }
        flush(t);
    }
    flush(t);
}

void TRPNParser::ToRPN()
{
    std::vector<TToken> operators;
    std::vector<TToken> functions;
    // What the next token must be: an operand (or something that starts
    // one), or an operator that follows one.
    bool expectOperand = true;
    // A function name was read; its "(" must come next.
    bool callPending = false;
    bool afterOpen = false;

    const auto markArgument = [&] {
        if (!functions.empty())
            functions.back().HasArgument = true;
    };
    // Moves operators to the output down to the nearest "(", which stays.
    const auto popToParen = [&] {
        while (!operators.empty() && !isOpenParen(operators.back())) {
            output_.push_back(std::move(operators.back()));
            operators.pop_back();
        }
        return !operators.empty();
    };

    for (TToken& token : tokens_) {
        const bool wasAfterOpen = afterOpen;
        afterOpen = false;
        if (callPending && !isOpenParen(token))
            invalidFormula();
        switch (token.Kind) {
        case TToken::Operand:
            if (!expectOperand)
                invalidFormula();
            markArgument();
            output_.push_back(std::move(token));
            expectOperand = false;
            break;
        case TToken::Function:
            if (!expectOperand)
                invalidFormula();
            markArgument();
            token.SeparatorCount = 0;
            token.ParenDepth = 0;
            token.HasArgument = false;
            functions.push_back(std::move(token));
            callPending = true;
            break;
        case TToken::Separator:
            // Only between the arguments of a call, outside any inner
            // parentheses of its own.
            if (expectOperand || functions.empty() || functions.back().ParenDepth != 1)
                invalidFormula();
            functions.back().SeparatorCount += 1;
            popToParen();
            expectOperand = true;
            break;
        case TToken::Operator:
            if (token.Text == QLatin1String("(")) {
                if (!expectOperand)
                    invalidFormula();
                if (!functions.empty())
                    functions.back().ParenDepth += 1;
                operators.push_back(std::move(token));
                callPending = false;
                afterOpen = true;
            } else if (token.Text == QLatin1String(")")) {
                if (!popToParen())
                    invalidFormula();
                operators.pop_back();
                const bool closesCall = !functions.empty() && functions.back().ParenDepth - 1 == 0;
                if (!functions.empty())
                    functions.back().ParenDepth -= 1;
                // Only a call may be empty: NOW().
                if (expectOperand && !(closesCall && wasAfterOpen))
                    invalidFormula();
                if (closesCall) {
                    output_.push_back(std::move(functions.back()));
                    functions.pop_back();
                } else {
                    output_.push_back(std::move(token));
                }
                expectOperand = false;
            } else if (expectOperand) {
                if (token.Text != QLatin1String("+") && token.Text != QLatin1String("-"))
                    invalidFormula();
                // A sign in front of an operand waits for it, popping nothing.
                token.Unary = true;
                token.Priority = kUnaryPriority;
                operators.push_back(std::move(token));
            } else {
                while (!operators.empty() && !isOpenParen(operators.back()) &&
                       operators.back().Priority >= token.Priority) {
                    output_.push_back(std::move(operators.back()));
                    operators.pop_back();
                }
                operators.push_back(std::move(token));
                expectOperand = true;
            }
            break;
        }
    }
    if (expectOperand || callPending)
        invalidFormula();
    while (!operators.empty()) {
        if (isOpenParen(operators.back()))
            invalidFormula();
        output_.push_back(std::move(operators.back()));
        operators.pop_back();
    }
    if (!functions.empty())
        invalidFormula();
    tokens_.clear();
}

// --- TXLSFormulaParser ----------------------------------------------------------------------

TXLSFormulaParser::TXLSFormulaParser(const QList<QByteArray>& sheetNames)
{
    for (const QByteArray& name : sheetNames)
        sheetNames_.append(plat::ansi::decode(name));
    for (const OperatorRec& op : kOperators)
        operators_.append(QString::fromLatin1(op.Text));
    operators_.append(QStringLiteral(";"));
    parser_.OnClassify = [this](TToken& token) { ClassifyToken(token); };
}

void TXLSFormulaParser::ClassifyToken(TToken& token)
{
    const QString& text = token.Text;
    const QString upper = text.toUpper();
    if (text == QLatin1String(";")) {
        token.Kind = TToken::Separator;
        return;
    }
    if (const OperatorRec* op = findOperator(upper)) {
        token.Kind = TToken::Operator;
        token.Priority = op->Priority;
        return;
    }
    token.Kind = TToken::Operand;
    double number = 0;
    if (ParseFloatText(text, number)) {
        token.OperandType = TToken::Number;
        token.Data = number;
        return;
    }
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        token.OperandType = TToken::String;
        return;
    }
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
        token.OperandType = TToken::Boolean;
        token.Data = upper == QLatin1String("TRUE");
        return;
    }
    TCellCoord cell;
    TRangeRect rect;
    TCellCoord3D cell3d;
    TRangeRect3D rect3d;
    if (ParseCellRef(text, cell)) {
        token.OperandType = TToken::Cell;
        token.Data = cell;
    } else if (ParseRangeRef(text, rect)) {
        token.OperandType = TToken::Range;
        token.Data = rect;
    } else if (ParseCellRef3D(text, cell3d)) {
        token.OperandType = TToken::Cell3D;
        token.Data = cell3d;
    } else if (ParseRangeRef3D(text, rect3d)) {
        token.OperandType = TToken::Range3D;
        token.Data = rect3d;
    } else if (findFunction(upper)) {
        token.Kind = TToken::Function;
    } else {
        invalidFormula();
    }
}

int TXLSFormulaParser::sheetIndex(const QString& name) const
{
    // Sheet names compare as spreadsheets compare them, without regard to case.
    for (qsizetype i = 0; i < sheetNames_.size(); ++i)
        if (sheetNames_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    invalidFormula();
}

void TXLSFormulaParser::encode(const TToken& token, QByteArray& out) const
{
    switch (token.Kind) {
    case TToken::Operator:
        if (token.Unary)
            out.append(char(token.Text == QLatin1String("-") ? kPtgUminus : kPtgUplus));
        else
            out.append(char(findOperator(token.Text)->Ptg));
        return;
    case TToken::Function: {
        const auto* f = findFunction(token.Text.toUpper());
        if (!f)
            throw EXLSError(9, token.Text);
        const int arguments = token.HasArgument ? token.SeparatorCount + 1 : 0;
        if (arguments > kMaxArguments)
            invalidFormula();
        out.append(char(kPtgFuncVar));
        out.append(char(arguments));
        put16(out, uint16_t(f->Number));
        return;
    }
    case TToken::Separator:
        invalidFormula();
    }
    switch (token.OperandType) {
    case TToken::Number: {
        const double v = std::get<double>(token.Data);
        char bytes[8];
        std::memcpy(bytes, &v, 8);
        out.append(char(kPtgNum));
        out.append(bytes, 8);
        return;
    }
    case TToken::Boolean:
        out.append(char(kPtgBool));
        out.append(char(std::get<bool>(token.Data) ? 1 : 0));
        return;
    case TToken::String: {
        const QString value = token.Text.mid(1, token.Text.size() - 2);
        if (value.size() > kMaxStringLength)
            throw EXLSError(10);
        out.append(char(kPtgStr));
        out.append(char(value.size()));
        out.append(char(1));
        for (QChar c : value)
            put16(out, c.unicode());
        return;
    }
    case TToken::Cell: {
        const auto& c = std::get<TCellCoord>(token.Data);
        out.append(char(kPtgRef));
        putCell(out, c.Row, c.Col, c.Flags);
        return;
    }
    case TToken::Range: {
        const auto& r = std::get<TRangeRect>(token.Data);
        if (r.FirstRow == r.LastRow && r.FirstCol == r.LastCol) {
            out.append(char(kPtgRef));
            putCell(out, r.FirstRow, r.FirstCol, r.FirstFlags());
        } else {
            out.append(char(kPtgArea));
            putArea(out, r);
        }
        return;
    }
    case TToken::Cell3D: {
        const auto& c = std::get<TCellCoord3D>(token.Data);
        out.append(char(kPtgRef3d));
        put16(out, uint16_t(sheetIndex(c.SheetName)));
        putCell(out, c.Row, c.Col, c.Flags);
        return;
    }
    case TToken::Range3D: {
        const auto& r = std::get<TRangeRect3D>(token.Data);
        out.append(char(kPtgArea3d));
        put16(out, uint16_t(sheetIndex(r.SheetName)));
        putArea(out, r.Rect());
        return;
    }
    }
    invalidFormula();
}

QByteArray TXLSFormulaParser::Compile(const QByteArray& formula)
{
    QString text = plat::ansi::decode(formula).trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1Char('=')))
        text.remove(0, 1);
    parser_.Clear();
    parser_.Parse(text, operators_);

    // Each token takes its operands from the values before it and leaves
    // one; a whole formula leaves exactly one.
    QByteArray out;
    int depth = 0;
    for (int i = 0; i < parser_.OutputCount(); ++i) {
        const TToken& token = parser_.GetToken(i);
        int takes = 0;
        if (token.Kind == TToken::Function)
            takes = token.HasArgument ? token.SeparatorCount + 1 : 0;
        else if (token.Kind == TToken::Operator)
            takes = (token.Unary || token.Text == QLatin1String(")")) ? 1 : 2;
        if (depth < takes)
            invalidFormula();
        depth += 1 - takes;
        encode(token, out);
    }
    if (depth != 1)
        invalidFormula();
    parser_.Clear();
    return out;
}
