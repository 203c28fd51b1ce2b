#pragma once
// The text work of the data set's provider answers: the provider's "?"
// parameters turned into named variables, and the default order read from
// the statement's ORDER BY. Pure text: the data set binds and describes.

#include "FieldDefs.h"

#include <QString>
#include <QStringList>

#include <memory>

// The statement with its first parameterCount "?" marks replaced, in order
// of appearance, by ":V0", ":V1", ...; a "?" inside a quoted literal, a
// quoted name or a comment is text and stays. Raises Exception "No variable
// for parameter " + index when there are fewer marks than parameters. Marks
// beyond the count stay as they are.
QString ReplaceParameterMarks(const QString& sql, int parameterCount);

// The default order of a SELECT whose select list has these column names
// (the active query's, in order), as a new index definition without name
// or owner whose Fields, DescFields and CaseInsFields are ";"-separated;
// nullptr for none. The top-level ORDER BY is read item by item.
// A number stands for that column (from 1), qualifiers are dropped,
// UPPER(x) makes x case-insensitive, DESC marks the item before it, FOR ends
// the list. An item that is no column of the select list (a function call,
// an expression, NULLS FIRST) leaves no default order at all; so does a
// statement without ORDER BY. Names come back as the select list spells
// them.
std::unique_ptr<plat::TIndexDef> ParseDefaultOrder(const QString& sql, const QStringList& columns);
