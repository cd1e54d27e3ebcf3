/*
 * Tests the markup helpers reached through Html(): finding and extracting tagged values, reading
 * and writing typed values, percent encoding, named and numeric entities, turning pages into plain
 * or formatted text, and the replace, search and clean-up helpers. Plain reference versions of
 * extraction and replacement are defined first, and randomized rounds with fixed seeds must agree
 * with them exactly. The final test builds its own cSharedHTML from routines that always throw,
 * and points the program log at a temporary folder for its duration. It resets that log to null
 * before it ends.
 */
#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedHTML.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Cp1252.h"
#include "runtime/OleDate.h"
#include "runtime/RuntimeError.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <tuple>

using namespace std::literals;
using namespace Qt::StringLiterals;

namespace {

// Table entries are char16_t views so that texts may hold NUL characters.
QString q(std::u16string_view s)
{
    // The length comes from the view and not from a terminator, so u"a\0b"sv yields three
    // characters.
    return QStringView(s).toString();
}

// Texts are compared as UTF-8 so that a failure shows them readably.
std::string u8(const QString& s)
{
    // Embedded NULs survive the conversion, so a comparison still sees any text after them.
    return s.toStdString();
}

// Builds "%" and two upper-case hex digits; for code 10, arg gives "%0a" and toUpper makes it
// "%0A".
QString hex2(int code)
{
    return QStringLiteral("%%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

// The extraction rule written the plain way: Qt's case-insensitive search and removal.
QString referenceExtract(const QString& data, const QString& start, const QString& end, bool withTags)
{
    const qsizetype p1 = data.indexOf(start, 0, Qt::CaseInsensitive);
    if (p1 < 0)
        return {};
    // The closing tag is searched from the start of the opening tag, not from its end; the code
    // under test must match this.
    const qsizetype p2 = data.indexOf(end, p1, Qt::CaseInsensitive);
    if (withTags)
        return p2 < 0 ? data.mid(p1) : data.mid(p1, p2 + end.size() - p1);
    QString piece = p2 < 0 ? data.mid(p1) : data.mid(p1, p2 - p1);
    // Every occurrence of either tag inside the piece is removed, in any case. For "<a>x</<a>a>y"
    // no "</a>" is found, so the piece is the whole text; removing "<a>" gives "x</a>y" and
    // removing "</a>" then gives "xy".
    piece.remove(start, Qt::CaseInsensitive);
    piece.remove(end, Qt::CaseInsensitive);
    return piece;
}

// The replacement rule written the plain way: rebuild the text and search again after the
// opening tag (safe here because the replacement holds no tag).
QString referenceReplaceBetween(QString text, const QString& open, const QString& close, const QString& with)
{
    // Starting at -1 makes the first search begin at position 0.
    qsizetype p1 = -1;
    while (true) {
        // After a rebuild the opening tag still starts at p1, so searching from p1 + 1 moves on to
        // the next one.
        p1 = text.indexOf(open, p1 + 1, Qt::CaseInsensitive);
        if (p1 < 0)
            break;
        const qsizetype p2 = text.indexOf(close, p1, Qt::CaseInsensitive);
        if (p2 < 0)
            break;
        // Keeps the opening tag and everything from the closing tag on; "<a>1</a>" with "R"
        // becomes "<a>" + "R" + "</a>".
        text = text.left(p1 + open.size()) + with + text.mid(p2);
    }
    return text;
}

// Texts made of tag characters in both cases, so that near misses and overlaps are common.
QString randomTagText(std::mt19937& rng, int length)
{
    static const char16_t alphabet[] = u"<>/aAbB x";
    // The literal holds nine characters plus its terminating NUL, so size minus two picks indices
    // 0 to 8 and never the NUL.
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 2);
    QString s;
    for (int i = 0; i < length; ++i)
        s.append(QChar(alphabet[pick(rng)]));
    return s;
}

// In "head<Note>one<NOTE>two" there is no closing tag, so the piece runs to the end and both
// spellings of the opening tag are removed, giving "onetwo".
TEST(MarkupExtract, FirstElementWinsWhateverTheCaseOfItsTags)
{
    struct Case
    {
        std::u16string_view data, start, end, value;
    };
    const Case cases[] = {
        {u"<Desc>p</Desc><Desc>q</Desc>", u"<Desc>", u"</Desc>", u"p"},
        {u"<Desc>p</Desc><Desc>q</Desc>", u"<desc>", u"</DESC>", u"p"},
        {u"<dEsC>p</DeSc>", u"<Desc>", u"</Desc>", u"p"},
        {u"<A>1</A>", u"<B>", u"</B>", u""},                           // no element
        {u"", u"<A>", u"</A>", u""},                                   // no text
        {u"head<Note>one<NOTE>two", u"<Note>", u"</Note>", u"onetwo"}, // no closing tag
        {u"<D>\r\n  v \r\n</D>", u"<D>", u"</D>", u"\r\n  v \r\n"},    // kept as written
        {u"<a>1<a>2</a>3", u"<a>", u"</a>", u"12"},                    // nested opening tag
        {u"<a>x</<a>a>y", u"<a>", u"</a>", u"xy"},                     // removal joins a closing tag
        {u"äö<Tag>é</TAG>", u"<tag>", u"</tag>", u"é"},                // text beyond ASCII
        {u"<Übung>x</ÜBUNG>", u"<übung>", u"</übung>", u"x"},          // tags beyond ASCII
        {u"<Description>a\0b</Description>"sv, u"<DESCRIPTION>", u"</description>", u"a\0b"sv},
    };
    for (const auto& c : cases) {
        // The data and opening tag are printed on failure, so the failing row can be found.
        EXPECT_EQ(u8(Html().ExtractBetweenTags(c.data, c.start, c.end)), u8(q(c.value)))
            << u8(q(c.data)) << " " << u8(q(c.start));
    }
}

TEST(MarkupExtract, WithTagsGivesTheFirstElementAsWritten)
{
    // The result keeps the case of the text, not of the given tags, and stops after the first
    // closing tag.
    EXPECT_EQ(u8(Html().ExtractWithTags(u"x<ID>7</id><ID>8</ID>", u"<id>", u"</ID>")), "<ID>7</id>");
    EXPECT_EQ(u8(Html().ExtractWithTags(u"x<ID>7 and more", u"<id>", u"</id>")), "<ID>7 and more");
    // A closing tag with no opening tag before it gives an empty result.
    EXPECT_EQ(u8(Html().ExtractWithTags(u"x</id>", u"<id>", u"</id>")), "");
}

TEST(MarkupExtract, AgreesWithThePlainRuleOnRandomTexts)
{
    // Long texts take the skipping search, short ones the simple path; both must find exactly
    // what a plain case-insensitive search finds.
    std::mt19937 rng(1234);
    // The one-letter pair "a"/"b" makes matches very frequent, and "<aBBa x>" tests a tag holding
    // a blank.
    const QString tags[][2] = {{"<ab>", "</ab>"}, {"<A>", "</a>"}, {"<aBBa x>", "</AbbA>"}, {"a", "b"}};
    for (int round = 0; round < 400; ++round) {
        // Rounds alternate between 40 and 900 characters, giving 200 texts of each length.
        const QString data = randomTagText(rng, round % 2 ? 40 : 900);
        for (const auto& t : tags) {
            for (bool withTags : {false, true}) {
                const QString got = withTags ? Html().ExtractWithTags(data, t[0], t[1])
                                             : Html().ExtractBetweenTags(data, t[0], t[1]);
                // ASSERT stops the test at the first disagreement, so one fault does not flood the
                // output.
                ASSERT_EQ(u8(got), u8(referenceExtract(data, t[0], t[1], withTags)))
                    << u8(data) << " " << u8(t[0]) << (withTags ? " with tags" : "");
            }
        }
    }
}

TEST(MarkupExtract, TagsInBytesAreFoundAsAPlainSearchFindsThem)
{
    // Texts up to a few blocks of sixteen bytes long, tags across block edges and at the very end;
    // bytes above 127 match only themselves.
    std::mt19937 rng(99);
    // 0xC1 and 0xE1 differ only in bit 0x20, like an ASCII case pair, so they check that case
    // folding stays limited to ASCII.
    const char alphabet[] = {'<', '>', '/', 'a', 'A', 'b', 'B', 'x', '\xC1', '\xE1'};
    const QByteArray tags[] = {"<ab>", "</AbbA>", "a",
                               "\xC1"
                               "B"};
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 69 bytes.
        QByteArray data(qsizetype(rng() % 70), Qt::Uninitialized);
        for (char& c : data)
            c = alphabet[rng() % sizeof alphabet];
        // A start position from 0 to 7 may lie past the end of a short text; both searches must
        // then give the same result, -1.
        const qsizetype from = qsizetype(rng() % 8);
        for (const QByteArray& tag : tags)
            ASSERT_EQ(Html().FindTag(data, tag, from), data.toLower().indexOf(tag.toLower(), from))
                << data.toStdString() << " " << tag.toStdString() << " from " << from;
    }
}

TEST(MarkupTyped, NumbersFollowTheRunTimesReading)
{
    struct Case
    {
        const char* text;
        int32_t asInt;
        double asFloat;
    };
    // Blanks inside the number are ignored (" 12 3" is 123), halves round to even (2.5 gives 2,
    // 3.5 gives 4, .5 gives 0), "&H" marks hex (1F is 31), and reading stops at the first
    // character that does not fit ("1.5E2x" is 150). Text with no number, or no element, gives 0.
    const Case cases[] = {
        {"<N>12</N>", 12, 12},  {"<N> 12 3</N>", 123, 123},  {"<N>2.5</N>", 2, 2.5},
        {"<N>3.5</N>", 4, 3.5}, {"<N>-7.25</N>", -7, -7.25}, {"<N>&H1F</N>", 31, 31},
        {"<N>abc</N>", 0, 0},   {"no element", 0, 0},        {"<N>1.5E2x</N>", 150, 150},
        {"<N>.5</N>", 0, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Html().ExtractInt(QString(c.text), u"<n>", u"</n>"), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(Html().ExtractFloat(QString(c.text), u"<n>", u"</n>"), c.asFloat) << c.text;
    }
    // 3000000000 lies beyond the 32-bit range, so reading it as an integer raises an overflow
    // error instead of wrapping.
    EXPECT_EQ(ErrorOf([] { Html().ExtractInt(u"<N>3000000000</N>", u"<N>", u"</N>"); }), rterr::Overflow);
    // The lowest 32-bit value is written as an expression because the literal 2147483648 would not
    // fit an int.
    EXPECT_EQ(Html().ExtractInt(u"<N>-2147483648</N>", u"<N>", u"</N>"), -2147483647 - 1);
}

TEST(MarkupTyped, OnlyMinusOneIsTrue)
{
    // No trimming takes place: blanks on either side of "-1", or any other text, give false.
    const std::pair<const char*, bool> cases[] = {
        {"<B>-1</B>", true},   {"<B>1</B>", false}, {"<B>True</B>", false}, {"<B>-1 </B>", false},
        {"<B> -1</B>", false}, {"<B>0</B>", false}, {"<B></B>", false},     {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Html().ExtractBool(QString(text), u"<b>", u"</b>"), expected) << text;
}

TEST(MarkupTyped, DatesInTheFileFormAreReadWithoutTheirTime)
{
    const OleDate leapDay = OleDate::DateSerial(2024, 2, 29);
    // Parts with one digit are accepted; an impossible day, an hour of 25 or trailing text give
    // the default OleDate, as do empty text and a missing element. A valid time after the date is
    // dropped.
    const std::pair<const char*, OleDate> cases[] = {
        {"<D>2024-02-29</D>", leapDay},
        {"<D>2024-02-29 14:30</D>", leapDay},
        {"<D>2024-02-29 2:30:15 PM</D>", leapDay},
        {"<D>2024-2-9</D>", OleDate::DateSerial(2024, 2, 9)},
        {"<D>2024-02-30</D>", OleDate()},
        {"<D>2024-02-29 25:00</D>", OleDate()},
        {"<D>2024-02-29x</D>", OleDate()},
        {"<D>no date</D>", OleDate()},
        {"<D></D>", OleDate()},
        {"nothing", OleDate()},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Html().ExtractDate(QString(text), u"<D>", u"</D>").Serial(), expected.Serial()) << text;
}

TEST(MarkupEnclose, ValuesAreWrittenInTheFileForms)
{
    // A serial counts days, so adding 14.5 / 24 puts the time at 14:30 on that day.
    const OleDate afternoon(OleDate::DateSerial(2024, 3, 5).Serial() + 14.5 / 24);
    EXPECT_EQ(u8(Html().EncloseInt(-42, u"<I>", u"</I>")), "<I>-42</I>");
    EXPECT_EQ(u8(Html().EncloseFloat(1.5, u"<F>", u"</F>")), "<F>1.5</F>");
    EXPECT_EQ(u8(Html().EncloseFloat(2.5, u"<a,b>", u"</a,b>")), "<a,b>2.5</a,b>"); // commas in tags stay
    // Only the date is written; the 14:30 part is dropped.
    EXPECT_EQ(u8(Html().EncloseDate(afternoon, u"<D>", u"</D>")), "<D>2024-03-05</D>");
    EXPECT_EQ(u8(Html().EncloseBool(true, u"<B>", u"</B>")), "<B>-1</B>");
    EXPECT_EQ(u8(Html().EncloseBool(false, u"<B>", u"</B>")), "<B>0</B>");
    // Strings are percent-encoded on the way in: the blank becomes %20, "<" %3C and ">" %3E.
    EXPECT_EQ(u8(Html().EncloseString(u"a b<c>", u"<S>", u"</S>")), "<S>a%20b%3Cc%3E</S>");
}

TEST(MarkupEnclose, EveryEnclosedValueReadsBack)
{
    // The written form must keep enough digits for EXPECT_DOUBLE_EQ, which allows a few units in
    // the last place.
    for (double x : {1.5, -0.125, 0.0, 123456.789, 1e20, -3e-7})
        EXPECT_DOUBLE_EQ(Html().ExtractFloat(Html().EncloseFloat(x, u"<F>", u"</F>"), u"<F>", u"</F>"), x);
    for (int32_t n : {0, 1, -1, 2147483647, -2147483647 - 1})
        EXPECT_EQ(Html().ExtractInt(Html().EncloseInt(n, u"<I>", u"</I>"), u"<I>", u"</I>"), n);
    for (bool b : {true, false})
        EXPECT_EQ(Html().ExtractBool(Html().EncloseBool(b, u"<B>", u"</B>"), u"<B>", u"</B>"), b);
    const OleDate day = OleDate::DateSerial(1999, 12, 31);
    EXPECT_EQ(Html().ExtractDate(Html().EncloseDate(day, u"<D>", u"</D>"), u"<D>", u"</D>"), day);
    // Every character here exists in Windows-1252, which the round trip needs; a character outside
    // it would come back as "?", as the encoding examples show for "Ā".
    const QString text = QStringLiteral("Line 1\r\n<Desc> 50% & \"more\" – café €");
    EXPECT_EQ(u8(Html().ExtractString(Html().EncloseString(text, u"<S>", u"</S>"), u"<S>", u"</S>")),
              u8(text));
}

TEST(MarkupPercent, EveryCodeOfTheCodePageEncodesAndDecodes)
{
    QString all;
    for (int code = 0; code < 256; ++code) {
        // Each byte is first mapped to its Windows-1252 character, so code 128 is the euro sign.
        const QChar ch = Cp1252::ToUnicode(uchar(code));
        all.append(ch);
        // Only ASCII letters and digits and the four marks ":.,?" stay as they are; everything
        // else, letters above 127 included, becomes "%" and the two hex digits of its byte code.
        const bool kept = (code < 128 && ch.isLetterOrNumber()) || QStringLiteral(":.,?").contains(ch);
        const QString expected = kept ? QString(ch) : hex2(code);
        const QString encoded = Html().HtmlEncode(QString(ch));
        EXPECT_EQ(u8(encoded), u8(expected)) << "code " << code;
        EXPECT_EQ(u8(Html().HtmlDecode(encoded)), u8(QString(ch))) << "code " << code;
        if (!kept) {
            // Decoding must also accept lower-case hex digits, such as "%0a".
            EXPECT_EQ(u8(Html().HtmlDecode(encoded.toLower())), u8(QString(ch)))
                << "lower-case hex, code " << code;
        }
    }
    const QString encoded = Html().HtmlEncode(all);
    // Encoding leaves no markup characters, ampersands, blanks or line breaks, so the result can
    // sit between tags.
    for (const char* forbidden : {"<", ">", "&", " ", "\r", "\n"})
        EXPECT_FALSE(encoded.contains(QLatin1StringView(forbidden))) << forbidden;
    EXPECT_EQ(u8(Html().HtmlDecode(encoded)), u8(all));
}

TEST(MarkupPercent, EncodingExamples)
{
    // "€" and "ÿ" encode as their bytes 0x80 and 0xFF; a character outside the code page becomes
    // "?", encoded as %3F, and a surrogate pair counts as one character.
    const std::pair<std::u16string_view, const char*> cases[] = {
        {u" %\r", "%20%25%0D"},
        {u"-_\n<", "%2D%5F%0A%3C"},
        {u"Ab9:.,?", "Ab9:.,?"},
        {u"€ÿ", "%80%FF"},
        {u"Ā", "%3F"},
        {u"x😀y", "x%3Fy"}, // one code for a pair
        {u"", ""},
        {u"\0"sv, "%00"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(u8(Html().HtmlEncode(text)), expected) << u8(q(text));
}

TEST(MarkupPercent, DecodingReadsTwoCharactersAsTheRunTimeReadsHex)
{
    // The two characters after "%" are always used up, even where only a leading part reads as
    // hex. In "%%41" the pair "%4" reads as 0 because it starts with no digit, and the "1" stays.
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"no percent here", u"no percent here"},
        {u"%41", u"A"},
        {u"x%4Gy", u"x\x04y"}, // reading stops at G, and the G is used up
        {u"%zz", u"\0"sv},     // no digit reads as 0
        {u"%zzA", u"\0A"sv},
        {u"abc%", u"abc%"}, // a "%" among the last two characters stays
        {u"abc%4", u"abc%4"},
        {u"%", u"%"},
        {u"%%41", u"\x00"
                  u"1"sv}, // "%4" is read, the "1" stays
        {u"% 41", u"\x04"
                  u"1"}, // blanks are skipped
        {u"%E9t%E9", u"été"},
        {u"%80%81", u"€\u0081"}, // Windows-1252 codes, undefined bytes kept
        {u"100%", u"100%"},
        {u"€%20%B2²", u"€ ²²"}, // a "²" read as a byte is no digit
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(u8(Html().HtmlDecode(q(text))), u8(q(expected))) << u8(q(text));
        // The event file's reader decodes the stored bytes in one pass, to the same text, also
        // where plain runs are long enough to be read in blocks.
        EXPECT_EQ(u8(Html().HtmlDecodeBytes(Cp1252::Encode(q(text)))), u8(q(expected))) << u8(q(text));
        // Leads of 13, 16 and 29 characters place the same text at different offsets from
        // sixteen-byte block edges.
        for (const QString& lead : {QString(13, u'a'), QString(16, u'b'), QString(29, u'c')})
            EXPECT_EQ(u8(Html().HtmlDecodeBytes(Cp1252::Encode(lead + q(text)))), u8(lead + q(expected)))
                << u8(q(text)) << " after " << lead.size();
    }
    // Codes packed between runs of every length, with a byte of the upper half here and there.
    QString text;
    // Each "%4" is completed by the first letter of the next run, so "%4b" reads as 0x4B while
    // "%4g" reads as 4 with the "g" used up. The last "%4" stays, being among the final two
    // characters.
    for (int run = 0; run < 40; ++run)
        text += QString(run, QChar(u'a' + run % 26)) + (run % 7 == 3 ? QStringLiteral("\u00e9") : QString()) +
                QStringLiteral("%20%4");
    // This is compared with the character decoder, not with a fixed text.
    EXPECT_EQ(u8(Html().HtmlDecodeBytes(Cp1252::Encode(text))), u8(Html().HtmlDecode(text)));
}

TEST(MarkupArray, OuterElementSplitsIntoOnePartPerElement)
{
    const QString list = QStringLiteral("<LIST><task><DETAILS>a</DETAILS><Details>b</details></TASK>tail");
    // The list starts with a stale entry to show that the call replaces the list's contents
    // instead of appending.
    QStringList parts{"stale"};
    // The first outer element, tags included, is split at each separator in any case, and the
    // separators are dropped. The part after the last separator holds the closing outer tag.
    Html().ExtractXMLArray(list, u"<TASK>", u"</TASK>", u"</DETAILS>", parts);
    ASSERT_EQ(parts, (QStringList{"<task><DETAILS>a", "<Details>b", "</TASK>"}));
    QStringList details;
    for (const QString& part : parts)
        details << Html().ExtractBetweenTags(part, u"<DETAILS>", u"</DETAILS>");
    // The last part has no DETAILS element, so it yields an empty value.
    EXPECT_EQ(details, (QStringList{"a", "b", ""}));

    // Without an outer element the list is left empty.
    Html().ExtractXMLArray(u"<LIST></LIST>", u"<TASK>", u"</TASK>", u"</DETAILS>", parts);
    EXPECT_TRUE(parts.isEmpty());
    Html().ExtractXMLArray(u"<TASK></TASK>", u"<TASK>", u"</TASK>", u"</DETAILS>", parts);
    // An element with no separator becomes a single part, its tags included.
    EXPECT_EQ(parts, QStringList{"<TASK></TASK>"});
}

TEST(MarkupReplaceBetween, EveryValueIsReplacedAndTheTagsKept)
{
    struct Case
    {
        const char16_t *text, *with, *expected;
    };
    // In "<a>1<a>2</a>" the first opening tag pairs with the only closing tag, so the nested
    // opening tag is replaced away too.
    const Case cases[] = {
        {u"<a>1</a>x<A>2</A>", u"R", u"<a>R</a>x<A>R</A>"},
        {u"<a></a>", u"R", u"<a>R</a>"},
        {u"<a>1</a><a>2", u"R", u"<a>R</a><a>2"}, // the last opening tag has no closing tag
        {u"<a>1<a>2</a>", u"", u"<a></a>"},
        {u"<a>1</a>", u"<a>", u"<a><a></a>"}, // a replacement holding the tag does not loop
        {u"none", u"R", u"none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u8(Html().ReplaceBetweenTags(c.text, u"<A>", u"</a>", c.with)),
                  u8(QString::fromUtf16(c.expected)))
            << u8(QString::fromUtf16(c.text));

    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        const QString data = randomTagText(rng, round % 2 ? 30 : 700);
        // The random rounds use "R", which holds no tag, as the reference requires.
        ASSERT_EQ(u8(Html().ReplaceBetweenTags(data, u"<ab>", u"</AB>", u"R")),
                  u8(referenceReplaceBetween(data, "<ab>", "</AB>", "R")))
            << u8(data);
    }
}

TEST(MarkupEntities, CharactersBecomeNamedEntities)
{
    // Blanks become &nbsp; only where the text holds more than blanks; "¢", "ß", Greek mu, the
    // euro sign and the no-break space have no entity here and stay.
    const std::pair<std::u16string_view, const char*> cases[] = {
        {u"two words", "two&nbsp;words"},
        {u"Fish & chips", "Fish&nbsp;&amp;&nbsp;chips"},
        {u"¢ß", "¢ß"}, // kept as they are
        {u"ÀàÐð", "&Agrave;&agrave;&ETH;&eth;"},
        {u"\"<>", "&quot;&lt;&gt;"},
        {u"–—", "&ndash;&mdash;"},
        {u"µ ×÷ÿ", "&micro;&nbsp;&times;&divide;&yuml;"},
        {u"μ€\u00A0", "μ€\u00A0"}, // Greek mu, euro and no-break space stay
        {u"   ", "   "},           // blanks only: unchanged
        {u"", ""},
    };
    for (const auto& [text, expected] : cases) {
        QString s = q(text);
        Html().CharToHtml(s);
        EXPECT_EQ(u8(s), expected) << u8(q(text));
    }

    QString latin1;
    for (int code = 161; code <= 255; ++code)
        latin1.append(QChar(char16_t(code)));
    Html().CharToHtml(latin1);
    // Codes 161 to 255 are 95 characters; all but "¢" (162) and "ß" (223) become entities, which
    // gives 93 ampersands.
    EXPECT_EQ(latin1.count(u'&'), 93);
    EXPECT_TRUE(latin1.startsWith("&iexcl;¢&pound;"));
    EXPECT_TRUE(latin1.endsWith("&yuml;"));
}

TEST(MarkupEntities, EveryCodeRoundTrips)
{
    QString all;
    // Code 0 is left out; each character is tried alone, between letters, and beside an ampersand.
    for (int code = 1; code < 256; ++code) {
        const QChar ch = Cp1252::ToUnicode(uchar(code));
        all.append(ch);
        for (const QString& original : {QString(ch), "x" + QString(ch) + "y", QString(ch) + " & " + ch}) {
            QString s = original;
            Html().CharToHtml(s);
            Html().HtmlToChar(s);
            EXPECT_EQ(u8(s), u8(original)) << "code " << code;
        }
    }
    // Texts that already look like entities come back as written, too.
    for (QString original : {all, QString("&amp; &nbsp;&lt;&#65;&eacute;&bogus;&"), QString("a&b\0c&"_L1)}) {
        QString s = original;
        Html().CharToHtml(s);
        Html().HtmlToChar(s);
        EXPECT_EQ(u8(s), u8(original));
    }
}

TEST(MarkupEntities, StoredTextsWithoutEntitiesDecodeAsBefore)
{
    // Only known names in their exact case are decoded; "&Amp;", numeric forms and unknown names
    // stay as written, and so do ampersands not followed by a name.
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"AT&T; R&D", u"AT&T; R&D"},
        {u"&unknown; &Amp; &#65;", u"&unknown; &Amp; &#65;"},
        {u"pass&nbsp;word", u"pass word"},
        {u"&Eacute;t&eacute;", u"Été"},
        {u"   ", u"   "},
        {u"x&", u"x&"},
    };
    for (const auto& [text, expected] : cases) {
        QString s = q(text);
        Html().HtmlToChar(s);
        EXPECT_EQ(u8(s), u8(q(expected))) << u8(q(text));
    }
}

TEST(MarkupEntities, ConstantsAndNumericEntitiesBecomeCharacters)
{
    // Dashes and quotes become ASCII, "&#8230;" and "&hellip;" in any case become "...", and codes
    // 150 and 65.4 are read as Windows-1252 code 150 and, rounded, 65. Code 0, a hex form read as
    // 0, and codes of 255 and above vanish unless they are among the mapped ones such as 8364.
    // "&Prime;" and "&prime;" differ, "&PRIME;" stays, and a form without a semicolon stays.
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"a&#8211;b&#8212;c", u"a-b-c"},
        {u"&#65;&#233;", u"Aé"},
        {u"x&#255;y&#9999;z&#0;", u"xyz"}, // 0, 255 and above vanish
        {u"&#x41;", u""},                  // a hex form reads as 0
        {u"&#65.4;&#150;", u"A–"},         // rounded; Windows-1252 codes
        {u"&#8220;q&#8221; &#8216;s&#8217;", u"\"q\" 's'"},
        {u"&#8230;&#8243;&#8242;&#8364;&#8226;", u"...\"'€•"},
        {u"&hellip;&HELLIP;&Bull;", u"......•"},
        {u"&prime;&Prime;&PRIME;", u"'\"&PRIME;"},
        {u"a&#65 and no semicolon", u"a&#65 and no semicolon"},
        {u"&#66;&#66;", u"BB"},
        {u"   ", u"   "},
    };
    for (const auto& [text, expected] : cases) {
        QString s = q(text);
        Html().HTMLConstToChar(s);
        EXPECT_EQ(u8(s), u8(q(expected))) << u8(q(text));
    }
}

