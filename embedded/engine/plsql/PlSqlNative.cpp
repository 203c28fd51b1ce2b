#include "PlSqlNative.h"

#include "PlSqlParser.h"

#include <sqlite3.h>

#include <charconv>
#include <iterator>
#include <mutex>

namespace qzdb::plsql {

// The compiled expression: nodes whose operands come before them, the root last.
struct NativeExpr {
    enum Op { Const, Null, Slot, BoolSlot, Add, Sub, Mul, Div, Neg, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Not, IsNull, IsNotNull };
    struct Node {
        Op op = Const;
        int a = -1, b = -1; // operands
        int64_t value = 0;  // Const
        int slot = -1;      // Slot, BoolSlot
    };
    std::vector<Node> nodes;
    bool condition = false; // the root is a condition (true, false or NULL)
};

namespace {

using sql::Tok;
using sql::Token;

constexpr int kMaxNesting = 64; // deeper texts are left to SQLite

// A recursive descent over the tokens of the range, in the precedence of PL/SQL: OR, AND,
// NOT, comparisons and IS [NOT] NULL, + and -, * and /, unary + and -. Every node is typed
// (a condition or a number); an operator given the other kind is not served, so that no text
// the SQL path would refuse gets a value here.
class Compiler {
public:
    Compiler(const Program& p, Range r) : p_(p), t_(*p.tokens), i_(r.b), end_(r.e) {}

    bool run(NativeExpr& out)
    {
        int root = -1;
        bool cond = false;
        if (!orExpr(root, cond) || i_ != end_)
            return false;
        out.nodes = std::move(nodes_);
        out.condition = cond;
        return true;
    }

private:
    using Op = NativeExpr::Op;

    const Token* peek() const { return i_ < end_ ? &t_[static_cast<size_t>(i_)] : nullptr; }
    bool isOp(const char* op) const
    {
        const Token* k = peek();
        return k && k->kind == Tok::Op && k->upper == op;
    }
    // A keyword, unless the word names a variable there.
    bool isWord(const char* w) const
    {
        const Token* k = peek();
        return k && k->kind == Tok::Word && k->upper == w && !p_.resolved.count(i_);
    }
    int add(Op op, int a = -1, int b = -1)
    {
        NativeExpr::Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }

    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    };

