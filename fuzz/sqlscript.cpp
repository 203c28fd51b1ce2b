// The SQL script splitter of qzdb sql, over any script text: it cuts every text into items
// without failing, each item begins on a line of the text, in the order of the lines, and
// the same text is cut the same way again (the variables it defines included).

#include "FuzzSupport.h"

#include "SqlScript.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    qzdb::script::Splitter first, second;
    const std::vector<qzdb::script::Item> items = first.split(text);
    const qzdb::script::Source lines(text);
    int last = 0;
    for (const qzdb::script::Item& it : items) {
        QZ_FUZZ_CHECK(it.line >= 1 && static_cast<size_t>(it.line) <= lines.lines.size(),
                      QString::number(it.line));
        QZ_FUZZ_CHECK(it.line >= last, QString::number(it.line) + " after " + QString::number(last));
        last = it.line;
        (void)qzdb::script::firstWords(it.text);
    }
    const std::vector<qzdb::script::Item> again = second.split(text);
    QZ_FUZZ_CHECK(again.size() == items.size(), QString::number(again.size()));
    for (size_t i = 0; i < items.size(); ++i)
        QZ_FUZZ_CHECK(again[i].text == items[i].text && again[i].kind == items[i].kind, QString::number(i));
    QZ_FUZZ_CHECK(first.variables() == second.variables(), QString());
    return 0;
}
