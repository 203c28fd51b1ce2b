#pragma once
// Small pieces the data set's own units share.

#include "Fields.h"

namespace oracledata {

// Sets a flag for its lifetime (the data set's "inside ..." marks) and gives
// it back the value it had, so that a scope nested in another leaves the
// outer one's mark standing.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

// Fields whose values the record's data area holds.
inline bool IsDataKind(const plat::TField* f)
{
    return f->FieldKind() == plat::fkData || f->FieldKind() == plat::fkInternalCalc;
}

} // namespace oracledata