TEST(MarkupPlainText, StripHtmlRemovesStyleBlocksAndMarkup)
{
    // The text is cut at the first NUL before tags are removed, so "<p>a\0b</p>" keeps only "a"; a
    // "<" without a later ">" is no tag.
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"<style>x</style><STYLE>y</Style>text<b>b</b>", u"textb"},
        {u"a <b>bold</b> c", u"a bold c"},
        {u"<style>open<i>x</i>", u"openx"}, // an unclosed style block stays
        {u"a < b\0junk"sv, u"a < b"},       // no markup: only cut at the NUL
        {u"<p>a\0b</p>"sv, u"a"},
        {u"   ", u"   "},
    };
    for (const auto& [text, expected] : cases) {
        QString s = q(text);
        Html().StripHtml(s);
        EXPECT_EQ(u8(s), u8(q(expected))) << u8(q(text));
    }
}

TEST(MarkupPlainText, PagesBecomePlainOrFormattedText)
{
    // The head and style blocks are removed, entities decoded, <br> turned into CRLF, and the en
    // dash entity turned into "-".
    QString page = QStringLiteral("<html><HEAD><title>T</title></Head><body><style>p{}</style>"
                                  "Fish&nbsp;&amp;&nbsp;chips<br>caf&eacute; &#8211; &hellip;</body></html>");
    Html().HtmlToPlainText(page);
    EXPECT_EQ(u8(page), "Fish & chips\r\ncafé - ...");

    // "</p>" adds two line breaks and [PB] adds one before "[pb]", so three CRLFs stand between
    // "[/b]" and "[pb]".
    QString formatted = QStringLiteral("<p>One <b>two</b></p>[PB]three<BR>four");
    Html().HtmlToQVOLText(formatted);
    EXPECT_EQ(u8(formatted), "One [b]two[/b]\r\n\r\n\r\n[pb]three\r\nfour");

    // Without a closing head tag the text stays as it was.
    QString head = QStringLiteral("no head end");
    Html().TrimHeadTags(head);
    EXPECT_EQ(u8(head), "no head end");
    QString breaks = QStringLiteral("a<br>b<BR>c<br/>d");
    Html().ConvertBR(breaks);
    // Only "<br>" in any case is converted; "<br/>" stays.
    EXPECT_EQ(u8(breaks), "a\r\nb\r\nc<br/>d");
    QString marks = QStringLiteral("[PB]");
    Html().ConvertToQVOLFormatting(marks);
    EXPECT_EQ(u8(marks), "\r\n[pb]");
}

