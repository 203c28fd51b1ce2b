// Language files: the file format both ways, damaged entries, the review
// export, lookups, settings, sorting, choosing the file and font texts.
#include "Translations.h"

#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString fixturePath(const QString& name)
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

// One item from its eleven fields.
using Fields = std::array<const char*, 11>;
TTranslateItem* addItem(TLanguageFile& file, const Fields& f)
{
    TTranslateItem* item = file.Add();
    for (int i = 0; i < 11; ++i)
        item->Field(i + 1) = QByteArray(f[size_t(i)]);
    return item;
}

QByteArray plainText(TLanguageFile& file)
{
    QByteArray text;
    EXPECT_TRUE(file.BuildFileText(text)) << file.LastError().toStdString();
    return text;
}

} // namespace

TEST(LanguageFile, ItemsSurviveTheRoundTripOrLoseWhatTheFormatDrops)
{
    struct Row {
        Fields written;
        Fields read; // what loading gives back
    };
    const Row rows[] = {
        // all fields one line
        {{"F", "P", "N", "Label", "", "Cap", "Hint", "", "TCap", "THint", ""},
         {"F", "P", "N", "Label", "", "Cap", "Hint", "", "TCap", "THint", ""}},
        // item lists lose their final line break; inner empty lines stay
        {{"F", "", "Combo", "ComboBox", "", "", "", "a\r\n\r\nb\r\n", "", "", "x\r\n\r\ny\r\n"},
         {"F", "", "Combo", "ComboBox", "", "", "", "a\r\n\r\nb", "", "", "x\r\n\r\ny"}},
        // a field whose first line is empty loses it
        {{"F", "", "N2", "Label", "", "\r\nsecond", "", "", "", "", ""},
         {"F", "", "N2", "Label", "", "second", "", "", "", "", ""}},
        // LF and CR alone are line breaks too; they come back as CR LF
        {{"F", "", "N3", "Label", "", "a\nb\rc", "", "", "", "", ""},
         {"F", "", "N3", "Label", "", "a\r\nb\r\nc", "", "", "", "", ""}},
        // a parent equal to the form key is emptied
        {{"F", "F", "N4", "Button", "", "Go", "", "", "", "", ""},
         {"F", "", "N4", "Button", "", "Go", "", "", "", "", ""}},
        // an item of empty fields
        {{"", "", "", "", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", "", "", "", ""}},
        // 8-bit text stays byte for byte
        {{"Messages", "", "M-X", "Message", "", "\xE4\x80\xFF", "", "", "\x9F", "", ""},
         {"Messages", "", "M-X", "Message", "", "\xE4\x80\xFF", "", "", "\x9F", "", ""}},
    };
    qztest::TempDir dir;
    TLanguageFile out;
    out.Description = "Deutsch";
    out.Author = "Someone";
    out.ExtraText = "extra";
    out.ExtraFlag = true;
    out.HelpFile = "help.html";
    out.MainFont = "\"Arial\", 8, 0, 0, \"\"";
    out.ManualFile = "manual.pdf";
    out.FreeText = "line one\r\nline two";
    out.Settings = "#encoding=utf-8\r\n#other=1";
    for (const Row& r : rows)
        addItem(out, r.written);
    const QString path = dir.file(QStringLiteral("vl-de.lang"));
    ASSERT_TRUE(out.SaveToFile(path)) << out.LastError().toStdString();
    // Scrambled on disk: not one of the texts is readable.
    EXPECT_FALSE(dir.read(path).contains("Deutsch"));

    TLanguageFile in;
    ASSERT_TRUE(in.LoadFromFile(path));
    EXPECT_EQ(in.FileName, path);
    EXPECT_EQ(in.Description, "Deutsch");
    EXPECT_EQ(in.Author, "Someone");
    EXPECT_EQ(in.ExtraText, "extra");
    EXPECT_TRUE(in.ExtraFlag);
    EXPECT_EQ(in.HelpFile, "help.html");
    EXPECT_EQ(in.MainFont, out.MainFont);
    EXPECT_EQ(in.BrowserFont, "");
    EXPECT_EQ(in.ManualFile, "manual.pdf");
    EXPECT_EQ(in.FreeText, "line one\r\nline two");
    EXPECT_EQ(in.Settings, "#encoding=utf-8\r\n#other=1");
    ASSERT_EQ(in.Count(), int(std::size(rows)));
    for (int i = 0; i < in.Count(); ++i)
        for (int f = 1; f <= 11; ++f)
            EXPECT_EQ(in.GetItem(i)->Field(f), QByteArray(rows[i].read[size_t(f - 1)])) << "item " << i << " field " << f;
}

TEST(LanguageFile, CountLinesAndBodiesFollowTheLayout)
{
    TLanguageFile file;
    addItem(file, {"F", "", "N", "Label", "", "one", "", "two\r\nlines", "", "", ""});
    addItem(file, {"", "", "", "", "", "", "", "", "", "", ""});
    const QByteArray text = plainText(file);
    const qsizetype p = text.indexOf("||");
    ASSERT_GE(p, 0);
    const QByteArray items = text.mid(p);
    EXPECT_EQ(items.indexOf("\r\n"), 32);
    EXPECT_EQ(items, QByteArray("||010001010001000200000000000000\r\n"
                                "F\r\nN\r\nLabel\r\none\r\ntwo\r\nlines\r\n"
                                "||000000000000000000000000000000\r\n\r\n"));
    // The header: ten lines, the free text, the settings marker.
    EXPECT_TRUE(text.startsWith(":\r\n:\r\n:\r\n:0\r\n:\r\n:\r\n:\r\n:\r\n:\r\n:\r\n: [SETTINGS] \r\n||"));
}

TEST(LanguageFile, DamagedEntriesDoNotStopTheReading)
{
    struct Row {
        const char* name;
        QByteArray text;
        int items;
        QByteArray caption0; // Caption of the first item
        QByteArray kind0;
    };
    const Row rows[] = {
        {"empty file", "", 0, "", ""},
        {"no header, items still read", "||010001010001000000000000000000\r\nF\r\nN\r\nLabel\r\nHi\r\n", 1, "Hi", "Label"},
        // A count that is no number empties this field and the later ones;
        // the lines it would have taken are skipped as non-item lines.
        {"count not a number", "||010001xx0001000000000000000000\r\nF\r\nN\r\nHi\r\n", 1, "", ""},
        {"count past the end", "||010001010003000000000000000000\r\nF\r\nN\r\nLabel\r\nonly\r\n", 1, "only", "Label"},
        {"blank lines between items",
         "||010001010001000000000000000000\r\nF\r\nN\r\nLabel\r\nA\r\n\r\n\r\n||010001010001000000000000000000\r\nF\r\nM\r\nLabel\r\nB\r\n",
         2, "A", "Label"},
        {"LF line ends", "||010001010001000000000000000000\nF\nN\nLabel\nHi\n", 1, "Hi", "Label"},
    };
    for (const Row& r : rows) {
        TLanguageFile file;
        file.LoadFromText(r.text);
        ASSERT_EQ(file.Count(), r.items) << r.name;
        if (r.items > 0) {
            EXPECT_EQ(file.GetItem(0)->Caption, r.caption0) << r.name;
            EXPECT_EQ(file.GetItem(0)->Kind, r.kind0) << r.name;
        }
        EXPECT_EQ(file.Description, "") << r.name;
    }
}

TEST(LanguageFile, MissingFileFailsButKeepsTheName)
{
    TLanguageFile file;
    EXPECT_FALSE(file.LoadFromFile(QStringLiteral("/nonexistent/vl-xx.lang")));
    EXPECT_EQ(file.FileName, QStringLiteral("/nonexistent/vl-xx.lang"));
    EXPECT_EQ(file.Count(), 0);
}

TEST(LanguageFile, TextThatDoesNotFitIsRefusedAndTheOldFileStays)
{
    qztest::TempDir dir;
    const QString path = dir.write(QStringLiteral("vl-x.lang"), "old bytes");
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "line\r\n";
    struct Row {
        const char* name;
        std::function<void(TLanguageFile&)> spoil;
        const char* says;
    };
    const Row rows[] = {
        {"100 lines", [&](TLanguageFile& f) { addItem(f, {"F", "", "N", "Label", "", "", "", hundred.constData(), "", "", ""}); }, "99"},
        {"header line break", [](TLanguageFile& f) { f.Author = "two\r\nlines"; }, "Author"},
        {"free text as marker", [](TLanguageFile& f) { f.FreeText = "a\r\n [SETTINGS] \r\nb"; }, "SETTINGS"},
    };
    for (const Row& r : rows) {
        TLanguageFile file;
        r.spoil(file);
        EXPECT_FALSE(file.SaveToFile(path)) << r.name;
        EXPECT_TRUE(file.LastError().contains(QLatin1String(r.says))) << r.name << ": " << file.LastError().toStdString();
        EXPECT_EQ(dir.read(path), "old bytes") << r.name;
    }
    // 99 lines still fit.
    TLanguageFile ok;
    addItem(ok, {"F", "", "N", "Label", "", "", "", hundred.mid(6).constData(), "", "", ""});
    EXPECT_TRUE(ok.SaveToFile(path));
}

TEST(LanguageFile, ScramblingIsItsOwnInverseAndIndependentOfTheData)
{
    QByteArray zeros(600, '\0');
    QByteArray ones(600, '\xFF');
    ScrambleLanguageBytes(zeros);
    ScrambleLanguageBytes(ones);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(char(zeros[i] ^ '\xFF'), ones[i]) << i;
    // The key stream repeats every 256 bytes and is not constant.
    EXPECT_EQ(zeros.mid(0, 256), zeros.mid(256, 256));
    EXPECT_NE(zeros[0], zeros[1]);
    QByteArray text = "||0100 some language text \xE4\r\n";
    const QByteArray original = text;
    ScrambleLanguageBytes(text);
    EXPECT_NE(text, original);
    ScrambleLanguageBytes(text);
    EXPECT_EQ(text, original);
}

TEST(LanguageFile, TxtFilesAreReadPlainButSavedAsTheReviewExport)
{
    TLanguageFile file;
    ASSERT_TRUE(file.LoadFromFile(fixturePath(QStringLiteral("lang/fixture-de.txt"))));
    EXPECT_EQ(file.Description, "Deutsch (Test)");
    EXPECT_TRUE(file.ExtraFlag);
    EXPECT_EQ(file.FreeText, "A fixture language file of the tests.");
    EXPECT_EQ(file.Count(), 15);
    EXPECT_EQ(file.LookupMessage("m-hello"), "Hallo %1");

    TLanguageFile small;
    addItem(small, {"F", "", "Ok", "Button", "", "OK", "Accept it", "", "Gut", "", ""});
    addItem(small, {"F", "", "C", "ComboBox", "", "", "", "a\r\nb", "", "", ""});
    qztest::TempDir dir;
    ASSERT_TRUE(small.SaveToFile(dir.file(QStringLiteral("review.TXT"))));
    // Key "F.OK" upper-cased, two hex digits per character.
    EXPECT_EQ(dir.read(QStringLiteral("review.TXT")), QByteArray("#ID:T.462E4F4B\r\n#OK\r\nGut\r\n\r\n"
                                                                "#ID:H.462E4F4B\r\n#Accept it\r\n\r\n"
                                                                "#ID:S.462E43\r\n#a\r\nb\r\n\r\n"));
}

TEST(LanguageFile, LookupsByMessageIdAndByComponent)
{
    TLanguageFile file;
    addItem(file, {"Messages", "", "M-SAVE", "Message", "", "Save?", "", "", "Speichern?", "", ""});
    addItem(file, {"Messages", "", "M-PLAIN", "Message", "", "Plain", "", "", "", "", ""});
    addItem(file, {"Other", "", "M-KIND", "Label", "", "Not a message", "", "", "", "", ""});
    addItem(file, {"ReportForm", "", "RunBtn", "Button", "", "", "Runs it", "", "", "", ""});
    addItem(file, {"ReportForm", "", "FileMenu.Open", "MenuItem", "", "&Open", "", "", "\xD6&ffnen", "", ""});
    struct Row {
        const char* id;
        const char* answer;
    };
    const Row rows[] = {
        {"", ""},
        {"M-SAVE", "Speichern?"},
        {"m-save", "Speichern?"},
        {"M-PLAIN", "Plain"},       // no translation: the English text
        {"M-KIND", ""},             // found by Kind "Message" only
        {"Messages.M-SAVE", "Speichern?"},
        {"reportform.runbtn", "Runs it"}, // empty caption: the hint
        {"ReportForm.FileMenu.Open", "\xD6&ffnen"},
        {"M-NONE", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(file.LookupMessage(r.id), QByteArray(r.answer)) << r.id;
    file.LookupOriginals = true;
    EXPECT_EQ(file.LookupMessage("M-SAVE"), "Save?");
    EXPECT_FALSE(ForceOriginalTexts);
    EXPECT_EQ(file.FindItem("ReportForm", "RunBtn")->Hint, "Runs it");
    EXPECT_EQ(file.FindItem("reportform", "RunBtn"), nullptr);
}

TEST(LanguageFile, ItemTextsPreferTranslationsThatFit)
{
    struct Row {
        const char* items;
        const char* translated;
        const char* answer;
    };
    const Row rows[] = {
        {"a\r\nb", "x\r\ny", "x\r\ny"},
        {"a\r\nb\r\n", "x\r\ny", "x\r\ny"},       // the last two characters are not counted
        {"a\r\nb", "x\r\ny\r\nz", "a\r\nb"},      // another number of lines
        {"a\r\nb", "", "a\r\nb"},
    };
    for (const Row& r : rows) {
        TTranslateItem item;
        item.Items = r.items;
        item.TranslatedItems = r.translated;
        EXPECT_EQ(item.GetItemsText(), QByteArray(r.answer)) << r.items << " / " << r.translated;
    }
    TTranslateItem item;
    item.Caption = "Cap";
    item.TranslatedCaption = "Kap";
    EXPECT_EQ(item.GetCaptionText(), "Kap");
    ForceOriginalTexts = true;
    EXPECT_EQ(item.GetCaptionText(), "Cap");
    ForceOriginalTexts = false;
}

TEST(LanguageFile, SettingsAreReadByName)
{
    TLanguageFile file;
    file.Settings = "#encoding=iso-8859-1 (Western)\r\n#ENCODING=utf-8\r\n#spaced = x\r\n=#odd\r\n#empty=";
    struct Row {
        const char* name;
        const char* value;
    };
    const Row rows[] = {{"encoding", "iso-8859-1 (Western)"}, {"Encoding", "iso-8859-1 (Western)"},
                        {"spaced", ""}, {"empty", ""}, {"missing", ""}};
    for (const Row& r : rows)
        EXPECT_EQ(file.GetSetting(r.name), QByteArray(r.value)) << r.name;
}

TEST(LanguageFile, SortingKeepsTheOrderOfEqualKeysAndUsedFlagsSelect)
{
    TLanguageFile file;
    addItem(file, {"b", "", "x", "1", "", "", "", "", "", "", ""});
    addItem(file, {"B", "", "x", "2", "", "", "", "", "", "", ""});
    addItem(file, {"a", "", "y", "3", "", "", "", "", "", "", ""});
    addItem(file, {"B", "", "x", "4", "", "", "", "", "", "", ""});
    addItem(file, {"\xE4", "", "", "5", "", "", "", "", "", "", ""});
    file.Sort();
    QByteArray kinds;
    for (int i = 0; i < file.Count(); ++i)
        kinds += file.GetItem(i)->Kind;
    EXPECT_EQ(kinds, "24315"); // "B" < "a" < "b" < 0xE4 by character code
    file.SetUsedFlags(false);
    file.GetItem(0)->Used = true;
    file.GetItem(3)->Used = true;
    EXPECT_EQ(file.CountUsed(true), 2);
    file.DeleteByUsedFlag(false);
    ASSERT_EQ(file.Count(), 2);
    EXPECT_EQ(file.GetItem(1)->Kind, "1");
    file.ClearAll();
    EXPECT_EQ(file.Count(), 0);
}

TEST(LanguageFile, ClassPrefixes)
{
    const std::pair<const char*, const char*> rows[] = {
        {"TReportForm", "ReportForm"}, {"TtsGrid", "TtsGrid"}, {"T", ""}, {"Tab", "Tab"}, {"QLabel", "QLabel"},
        {"T1", "1"}, {"", ""}};
    for (const auto& [in, out] : rows)
        EXPECT_EQ(StripClassPrefix(QByteArray(in)), QByteArray(out)) << in;
}

TEST(LanguageFile, ChoosingTheFile)
{
    struct Row {
        QStringList files;
        const char* language;
        const char* chosen; // empty: none
    };
    const Row rows[] = {
        {{}, "DE", ""},
        {{"vl-deutsch.lang"}, "FR", "vl-deutsch.lang"}, // the only one
        {{"vl-deutsch.lang", "vl-nl.lang"}, "FR", ""},
        {{"vl-nl.lang", "vl-deutsch.lang", "vl-de-ch.lang"}, "de", "vl-de-ch.lang"}, // sorted, first match
        {{"VL-DEUTSCH.LANG", "other.txt"}, "DEUTSCH", "VL-DEUTSCH.LANG"},
    };
    for (const Row& r : rows) {
        qztest::TempDir dir;
        for (const QString& f : r.files)
            dir.write(f, "x");
        QDir().mkdir(dir.file(QStringLiteral("vl-dir.lang"))); // folders never count
        const QString chosen = TLanguageFile::FindLanguageFileIn(dir.path(), QStringLiteral("vl-*.lang"), QLatin1String(r.language));
        EXPECT_EQ(QFileInfo(chosen).fileName(), QLatin1String(r.chosen)) << r.language;
    }
}

TEST(LanguageFile, FontTexts)
{
    TFontDesc font;
    font.Name = QStringLiteral("Courier New");
    font.Size = 10;
    font.Color = -16777208;
    font.Charset = 0;
    font.Bold = true;
    font.Italic = true;
    EXPECT_EQ(FontToText(font), "\"Courier New\", 10, -16777208, 0, \"BI\"");

    struct Row {
        const char* text;
        bool result;
        const char* name;
        int size, color, charset;
        bool bold, italic;
    };
    const Row rows[] = {
        {"\"Arial\", 12, 255, 1, \"B\"", true, "Arial", 12, 255, 1, true, false},
        {"Tahoma 9 0 238 I", true, "Tahoma", 9, 0, 238, false, true},
        {"\"Arial\", big, red, 0", true, "Arial", 8, -16777208, 0, false, false}, // non-numbers leave the fields
        {"\"Arial\", 12, 3", false, "Arial", 12, 3, 1, false, false},
        {"", false, "Old", 8, -16777208, 1, true, false}, // nothing changes
    };
    for (const Row& r : rows) {
        TFontDesc f;
        f.Name = QStringLiteral("Old");
        f.Bold = true;
        EXPECT_EQ(TextToFont(f, r.text), r.result) << r.text;
        EXPECT_EQ(f.Name, QLatin1String(r.name)) << r.text;
        EXPECT_EQ(f.Size, r.size) << r.text;
        EXPECT_EQ(f.Color, r.color) << r.text;
        EXPECT_EQ(f.Charset, r.charset) << r.text;
        EXPECT_EQ(f.Bold, r.bold) << r.text;
        EXPECT_EQ(f.Italic, r.italic) << r.text;
    }
}
