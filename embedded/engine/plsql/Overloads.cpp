#include "Overloads.h"

#include <algorithm>

namespace qzdb::plsql {

char typeFamily(const VarType& t)
{
    if (t.comp || t.object)
        return 0;
    switch (t.kind) {
    case TypeKind::Number:
    case TypeKind::Integer: return 'N';
    case TypeKind::Text:
    case TypeKind::Char: return 'C';
    case TypeKind::Date: return 'D';
    case TypeKind::Boolean: return 'B';
    case TypeKind::Lob: return 'L';
    case TypeKind::Any: break;
    }
    return 0;
}

std::vector<int> overloadsTaking(const std::vector<int>& subs, const std::deque<Subprogram>& all,
                                 const std::vector<Decl*>& decls, const std::vector<CallArg>& args)
{
    std::vector<int> fitting;
    for (int k : subs) {
        const Subprogram& sp = all[static_cast<size_t>(k)];
        size_t required = 0;
        for (const UnitParam& p : sp.params)
            required += p.dflt.empty() ? 1 : 0;
        bool fits = args.size() >= required && args.size() <= sp.params.size();
        for (const CallArg& a : args)
            fits = fits && (a.name.empty() || std::any_of(sp.params.begin(), sp.params.end(),
                                                          [&](const UnitParam& p) { return p.name == a.name; }));
        if (fits)
            fitting.push_back(k);
    }
    if (fitting.size() <= 1)
        return fitting;
    std::vector<int> matching;
    for (int k : fitting) {
        const Subprogram& sp = all[static_cast<size_t>(k)];
        bool matches = true;
        for (size_t i = 0; i < args.size() && matches; ++i) {
            const UnitParam* p = nullptr;
            if (args[i].name.empty())
                p = i < sp.params.size() ? &sp.params[i] : nullptr;
            else
                for (const UnitParam& q : sp.params)
                    if (q.name == args[i].name)
                        p = &q;
            const Decl* d = p && p->slot >= 0 && static_cast<size_t>(p->slot) < decls.size() ? decls[static_cast<size_t>(p->slot)] : nullptr;
            const char wanted = d ? typeFamily(d->type) : 0;
            matches = args[i].families.empty() || wanted == 0 || args[i].families.find(wanted) != std::string::npos;
        }
        if (matches)
            matching.push_back(k);
    }
    return matching;
}

} // namespace qzdb::plsql
