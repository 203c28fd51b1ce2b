// The registry store's hive files. A file is parsed into a tree; the tree
// written out must parse without a warning into a tree that writes the same
// text. The same bytes as the user's hive on disk are then read through the
// store, and a value set there must survive the save and the reload.

#include "FuzzSupport.h"

#include "Registry.h"
#include "RegistryFile.h"

#include <cstdlib>

namespace {

using namespace plat;

void walk(const RegistryKey& key, int depth, int& budget)
{
    QStringList values;
    if (key.valueNames(values) == RegStatus::Ok) {
        for (const QString& name : values) {
            if (--budget < 0)
                return;
            uint32_t type = 0;
            QByteArray data;
            key.queryValue(name, &type, &data);
            key.queryValueAnsi(name, &type, &data);
            key.stringValue(name);
            key.multiStringValue(name);
            key.dwordValue(name);
        }
    }
    QStringList subKeys;
    if (depth >= 3 || key.subKeyNames(subKeys) != RegStatus::Ok)
        return;
    for (const QString& name : subKeys) {
        if (--budget < 0)
            return;
        RegistryKey child;
        if (key.openSubKey(name, 0x20019 /* KEY_READ */, child) == RegStatus::Ok)
            walk(child, depth + 1, budget);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    setenv("QUORVEX_REGISTRY_DIR", qzfuzz::tempDir().toLocal8Bit().constData(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = qzfuzz::bytes(data, size);

    regfile::Node root;
    QStringList warnings;
    regfile::parse(text, root, &warnings);
    const QByteArray written = regfile::serialize(root, QStringLiteral("HKEY_CURRENT_USER"));
    regfile::Node again;
    QStringList againWarnings;
    regfile::parse(written, again, &againWarnings);
    QZ_FUZZ_CHECK(againWarnings.isEmpty(), againWarnings.join(QLatin1Char('\n')));
    const QByteArray rewritten = regfile::serialize(again, QStringLiteral("HKEY_CURRENT_USER"));
    QZ_FUZZ_CHECK(rewritten == written, QString::fromUtf8(written) + QStringLiteral("\n----\n") + QString::fromUtf8(rewritten));

    // The store reads the same bytes as the user's hive.
    qzfuzz::writeTempFile(QStringLiteral("user.reg"), text);
    Registry::dropCache();
    RegistryKey top;
    if (RegistryKey::open(RegRoot::CurrentUser, QString(), 0x20019, top) == RegStatus::Ok) {
        int budget = 64;
        walk(top, 0, budget);
    }
    RegistryKey key;
    if (RegistryKey::create(RegRoot::CurrentUser, QStringLiteral("Software\\QzFuzz"), 0xF003F /* KEY_ALL_ACCESS */, key)
        == RegStatus::Ok) {
        QZ_FUZZ_CHECK(key.setString(QStringLiteral("Mark"), QStringLiteral("set")) == RegStatus::Ok, QString());
        Registry::dropCache();
        QZ_FUZZ_CHECK(Registry::readString(RegRoot::CurrentUser, QStringLiteral("Software\\QzFuzz"), QStringLiteral("Mark"))
                          == QStringLiteral("set"),
                      QStringLiteral("a value set was lost in the save"));
    }
    return 0;
}
