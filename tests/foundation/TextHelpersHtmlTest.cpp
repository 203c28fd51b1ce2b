// HTML escaping: the display and plain rules, allowed tags, and that markup
// from data can never run anything.
#include "DravikCommonHtml.h"

#include "Judges.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {
QString W(const char* utf8) { return QString::fromUtf8(utf8); }

// The character set is global to the process and changes what display mode writes. Clearing it at
// scope end keeps the other tests' expected texts valid.
struct CharsetGuard {
    ~CharsetGuard() { ClearHTMLCharset(); }
};
} // namespace

TEST(TextHelpersHtml, EscapingRules)
{
    struct Row {
        const char* text;
        bool display, allBlanks, tags;
        const char* result;
    };
    // Display mode turns a blank into "&nbsp;" at either end of the text or before another blank,
    // so "a  b" keeps its second blank as a plain one. The allBlanks flag converts single inner
    // blanks as well. Codes 192 to 255 become numeric references, such as 233 for the accented e,
    // while the omega above 255 stays. Accepted tags are rebuilt with attributes in double quotes,
    // and an "&amp;" inside one is not escaped again.
    const Row rows[] = {
        {"a & b \"c\" <d>", false, false, false, "a &amp; b &quot;c&quot; &lt;d&gt;"},
        {"a  b", true, false, false, "a&nbsp; b"},
        {"", true, false, false, "&nbsp;"},
        {"   ", false, false, false, "   "},
        {" x ", true, false, false, "&nbsp;x&nbsp;"},
        {"a b", true, true, false, "a&nbsp;b"},
        {"l1\r\nl2", true, false, false, "l1<BR>l2"},
        {"l1\r\nl2", false, false, false, "l1\r\nl2"},
        {"a \n b", true, false, false, "a&nbsp; b"}, // the next character is taken without line feeds
        {"caf\xC3\xA9 \xCE\xA9", false, false, false, "caf&#233; \xCE\xA9"},
        {"caf\xC3\xA9", true, false, false, "caf&#233;"},
        {"\xC2\xBF", true, false, false, "\xC2\xBF"}, // below 192: kept
        {"<b>bold</b> <script>x</script>", false, false, true, "<b>bold</b> &lt;script&gt;x&lt;/script&gt;"},
        {"<b>bold</b>", false, false, false, "&lt;b&gt;bold&lt;/b&gt;"},
        // Only a name right after "<" makes a tag; the rest is text.
        {"< BR >x", true, false, true, "&lt; BR &gt;x"},
        {"a < b > c", false, false, true, "a &lt; b &gt; c"},
        {"x </ b> y", false, false, true, "x &lt;/ b&gt; y"},
        {"<b >x</b >", false, false, true, "<b>x</b>"},
        {"<BR/>", false, false, true, "&lt;BR/&gt;"},
        {"a > b < c", false, false, true, "a &gt; b &lt; c"},
        {"<font color=red size='2'>x</font>", false, false, true, "<font color=\"red\" size=\"2\">x</font>"},
        {"<a href=\"http://x/?a=1&amp;b\">l</a>", false, false, true, "<a href=\"http://x/?a=1&amp;b\">l</a>"},
        {"<a href=\"page.html#top\">l</a>", false, false, true, "<a href=\"page.html#top\">l</a>"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HTMLEncodeW(W(r.text), r.display, r.allBlanks, r.tags), W(r.result)) << r.text;
}

TEST(TextHelpersHtml, AllowedTagsKeepOnlySafeAttributes)
{
    // An unwanted attribute is dropped while its tag stays, and a tag that isn't allowed becomes
    // text. References are decoded before the scheme is judged: "&#0000106avascript" starts with
    // code 106, a "j", so that href goes. The decoding serves only the check, so "http&#58//h/p"
    // is written back unchanged. A "<" inside a quoted value keeps the opening tag from being
    // recognised, yet the closing "</a>" still counts by itself.
    const std::pair<const char*, const char*> rows[] = {
        {"<IMG src=x onerror=alert(1)>", "<IMG src=\"x\">"},
        {"<img src=\"javascript:alert(1)\">", "<img>"},
        {"<A HREF=\"JaVaScRiPt:alert(1)\">x</A>", "<A>x</A>"},
        {"<a href=\" java&#x09;script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"jav&#97;script&colon;x\">x</a>", "<a>x</a>"},
        // A browser decodes numeric references without their ";" too.
        {"<A HREF=\"javascript&#x3Aprompt(1)\">x</A>", "<A>x</A>"},
        {"<a href=\"javascript&#58alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"&#0000106avascript:x\">x</a>", "<a>x</a>"},
        {"<a href=\"javascript&#X00003a;x\">x</a>", "<a>x</a>"},
        {"<a href=\"http&#58//h/p\">x</a>", "<a href=\"http&#58//h/p\">x</a>"},
        {"<a href=\"p&#x110000000000041:x\">x</a>", "<a>x</a>"},
        {"<a href=\"data:text/html,<x>\">x</a>", "&lt;a href=&quot;data:text/html,&lt;x&gt;&quot;&gt;x</a>"},
        {"<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>", "<a>x</a>"},
        {"<a href='vbscript:x' title=\"t\" onclick=\"y\">x</a>", "<a title=\"t\">x</a>"},
        {"<a href=mailto:me@x.org>m</a>", "<a href=\"mailto:me@x.org\">m</a>"},
        {"<td style=\"background:url(javascript:x)\" colspan=2>", "<td colspan=\"2\">"},
        {"<p align=left onmouseover=x>", "<p align=\"left\">"},
        {"</a onclick=x>", "</a>"},
        {"<b class=k id=z>", "<b class=\"k\">"},
        {"<a title='say \"hi\"'>", "<a title=\"say &quot;hi&quot;\">"},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(HTMLEncodeW(W(in), false, false, true), W(out)) << in;
}

TEST(TextHelpersHtml, CharsetSettingAndTheEightBitForm)
{
    // Declared first, so the setting is cleared however the test ends.
    CharsetGuard guard;
    // Holds only if earlier tests left no character set behind, which is what the guard is for.
    EXPECT_FALSE(HTMLCharsetIsSet());
    EXPECT_EQ(GetHTMLCharset(), QByteArray());
    EXPECT_EQ(GetXMLCharset(), QByteArray());
    SetHTMLCharset("iso-8859-1 (Western)");
    // The remark in parentheses and the blank before it are cut off, leaving the bare name.
    EXPECT_EQ(GetHTMLCharset(), QByteArray("iso-8859-1"));
    // With a character set, display mode keeps 192 to 255; plain mode never.
    EXPECT_EQ(HTMLEncodeW(W("\xC3\xA9"), true, false, false), W("\xC3\xA9"));
    EXPECT_EQ(HTMLEncodeW(W("\xC3\xA9"), false, false, false), W("&#233;"));
    EXPECT_EQ(HTMLEncode("\xE9\x80", true, false, false), QByteArray("\xE9\x80"));
    // The last check below runs without a character set. There byte E9 becomes 233, and byte 80,
    // the euro sign in the Windows code page, becomes 8364.
    ClearHTMLCharset();
    // The 8-bit form treats the code page's characters above 255 like 192.
    EXPECT_EQ(HTMLEncode("\xE9\x80 & \xBF", false, false, false), QByteArray("&#233;&#8364; &amp; \xBF"));
}

TEST(TextHelpersHtml, ResultParsesWithoutScriptsOrHandlers)
{
    // An independent parser reads what the escaping writes: no script
    // element and no event-handler attribute may come out of data.
    const QString data = HTMLEncodeW(W("<b>ok</b><script>alert(1)</script><img src=x onerror=alert(2)>"
                                       "<a href=\"javascript:alert(3)\">x</a><svg onload=alert(4)>\"'&"),
                                     true, false, true);
    // Without Python the test ends here and passes with nothing parsed.
    if (!qztest::haveJudge("python3"))
        return;
    // Prints a line for each script or svg element, each attribute starting with "on" and each
    // value starting with "javascript". HTMLParser lowers names and decodes references in values
    // first, so spelling tricks are seen too. An attribute without a value arrives as None, hence
    // "v or ''". DONE comes last, so a script that breaks off is not taken for a good result.
    const char* script = R"(import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def handle_starttag(self, tag, attrs):
        if tag in ('script', 'svg'):
            print('TAG', tag)
        for k, v in attrs:
            if k.startswith('on') or (v or '').strip().lower().startswith('javascript'):
                print('ATTR', tag, k)
p = P()
p.feed(sys.stdin.read())
p.close()
print('DONE')
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    ASSERT_TRUE(p.waitForStarted());
    p.write(data.toUtf8());
    // The script reads to the end of its input. Without closing the channel it would wait forever
    // and waitForFinished would run into its limit.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(qztest::kHangLimitMs));
    // Exactly DONE is expected; any TAG or ATTR line before it fails the test and shows the
    // escaped text.
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("DONE")) << data.toStdString();
}