TEST(MarkupPlainText, ReplaceAndSearchHelpers)
{
    struct Case
    {
        const char *text, *lookFor, *with;
        bool matchCase;
        const char* expected;
    };
    // Matches are replaced left to right without overlap ("aaa" gives "ba"), an empty pattern
    // changes nothing, and a replacement holding the pattern is not searched again.
    const Case cases[] = {
        {"Abc abc", "ABC", "x", false, "x x"}, {"Abc abc", "ABC", "x", true, "Abc abc"},
        {"aaa", "aa", "b", true, "ba"},        {"abc", "", "x", false, "abc"},
        {"a.b", ".", "..", true, "a..b"},
    };
    for (const auto& c : cases) {
        QString s = c.text;
        Html().MyReplace(s, QString(c.lookFor), QString(c.with), c.matchCase);
        EXPECT_EQ(u8(s), c.expected) << c.text << " / " << c.lookFor;
    }
    QString s = "One one ONE";
    // ReplaceWith ignores case; ReplaceWith_NC and MyReplaceNoCaps match case, so only the exact
    // spelling is replaced.
    Html().ReplaceWith(s, u"one", u"1");
    EXPECT_EQ(u8(s), "1 1 1");
    s = "One one ONE";
    Html().ReplaceWith_NC(s, u"one", u"1");
    EXPECT_EQ(u8(s), "One 1 ONE");
    Html().MyReplaceNoCaps(s, u"ONE", u"3");
    EXPECT_EQ(u8(s), "One 1 3");

    // Positions are one-based and 0 means no match; an empty pattern gives 1, except in empty
    // text, where it gives 0.
    EXPECT_EQ(Html().cInstr(u"Hello", u"LL"), 3);
    EXPECT_EQ(Html().cInstr(u"Hello", u"z"), 0);
    EXPECT_EQ(Html().cInstr(u"abc", u""), 1);
    EXPECT_EQ(Html().cInstr(u"", u""), 0);

    QString cut = q(u"ab\0cd"sv);
    Html().CutOffNull(cut);
    EXPECT_EQ(u8(cut), "ab");
    EXPECT_EQ(u8(Html().EndParaCRLF()), "\r\n\r\n");
    EXPECT_EQ(u8(Html().EndParaCR()), "\r\r");
}

