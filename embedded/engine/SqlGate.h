// The one way user SQL enters the engine: the dialect translation, completed
// by a classification of our own where the translation leaves the statement
// kind open, and the checks the engine makes whatever the dialect does.
#pragma once

#include "OracleSql.h"

#include <string>
#include <string_view>

namespace qzdb {

class Connection;

// With a connection, table references resolve against it (synonyms, own schema).
Translation translateStatement(std::string_view oracleSql, const std::string& currentSchema,
                               Connection* conn = nullptr);

// The statement's SQL text with the values after IDENTIFIED BY masked, for traces.
std::string maskSecrets(std::string_view sql);

} // namespace qzdb
