#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedCol.h"
#include "foundation/cSharedLogging.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Thing : RtObject
{
};

// Trail entries go to a private log for the length of each test.
class CollectionHelpers : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override { SetProgramLog(nullptr); }

    static std::shared_ptr<Collection<Value>> make(const std::vector<Value>& items,
                                                   const QStringList& keys = {})
    {
        auto col = std::make_shared<Collection<Value>>();
        for (size_t i = 0; i < items.size(); ++i)
            col->Add(items[i], i < size_t(keys.size()) ? keys[qsizetype(i)] : QString());
        return col;
    }
    static std::vector<Value> values(const Collection<Value>& col)
    {
        std::vector<Value> out;
        for (const Value& v : col)
            out.push_back(v);
        return out;
    }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
};

using CollectionHelpersSort = CollectionHelpers;

TEST_F(CollectionHelpersSort, OrdersByTheRunTimesComparison)
{
    struct Case
    {
        const char* name;
        std::vector<Value> input, expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one item", {u"only"_s}, {u"only"_s}},
        {"upper case first", {u"b"_s, u"B"_s, u"a"_s}, {u"B"_s, u"a"_s, u"b"_s}},
        {"code units, not locale",
         {u"alpha"_s, u"Zulu"_s, u"éclair"_s},
         {u"Zulu"_s, u"alpha"_s, u"éclair"_s}},
        {"numbers by value", {int32_t(10), 2.5, int16_t(-3)}, {int16_t(-3), 2.5, int32_t(10)}},
        {"numbers before texts", {u"1"_s, int32_t(2), u"0"_s}, {int32_t(2), u"0"_s, u"1"_s}},
        {"equal values keep their order", {1.0, int16_t(1), 0.5}, {0.5, 1.0, int16_t(1)}},
    };
    for (const auto& c : cases) {
        auto col = make(c.input);
        Col().SortSimpleCollection_DeletesKeys(*col);
        EXPECT_EQ(values(*col), c.expected) << c.name;
    }
    EXPECT_EQ(log.PendingActions(), 0);
}

TEST_F(CollectionHelpersSort, KeysStayWithTheirItems)
{
    auto col = make({u"c"_s, u"a"_s, u"b"_s}, {u"kc"_s, u"ka"_s, u"kb"_s});
    Col().SortSimpleCollection_DeletesKeys(*col);

    EXPECT_EQ(values(*col), (std::vector<Value>{u"a"_s, u"b"_s, u"c"_s}));
    for (const auto& [key, item, position] :
         {std::tuple{u"KA"_s, u"a"_s, 1}, {u"kb"_s, u"b"_s, 2}, {u"kc"_s, u"c"_s, 3}}) {
        EXPECT_EQ(col->Item(key), Value(item));
        EXPECT_EQ(col->IndexOf(key), position);
    }

    auto single = make({u"x"_s}, {u"kx"_s});
    Col().SortSimpleCollection_DeletesKeys(*single);
    EXPECT_EQ(single->KeyAt(1), u"kx"_s);
}

TEST_F(CollectionHelpersSort, SortsMoreThan32767Items)
{
    const int32_t n = 40000;
    Collection<Value> col;
    for (int32_t i = n; i > 0; --i)
        col.Add(Value(i));
    Col().SortSimpleCollection_DeletesKeys(col);

    ASSERT_EQ(col.Count(), n);
    EXPECT_EQ(col.Item(1), Value(int32_t(1)));
    EXPECT_EQ(col.Item(32768), Value(int32_t(32768)));
    EXPECT_EQ(col.Item(n), Value(n));
    EXPECT_EQ(log.PendingActions(), 0);
}

using CollectionHelpersSeek = CollectionHelpers;

