#pragma once
// A table that a long document's parts cut: the widths its first part gives
// its columns, which every later part takes so that the parts line up, and
// the gap the block between two parts would open. Shared by the view's load
// and the window of a long document.

#include <QStringList>
#include <QTextLength>
#include <QVector>

class QTextDocument;
class QTextTable;

namespace htmlview {

// The widest text of each column of the table (over its first rows), with
// the cells' padding and borders. A table of a given relative width keeps
// it, its columns sharing it by those widths; any other gets them as fixed
// widths.
QVector<QTextLength> measureColumns(QTextTable* table);
// Widths as the cell attributes give them ("120", "12.50%").
QVector<QTextLength> lengthsOf(const QStringList& texts);
// The last top-level frame before the position, when it is a table.
QTextTable* lastTopTable(QTextDocument* doc, int before);
// Gives the empty block before pos, which a part that continues a table
// begins after, no height.
void closeGapBefore(QTextDocument* doc, int pos);

} // namespace htmlview
