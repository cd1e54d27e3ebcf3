// The index of an event store's IDs: six-digit IDs, longer numbers, and any other ID found alike.
#include "events/EventIdIndex.h"

#include <gtest/gtest.h>

namespace {

QString number(long n, int width = 6)
{
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

TEST(EventIdIndex, FindsEveryKindOfIdAtItsPosition)
{
    const QStringList ids = {"000001",    "999999",     "1000000",  "0000001", "12345678",
                             "123456789", "1234567890", "00000001", "ABC-7",   ""};
    EventIdIndex index;
    for (const QString& id : ids)
        index.Append(id);
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(index.Find(ids[i]), long(i + 1)) << ids[i].toStdString();
    EXPECT_EQ(index.Find("1"), 0);
    EXPECT_EQ(index.Find("000002"), 0);
    EXPECT_EQ(index.Find("1000001"), 0);
}

// Millions of numbered events, as a file larger than the store's own six digits holds: every
// one is found, and a later entry with an ID taken is not.
TEST(EventIdIndex, FindsMillionsOfLongerNumbers)
{
    constexpr long kCount = 3000000;
    EventIdIndex index;
    for (long i = 0; i < kCount; ++i)
        index.Append(number(i));
    for (const long i : {0L, 999999L, 1000000L, 1999999L, kCount - 1})
        EXPECT_EQ(index.Find(number(i)), i + 1);
    index.Append(number(2500000));
    EXPECT_EQ(index.Find(number(2500000)), 2500001);
    EXPECT_FALSE(index.Remove(number(5), 6)) << "two entries share an ID: the index must be built again";
}

// A large number among few entries is kept apart from the table; once the table has grown past
// it, the number is still found, and the same ID again counts as shared.
TEST(EventIdIndex, LargeNumberTakenEarlyIsFoundAfterTheTableGrows)
{
    EventIdIndex index;
    index.Append("900000000");
    index.Append("5000000");
    for (long i = 0; i < 1300000; ++i)
        index.Append(number(i));
    index.Append("5000100"); // the table grows past 5,000,000 to take it
    EXPECT_EQ(index.Find("900000000"), 1);
    EXPECT_EQ(index.Find("5000000"), 2);
    EXPECT_EQ(index.Find("1299999"), 1300002);
    EXPECT_EQ(index.Find("5000100"), 1300003);
    index.Append("5000000");
    EXPECT_EQ(index.Find("5000000"), 2);
    EXPECT_FALSE(index.Remove("1000000", 1000003)) << "two entries share an ID";
}

TEST(EventIdIndex, RemoveMovesLaterPositionsUpWhereverTheyAreKept)
{
    EventIdIndex index;
    const QStringList ids = {"000010", "900000000", "1000001", "XYZ", "000011"};
    for (const QString& id : ids)
        index.Append(id);
    ASSERT_TRUE(index.Remove("900000000", 2));
    EXPECT_EQ(index.Find("900000000"), 0);
    EXPECT_EQ(index.Find("000010"), 1);
    EXPECT_EQ(index.Find("1000001"), 2);
    EXPECT_EQ(index.Find("XYZ"), 3);
    EXPECT_EQ(index.Find("000011"), 4);
    ASSERT_TRUE(index.Remove("1000001", 2));
    EXPECT_EQ(index.Find("1000001"), 0);
    EXPECT_EQ(index.Find("000011"), 3);
    EXPECT_EQ(index.Entries(), 3);
}

} // namespace
