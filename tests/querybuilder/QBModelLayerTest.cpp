// The builder's model is a library without windows: nothing its archive
// needs comes from Qt Widgets, so that it builds and runs headless and shows
// no box of its own (the window's library shows the model's messages).

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace {

// The symbol names nm lists for the arguments, without version suffixes.
QSet<QString> symbols(const QStringList& arguments)
{
    QProcess nm;
    nm.start(QStringLiteral(QZ_NM), arguments);
    EXPECT_TRUE(nm.waitForFinished(qztest::kHangLimitMs)) << "nm did not finish";
    EXPECT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QByteArray name = line.trimmed().split('@').first();
        if (!name.isEmpty())
            names.insert(QString::fromLatin1(name));
    }
    return names;
}

QString demangled(const QString& name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? QString::fromLatin1(text.get()) : name;
}

QStringList widgetSymbolsNeededBy(const char* archive, const QSet<QString>& widgets)
{
    const QSet<QString> needed =
        symbols({QStringLiteral("--undefined-only"), QStringLiteral("--format=just-symbols"), QString::fromLatin1(archive)});
    QStringList used;
    for (const QString& name : needed & widgets)
        used << demangled(name);
    used.sort();
    return used;
}

} // namespace

TEST(QBModelLayer, TheModelLibraryNeedsNothingOfQtWidgets)
{
    const QSet<QString> widgets = symbols({QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                           QStringLiteral("--format=just-symbols"), QStringLiteral(QZ_QT_WIDGETS)});
    ASSERT_FALSE(widgets.isEmpty());
    // The window's library does need them: the comparison finds what it looks for.
    ASSERT_FALSE(widgetSymbolsNeededBy(QZ_QB_UI_ARCHIVE, widgets).isEmpty());
    const QStringList used = widgetSymbolsNeededBy(QZ_QB_MODEL_ARCHIVE, widgets);
    EXPECT_TRUE(used.isEmpty()) << used.join(QLatin1Char('\n')).toStdString();
}