TEST(MarkupPlainText, ReplaceUsingCTakesByteCodesForTextsOfOneLength)
{
    // Trailing blanks are removed and the match ignores case; patterns of different lengths are
    // replaced as text.
    EXPECT_EQ(u8(Html().ReplaceUsingC(u"aXbxc  ", u"x", u"--")), "a--b--c");
    // The text is cut at the first NUL after the replacement.
    EXPECT_EQ(u8(Html().ReplaceUsingC(u"ab\0cd"sv, u"b", u"BB")), "aBB");
    // When both texts have the same length they are read as byte codes: 65 "A" becomes 90 "Z", and
    // 128, the euro sign in Windows-1252, becomes 101 "e".
    EXPECT_EQ(u8(Html().ReplaceUsingC(u"ABBA", u"65", u"90")), "ZBBZ");
    EXPECT_EQ(u8(Html().ReplaceUsingC(u"a€b", u"128", u"101")), "aeb");
    // Empty text returns at once, so "a" and "b" are never read as codes here.
    EXPECT_EQ(u8(Html().ReplaceUsingC(u"", u"a", u"b")), "");
    // "a" and "b" have the same length but are no numbers, so a type mismatch is raised; 300 lies
    // beyond a byte, so an overflow is raised.
    EXPECT_EQ(ErrorOf([] { Html().ReplaceUsingC(u"abc", u"a", u"b"); }), rterr::TypeMismatch);
    EXPECT_EQ(ErrorOf([] { Html().ReplaceUsingC(u"abc", u"300", u"400"); }), rterr::Overflow);
}