    bool orExpr(int& n, bool& cond)
    {
        if (!andExpr(n, cond))
            return false;
        while (isWord("OR")) {
            ++i_;
            int m = -1;
            bool c2 = false;
            if (!cond || !andExpr(m, c2) || !c2)
                return false;
            n = add(Op::Or, n, m);
        }
        return true;
    }
    bool andExpr(int& n, bool& cond)
    {
        if (!notExpr(n, cond))
            return false;
        while (isWord("AND")) {
            ++i_;
            int m = -1;
            bool c2 = false;
            if (!cond || !notExpr(m, c2) || !c2)
                return false;
            n = add(Op::And, n, m);
        }
        return true;
    }
    bool notExpr(int& n, bool& cond)
    {
        Depth d(depth_);
        if (depth_ > kMaxNesting)
            return false;
        if (isWord("NOT")) {
            ++i_;
            if (!notExpr(n, cond) || !cond)
                return false;
            n = add(Op::Not, n);
            return true;
        }
        return comparison(n, cond);
    }
    bool comparison(int& n, bool& cond)
    {
        if (!additive(n, cond))
            return false;
        if (isWord("IS")) {
            ++i_;
            const bool negated = isWord("NOT");
            if (negated)
                ++i_;
            if (!isWord("NULL") || cond)
                return false;
            ++i_;
            n = add(negated ? Op::IsNotNull : Op::IsNull, n);
            cond = true;
            return true;
        }
        static const struct {
            const char* text;
            Op op;
        } ops[] = {{"=", Op::Eq},  {"<>", Op::Ne}, {"!=", Op::Ne}, {"^=", Op::Ne}, {"~=", Op::Ne},
                   {"<", Op::Lt},  {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
        for (const auto& o : ops) {
            if (!isOp(o.text))
                continue;
            ++i_;
            int m = -1;
            bool c2 = false;
            if (cond || !additive(m, c2) || c2)
                return false;
            n = add(o.op, n, m);
            cond = true;
            return true;
        }
        return true;
    }
    bool additive(int& n, bool& cond)
    {
        if (!multiplicative(n, cond))
            return false;
        while (isOp("+") || isOp("-")) {
            const Op op = isOp("+") ? Op::Add : Op::Sub;
            ++i_;
            int m = -1;
            bool c2 = false;
            if (cond || !multiplicative(m, c2) || c2)
                return false;
            n = add(op, n, m);
        }
        return true;
    }
    bool multiplicative(int& n, bool& cond)
    {
        if (!unary(n, cond))
            return false;
        while (isOp("*") || isOp("/")) {
            const Op op = isOp("*") ? Op::Mul : Op::Div;
            ++i_;
            int m = -1;
            bool c2 = false;
            if (cond || !unary(m, c2) || c2)
                return false;
            n = add(op, n, m);
        }
        return true;
    }
    bool unary(int& n, bool& cond)
    {
        Depth d(depth_);
        if (depth_ > kMaxNesting)
            return false;
        if (isOp("+") || isOp("-")) {
            const bool minus = isOp("-");
            ++i_;
            if (!unary(n, cond) || cond)
                return false;
            if (minus)
                n = add(Op::Neg, n);
            return true;
        }
        return primary(n, cond);
    }
    bool primary(int& n, bool& cond)
    {
        const Token* k = peek();
        if (!k)
            return false;
        cond = false;
        if (k->kind == Tok::Op && k->upper == "(") {
            ++i_;
            if (!orExpr(n, cond) || !isOp(")"))
                return false;
            ++i_;
            return true;
        }
        if (k->kind == Tok::Number) {
            // an integer as written; a fraction or an exponent is SQLite's to read
            int64_t v = 0;
            const char* b = k->text.data();
            const char* e = b + k->text.size();
            auto [ptr, ec] = std::from_chars(b, e, v);
            if (ec != std::errc() || ptr != e || k->text.empty() || k->text[0] < '0' || k->text[0] > '9')
                return false;
            n = add(Op::Const);
            nodes_[static_cast<size_t>(n)].value = v;
            ++i_;
            return true;
        }
        if (k->kind != Tok::Word)
            return false;
        if (auto ref = p_.refs.find(i_); ref != p_.refs.end()) {
            // a record's field is a variable of its own; the other references are taken at run time
            if (ref->second.kind != Ref::Field || ref->second.end > end_)
                return false;
            return variable(ref->second.slot, ref->second.end, n, cond);
        }
        const bool followed = i_ + 1 < end_ && t_[static_cast<size_t>(i_ + 1)].kind == Tok::Op
                              && (t_[static_cast<size_t>(i_ + 1)].upper == "(" || t_[static_cast<size_t>(i_ + 1)].upper == "."
                                  || t_[static_cast<size_t>(i_ + 1)].upper == "%");
        if (followed)
            return false; // a call, an attribute, a method
        if (auto it = p_.resolved.find(i_); it != p_.resolved.end())
            return variable(it->second, i_ + 1, n, cond);
        if (k->upper == "NULL") {
            n = add(Op::Null);
            ++i_;
            return true;
        }
        if (k->upper == "TRUE" || k->upper == "FALSE") {
            n = add(Op::Const);
            nodes_[static_cast<size_t>(n)].value = k->upper == "TRUE" ? 1 : 0;
            cond = true;
            ++i_;
            return true;
        }
        return false;
    }
    bool variable(int slot, int next, int& n, bool& cond)
    {
        if (slot < 0 || static_cast<size_t>(slot) >= p_.slotDecls.size())
            return false;
        const Decl* d = p_.slotDecls[static_cast<size_t>(slot)];
        if (d && (d->type.comp || d->type.object || d->cursor || d->exception))
            return false; // a record, a collection, an object: not a scalar
        cond = static_cast<size_t>(slot) < p_.slotBoolean.size() && p_.slotBoolean[static_cast<size_t>(slot)];
        n = add(cond ? Op::BoolSlot : Op::Slot);
        nodes_[static_cast<size_t>(n)].slot = slot;
        i_ = next;
        return true;
    }

    const Program& p_;
    const std::vector<Token>& t_;
    int i_, end_;
    int depth_ = 0;
    std::vector<NativeExpr::Node> nodes_;
};

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

const NativeExpr* nativeExpr(const Program& p, Range r)
{
    if (!p.tokens || r.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto [it, fresh] = p.natives.try_emplace({r.b, r.e});
    if (fresh) {
        auto e = std::make_shared<NativeExpr>();
        if (Compiler(p, r).run(*e))
            it->second = std::move(e);
    }
    return it->second.get();
}

bool evalNative(const NativeExpr& e, const std::vector<Val>& slots, NativeValue& out)
{
    // operands come before the nodes that use them: one pass in order computes them all (each
    // node writes its value before a later one reads it, so the values start unset)
    union Values {
        Values() noexcept {}
        NativeValue v[16];
    } small;
    std::vector<NativeValue> large;
    if (e.nodes.size() > std::size(small.v))
        large.resize(e.nodes.size());
    NativeValue* values = large.empty() ? small.v : large.data();
    for (size_t k = 0; k < e.nodes.size(); ++k) {
        const NativeExpr::Node& n = e.nodes[k];
        NativeValue& v = values[k];
        if (n.op == NativeExpr::Slot && static_cast<size_t>(n.slot) < slots.size()) {
            // the node met most, a variable that holds an integer
            const Val& s = slots[static_cast<size_t>(n.slot)];
            if (s.type() == SQLITE_INTEGER) {
                v = {false, s.int64()};
                continue;
            }
        }
        // operands by reference, where the operator reads them; they come before this node
        static const NativeValue none;
        const NativeValue& a = n.a >= 0 ? values[static_cast<size_t>(n.a)] : none;
        const NativeValue& b = n.b >= 0 ? values[static_cast<size_t>(n.b)] : none;
        v = NativeValue{};
        switch (n.op) {
        case NativeExpr::Const: v = {false, n.value}; break;
        case NativeExpr::Null: break;
        case NativeExpr::Slot:
        case NativeExpr::BoolSlot: {
            if (static_cast<size_t>(n.slot) >= slots.size())
                return false;
            const Val& s = slots[static_cast<size_t>(n.slot)];
            if (s.isNull())
                break;
            if (s.type() != SQLITE_INTEGER)
                return false; // a fraction, a text, a date: the SQL functions' to convert
            v = {false, s.int64()};
            if (n.op == NativeExpr::BoolSlot)
                v.i = v.i == 1 ? 1 : 0; // as the SQL text reads it: (v = 1)
            break;
        }
        case NativeExpr::Add:
        case NativeExpr::Sub:
        case NativeExpr::Mul:
        case NativeExpr::Div:
            if (a.null || b.null)
                break;
            v.null = false;
            if (n.op == NativeExpr::Add ? __builtin_add_overflow(a.i, b.i, &v.i)
                : n.op == NativeExpr::Sub ? __builtin_sub_overflow(a.i, b.i, &v.i)
                : n.op == NativeExpr::Mul ? __builtin_mul_overflow(a.i, b.i, &v.i)
                                          : false)
                return false; // beyond 64 bits: a decimal
            if (n.op == NativeExpr::Div) {
                // an exact quotient; a fraction and a division by zero are the SQL function's
                if (b.i == 0 || b.i == -1 || a.i % b.i != 0)
                    return false;
                v.i = a.i / b.i;
            }
            break;
        case NativeExpr::Neg:
            if (a.null)
                break;
            if (__builtin_sub_overflow(int64_t{0}, a.i, &v.i))
                return false;
            v.null = false;
            break;
        case NativeExpr::Eq:
        case NativeExpr::Ne:
        case NativeExpr::Lt:
        case NativeExpr::Le:
        case NativeExpr::Gt:
        case NativeExpr::Ge: {
            if (a.null || b.null)
                break;
            bool r = false;
            switch (n.op) {
            case NativeExpr::Eq: r = a.i == b.i; break;
            case NativeExpr::Ne: r = a.i != b.i; break;
            case NativeExpr::Lt: r = a.i < b.i; break;
            case NativeExpr::Le: r = a.i <= b.i; break;
            case NativeExpr::Gt: r = a.i > b.i; break;
            default: r = a.i >= b.i; break;
            }
            v = {false, r ? 1 : 0};
            break;
        }
        case NativeExpr::And:
            // FALSE wins over NULL, NULL over TRUE
            if ((!a.null && a.i == 0) || (!b.null && b.i == 0))
                v = {false, 0};
            else if (!a.null && !b.null)
                v = {false, 1};
            break;
        case NativeExpr::Or:
            if ((!a.null && a.i != 0) || (!b.null && b.i != 0))
                v = {false, 1};
            else if (!a.null && !b.null)
                v = {false, 0};
            break;
        case NativeExpr::Not:
            if (!a.null)
                v = {false, a.i == 0 ? 1 : 0};
            break;
        case NativeExpr::IsNull: v = {false, a.null ? 1 : 0}; break;
        case NativeExpr::IsNotNull: v = {false, a.null ? 0 : 1}; break;
        }
    }
    if (e.nodes.empty())
        return false;
    out = values[e.nodes.size() - 1];
    return true;
}

bool nativeIsCondition(const NativeExpr& e) { return e.condition; }

} // namespace qzdb::plsql
