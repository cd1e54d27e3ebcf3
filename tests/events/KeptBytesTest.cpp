// Bytes kept in an unnamed temporary file, or in memory where none may be made.
#include "events/KeptBytes.h"

#include <gtest/gtest.h>

namespace {

// Each test runs twice: with the parameter true KeptBytes may make its temporary file, with false
// it must keep the bytes in memory.
class KeptBytesTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { KeptBytes::SetFilesForTest(GetParam()); }
    // Files are allowed again afterwards so later tests do not inherit the memory-only mode.
    void TearDown() override { KeptBytes::SetFilesForTest(true); }

    // Three megabytes and a bit in appends of uneven sizes, none a divisor of a megabyte.
    static QByteArray Appended(KeptBytes& kept)
    {
        QByteArray all;
        for (int i = 0; all.size() < 3 * (1 << 20) + 5000; ++i) {
            // Part sizes vary with i % 977; for i = 12 the part is "12" written 13 times plus
            // CRLF, 28 bytes.
            const QByteArray part = QByteArray::number(i).repeated(1 + i % 977) + "\r\n";
            kept.Append(part);
            all += part;
        }
        return all;
    }
};

TEST_P(KeptBytesTest, KeepsTheBytesWhereTheyMayBe)
{
    KeptBytes kept;
    EXPECT_EQ(kept.InFile(), GetParam()) << "the temporary folder takes files without a name";
}

TEST_P(KeptBytesTest, ReadsBackAnyStretchAsAppended)
{
    KeptBytes kept;
    const QByteArray all = Appended(kept);
    ASSERT_EQ(kept.Size(), all.size());
    const qsizetype mb = 1 << 20;
    const struct
    {
        qsizetype from, size;
    } stretches[] = {{0, 0}, {0, 10}, {mb - 3, 7}, {5, 2 * mb}, {all.size() - 4000, 4000}, {0, all.size()}};
    for (const auto& s : stretches) {
        SCOPED_TRACE(s.from);
        EXPECT_EQ(kept.Read(s.from, s.size), all.mid(s.from, s.size));
    }
}

TEST_P(KeptBytesTest, HandsPiecesOfAtMostAMegabyteUntilTold)
{
    KeptBytes kept;
    const QByteArray all = Appended(kept);
    QByteArray got;
    EXPECT_TRUE(kept.ForEachPiece(17, all.size(), [&](QByteArrayView piece) {
        // In memory a single piece may hold everything left.
        EXPECT_LE(piece.size(), GetParam() ? 1 << 20 : all.size());
        got += piece;
        return true;
    }));
    EXPECT_EQ(got, all.mid(17));

    int pieces = 0;
    // Returning false after the first piece stops the walk, and ForEachPiece then reports false.
    EXPECT_FALSE(kept.ForEachPiece(0, all.size(), [&](QByteArrayView) { return ++pieces < 1; }));
    EXPECT_EQ(pieces, 1);
}

INSTANTIATE_TEST_SUITE_P(InFileAndInMemory, KeptBytesTest, ::testing::Bool());

} // namespace
