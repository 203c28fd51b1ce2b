#pragma once
// What the result document's parts share of its style rules: the rule a
// report item names, whether a rule can be written, and the alignment
// attribute of a cell. Internal to the writer's units.

#include <QString>

class TCSSItem;
class TReport;
class TReportItemStyle;

namespace htmlrules {

// The report's rule for a style entry: its own custom rule for "Custom..."
// (under customKey when one is given), else the rule the entry names.
const TCSSItem* StyleRule(const TReport& report, const TReportItemStyle* style, bool header,
                          const QString& customKey = QString());
// The rule when its class name can go into a selector and an attribute.
const TCSSItem* UsableRule(const TCSSItem* rule);
// "align=..." for a style's alignment; with a query, the default field's
// alignment and then the column type decide a default one.
QString AlignAttribute(const TReport& report, const TReportItemStyle* style, int type, bool withQuery);

} // namespace htmlrules
