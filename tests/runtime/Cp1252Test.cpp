/*
 * Checks the Cp1252 codec: decoding and encoding all 256 bytes, and decoding runs that mix plain
 * bytes, upper-half bytes and percent codes at every position. It compares the length
 * PercentDecodedLength predicts with what DecodePercentEncoded writes. It also checks the mapping
 * of 0x80 to 0x9F, the single question mark that replaces each character the code page lacks, and
 * the lists and messages that name such characters.
 */
#include "runtime/Cp1252.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(Cp1252Codec, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // Decode must give one character per byte, so the 256 bytes give 256 characters that encode
    // back to the same bytes.
    const QString text = Cp1252::Decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Cp1252::Encode(text), all);
}

TEST(Cp1252Codec, DecodesEachByteAsItsCharacterWhereverItStands)
{
    // Plain text is decoded in blocks; a byte of the upper half may stand anywhere in one.
    for (int length = 0; length <= 40; ++length)
        for (int at = 0; at < length; ++at)
            for (int high : {0x80, 0x93, 0xE9, 0xFF}) {
                QByteArray bytes(length, 'a');
                bytes[at] = char(high);
                QString expected;
                for (char b : bytes)
                    expected += Cp1252::ToUnicode(uchar(b));
                ASSERT_EQ(Cp1252::Decode(bytes), expected) << "length " << length << ", byte at " << at;
            }
}

TEST(Cp1252Codec, DecodesPercentCodesWhereverTheyAndUpperBytesStand)
{
    // Plain runs are decoded in blocks; a code or a byte of the upper half may stand anywhere.
    const auto odd = [](char, char) { return int('?'); };
    for (int length = 3; length <= 40; ++length)
        for (int code = 0; code + 3 <= length; ++code)
            for (int high : {-1, 0, code + 3, length - 1}) {
                QByteArray bytes(length, 'a');
                if (high >= 0 && high < length)
                    bytes[high] = char(0x93);
                bytes.replace(code, 3, "%41");
                QString expected;
                for (int i = 0; i < length; ++i)
                    expected += i == code ? QChar(u'A') : Cp1252::ToUnicode(uchar(bytes[i]));
                expected.remove(code + 1, 2);
                // The output is filled with # up to the input length, and only the first got
                // characters are compared.
                std::vector<char16_t> out(size_t(length), u'#');
                const qsizetype got =
                    Cp1252::DecodePercentEncoded(bytes.constData(), length, out.data(), odd);
                ASSERT_EQ(QStringView(out.data(), got), expected)
                    << "length " << length << ", code at " << code << ", upper byte at " << high;
            }
    char16_t out[4];
    EXPECT_EQ(Cp1252::DecodePercentEncoded("%zz", 3, out, odd), 1);
    EXPECT_EQ(out[0], u'?') << "a code of other characters is left to the caller";
    EXPECT_EQ(Cp1252::DecodePercentEncoded("a%4", 3, out, odd), 3)
        << "a \"%\" among the last two bytes stays";
}

// A text is decoded into room of exactly its decoded length, however its codes fall: the length
// is known before, and the block steps stop where the room ends.
TEST(Cp1252Codec, DecodesPercentCodesIntoRoomOfExactlyTheirLength)
{
    const auto odd = [](char, char) { return int('?'); };
    const char* const texts[] = {"",
                                 "a",
                                 "%",
                                 "%4",
                                 "%41",
                                 "a%4",
                                 "%%41",
                                 "%%%",
                                 "%41%42%43%44%45%46%47",
                                 "plain text of more than sixteen bytes %E9 and more plain text",
                                 "%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9%E9",
                                 "sixteen bytes..%41sixteen bytes..%4"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QByteArray bytes(text);
        // The roomy buffer, one slot longer than the input, gives the reference result without an
        // end limit.
        std::vector<char16_t> roomy(size_t(bytes.size()) + 1);
        const qsizetype expected =
            Cp1252::DecodePercentEncoded(bytes.constData(), bytes.size(), roomy.data(), odd);
        const qsizetype length = Cp1252::PercentDecodedLength(bytes.constData(), bytes.size());
        ASSERT_EQ(length, expected);
        // Room of its own, so that a write past it is caught by the address checks.
        auto exact = std::make_unique<char16_t[]>(size_t(length) + 1);
        // This overload also gets the end of the room, and must stop there while still writing all
        // length characters.
        EXPECT_EQ(Cp1252::DecodePercentEncoded(bytes.constData(), bytes.size(), exact.get(),
                                               exact.get() + length, odd),
                  length);
        EXPECT_EQ(QStringView(exact.get(), length), QStringView(roomy.data(), expected));
    }
}

