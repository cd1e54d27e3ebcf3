/*
 * Checks the Collection container: positions counted from one, and keys matched without regard to
 * case. It also checks inserts before or after a position, reserved room in which items do not
 * move, and keys that follow their items through inserts and removals. The remaining tests cover
 * the run time's error numbers, read through ErrorOf, and a stable sort. Failed calls are expected
 * to leave the collection unchanged.
 */
#include "runtime/Collection.h"
#include "ErrorOf.h"

#include <gtest/gtest.h>

namespace {

TEST(CollectionBasics, PositionsFromOneKeysWithoutCase)
{
    Collection<QString> c;
    c.Add("a", "KeyA");
    c.Add("b");
    c.Add("c", "keyC", 1); // before position 1
    // After c, a, b the order becomes c, a, b, d; the empty key adds d without a key.
    c.Add("d", {}, 0, 3);  // after position 3
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(c.Item(1), "c");
    EXPECT_EQ(c.Item(2), "a");
    EXPECT_EQ(c.Item(3), "b");
    EXPECT_EQ(c.Item(4), "d");
    EXPECT_EQ(c.Item("keya"), "a");
    EXPECT_EQ(c.Item("KEYC"), "c");
    EXPECT_EQ(c.IndexOf("KeyA"), 2);
    c.Remove("KEYA");
    EXPECT_FALSE(c.Contains("KeyA"));
    EXPECT_EQ(c.Item(2), "b");
    // Once its item is removed, a key can be used again, here in another case.
    c.Add("again", "keya");
    EXPECT_EQ(c.Item("KeyA"), "again");
}

TEST(CollectionRoom, ItemsAddedWithinTheRoomMadeStayInPlaceAndRoomAskedAgainGrowsByHalvesAtLeast)
{
    Collection<QString> c;
    c.Add("first", "F");
    c.Reserve(100);
    ASSERT_GE(c.Capacity(), 100);
    // The address of the first item is kept, to show that adding within the reserved room moves
    // nothing.
    const QString* first = &c.Item(1);
    for (int i = 2; i <= 100; ++i)
        c.Add(QString::number(i), QString("K%1").arg(i));
    EXPECT_EQ(&c.Item(1), first) << "no item moved";
    const qsizetype room = c.Capacity();
    c.Reserve(50); // less than there is: nothing changes
    EXPECT_EQ(c.Capacity(), room);
    c.Reserve(room + 1); // one more, as a small file read after a large one asks
    // Asking one past the current room at least doubles it: a room of 128, say, grows to 256 or
    // more.
    EXPECT_GE(c.Capacity(), room * 2);
    ASSERT_EQ(c.Count(), 100);
    EXPECT_EQ(c.Item("f"), "first");
    EXPECT_EQ(c.IndexOf("k100"), 100);
}

TEST(CollectionBasics, KeysFollowTheirItemsAsOthersAreAddedAndRemovedBeforeThem)
{
    Collection<QString> c;
    c.Add("plain 1");
    c.Add("plain 2");
    c.Add("keyed", "K");    // the first key, after items without one
    // The order is now front, plain 1, plain 2, keyed, so K sits at 4 and position 2 has an empty
    // key.
    c.Add("front", "F", 1); // moves every item up
    EXPECT_EQ(c.IndexOf("k"), 4);
    EXPECT_EQ(c.KeyAt(2), "");
    // Removing plain 1 leaves front, plain 2, keyed, with K at 3.
    c.Remove(2); // moves the keyed items behind it down
    EXPECT_EQ(c.IndexOf("K"), 3);
    EXPECT_EQ(c.Item("k"), "keyed");
    EXPECT_EQ(c.Item("f"), "front");
    c.Remove("F");
    EXPECT_EQ(c.IndexOf("K"), 2);
    EXPECT_EQ(c.KeyAt(2), "K");
    EXPECT_EQ(c.Item(1), "plain 2");
}

TEST(CollectionBasics, ErrorsAreTheRunTimesNumbers)
{
    Collection<int> c;
    c.Add(1, "one");
    struct Case
    {
        const char* what;
        std::function<void()> f;
        int expected;
    } cases[] = {
        {"position 0", [&] { c.Item(0); }, 9},
        {"position past end", [&] { c.Item(2); }, 9},
        {"unknown key", [&] { c.Item("two"); }, 5},
        {"empty key", [&] { c.Item(QString()); }, 5},
        {"duplicate key", [&] { c.Add(2, "ONE"); }, 457},
        {"remove bad position", [&] { c.Remove(5); }, 9},
        {"remove unknown key", [&] { c.Remove("zz"); }, 5},
        {"before out of range", [&] { c.Add(3, {}, 4); }, 9},
    };
    // Each lambda runs through ErrorOf, which yields the error number it raised.
    for (auto& cs : cases)
        EXPECT_EQ(ErrorOf(cs.f), cs.expected) << cs.what;
    EXPECT_EQ(c.Count(), 1) << "failed adds leave the collection as it was";
}

TEST(CollectionBasics, StableSortKeepsKeysAndOrderOfEquals)
{
    Collection<std::pair<int, QString>> c;
    c.Add({2, "first two"}, "x");
    c.Add({1, "one"}, "y");
    c.Add({2, "second two"}, "z");
    // Ordering by first only, the two items holding 2 tie and must keep the order in which they
    // were added.
    c.StableSort([](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(c.Item(1).second, "one");
    EXPECT_EQ(c.Item(2).second, "first two");
    EXPECT_EQ(c.Item(3).second, "second two");
    EXPECT_EQ(c.Item("z").second, "second two");
    EXPECT_EQ(c.KeyAt(1), "y");
    QStringList seen;
    for (const auto& item : c)
        seen << item.second;
    EXPECT_EQ(seen, QStringList({"one", "first two", "second two"}));
}

} // namespace
