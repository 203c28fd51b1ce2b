#include "PreferenceSets.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "DravikCommonText.h"
#include "Exception.h"
#include "IdeSettings.h"
#include "VantrelMainUnit.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool TPreferenceSet::Load(const QString& fileName)
{
    DebugLog("PreferenceSet.Load " + fileName.toUtf8());
    try {
        const QFileInfo info(fileName);
        if (!info.isFile())
            return false;
        TINIStringList file;
        file.LoadFromFile(fileName);
        FileName = fileName;
        const QString rules = file.ReadValue("General", "Rules", Variant(QString())).toString();
        Rules = rules.split(QLatin1Char('\n'));
        for (QString& rule : Rules)
            if (rule.endsWith(QLatin1Char('\r')))
                rule.chop(1);
        if (rules.isEmpty())
            Rules.clear();

        QByteArray text = file.ReadSectionText("Preferences", QByteArray(), true);
        IsKeyConfiguration = false;
        if (text.isEmpty()) {
            const QByteArray keys = file.ReadSectionText("KeyConfiguration", QByteArray(), true);
            if (!keys.isEmpty()) {
                text = "[KeyConfiguration]\r\n" + keys;
                IsKeyConfiguration = true;
            }
        }
        Preferences.SetText(text);
        if (std::unique_ptr<TINIStringList> plugIns = Preferences.ExtractSection("Plug-Ins", false)) {
            PlugIns.SetText(plugIns->Text().trimmed());
            Preferences.DeleteSection("Plug-Ins");
        }
        Enabled = file.ReadValue("General", "Enabled", Variant(true)).toBool();
        SetName = file.ReadValue("General", "Name", Variant(QString())).toString();
        Order = file.ReadValue("General", "Order", Variant(int32_t(0))).toInt();
        IsReadOnly = !info.isWritable();
        if (IsReadOnly)
            DebugLog("ReadOnly");
        DebugLog("PreferenceSet.Load OK");
        return true;
    } catch (const std::exception& e) {
        DebugLog(QByteArray("PreferenceSet.Load Exception: ") + e.what());
        return false;
    }
}

int TPreferenceSet::ComputeScore(const QString& user, const QString& database) const
{
    bool anyRule = false;
    for (const QString& rule : Rules)
        anyRule = anyRule || !rule.trimmed().isEmpty();
    if (!anyRule)
        return 1;
    int best = 0;
    for (const QString& rule : Rules)
        best = std::max(best, MatchRule(rule, user.toUpper(), database.toUpper()));
    return best;
}

int MatchRule(const QString& rule, const QString& user, const QString& database)
{
    const qsizetype at = rule.indexOf(QLatin1Char('@'));
    if (at < 0)
        return 0;
    QString userPattern = rule.left(at).trimmed().toUpper();
    QString databasePattern = rule.mid(at + 1).trimmed().toUpper();
    if (userPattern.isEmpty())
        userPattern = QStringLiteral("*");
    if (databasePattern.isEmpty())
        databasePattern = QStringLiteral("*");
    const QString u = user.toUpper(), d = database.toUpper();
    if (!MatchesWildcard(userPattern, u) || !MatchesWildcard(databasePattern, d))
        return 0;
    const bool exactUser = userPattern == u, exactDatabase = databasePattern == d;
    if (exactUser && exactDatabase)
        return 4;
    if (exactDatabase)
        return 3;
    if (exactUser)
        return 2;
    return 1;
}

TPreferenceSetList LoadPreferenceSets(const QString& folder)
{
    TPreferenceSetList sets;
    for (const QString& file : PreferenceSetFiles(folder)) {
        auto set = std::make_unique<TPreferenceSet>();
        if (set->Load(file))
            sets.push_back(std::move(set));
    }
    std::stable_sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a->Order < b->Order; });
    return sets;
}

void TPreferenceSets::Load(const QString& defaultFolder, const QString& userFolder)
{
    active_.clear();
    defaultSets_ = LoadPreferenceSets(defaultFolder);
    // A folder that cannot be made (a read-only share, say) holds no sets;
    // that is no reason to trouble the user.
    QDir().mkpath(userFolder);
    userSets_ = LoadPreferenceSets(userFolder);
}