TEST(MarkupPlainText, CleanWordAndCharacterRemoval)
{
    const std::pair<const char*, const char*> words[] = {
        {"h@ll0.", "hallo"}, {"(w)o{r}d,", "word"}, {"  a_b  ", "a b"},
        {"c()de", "code"},   {"1-2~3", "i23"},      {"", ""},
    };
    for (const auto& [word, expected] : words)
        EXPECT_EQ(u8(Html().CleanWord(QString(word))), expected) << word;

    const std::tuple<std::u16string_view, std::u16string_view, std::u16string_view> removals[] = {
        {u"a.b.c", u".", u"abc"},   {u"abc", u"", u"abc"}, {u"a😀b😀", u"😀x", u"ab"},
        {u"ab\0cd"sv, u"x", u"ab"}, {u"xyx", u"xy", u"y"},
    };
    for (const auto& [text, ch, expected] : removals) {
        QString s = q(text);
        Html().RemoveChar(s, ch);
        EXPECT_EQ(u8(s), u8(q(expected))) << u8(q(text));
    }

    // The bytes are cut at the first NUL, trimmed, and read as Windows-1252, so 0x80 becomes the
    // euro sign.
    EXPECT_EQ(u8(Html().ByteArrayToString(QByteArray("Hi\0X", 4))), "Hi");
    EXPECT_EQ(u8(Html().ByteArrayToString(QByteArray(" \x80x  "))), "€x");
    EXPECT_EQ(u8(Html().ByteArrayToString(QByteArray())), "");

    QString spaced = "  a   b  \r\n  c  ";
    // Runs of blanks shrink to one and blanks beside line breaks and at both ends go.
    Html().RemoveExtraSpaces(spaced);
    EXPECT_EQ(u8(spaced), "a b\r\nc");
    EXPECT_EQ(Html().CalcWordCount(u""), 0);
    // Blanks, tabs and line breaks separate words; a trailing blank adds no word.
    EXPECT_EQ(Html().CalcWordCount(u"one two\tthree\r\nfour "), 4);
}

