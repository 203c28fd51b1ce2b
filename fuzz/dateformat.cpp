// Date format models over any model and date: the input's first line is the model, the
// next six bytes the date's fields. TO_CHAR of a DATE by a model answers a text or a
// bad-model fault, never a crash, and the text is never longer than the widest text the
// model is said to give (by which a concatenation's column is sized).

#include "FuzzSupport.h"

#include "OraFunctions.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    const std::string_view model = lf == std::string_view::npos ? input : input.substr(0, lf);
    const std::string_view fields = lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);
    if (model.size() > 64)
        return 0;
    auto field = [&](size_t k) { return k < fields.size() ? static_cast<unsigned char>(fields[k]) : 0u; };
    qzdb::ora::Date d;
    d.year = 1 + static_cast<int>((field(0) << 8 | field(1)) % 9999);
    d.month = 1 + static_cast<int>(field(2) % 12);
    d.day = 1 + static_cast<int>(field(3) % 28);
    d.hour = static_cast<int>(field(4) % 24);
    d.minute = static_cast<int>(field(5) % 60);
    d.second = static_cast<int>(field(6) % 60);
    const size_t widest = qzdb::ora::longestDateText(model);
    std::string written;
    if (qzdb::ora::formatDate(d, model, written) != 0)
        return 0;
    QZ_FUZZ_CHECK(widest == 0 || written.size() <= widest,
                  QStringLiteral("a date's text of %1 bytes outgrew the widest %2").arg(written.size()).arg(widest));
    return 0;
}
