#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "runtime/RuntimeError.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <string_view>

using namespace std::literals;
using namespace Qt::StringLiterals;

namespace {

// Table entries are char16_t views so that texts may hold NUL characters.
QString q(std::u16string_view s)
{
    return QStringView(s).toString();
}

struct PairCase
{
    std::u16string_view first, second;
    bool expected;
};

TEST(TextNames, StringsEqualCutsAtNulTrimsBlanksAndIgnoresCase)
{
    const PairCase cases[] = {
        {u"Single", u"single  ", true},   {u"  Abc\0more"sv, u"ABC", true}, {u"", u"    ", true},
        {u"\0abc"sv, u"", true},          {u"Äpfel", u"äPFEL", true},       {u"Abc", u"Abd", false},
        {u"a b", u"ab", false},           {u"abc\t", u"abc", false}, // only the blank is trimmed
        {u"abc\0x"sv, u"abc\0y"sv, true},
    };
    for (const auto& c : cases) {
        const QString a = q(c.first), b = q(c.second);
        const QString aBefore = a, bBefore = b;
        EXPECT_EQ(Text().StringsEqual(a, b), c.expected) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(Text().StringsEqual(b, a), c.expected) << "swapped: " << a.toStdString();
        EXPECT_EQ(a, aBefore);
        EXPECT_EQ(b, bBefore);
    }
}

TEST(TextNames, TheConvertersStringsEqualDoesNotCutAtNul)
{
    const cSharedText older(cSharedText::Form::Converter);
    const PairCase cases[] = {
        {u"Single", u"single  ", true}, {u"  Abc\0more"sv, u"ABC", false}, {u"", u"    ", true},
        {u"\0abc"sv, u"", false},       {u"abc\0x"sv, u"ABC\0x"sv, true},  {u"abc\0x"sv, u"abc\0y"sv, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(older.StringsEqual(q(c.first), q(c.second)), c.expected) << q(c.first).toStdString();
}

TEST(TextNames, StringLowerAndHigherOrderLowerCasedTrimmedTexts)
{
    struct Case
    {
        std::u16string_view first, second;
        bool lower, higher;
    };
    const Case cases[] = {
        {u"ABC", u" abc ", false, false},  {u"abc", u"ABD", true, false},
        {u"B", u"a", false, true},         {u"Zulu", u"alpha", false, true},
        {u"ab", u"abc", true, false},      {u"abc\0"sv, u"abc", false, true}, // NUL is not cut here
        {u"Émile", u"emile", false, true}, {u"abcÉ", u"ABCé", false, false},
        {u"abcÉ", u"abcz", false, true},
    };
    for (const auto& c : cases) {
        const QString a = q(c.first), b = q(c.second);
        EXPECT_EQ(Text().StringLower(a, b), c.lower) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(Text().StringHigher(a, b), c.higher) << a.toStdString() << " / " << b.toStdString();
    }
}

TEST(TextTrim, NulTrimmingKeepsOrDropsLeadingBlanks)
{
    struct Case
    {
        std::u16string_view input, trimNull, trimcTrim;
    };
    const Case cases[] = {
        {u"  ab  \0  junk"sv, u"  ab", u"ab"},
        {u"  ab", u"  ab", u"ab"},
        {u"ab", u"ab", u"ab"},
        {u"    ", u"", u""},
        {u"\0abc"sv, u"", u""},
        {u"\ta\t ", u"\ta\t", u"\ta\t"},
    };
    for (const auto& c : cases) {
        const QString input = q(c.input);
        EXPECT_EQ(Text().TrimNull(input), q(c.trimNull)) << input.toStdString();
        EXPECT_EQ(Text().cTrim(input), q(c.trimNull)) << input.toStdString();
        EXPECT_EQ(Text().TrimcTrim(input), q(c.trimcTrim)) << input.toStdString();
        EXPECT_EQ(input, q(c.input));
    }
}

TEST(TextSearch, ContainsTreatsEmptyChildAndEmptyParent)
{
    const PairCase cases[] = {
        {u"abc", u"", true},      {u"", u"", false},       {u"", u"a", false},
        {u"Hello", u"ELL", true}, {u"abc", u"abd", false}, {u"ab", u"abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text().StringContains(q(c.first), q(c.second)), c.expected) << q(c.first).toStdString();
        EXPECT_EQ(Text().Contains(q(c.first), q(c.second)), c.expected) << q(c.first).toStdString();
    }
}

TEST(TextSearch, PositionsCountFromOneAndIgnoreCase)
{
    struct Case
    {
        std::u16string_view parent, child;
        qsizetype start, forward, backward;
    };
    const Case cases[] = {
        {u"abcabc", u"BC", 0, 2, 5}, {u"abcabc", u"bc", 3, 5, 2},   {u"abcabc", u"bc", 5, 5, 2},
        {u"abcabc", u"bc", 6, 0, 5}, {u"abcabc", u"bc", -1, -1, 5}, {u"abc", u"x", 1, 0, 0},
        {u"abc", u"", 2, 2, 2},      {u"abc", u"c", 4, 0, 3},       {u"", u"", 1, 0, 0},
        {u"abc", u"abcd", 1, 0, 0},  {u"abc", u"c", 9, 0, 3},
    };
    for (const auto& c : cases) {
        const QString parent = q(c.parent), child = q(c.child);
        if (c.start >= 0) {
            EXPECT_EQ(Text().SubstringLocation(parent, child, c.start), c.forward)
                << parent.toStdString() << " / " << child.toStdString() << " from " << c.start;
        }
        EXPECT_EQ(Text().SubstringLocationRev(parent, child, c.start), c.backward)
            << parent.toStdString() << " / " << child.toStdString() << " up to " << c.start;
    }
    EXPECT_EQ(Text().MyInstr(u"xxAbC"_s, u"abc"_s), 3);
    EXPECT_EQ(Text().TextInstr(u"xxAbC"_s, u"abd"_s), 0);
    EXPECT_EQ(Text().MyInstr(u"abc"_s, QString()), 1);
}

TEST(TextSearch, NegativeStartIsTheCallersFailure)
{
    EXPECT_EQ(ErrorOf([] { Text().SubstringLocation(u"abc"_s, u"b"_s, -1); }), rterr::InvalidCall);
}

TEST(TextSearch, CountStringInStringCountsOverlapsWithoutRegardToCase)
{
    struct Case
    {
        std::u16string_view big, find;
        qsizetype expected;
    };
    const Case cases[] = {
        {u"aAa", u"aa", 2}, {u"ABab", u"ab", 2}, {u"xyz", u"a", 0}, {u"abc", u"", 0}, {u"", u"a", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text().CountStringInString(q(c.big), q(c.find)), c.expected) << q(c.big).toStdString();
}

TEST(TextCase, ToUpperAndToLowerChangeTheCallersTextUpToNChar)
{
    struct Case
    {
        std::u16string_view input;
        qsizetype nChar;
        std::u16string_view upper, lower;
    };
    const Case cases[] = {
        {u"abcDEF", 0, u"ABCDEF", u"abcdef"},
        {u"abcDEF", 3, u"ABCDEF", u"abcDEF"},
        {u"abcDEF", 4, u"ABCDEF", u"abcdEF"},
        {u"abc", 10, u"ABC", u"abc"},
        {u"aBc", -1, u"ABC", u"abc"},
        {u"émile", 1, u"Émile", u"émile"},
        {u"", 2, u"", u""},
    };
    for (const auto& c : cases) {
        QString up = q(c.input), down = q(c.input);
        EXPECT_EQ(Text().ToUpper(up, c.nChar), q(c.upper)) << q(c.input).toStdString() << " " << c.nChar;
        EXPECT_EQ(up, q(c.upper));
        EXPECT_EQ(Text().ToLower(down, c.nChar), q(c.lower)) << q(c.input).toStdString() << " " << c.nChar;
        EXPECT_EQ(down, q(c.lower));
    }
}

TEST(TextCase, SentenceCaseCapitalisesEveryWordAndFirstLetterOnlyTheFirst)
{
    struct Case
    {
        std::u16string_view input, sentence, firstLetter;
    };
    const Case cases[] = {
        {u"red-letter DAY", u"Red-Letter Day", u"Red-letter day"},
        {u"x", u"X", u"X"},
        {u"", u"", u""},
        {u"a  b", u"A  B", u"A  b"},
        {u"end -", u"End -", u"End -"},
        {u"émile zola", u"Émile Zola", u"Émile zola"},
        {u"a\tb", u"A\tb", u"A\tb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text().SentenceCase(q(c.input)), q(c.sentence)) << q(c.input).toStdString();
        EXPECT_EQ(Text().FirstLetterUpperCase(q(c.input)), q(c.firstLetter)) << q(c.input).toStdString();
    }
}

TEST(TextQuotes, QuotingAndJoining)
{
    const QString bare = u"a \"b\""_s;
    EXPECT_EQ(Text().AddQuotes(bare), u"\"a \"b\"\""_s);
    EXPECT_EQ(Text().AddDblQuotes(bare), Text().AddQuotes(bare));
    EXPECT_EQ(Text().AddDoubleQuotes(bare), Text().AddQuotes(bare));
    EXPECT_EQ(Text().AddSingleQuotes(bare), u"'a \"b\"'"_s);
    EXPECT_EQ(Text().RemoveQuotes(bare), u"a b"_s);
    EXPECT_EQ(Text().JoinStrings(u"ab"_s, u"€"_s), u"ab€"_s);

    const std::pair<QString, QString> strips[] = {
        {u"\"abc\""_s, u"abc"_s}, {u"\"abc"_s, u"abc"_s},       {u"abc\""_s, u"abc"_s},
        {u"\""_s, QString()},     {u"\"\"x\"\""_s, u"\"x\""_s},
    };
    for (const auto& [input, expected] : strips)
        EXPECT_EQ(Text().StripDblQuotes(input), expected) << input.toStdString();
}

TEST(TextQuotes, CopyStringPadsWithNulToNChar)
{
    struct Case
    {
        std::u16string_view source;
        qsizetype nChar;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {u"abcdef", 4, u"abc\0"sv},
        {u"ab", 4, u"ab\0\0"sv},
        {u"abc", 0, u"abc"},
        {u"abc", 1, u"\0"sv},
    };
    for (const auto& c : cases) {
        QString dest = u"old"_s;
        Text().CopyString(q(c.source), dest, c.nChar);
        EXPECT_EQ(dest, q(c.expected)) << q(c.source).toStdString() << " " << c.nChar;
    }
    QString dest;
    EXPECT_THROW(Text().CopyString(u"abc"_s, dest, -1), RuntimeError);
}

TEST(TextCleanup, InPlaceCleanups)
{
    using Member = void (cSharedText::*)(QString&) const;
    struct Case
    {
        const char* name;
        Member member;
        std::u16string_view input, expected;
    };
    const Case cases[] = {
        {"EatCrapFromEnd", &cSharedText::EatCrapFromEnd, u"abc  - \r\n", u"abc"},
        {"EatCrapFromEnd", &cSharedText::EatCrapFromEnd, u"    ", u""},
        {"EatCrapFromEnd", &cSharedText::EatCrapFromEnd, u" a-b", u" a-b"},
        {"EatCrapFromEnd", &cSharedText::EatCrapFromEnd, u"abc\t", u"abc\t"},
        {"EatCrapFromStart", &cSharedText::EatCrapFromStart, u"\r\n- abc  ", u"abc  "},
        {"EatCrapFromStart", &cSharedText::EatCrapFromStart, u" - ", u""},
        {"RemoveCRLFFromEnd", &cSharedText::RemoveCRLFFromEnd, u"abc\r\n\r\n", u"abc"},
        {"RemoveCRLFFromEnd", &cSharedText::RemoveCRLFFromEnd, u"abc\n\r", u"abc\n\r"},
        {"RemoveCRLFFromEnd", &cSharedText::RemoveCRLFFromEnd, u"abc\r\n\n", u"abc\r\n\n"},
        {"RemoveCRLFFromEnd", &cSharedText::RemoveCRLFFromEnd, u"\r\n", u""},
        {"RemoveNonAlphaNumeric", &cSharedText::RemoveNonAlphaNumeric, u"!?.,-", u""},
        {"RemoveNonAlphaNumeric", &cSharedText::RemoveNonAlphaNumeric, u"a-b  c", u"ab  c"},
        {"RemoveNonAlphaNumeric", &cSharedText::RemoveNonAlphaNumeric, u" é1\0x "sv, u"1x"},
        {"RemoveDoubleSpaces", &cSharedText::RemoveDoubleSpaces, u"a    b  c ", u"a b c "},
        {"RemoveDoubleSpaces", &cSharedText::RemoveDoubleSpaces, u"a\t\tb", u"a\t\tb"},
        {"CRLFToSpaces", &cSharedText::CRLFToSpaces, u"a\r\nb\nc\r", u"a  b c "},
        {"CleanCRLF", &cSharedText::CleanCRLF, u"a\r\nb\nc\r", u"a b c "},
        {"CleanCRLF", &cSharedText::CleanCRLF, u"\n\r", u"  "},
        {"RemovePunctuation", &cSharedText::RemovePunctuation, u" \"Hello, world!\" ", u"Hello world"},
        {"RemovePunctuation", &cSharedText::RemovePunctuation, u"it's - fine.", u"its  fine"},
        {"RemovePunctuation", &cSharedText::RemovePunctuation, u"-: \"x\" ?", u"x"},
    };
    for (const auto& c : cases) {
        QString text = q(c.input);
        (Text().*c.member)(text);
        EXPECT_EQ(text, q(c.expected)) << c.name << " of '" << q(c.input).toStdString() << "'";
    }
}

class TextHighlight : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override { SetProgramLog(nullptr); }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
};

TEST_F(TextHighlight, SelectsTheWholeTextOfEachKindOfTextBox)
{
    const QString text = u"first line and more"_s;
    QLineEdit line(text);
    line.setCursorPosition(3);
    QTextEdit rich;
    rich.setPlainText(text);
    QPlainTextEdit plain(text);

    Text().HighlightText(&line);
    Text().HighlightText(&rich);
    Text().HighlightText(&plain);

    EXPECT_EQ(line.selectionStart(), 0);
    EXPECT_EQ(line.selectedText(), text);
    EXPECT_EQ(rich.textCursor().selectedText(), text);
    EXPECT_EQ(plain.textCursor().selectedText(), text);
    EXPECT_EQ(log.PendingActions(), 0);
}

TEST_F(TextHighlight, NoTextBoxAddsOneTrailEntry)
{
    Text().HighlightText(nullptr);
    EXPECT_EQ(log.PendingActions(), 1);
    EXPECT_EQ(log.CurrentAction(),
              u"Object variable or With block variable not set (91) in HighlightText of module cText"_s);

    QLabel label(u"not editable"_s);
    Text().HighlightText(&label);
    EXPECT_EQ(log.PendingActions(), 2);
    EXPECT_EQ(log.CurrentAction(), u"Type mismatch (13) in HighlightText of module cText"_s);
}

} // namespace
