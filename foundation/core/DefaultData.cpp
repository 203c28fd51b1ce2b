#include "DefaultData.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "INIStringListUnit.h"

#include <QFileInfo>

#include <memory>
#include <mutex>

namespace {

// The scrambler's constants. Any fixed choice works as long as the tool that
// writes default.dat uses the same routine; these give a key stream whose
// state (K, M) repeats only after 384 bytes.
constexpr uint8_t kSeedK = 0xFC;
constexpr uint8_t kSeedM = 0xF5;
constexpr uint8_t kAddend = 10;
// The band of processed bytes: whole groups of 16, printable only. XOR with
// a value below 16 keeps a byte inside its group, hence inside the band.
constexpr uint8_t kBandLow = 0x20;
constexpr uint8_t kBandEnd = 0x70; // first byte after the band

std::mutex listMutex;
std::unique_ptr<TAnsiStringList> defaultsList;

QString resolveName(const QString& fileName)
{
    const QString name = fileName.isEmpty() ? QStringLiteral("default.dat") : fileName;
    return name.contains(QLatin1Char('/')) ? name : GetProgramFolder() + name;
}

QString loadLocked(const QString& fileName)
{
    if (!defaultsList)
        defaultsList = std::make_unique<TAnsiStringList>();
    else
        defaultsList->Clear();
    const QString path = resolveName(fileName);
    if (QFileInfo::exists(path)) {
        try {
            defaultsList->LoadFromFile(path);
        } catch (...) {
            defaultsList->Clear();
        }
    }
    ScrambleDefaults(*defaultsList);
    return plat::ansi::decode(defaultsList->Text());
}

} // namespace

QByteArray ScrambleDefaults(const QByteArray& text)
{
    QByteArray out = text;
    uint8_t k = kSeedK;
    uint8_t m = kSeedM;
    for (char& c : out) {
        const auto b = static_cast<uint8_t>(c);
        if (b < kBandLow || b >= kBandEnd)
            continue;
        c = char(b ^ (k & 0x0F));
        k = uint8_t(k - m);
        m = uint8_t((k ^ m) + kAddend);
    }
    return out;
}

void ScrambleDefaults(TAnsiStringList& list) { list.SetText(ScrambleDefaults(list.Text())); }

QString LoadDefaultData(const QString& FileName)
{
    std::lock_guard lock(listMutex);
    return loadLocked(FileName);
}

QString ReadDefaultValue(const QString& Name, const QString& Default)
{
    std::lock_guard lock(listMutex);
    if (!defaultsList)
        loadLocked(QString());
    const QString value = plat::ansi::decode(defaultsList->Values(plat::ansi::encode(Name)));
    return value.isEmpty() ? Default : value;
}

bool ReadDefaultBool(const QString& Name, bool Default)
{
    const QString value = ReadDefaultValue(Name, Default ? QStringLiteral("-1") : QStringLiteral("0"));
    double number = 0;
    if (qzini::parseDotFloat(value, number))
        return number != 0;
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return Default;
}