TEST_F(CollectionHelpersSeek, EndsMatchByTheNameRuleInnerItemsExactly)
{
    const auto col = make({u"Alpha"_s, u"beta"_s, u"gamma"_s});
    struct Case
    {
        QString find;
        qsizetype expected;
    };
    const Case cases[] = {
        {u" alpha "_s, 1}, {u"beta"_s, 2},   {u"BETA"_s, -1},
        {u"GAMMA  "_s, 3}, {u"delta"_s, -1}, {QString(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Col().SeekItemInCol(col, c.find, false), c.expected) << c.find.toStdString();
    EXPECT_EQ(values(*col), (std::vector<Value>{u"Alpha"_s, u"beta"_s, u"gamma"_s}));
}

TEST_F(CollectionHelpersSeek, SortsFirstWhenAsked)
{
    const auto col = make({u"m"_s, u"z"_s, u"c"_s, u"a"_s, u"x"_s}, {u"km"_s});
    EXPECT_EQ(Col().SeekItemInCol(col, u"m"_s, true), 3);
    EXPECT_EQ(col->KeyAt(3), u"km"_s);
    for (const auto& [find, expected] : {std::pair{u"a"_s, 1}, {u"c"_s, 2}, {u"x"_s, 4}, {u"z"_s, 5}})
        EXPECT_EQ(Col().SeekItemInCol(col, find, false), expected) << find.toStdString();
}

TEST_F(CollectionHelpersSeek, NoOrEmptyCollectionGivesMinusOne)
{
    EXPECT_EQ(Col().SeekItemInCol(nullptr, u"a"_s, true), -1);
    EXPECT_EQ(Col().SeekItemInCol(std::make_shared<Collection<Value>>(), u"a"_s, true), -1);
    EXPECT_EQ(Col().SeekItemInCol(std::make_shared<Collection<Value>>(), QString(), false), -1);
    EXPECT_EQ(log.PendingActions(), 0);
}

TEST_F(CollectionHelpersSeek, ItemThatIsNoTextEndsTheSearchWithAnEntry)
{
    const auto col = make({u"a"_s, Value::Null(), u"c"_s});
    EXPECT_EQ(Col().SeekItemInCol(col, u"c"_s, false), 3);
    EXPECT_EQ(log.PendingActions(), 0);

    EXPECT_EQ(Col().SeekItemInCol(col, u"b"_s, false), -1);
    EXPECT_EQ(log.PendingActions(), 1);
    EXPECT_EQ(log.CurrentAction(), u"Invalid use of Null (94) in SeekItemInCol of module cSHAREDCol"_s);
}

using CollectionHelpersLifetime = CollectionHelpers;

TEST_F(CollectionHelpersLifetime, EmptyAndErase)
{
    std::shared_ptr<Collection<Value>> none;
    Col().EmptyCollection(none);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);

    auto filled = make({u"a"_s, u"b"_s}, {u"ka"_s, u"kb"_s});
    const auto* before = filled.get();
    Col().EmptyCollection(filled);
    EXPECT_EQ(filled.get(), before);
    EXPECT_EQ(filled->Count(), 0);
    EXPECT_FALSE(filled->Contains(u"ka"_s));
    filled->Add(u"again"_s, u"KA"_s); // the old key is free again

    Col().EraseCollection(filled);
    EXPECT_FALSE(filled);
    std::shared_ptr<Collection<std::shared_ptr<Thing>>> noObjects;
    Col().EraseCollection(noObjects);
    EXPECT_FALSE(noObjects);
}

TEST_F(CollectionHelpersLifetime, EraseReleasesTheItems)
{
    auto thing = std::make_shared<Thing>();
    auto objects = std::make_shared<Collection<std::shared_ptr<Thing>>>();
    objects->Add(thing, u"t"_s);
    Col().EraseCollection(objects);
    EXPECT_FALSE(objects);
    EXPECT_EQ(thing.use_count(), 1);
}

using CollectionHelpersKeys = CollectionHelpers;

TEST_F(CollectionHelpersKeys, KeyUsedReadsTheItemByKind)
{
    const auto col = make({u"text"_s, int32_t(5), Value(), Value::Null(),
                           Value(std::shared_ptr<RtObject>(std::make_shared<Thing>())), true},
                          {u"t"_s, u"n"_s, u"e"_s, u"z"_s, u"o"_s, u"b"_s});
    struct Case
    {
        QString key;
        bool usedS, usedO;
    };
    const Case cases[] = {
        {u"T"_s, true, false},        {u"n"_s, true, false},     {u"e"_s, true, false},
        {u"b"_s, true, false},        {u"z"_s, false, false},    {u"o"_s, false, true},
        {u"missing"_s, false, false}, {QString(), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Col().KeyUsedS(*col, c.key), c.usedS) << c.key.toStdString();
        EXPECT_EQ(Col().KeyUsedO(*col, c.key), c.usedO) << c.key.toStdString();
    }
    EXPECT_EQ(log.PendingActions(), 0);
}

using CollectionHelpersCopy = CollectionHelpers;

TEST_F(CollectionHelpersCopy, CollectionToStringArray)
{
    QStringList arr{u"untouched"_s};
    EXPECT_FALSE(Col().CopyCollectionToStringArray(Collection<Value>(), arr));
    EXPECT_EQ(arr, QStringList{u"untouched"_s});

    EXPECT_TRUE(Col().CopyCollectionToStringArray(*make({u"a"_s, int32_t(2), true, Value()}), arr));
    EXPECT_EQ(arr, (QStringList{u"a"_s, u"2"_s, u"True"_s, QString()}));

    // A Null item is the caller's failure, and the array keeps what it held.
    arr = QStringList{u"untouched"_s};
    EXPECT_EQ(ErrorOf([&] {
                  Col().CopyCollectionToStringArray(*make({u"a"_s, Value::Null()}), arr);
              }),
              rterr::InvalidUseOfNull);
    EXPECT_EQ(arr, QStringList{u"untouched"_s});
    EXPECT_EQ(log.PendingActions(), 0);
}

TEST_F(CollectionHelpersCopy, StringArrayToCollectionSkipsTakenKeys)
{
    Collection<Value> col;
    col.Add(u"old"_s, u"old"_s);
    EXPECT_TRUE(Col().CopyStringArray1BasedToCollection({u"x"_s, u"X"_s, u"w"_s}, col));

    EXPECT_EQ(values(col), (std::vector<Value>{u"x"_s, u"w"_s}));
    EXPECT_EQ(col.KeyAt(1), u"x"_s);
    EXPECT_EQ(col.KeyAt(2), u"w"_s);
    EXPECT_EQ(log.PendingActions(), 1);
    EXPECT_EQ(log.CurrentAction(),
              u"This key is already associated with an element of this collection(457) in "
              u"CopyStringArray1BasedToCollection of module cSHAREDCol"_s);

    EXPECT_FALSE(Col().CopyStringArray1BasedToCollection({}, col));
    EXPECT_EQ(col.Count(), 0);
    EXPECT_EQ(log.PendingActions(), 1);
}

} // namespace
