// Language files: an input that begins with byte 1 is the text of a ".txt"
// file read as plain text (the rest of the input); any other input is the
// unscrambled text of a language file, scrambled onto disk and loaded.
// What was loaded must save, and its saved text load into as many items and
// save again (the format drops empty first and last lines of a field, so
// the bytes may settle only after a few rounds). Whatever was loaded is looked up and its fonts read; a file
// text built from it must load into the same items and build the same text
// again.

#include "FuzzSupport.h"

#include "Translations.h"

namespace {

QString describe(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return QStringLiteral("texts differ from byte %1: \"%2\" / \"%3\"")
        .arg(i)
        .arg(QString::fromLatin1(a.mid(i, 40).toHex(' ')), QString::fromLatin1(b.mid(i, 40).toHex(' ')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool plainFile = size > 0 && data[0] == 1;
    const QByteArray text = plainFile ? qzfuzz::bytes(data + 1, size - 1) : qzfuzz::bytes(data, size);

    QByteArray onDisk = text;
    if (!plainFile)
        ScrambleLanguageBytes(onDisk);
    QByteArray back = onDisk;
    ScrambleLanguageBytes(back);
    QZ_FUZZ_CHECK(plainFile || back == text, QStringLiteral("the scrambler lost bytes"));

    TLanguageFile file;
    const QString path = qzfuzz::writeTempFile(plainFile ? QStringLiteral("vl-fuzz.txt") : QStringLiteral("vl-fuzz.lang"), onDisk);
    QZ_FUZZ_CHECK(file.LoadFromFile(path), QStringLiteral("a readable file was not loaded"));

    for (const QByteArray* font : {&file.MainFont, &file.BrowserFont, &file.EditorFont, &file.GridFont}) {
        TFontDesc desc;
        TextToFont(desc, *font);
        FontToText(desc);
    }
    file.GetSetting("Charset");
    for (int i = 0; i < file.Count() && i < 8; ++i) {
        const TTranslateItem* item = file.GetItem(i);
        item->GetCaptionText();
        item->GetHintText();
        item->GetItemsText();
        file.LookupMessage(item->Name);
        file.LookupMessage(item->FormKey + '.' + item->Name);
        QZ_FUZZ_CHECK(file.FindItem(item->FormKey, item->Name) != nullptr, QStringLiteral("an item cannot be found"));
    }
    file.BuildReviewText();

    QByteArray first;
    if (!file.BuildFileText(first))
        return 0;
    TLanguageFile again;
    again.LoadFromText(first);
    QByteArray second;
    QZ_FUZZ_CHECK(again.BuildFileText(second), again.LastError());
    for (int round = 0; round < 100 && first != second; ++round) {
        first = second;
        TLanguageFile next;
        next.LoadFromText(first);
        QZ_FUZZ_CHECK(next.BuildFileText(second), next.LastError());
    }
    QZ_FUZZ_CHECK(first == second, describe(first, second));
    QZ_FUZZ_CHECK(again.Count() == file.Count(), QString());
    again.Sort();
    return 0;
}
