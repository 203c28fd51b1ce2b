// DML through a view of one table: INSERT, UPDATE and DELETE written against the view become
// the same statement against its table, which then keeps the table's constraints, defaults,
// identity, triggers, row locks and row count as DML on the table does.
#pragma once

#include <string>
#include <string_view>

namespace qzdb {

class Connection;

struct ViewDmlRewrite {
    bool changed = false;
    std::string sql;     // the Oracle text against the table
    int errorCode = 0;   // 42399 read-only view, 1733 virtual column, 1732 not updatable, ...
    std::string errorText;
};

ViewDmlRewrite rewriteViewDml(std::string_view sql, Connection& conn);

} // namespace qzdb