TEST(Cp1252Codec, MapsTheWindowsRangeAndTheUndefinedBytes)
{
    // 0x80 to 0x9F hold the Windows characters, such as the euro sign at 0x80.
    EXPECT_EQ(Cp1252::ToUnicode(0x80), QChar(0x20AC));
    EXPECT_EQ(Cp1252::ToUnicode(0x93), QChar(0x201C));
    EXPECT_EQ(Cp1252::ToUnicode(0x9F), QChar(0x0178));
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Cp1252::ToUnicode(uchar(b)), QChar(b));
    EXPECT_EQ(Cp1252::ToUnicode(0xE9), QChar(0xE9));
}

TEST(Cp1252Codec, CharactersTheCodePageLacksBecomeOneQuestionMark)
{
    EXPECT_EQ(Cp1252::Encode(QString::fromUtf8("a\u0416b")), QByteArray("a?b"));
    // A character outside the basic plane takes two UTF-16 units but still becomes a single
    // question mark.
    EXPECT_EQ(Cp1252::Encode(QString::fromUtf8("x\U0001F600y")), QByteArray("x?y"));
    EXPECT_EQ(Cp1252::Encode(QString::fromUtf8("\u20AC\u00E9")), QByteArray("\x80\xE9"));
    // U+0080 is not in the code page (0x80 is the euro sign).
    EXPECT_EQ(Cp1252::Encode(QString(QChar(0x80))), QByteArray("?"));
}

TEST(Cp1252Codec, UnstorableNamesEachMissingCharacterOnceInOrder)
{
    const struct
    {
        const char* text;
        const char* missing;
    } cases[] = {
        {"", ""},
        {"plain ASCII <>&", ""},
        {"caf\u00E9 \u20AC5 \u201Cquoted\u201D", ""},
        {"\u65E5\u672C", "\u65E5\u672C"},
        {"\u65E5 a \u65E5 \u672C", "\u65E5\u672C"},
        {"x\U0001F600y", "\U0001F600"},
        // U+0080 is not in the code page (0x80 is the euro sign); the undefined bytes are.
        {"\u0080\u0081", "\u0080"},
    };
    // Each character that cannot be stored is listed once, in the order it first appears, however
    // often it repeats.
    for (const auto& c : cases)
        EXPECT_EQ(Cp1252::Unstorable(QString::fromUtf8(c.text)), QString::fromUtf8(c.missing)) << c.text;
}

TEST(Cp1252Codec, UnstorableMessageNamesTheFieldAndTheCharacters)
{
    // A text the code page can store gives an empty message.
    EXPECT_EQ(Cp1252::UnstorableMessage(QStringLiteral("Description"), QStringLiteral("caf\u00E9")),
              QString());
    const QString message =
        Cp1252::UnstorableMessage(QStringLiteral("Description"), QString::fromUtf8("Tokyo \u65E5\u672C"));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Description "))) << message.toStdString();
    // The missing characters appear together in double quotes after the field name.
    EXPECT_TRUE(message.contains(QString::fromUtf8("\"\u65E5\u672C\""))) << message.toStdString();
}

} // namespace
