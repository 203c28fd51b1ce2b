// INSERT ... VALUES statements that differ only in their literals, as a population script
// writes one for each row: translated once for the shape and compiled once, the literals
// bound. A literal keeps what it is in the translation (a number SQLite reads as an integer
// or a real, a text, a DATE or TIMESTAMP in its stored form): only literals whose translation
// is their own text, found so in the statement's full translation, become binds.
#pragma once

#include "OracleSql.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb {

struct LiteralShape {
    // The text with each bound literal's place marked by its kind: the key of the shape.
    std::string key;
    // The bound literals in order, as the translation writes them.
    std::vector<Translation::ShapeValue> values;
    // Per item of the VALUES list: the index of its literal in `values`, or -1 when the item
    // stays in the text; and whether a minus sign stands before the literal.
    std::vector<int> itemValue;
    std::vector<bool> itemNegative;
};

// The shape of "INSERT INTO ... VALUES (...)" with nothing after the list and no binds, when
// an item of the list is a bound literal; nullopt otherwise (also for a DATE or TIMESTAMP
// literal that is no date: the full translation reports it).
std::optional<LiteralShape> literalShapeOf(std::string_view oracleSql);

// The kept form of a shape from the full translation of one statement of it; nullopt when
// the literals do not stand in the translation as they were written.
std::optional<Translation> shapeForm(const Translation& full, const LiteralShape& shape);

// The translation of a statement of the shape, from the shape's kept form.
Translation fromShapeForm(const Translation& form, const LiteralShape& shape);

// Binds the literals of a translation's shapeSql (compiled) to it.
void bindShapeValues(sqlite3_stmt* st, const Translation& t);

} // namespace qzdb
