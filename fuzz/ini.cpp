// The INI string list as preference sets and setup files feed it: the text
// is set and loaded from a file, every pair is read back through the typed
// readers, and a value written into a section the text has must read back
// as written, whatever else the section holds.

#include "FuzzSupport.h"

#include "DateTime.h"
#include "Exception.h"
#include "INIStringList.h"

#include <vector>

namespace {

// The section a header line heads, when it is one: "[" at the start, "]" at
// the end of the trimmed line.
bool sectionOf(const QByteArray& line, QByteArray& section)
{
    const QByteArray t = line.trimmed();
    if (!line.startsWith('[') || t.size() < 3 || !t.endsWith(']'))
        return false;
    section = t.mid(1, t.size() - 2);
    return true;
}

void readTyped(TINIStringList& list, const QByteArray& section, const QByteArray& key)
{
    const Variant defaults[] = {Variant::fromAnsi("d"), Variant(int32_t(7)), Variant(2.5), Variant(true),
                                Variant::fromDate(EncodeDate(2001, 2, 3)), Variant(QStringLiteral("w"))};
    for (const Variant& d : defaults) {
        try {
            list.ReadValue(section, key, d);
            list.ReadKeyValue(key, d);
        } catch (const Exception&) {
            // A value that does not convert is reported, never a crash.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    SetIniRetrySleeper([](int) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = qzfuzz::bytes(data, size);

    TINIStringList list;
    list.SetText(text);

    TINIStringList loaded;
    loaded.LoadFromFile(qzfuzz::writeTempFile(QStringLiteral("input.ini"), text));
    QZ_FUZZ_CHECK(loaded.Text() == list.Text(), QStringLiteral("a loaded file differs from the same text set"));
    QZ_FUZZ_CHECK(loaded.HasByteOrderMark() == list.HasByteOrderMark(), QString());

    std::vector<QByteArray> sections;
    QByteArray section;
    for (int i = 0; i < list.Count() && sections.size() < 4; ++i)
        if (sectionOf(list.Strings(i), section))
            sections.push_back(section);

    QByteArray name, value;
    int pairs = 0;
    QByteArray current;
    for (bool ok = list.FirstPair(name, value); ok && pairs < 16; ok = list.NextPair(name, value), ++pairs) {
        if (name.startsWith('[')) {
            sectionOf(name, current);
            continue;
        }
        readTyped(list, current, name);
        readTyped(list, QByteArray(), name);
    }

    for (const QByteArray& s : sections) {
        list.ReadSectionText(s, "none", false);
        list.ReadSectionText(s, "none", true);
        list.ExtractSection(s, true);
        list.FirstPairInSection(s, name, value);
    }

    // Written values come back as written, in a section the text already has
    // and in one it gets. A continuation line the old text left (one after a
    // blank line, or one at the head of the section that followed no key)
    // joins the new value, as the format has it; nothing else may change.
    sections.push_back("QzFuzzNew");
    const QByteArray written = "first\r\nsecond";
    for (const QByteArray& s : sections) {
        TINIStringList w;
        w.SetText(text);
        w.WriteValue(s, "QzFuzzKey", Variant::fromAnsi(written));
        const QByteArray back = w.ReadValue(s, "QzFuzzKey", Variant::fromAnsi("missing")).toAnsi();
        QZ_FUZZ_CHECK(back == written || back.startsWith(written + "\r\n"), QStringLiteral("section [%1] gave back \"%2\"")
                                           .arg(QString::fromLatin1(s), QString::fromLatin1(back)));
        w.WriteValue(s, "QzFuzzKey", Variant(int32_t(42)));
        const QByteArray number = w.ReadValue(s, "QzFuzzKey", Variant::fromAnsi("")).toAnsi();
        QZ_FUZZ_CHECK(number == "42" || number.startsWith("42\r\n"),
                      QStringLiteral("section [%1] lost an integer").arg(QString::fromLatin1(s)));
        w.RemoveEntry(s, "QzFuzzKey");
        w.DeleteSection(s);
        w.EnsureSection(s);
    }
    return 0;
}
