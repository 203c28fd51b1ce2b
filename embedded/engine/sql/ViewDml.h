// DML through a view of one table: INSERT, UPDATE and DELETE written against the view become
// the same statement against its table, which then keeps the table's constraints, defaults,
// identity, triggers, row locks and row count as DML on the table does.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzdb {

struct ViewDmlRewrite {
    bool changed = false;
    std::string sql;     // the Oracle text against the table
    int errorCode = 0;   // 42399 read-only view, 1733 virtual column, 1732 not updatable, ...
    std::string errorText;
};

// What CREATE VIEW recorded of the view (schema "" for the session's own, name) as
// Connection::viewDml gives it, and the columns of a table as Connection::tableColumns.
struct ViewDmlLookup {
    std::function<std::vector<std::string>(const std::string& schema, const std::string& name)> view;
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& schema, const std::string& name)>
        columns;
    // the DEFAULT of each column of a table that has one, as written (may be left empty)
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& schema, const std::string& name)>
        defaults;
};

ViewDmlRewrite rewriteViewDml(std::string_view sql, const ViewDmlLookup& lookup);

} // namespace qzdb
