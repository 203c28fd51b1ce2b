// The record filter language: the first byte chooses the filter options,
// the rest is the filter text. Names of up to three characters are Integer
// columns, longer ones String columns, and "[N...]" a null Float column.
// Whatever the text, parsing and every read of the tree end in a value or an
// Exception of the system (never another exception, a signal or undefined
// behaviour), and reading the same tree twice gives the same answer.

#include "FuzzSupport.h"

#include "Exception.h"
#include "FormatSettings.h"
#include "OracleFilter.h"

namespace {

class FuzzColumn : public TExpression {
public:
    explicit FuzzColumn(const QString& name)
        : type_(name.startsWith(QLatin1Char('N')) ? etFloat : name.size() <= 3 ? etInteger : etString),
          null_(name.startsWith(QLatin1Char('N'))), name_(name)
    {
    }
    QString AsString() override { return type_ == etString ? name_ : TExpression::AsString(); }
    int32_t AsInteger() override { return type_ == etInteger ? int32_t(name_.size()) - 2 : TExpression::AsInteger(); }
    double AsFloat() override { return type_ == etFloat ? 0.5 : TExpression::AsFloat(); }
    bool IsNull() override { return null_; }
    TExprType ExprType() override { return type_; }

private:
    TExprType type_;
    bool null_;
    QString name_;
};

// Every read of a node, as text, so that two rounds can be compared.
QString readAll(TExpression& e)
{
    QString out;
    const auto attempt = [&](auto read) {
        try {
            out += read();
        } catch (const Exception& x) {
            out += QStringLiteral("!") + x.Message;
        }
        out += QLatin1Char('|');
    };
    attempt([&] { return e.AsBoolean() ? QStringLiteral("T") : QStringLiteral("F"); });
    attempt([&] { return QString::number(e.AsInteger()); });
    attempt([&] { return QString::number(e.AsFloat(), 'g', 17); });
    attempt([&] { return e.AsString(); });
    attempt([&] { return QString::number(e.AsDate(), 'g', 17); });
    attempt([&] { return QString::number(int(e.ExprType())); });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    SetFormatSettings(TFormatSettings::english());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TFilterOptions options = data[0] & 3;
    const QString text = QString::fromUtf8(qzfuzz::bytes(data + 1, size - 1));
    const TFilterIdentifierEvent columns = [](const QString& name, TParameterListPtr) -> TExpressionPtr {
        return std::make_unique<FuzzColumn>(name);
    };
    TExpressionPtr tree;
    try {
        tree = ParseFilterExpression(text, options, columns);
    } catch (const Exception&) {
        return 0;
    }
    if (!tree)
        return 0;
    const QString first = readAll(*tree);
    const QString second = readAll(*tree);
    QZ_FUZZ_CHECK(first == second, first + QStringLiteral(" / ") + second);
    return 0;
}
