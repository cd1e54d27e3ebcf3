/*
 * Checks the text helpers of qHtml on UTF-16 inputs. They remove tags, replace named entities,
 * collapse blanks, remove or replace one character, turn known markup into line ends and bracket
 * codes, and count words. Expected and actual texts are compared as UTF-8 strings.
 */
#include "foundation/qHtml.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

using namespace std::literals;

namespace {

// Copies a UTF-16 view into a QString and keeps embedded NUL characters, which the "a\0b"sv case
// needs.
QString q(std::u16string_view s)
{
    return QStringView(s).toString();
}

// Texts are compared as UTF-8 so that a failure shows them readably.
std::string u8(const QString& s)
{
    return s.toStdString();
}

struct Case
{
    std::u16string_view input, expected;
};

TEST(QHtmlStrip, TagsAndCommentsGoTextStays)
{
    // Only a "<" that opens a closed tag is removed; after an unclosed comment, its opening text
    // stays but later tags still go.
    const Case cases[] = {
        {u"<p class=\"x\">Hello <B>you</B></p>", u"Hello you"},
        {u"a<!-- note <b> -->b", u"ab"},
        {u"<?xml version=\"1.0\"?><!DOCTYPE html>x", u"x"},
        {u"1 < 2 and 3 <= 4 <", u"1 < 2 and 3 <= 4 <"}, // a "<" that starts no tag
        {u"a <b and more", u"a <b and more"},           // a tag never closed
        {u"a<!-- never closed <i>x</i>", u"a<!-- never closed x"},
        {u"plain text", u"plain text"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        QString s = q(c.input);
        // cStripHTML changes the string in place.
        qHtml::cStripHTML(s);
        EXPECT_EQ(u8(s), u8(q(c.expected))) << u8(q(c.input));
    }
}

TEST(QHtmlEntities, NamedEntitiesBecomeCharactersOnce)
{
    // Each entity is replaced once, by exact case-sensitive name; numeric references and unknown,
    // empty or unterminated names stay as written.
    const Case cases[] = {
        {u"&quot;&lt;&gt;&amp;", u"\"<>&"},
        {u"a&nbsp;b", u"a b"}, // an ordinary blank, not a no-break space
        {u"&ndash;&mdash;", u"–—"},
        {u"&amp;lt;", u"&lt;"}, // the result is not read again
        {u"&#65;&#x41;", u"&#65;&#x41;"},
        {u"&AMP;&Nbsp;", u"&AMP;&Nbsp;"}, // names match exactly
        {u"&frac14;&plusmn;", u"¼±"},
        {u"&toolongname; &; & amp; &", u"&toolongname; &; & amp; &"},
        {u"&amp", u"&amp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u8(qHtml::cHtmlToChar(c.input)), u8(q(c.expected))) << u8(q(c.input));

    // Every Latin-1 entity from 161 to 255 decodes to the character of its own code; 160 is left
    // out, since &nbsp; gives an ordinary blank.
    for (int code = 161; code <= 255; ++code) {
        const QString entity = QStringLiteral("&%1;").arg(QLatin1StringView(qHtml::Latin1EntityName(code)));
        EXPECT_EQ(qHtml::cHtmlToChar(entity), QString(QChar(char16_t(code)))) << entity.toStdString();
    }
    EXPECT_EQ(qHtml::Latin1EntityName(159), nullptr);
    EXPECT_EQ(qHtml::Latin1EntityName(256), nullptr);
}

TEST(QHtmlSpaces, RunsOfBlanksCollapseAndLineEdgesAreTrimmed)
{
    // Only the blank collapses and is trimmed around line ends; tabs and line breaks are kept.
    const Case cases[] = {
        {u"  a   b  ", u"a b"},
        {u"one  \r\n   two", u"one\r\ntwo"},
        {u"a\t\tb", u"a\t\tb"}, // only the blank counts
        {u"a \n\n b", u"a\n\nb"},
        {u"     ", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u8(qHtml::cRemoveExtraSpaces(c.input)), u8(q(c.expected))) << u8(q(c.input));
}

TEST(QHtmlCharacters, RemoveAndReplaceWorkOnWholeCharacters)
{
    QString s = "a.b.c.";
    // cRemoveChar takes a whole code point, so the two UTF-16 units of an emoji are removed
    // together.
    qHtml::cRemoveChar(s, U'.');
    EXPECT_EQ(u8(s), "abc");
    s = QStringLiteral("x😀y😀");
    qHtml::cRemoveChar(s, U'😀');
    EXPECT_EQ(u8(s), "xy");
    s = q(u"a\0b"sv);
    qHtml::cRemoveChar(s, U'\0');
    EXPECT_EQ(u8(s), "ab");

    s = "banana";
    qHtml::cReplace(s, u'a', u'o');
    EXPECT_EQ(u8(s), "bonono");
    qHtml::cReplace(s, u'z', u'q');
    EXPECT_EQ(u8(s), "bonono");
}

TEST(QHtmlFormatting, KnownMarkupBecomesLineEndsAndBracketCodes)
{
    // Line-break tags become CR LF, a closing paragraph or heading becomes two of them and a
    // closing list item one; of the opening tags only the paragraph's is removed; bold, strong,
    // italic, em and underline become bracket codes.
    const Case cases[] = {
        {u"a<BR>b<br/>c<br />d", u"a\r\nb\r\nc\r\nd"},
        {u"<P class=x>One</P>Two", u"One\r\n\r\nTwo"},
        {u"<h2>Title</H2><ul><li>x</li></ul>", u"<h2>Title\r\n\r\n<ul><li>x\r\n</ul>"},
        {u"<b>B</b><STRONG>S</strong><i>I</i><em>E</em><u>U</u>",
         u"[b]B[/b][b]S[/b][i]I[/i][i]E[/i][u]U[/u]"},
        {u"<span>x</span><bx>y<brr>", u"<span>x</span><bx>y<brr>"}, // unknown tags stay
        {u"1 < 2 <b", u"1 < 2 <b"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u8(qHtml::cConvertKnownFormatting(c.input)), u8(q(c.expected))) << u8(q(c.input));
}

TEST(QHtmlWordCount, WordsAreRunsOfNonSpace)
{
    // A no-break space separates words, while apostrophes and hyphens do not.
    const std::pair<std::u16string_view, qint32> cases[] = {
        {u"", 0},         {u"   ", 0},        {u"one", 1}, {u" one  two\tthree\r\nfour ", 4},
        {u"a\u00A0b", 2}, {u"don't-stop", 1},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(qHtml::cWordCount(text), words) << u8(q(text));
}

} // namespace