void TPreferenceSets::Sort(const QString& user, const QString& database)
{
    active_.clear();
    auto rank = [&](const TPreferenceSetList& sets, int bonus) {
        for (const auto& set : sets) {
            const int score = set->ComputeScore(user, database);
            set->Score = score;
            if (set->Enabled && score > 0) {
                set->Score = score * 10 + bonus;
                active_.push_back(set.get());
            }
        }
    };
    rank(defaultSets_, 0);
    rank(userSets_, 1);
    std::stable_sort(active_.begin(), active_.end(),
                     [](const TPreferenceSet* a, const TPreferenceSet* b) { return a->Score > b->Score; });
}

QString TPreferenceSets::ReadString(const QString& key, const QString& defaultValue, bool* found)
{
    const QByteArray name = plat::ansi::encode(key);
    for (TPreferenceSet* set : active_) {
        const Variant value = set->Preferences.ReadKeyValue(name, Variant(defaultValue));
        if (IniKeyFound) {
            if (found)
                *found = true;
            return value.toString();
        }
    }
    if (found)
        *found = false;
    return defaultValue;
}

int TPreferenceSets::ReadInt(const QString& key, int defaultValue)
{
    QString text = ReadString(key, QString::number(defaultValue)).trimmed();
    bool ok = false;
    // Hexadecimal as the IDE writes colours ("$FF000005"), else decimal.
    if (text.startsWith(QLatin1Char('$')) || text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text.remove(0, text.startsWith(QLatin1Char('$')) ? 1 : 2);
        const uint32_t value = text.toUInt(&ok, 16);
        return ok ? int(value) : defaultValue;
    }
    const int value = text.toInt(&ok);
    return ok ? value : defaultValue;
}

bool TPreferenceSets::ReadBool(const QString& key, bool defaultValue)
{
    const QString text = ReadString(key, defaultValue ? QStringLiteral("-1") : QStringLiteral("0")).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? number != 0 : defaultValue;
}

namespace {

std::unique_ptr<TPreferenceSets>& programSets()
{
    static std::unique_ptr<TPreferenceSets> sets;
    return sets;
}

} // namespace

TPreferenceSets& PreferenceSets()
{
    std::unique_ptr<TPreferenceSets>& sets = programSets();
    if (!sets)
        sets = std::make_unique<TPreferenceSets>();
    return *sets;
}

void InitPreferenceSets(TRegistry& registry)
{
    const QString ideFolder = IdeFolder(registry);
    TPreferenceSets& sets = PreferenceSets();
    sets.Load(DefaultPreferenceSetFolder(ideFolder), UserPreferenceSetFolder(ideFolder));
    PreferenceSetsExist = sets.Exist();
    sets.Sort(QString(), QString());
}

void FreePreferenceSets() { programSets().reset(); }

void SortPreferenceSets() { PreferenceSets().Sort(SessionUserName(), SessionDatabaseName()); }

bool ReadPrefString(const QString& key, const QString& defaultValue, QString& value)
{
    try {
        const QString text = PreferenceSets().ReadString(key, defaultValue);
        if (text == QLatin1String(" "))
            return false;
        value = text;
        return true;
    } catch (const std::exception&) {
        MessageBoxDlg(QStringLiteral("Error setting preference: ") + key, QString(), 0);
        return false;
    }
}

int ReadPrefInt(const QString& key, int defaultValue) { return PreferenceSets().ReadInt(key, defaultValue); }

bool ReadPrefBool(const QString& key, bool defaultValue) { return PreferenceSets().ReadBool(key, defaultValue); }

namespace {

void readText(TPreferenceSets& sets, const char* key, QString& value)
{
    const QString text = sets.ReadString(QString::fromLatin1(key), value);
    if (text != QLatin1String(" "))
        value = text;
}

template <typename Int>
void readNumber(TPreferenceSets& sets, const char* key, Int& value)
{
    value = Int(sets.ReadInt(QString::fromLatin1(key), int(value)));
}

void readFlag(TPreferenceSets& sets, const char* key, bool& value)
{
    value = sets.ReadBool(QString::fromLatin1(key), value);
}

} // namespace

void ReadSetPreferences(TPreferenceSets& sets, TIdePreferences& p)
{
    for (const TIdePreferenceField& field : IdePreferenceFields()) {
        if (auto text = std::get_if<QString TIdePreferences::*>(&field.Field))
            readText(sets, field.SetKey, p.*(*text));
        else if (auto number = std::get_if<int TIdePreferences::*>(&field.Field))
            readNumber(sets, field.SetKey, p.*(*number));
        else if (auto flag = std::get_if<bool TIdePreferences::*>(&field.Field))
            readFlag(sets, field.SetKey, p.*(*flag));
    }
}