// A set of routines that all fail, as a library that cannot be loaded would.
RuntimeError loadFailure()
{
    // Error number 48 is the one the last test expects in the log and from CalcWordCount.
    return RuntimeError(48, "Error in loading DLL");
}
// The seven routines are passed in the order the Functions type lists them; each throws the same
// loading error.
const qHtml::Functions kFailing{
    [](QString&) { throw loadFailure(); },
    [](QStringView) -> QString { throw loadFailure(); },
    [](QString&, char32_t) { throw loadFailure(); },
    [](QStringView) -> QString { throw loadFailure(); },
    [](QString&, QChar, QChar) { throw loadFailure(); },
    [](QStringView) -> QString { throw loadFailure(); },
    [](QStringView) -> qint32 { throw loadFailure(); },
};

TEST(MarkupFailures, AFailedRoutineLeavesTheTextAsItWasAndIsLogged)
{
    // The log writes into a temporary folder and is set as the program log only for this test.
    TempProgramFolder folder;
    cSharedLogging log(folder.path());
    SetProgramLog(&log);
    // This instance runs on the failing routines instead of those behind Html().
    const cSharedHTML html(kFailing);

    struct Case
    {
        const char* procedure;
        std::function<void(QString&)> call;
        const char *before, *after;
    };
    const Case cases[] = {
        {"HtmlToChar", [&](QString& s) { html.HtmlToChar(s); }, "a&amp;b", "a&amp;b"},
        {"RemoveExtraSpaces", [&](QString& s) { html.RemoveExtraSpaces(s); }, "a  b", "a  b"},
        {"RemoveChar", [&](QString& s) { html.RemoveChar(s, u"."); }, "a.b", "a.b"},
        // Style blocks already removed stay removed.
        {"StripHtml", [&](QString& s) { html.StripHtml(s); }, "<style>x</style><b>y</b>", "<b>y</b>"},
        // The page-break marks are kept.
        {"ConvertToQVOLFormatting", [&](QString& s) { html.ConvertToQVOLFormatting(s); }, "a[pb]<b>",
         "a\r\n[pb]<b>"},
    };
    for (const auto& c : cases) {
        QString s = c.before;
        c.call(s);
        EXPECT_EQ(u8(s), c.after) << c.procedure;
        // The current action names the error text, its number, the procedure and the module cHtml.
        EXPECT_EQ(u8(log.CurrentAction()),
                  "Error in loading DLL (48) in " + std::string(c.procedure) + " of module cHtml");
    }
    // CalcWordCount has no text to keep, and the error leaves it with its number 48.
    EXPECT_EQ(ErrorOf([&] { html.CalcWordCount(u"two words"); }), 48);
    // The log is a local object, so the program log must not keep pointing at it after this test.
    SetProgramLog(nullptr);
}

} // namespace
