// The constraints of a CREATE TABLE handed from SQLite to the engine. SQLite keeps them in the
// table's own definition and changes none of them afterwards, so a table whose constraint is
// dropped, disabled or changed is made again without them, as SQLite's documentation describes
// such changes (a new table, its rows copied with their rowids, the old one dropped, its
// indexes made again); from then on the engine enforces them as it does those ALTER TABLE adds
// (ConstraintEnforcement.h). Rows, rowids, indexes, views, the user's triggers (kept in the
// catalogue, not on the table), grants, comments and the dictionary's rows stay as they were.
#pragma once

#include <string>

namespace qzdb {

class Connection;

// Registers qz_take_constraints(database, owner, table), which does the above when the
// table's definition still holds constraints; once per connection. A NOT NULL that fills
// its column's default (DEFAULT ON NULL, identity ON NULL) stays SQLite's. An index-organized
// table is ORA-03001. Also qz_change_column(database, owner, table, column, type, default),
// which makes the table again with the column of another type (SQLite's text, with its
// COLLATE; '' keeps it; the values are kept to it) or default clause ("DEFAULT ..."; '' keeps
// it), taking the constraints as above.
void registerTableRebuild(Connection& conn);

// SQLite's text of a CREATE TABLE made again as above, from its column list on: without its
// constraints and, when `column` is given, with that column's type or default clause changed;
// "" when there is nothing to change or the text is none the engine made.
std::string definitionWithoutConstraints(const std::string& ddl, const std::string& column = {},
                                        const std::string& type = {}, const std::string& defaultClause = {});

} // namespace qzdb
