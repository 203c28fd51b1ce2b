// Number format models over any model and text: the input's first line is the model, the
// rest the text. TO_NUMBER's reading either refuses the text or gives a value; TO_CHAR of
// that value by the same model answers a text or a bad-model fault, never a crash. A model
// of digits, group separators and a decimal point writes every digit of a value it read, so
// reading what it wrote gives the same value.

#include "FuzzSupport.h"

#include "OraFunctions.h"
#include "OraValues.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    const std::string_view model = lf == std::string_view::npos ? std::string_view() : input.substr(0, lf);
    const std::string_view text = lf == std::string_view::npos ? input : input.substr(lf + 1);
    if (model.size() > 64)
        return 0;
    qzdb::Decimal value;
    if (!qzdb::ora::parseNumberModel(text, model, '.', ',', "$", value))
        return 0;
    std::string written;
    if (qzdb::ora::formatNumber(value, model, written) != 0)
        return 0;
    QZ_FUZZ_CHECK(written.size() <= 4 * model.size() + 64, QStringLiteral("a formatted number outgrew its model"));
    std::string_view plain = model;
    if (plain.size() >= 2 && (plain.substr(0, 2) == "FM" || plain.substr(0, 2) == "fm"))
        plain.remove_prefix(2);
    // FM writes a zero whose every digit it would drop as "0" and the decimal character, a
    // digit the model has no place for, so such a text is not the model's to read back
    const auto zeroWithoutPlace = [&](const std::string& w, char decimal) {
        return !w.empty() && w.front() == '0' && plain.find_first_of("90") > plain.find(decimal);
    };
    // D and G in a session's other characters (a decimal comma) read back what they wrote
    if (!plain.empty() && plain.find_first_not_of("90DG") == std::string_view::npos && written.find('#') == std::string::npos) {
        std::string comma;
        QZ_FUZZ_CHECK(qzdb::ora::formatNumber(value, model, comma, ',', '.') == 0,
                      QStringLiteral("a model failed under other numeric characters"));
        if (zeroWithoutPlace(comma, 'D'))
            return 0;
        qzdb::Decimal back;
        QZ_FUZZ_CHECK(qzdb::ora::parseNumberModel(comma, model, ',', '.', "$", back)
                          && qzdb::decimalText(back) == qzdb::decimalText(value),
                      QStringLiteral("a number written with a decimal comma did not read back"));
        return 0;
    }
    if (plain.empty() || plain.find_first_not_of("90.,") != std::string_view::npos || written.find('#') != std::string::npos)
        return 0;
    if (zeroWithoutPlace(written, '.'))
        return 0;
    qzdb::Decimal back;
    QZ_FUZZ_CHECK(qzdb::ora::parseNumberModel(written, model, '.', ',', "$", back),
                  QStringLiteral("a number written by a model did not read back"));
    QZ_FUZZ_CHECK(qzdb::decimalText(back) == qzdb::decimalText(value),
                  QStringLiteral("a number written by a model read back as another"));
    return 0;
}
