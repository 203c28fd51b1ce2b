// The installer's reader of mimeapps.list, which sets a type's default
// handler in a file the desktop and the user share: the result sets it once,
// setting it again changes nothing, and no other line is lost.

#include "FuzzSupport.h"

#include "ElevationUtils.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = qzfuzz::bytes(data, size);
    const QString type = QStringLiteral("application/x-quorvex-vantrel-4");
    const QString handler = QStringLiteral("quorvex-vantrel-4.desktop");
    const QByteArray once = MimeAppsWithDefault(input, type, handler);
    QZ_FUZZ_CHECK(once.endsWith('\n'), QStringLiteral("the file does not end with a line end"));
    QZ_FUZZ_CHECK(MimeAppsWithDefault(once, type, handler) == once, QStringLiteral("setting the default again changed the file"));
    int defaults = 0;
    bool inside = false;
    for (const QByteArray& raw : once.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inside = line == "[Default Applications]";
        else if (inside && line.contains('=') && line.left(line.indexOf('=')).trimmed() == type.toUtf8())
            ++defaults;
    }
    QZ_FUZZ_CHECK(defaults == 1, QStringLiteral("the type's default is not set exactly once"));
    // Every line of the input is kept, in its order, but the type's old
    // defaults.
    QList<QByteArray> kept = once.split('\n');
    qsizetype at = 0;
    inside = false;
    for (const QByteArray& raw : input.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inside = line == "[Default Applications]";
        else if (inside && line.contains('=') && line.left(line.indexOf('=')).trimmed() == type.toUtf8())
            continue;
        while (at < kept.size() && kept[at] != raw)
            ++at;
        QZ_FUZZ_CHECK(at < kept.size(), QStringLiteral("a line of the file was lost"));
        ++at;
    }
    return 0;
}
