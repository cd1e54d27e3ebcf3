#include "shell/EventListModel.h"
#include "events/clsEvent.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QPalette>
#include <QPersistentModelIndex>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

OleDate D(int y, int m, int d)
{
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// The model alone, without a view: rows as a refill builds them, sorted on their keys.
class EventListModelTest : public ::testing::Test
{
protected:
    EventListModelTest()
    {
        settings.today = D(2008, 3, 10).DayNumber();
        settings.owner = "Alice";
        settings.dateSeparator = "/";
        const char* days[] = {"", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        for (size_t d = 0; d < 8; ++d)
            settings.dayNames[d] = days[d];
        settings.layers[1] = "zebra";
        settings.layers[2] = "Apple";
        settings.layers[3] = "apple";
        // The long lists here have 70,000 rows: a click on Event leaves their sort to a job, as
        // it does for the window's longest lists.
        model.SetSortApartFrom(size_t(1) << 16);
    }

    clsEvent& Add(const QString& id, const QString& desc, OleDate due, int layer = 1,
                  const QString& owner = "Alice")
    {
        auto e = std::make_unique<clsEvent>();
        e->IDCode = id;
        e->setDesc(desc);
        e->setDueDate(due);
        e->setLayer(int16_t(layer));
        e->setOwner(owner);
        e->setDaysLeft(int32_t(due.DayNumber() - settings.today));
        events.push_back(std::move(e));
        return *events.back();
    }
    void Fill() { FillModel(model); }
    void FillModel(EventListModel& list)
    {
        list.BeginFill(settings);
        for (auto& e : events)
            list.AddEvent(*e,
                          e->DaysLeft() < 0 ? EventListModel::Store::Expired : EventListModel::Store::Local);
        list.EndFill();
    }
    static QStringList TagsOf(const EventListModel& list)
    {
        QStringList tags;
        for (int row = 0; row < list.Count(); ++row)
            tags << list.Tag(row);
        return tags;
    }
    QStringList Tags() const { return TagsOf(model); }

    EventListModel::FillSettings settings;
    std::vector<std::unique_ptr<clsEvent>> events;
    EventListModel model;
};

TEST_F(EventListModelTest, EachColumnSortsOnItsKeyBothWays)
{
    Add("1", "beta", D(2008, 3, 28), 1);   // Fri
    Add("2", "Alpha", D(2008, 4, 1), 2);   // Tue
    Add("3", "gamma", D(2009, 1, 5), 3);   // Mon
    Add("4", "ALPHA", D(2007, 12, 31), 2); // Mon, "---" as expired
    events.back()->setDaysLeft(-1);
    Fill();

    struct Case
    {
        int column;
        QStringList ascending;
        QStringList descending;
    };
    const Case cases[] = {
        {EventListModel::LeftColumn, {"4", "1", "2", "3"}, {"3", "2", "1", "4"}},
        {EventListModel::DayColumn, {"1", "4", "3", "2"}, {"2", "4", "3", "1"}},  // Fri Mon Mon Tue
        {EventListModel::DateColumn, {"4", "1", "2", "3"}, {"3", "2", "1", "4"}}, // by date, not "MM/DD"
        {EventListModel::YearColumn, {"4", "1", "2", "3"}, {"3", "1", "2", "4"}},
        {EventListModel::EventColumn, {"4", "2", "1", "3"}, {"3", "1", "4", "2"}}, // Alpha/ALPHA tie
        {EventListModel::LayerColumn, {"4", "2", "3", "1"}, {"1", "4", "2", "3"}}, // Apple/apple tie
        {EventListModel::TypeColumn, {"1", "2", "3", "4"}, {"4", "1", "2", "3"}},  // "" before "E"
    };
    for (const Case& c : cases) {
        // Each sort starts from the order by date: ties keep the order they had.
        model.SortBy(EventListModel::DateColumn, false);
        model.SortBy(c.column, false);
        EXPECT_EQ(Tags(), c.ascending) << "column " << c.column;
        model.SortBy(EventListModel::DateColumn, false);
        model.SortBy(c.column, true);
        EXPECT_EQ(Tags(), c.descending) << "column " << c.column;
        EXPECT_EQ(model.SortColumn(), c.column);
        EXPECT_TRUE(model.SortDescending());
    }
    model.SortBy(EventListModel::DateColumn, true);
    EXPECT_EQ(Tags(), QStringList({"3", "2", "1", "4"}));
    EXPECT_EQ(model.Text(0, EventListModel::DateColumn), "01/05");
    EXPECT_EQ(model.Text(3, EventListModel::LeftColumn), "---");
    EXPECT_EQ(model.Text(3, EventListModel::TypeColumn), "E");
}

// Clicks on one column in turn order the rows as one click from the first order would: equal
// keys keep that order in both directions. Every column has long runs of equal keys here.
TEST_F(EventListModelTest, ClicksOnOneColumnInTurnOrderAsOneClickWould)
{
    settings.networked = true;
    const char* descs[] = {"b", "A", "", "a", "ab", "B"};
    const char* owners[] = {"Alice", "Bob", "alice"};
    for (int i = 0; i < 60; ++i) {
        clsEvent& e = Add(QString::number(i), descs[i % 6], OleDate(double(settings.today + (i * 7) % 11)),
                          1 + i % 3, owners[i % 3]);
        e.setDaysLeft(i % 13 == 0 ? -1 : e.DaysLeft());
        e.SharedEvent = i % 4 != 0;
        e.ShareWithSpecific = i % 4 == 2;
        e.setShareNames(i % 8 == 2 ? "Bob\r\n" : "alice\r\n");
    }
    Fill();
    for (int row = 0; row < model.Count(); ++row) {
        const int i = model.Tag(row).toInt();
        EXPECT_EQ(model.Text(row, EventListModel::OwnerColumn), owners[i % 3]) << i;
        const char* sharedWith = i % 4 == 0 ? "" : i % 4 != 2 ? "All" : i % 8 == 2 ? "Bob" : "alice";
        EXPECT_EQ(model.Text(row, EventListModel::SharedWithColumn), sharedWith) << i;
    }
    for (int column = 0; column < EventListModel::ColumnCount; ++column) {
        for (const bool first : {false, true}) {
            EventListModel clicked, once;
            FillModel(clicked);
            FillModel(once);
            clicked.SortBy(column, first);
            once.SortBy(column, first);
            ASSERT_EQ(TagsOf(clicked), TagsOf(once)) << column;
            for (const bool descending : {!first, !first, first, !first}) {
                clicked.SortBy(column, descending);
                EventListModel fresh;
                FillModel(fresh);
                fresh.SortBy(column, descending);
                EXPECT_EQ(TagsOf(clicked), TagsOf(fresh))
                    << "column " << column << " descending " << descending;
            }
        }
    }
}

// Owners (shown in networked mode) and share lists sort as texts do: folded, ties in order.
TEST_F(EventListModelTest, OwnersAndShareListsSortAsTheirTexts)
{
    settings.networked = true;
    struct Row
    {
        const char16_t* owner;
        const char16_t* sharedWith; // nullptr: not shared
    };
    const Row rows[] = {
        {u"bob", nullptr},           // 1
        {u"Alice", u"Bob\r\n"},      // 2
        {u"Zoë", u"Bob\r\nZed\r\n"}, // 3
        {u"alice", u"bob\r\n"},      // 4
        {u"\u00C9mile", u""},        // 5 shared with all
        {u"", u"alice"},             // 6
        {u"Bob", u"Bob\r\nZed"},     // 7
        {u"zoe", u"\u00C9mile\r\n"}, // 8
    };
    for (int i = 0; i < int(std::size(rows)); ++i) {
        clsEvent& e = Add(QString::number(i + 1), "x", OleDate(double(settings.today + i)), 1,
                          QString::fromUtf16(rows[i].owner));
        e.SharedEvent = rows[i].sharedWith != nullptr;
        e.ShareWithSpecific = e.SharedEvent && *rows[i].sharedWith != 0;
        if (e.ShareWithSpecific)
            e.setShareNames(QString::fromUtf16(rows[i].sharedWith));
    }
    Fill();
    const auto tags = [](const char* list) { return QString::fromLatin1(list).split(' '); };
    model.SortBy(EventListModel::OwnerColumn, false);
    EXPECT_EQ(Tags(), tags("6 2 4 1 7 8 3 5"));
    model.SortBy(EventListModel::DateColumn, true);
    model.SortBy(EventListModel::OwnerColumn, true);
    EXPECT_EQ(Tags(), tags("5 3 8 7 1 4 2 6"));
    model.SortBy(EventListModel::DateColumn, false);
    model.SortBy(EventListModel::SharedWithColumn, false);
    EXPECT_EQ(Tags(), tags("1 6 5 2 4 3 7 8"));
    EXPECT_EQ(model.Text(3, EventListModel::SharedWithColumn), "Bob");
    EXPECT_EQ(model.Text(5, EventListModel::SharedWithColumn), "Bob,Zed");
    model.SortBy(EventListModel::SharedWithColumn, true);
    EXPECT_EQ(Tags(), tags("8 3 7 2 4 5 6 1"));
}

TEST_F(EventListModelTest, ARefillSortsByTheLastSortAndIndexesFollowTheirRows)
{
    Add("1", "b", D(2008, 3, 12));
    Add("2", "a", D(2008, 3, 11));
    Fill();
    EXPECT_EQ(Tags(), QStringList({"2", "1"})) << "days left ascending before any sort";
    const QPersistentModelIndex kept = model.index(0, 0);
    model.SortBy(EventListModel::EventColumn, true);
    EXPECT_EQ(Tags(), QStringList({"1", "2"}));
    EXPECT_EQ(kept.row(), 1) << "the selection's index moves with its row";
    Add("3", "c", D(2008, 3, 13));
    Fill();
    EXPECT_EQ(Tags(), QStringList({"3", "1", "2"}));
}

TEST_F(EventListModelTest, OnlyTheExpiredStoresEventsAreFlaggedExpired)
{
    Add("1", "past, from the local file", D(2008, 3, 1)).setDaysLeft(-10);
    model.BeginFill(settings);
    model.AddEvent(*events.back(), EventListModel::Store::Local);
    Add("2", "past, from the expired file", D(2008, 3, 1)).setDaysLeft(-10);
    model.AddEvent(*events.back(), EventListModel::Store::Expired);
    Add("3", "past, Bob's", D(2008, 3, 1), 1, "Bob").setDaysLeft(-10);
    model.AddEvent(*events.back(), EventListModel::Store::Shared);
    // A hand-edited expired file: the days left do not decide where an event lives.
    Add("4", "from the expired file, days left 5", D(2008, 3, 1)).setDaysLeft(5);
    model.AddEvent(*events.back(), EventListModel::Store::Expired);
    Add("5", "Bob's, from the expired file", D(2008, 3, 1), 1, "Bob").setDaysLeft(-10);
    model.AddEvent(*events.back(), EventListModel::Store::Expired);
    model.EndFill();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model.Text(row, EventListModel::LeftColumn), "---") << row;
    for (const char* id : {"4", "5"})
        EXPECT_EQ(model.Text(model.RowOf(id, "E"), EventListModel::TypeColumn), "E") << id;
    EXPECT_EQ(model.RowOf("1", ""), model.RowOf("1", "E")) << "own";
    EXPECT_EQ(model.Text(model.RowOf("1", ""), EventListModel::TypeColumn), "");
    EXPECT_EQ(model.Text(model.RowOf("2", "E"), EventListModel::TypeColumn), "E");
    EXPECT_EQ(model.Text(model.RowOf("3", "S"), EventListModel::TypeColumn), "S");
}

// A description shows its line breaks as blanks wherever they stand; one without keeps sharing its
// event's text. Rows of the user and of others in turn, many sharing one owner's text, keep the
// flag of their own owner.
TEST_F(EventListModelTest, RowsShowTheirEventsTextsAndOwners)
{
    const QString sixteen = "0123456789abcdef";
    struct Case
    {
        QString desc, shown;
    };
    const std::vector<Case> cases{
        {"a\r\nb", "a  b"},
        {sixteen + "\rx", sixteen + " x"},
        {sixteen.left(15) + "\n", sixteen.left(15) + " "},
        {sixteen + sixteen + "tail\n", sixteen + sixteen + "tail "},
        {sixteen + sixteen + "x", sixteen + sixteen + "x"},
        {"", ""},
    };
    const QString bob = "Bobby"; // as long as the user's own name
    const QString alice = "alice";
    model.BeginFill(settings);
    for (size_t i = 0; i < cases.size(); ++i) {
        clsEvent& e = Add(QString::number(i), cases[i].desc, D(2008, 3, 20), 1, i % 3 == 1 ? alice : bob);
        model.AddEvent(e, EventListModel::Store::Local);
    }
    model.EndFill();
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString flag = i % 3 == 1 ? "" : "S";
        const int row = model.RowOf(QString::number(i), flag);
        ASSERT_GE(row, 0) << i;
        EXPECT_EQ(model.Text(row, EventListModel::EventColumn), cases[i].shown) << i;
        EXPECT_EQ(model.Flag(row), flag) << i;
    }
}

// A row keeps its ID as a number where it is one: every kind of ID shows as it was, and is found.
TEST_F(EventListModelTest, EveryKindOfIDIsShownAsItWasAndFound)
{
    const QStringList ids{"000042", "123456", "1234567", "999999999", "0123456",
                          "42",     "abc",    "A-1",     "1000000000"};
    for (int i = 0; i < ids.size(); ++i)
        Add(ids[i], "event " + ids[i], D(2008, 3, 12 + i));
    Fill();
    model.SortBy(EventListModel::DateColumn, false);
    EXPECT_EQ(Tags(), ids);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(model.RowOf(ids[i], ""), i) << ids[i].toStdString();
    EXPECT_EQ(model.RowOf("42x", ""), -1);
    EXPECT_EQ(model.RowOf("000043", ""), -1);
}

// A repeating event whose rule gives no date keeps its past date: its Left cell says it will
// never fall due, and a sort by that column puts it beyond every date. An expired event stays
// "---" whatever its rule.
TEST_F(EventListModelTest, ARepeatingEventThatNeverFallsDueSaysSoAndSortsBeyondEveryDate)
{
    const struct
    {
        const char* id;
        EventListModel::Store store;
        bool monthly31stWithoutMonth; // repeating, or else a one-off
        OleDate due;
        const char* left;
    } cases[] = {
        {"1", EventListModel::Store::Local, true, D(2008, 3, 1), "never due"},
        {"2", EventListModel::Store::Shared, true, D(2008, 3, 1), "never due"},
        {"3", EventListModel::Store::Expired, true, D(2008, 3, 1), "---"},
        {"4", EventListModel::Store::Local, false, D(2008, 3, 1), "---"},
        {"5", EventListModel::Store::Local, false, D(2008, 3, 15), "0005"},
    };
    model.BeginFill(settings);
    for (const auto& c : cases) {
        clsEvent& e = Add(c.id, c.id, c.due, 1, c.store == EventListModel::Store::Shared ? "Bob" : "Alice");
        if (c.monthly31stWithoutMonth) {
            e.setRecurring(true);
            e.setRecurrenceType(rtMonthly);
            e.setDayOfMonth(31);
        }
        model.AddEvent(e, c.store);
    }
    model.EndFill();
    for (int row = 0; row < model.Count(); ++row)
        for (const auto& c : cases)
            if (model.Tag(row) == c.id) {
                EXPECT_EQ(model.Text(row, EventListModel::LeftColumn), c.left) << c.id;
                // The narrow column may cut the text short: the tip says it whole.
                EXPECT_EQ(model.data(model.index(row, EventListModel::LeftColumn), Qt::ToolTipRole).isValid(),
                          QString(c.left) == "never due")
                    << c.id;
            }
    model.SortBy(EventListModel::DateColumn, false);
    model.SortBy(EventListModel::LeftColumn, false);
    EXPECT_EQ(Tags(), QStringList({"3", "4", "5", "1", "2"}));
    model.SortBy(EventListModel::LeftColumn, true);
    EXPECT_EQ(Tags(), QStringList({"1", "2", "5", "3", "4"}));
}

TEST_F(EventListModelTest, RowsAreFoundByIDKindAndDescription)
{
    Add("1", "Call the DENTIST", D(2008, 3, 11));
    Add("2", "Bob's", D(2008, 3, 12), 1, "Bob");
    Add("1", "expired twin", D(2008, 3, 1)).setDaysLeft(-1);
    Add("3", "dentist again", D(2008, 3, 13), 0);
    Fill();
    ASSERT_EQ(Tags(), QStringList({"1", "1", "2", "3"}));
    EXPECT_EQ(model.RowOf("1", "E"), 0);
    EXPECT_EQ(model.RowOf("1", ""), 1);
    EXPECT_EQ(model.RowOf("2", "S"), 2);
    EXPECT_EQ(model.RowOf("3", "E"), 3) << "an expired event that moved is found as an own row";
    EXPECT_EQ(model.RowOf("2", "E"), -1) << "another user's row is never taken for an own one";
    EXPECT_EQ(model.RowOf("9", ""), -1);

    EXPECT_EQ(model.FindDescription(0, "dentist"), 1);
    EXPECT_EQ(model.FindDescription(2, "dentist"), 3);
    EXPECT_EQ(model.FindDescription(4, "dentist"), -1);

    EXPECT_EQ(events[3]->Layer(), 1) << "category 0 is filed under 1";
    EXPECT_EQ(model.Text(3, EventListModel::LayerColumn), "zebra");

    // Several rows with one ID, listed in another order than they were added: the first in the
    // display order is found.
    Add("4", "four", D(2008, 3, 20));
    Add("4", "four expired", D(2008, 2, 1)).setDaysLeft(-1);
    Add("4", "four later", D(2008, 3, 25));
    Fill();
    model.SortBy(EventListModel::DateColumn, true);
    ASSERT_EQ(Tags(), QStringList({"4", "4", "3", "2", "1", "1", "4"}));
    EXPECT_EQ(model.RowOf("4", ""), 0);
    EXPECT_EQ(model.RowOf("4", "E"), 6);
    EXPECT_EQ(model.RowOf("4", "*"), 0) << "no shared row: the first own one";
    EXPECT_EQ(model.RowOf("1", "E"), 5);
    EXPECT_EQ(model.RowOf("1", ""), 4);

    // A fill told which ID will be looked for notes its rows as they come, with the same answers.
    for (const QString watched : {"4", "1"}) {
        settings.watchedId = watched;
        Fill();
        EXPECT_EQ(model.RowOf(watched, ""), watched == "4" ? 0 : 4) << watched.toStdString();
        EXPECT_EQ(model.RowOf(watched, "E"), watched == "4" ? 6 : 5) << watched.toStdString();
        EXPECT_EQ(model.RowOf("3", ""), 2) << "another ID is still looked for";
    }
    // A fill begun and not yet ended: the rows shown are still the last fill's.
    settings.watchedId = "4";
    model.BeginFill(settings);
    model.AddEvent(*events.back(), EventListModel::Store::Local);
    EXPECT_EQ(model.RowOf("4", ""), 0);
    EXPECT_EQ(model.RowOf("4", "E"), 6);
    model.EndFill();
    EXPECT_EQ(model.RowOf("4", ""), 0);
    EXPECT_EQ(Tags(), QStringList({"4"}));
}

// The view is told of changed colours only where a colour changed: each refill asks again, and a
// view told that a million rows changed walks them all.
TEST_F(EventListModelTest, ColoursAreAnnouncedOnlyWhenTheyChange)
{
    Add("1", "one", D(2008, 3, 11));
    Fill();
    int changed = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
    model.RefreshColours();
    EXPECT_EQ(changed, 0);
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(1, 2, 3));
    QGuiApplication::setPalette(palette);
    model.RefreshColours();
    EXPECT_EQ(changed, 1);
    QGuiApplication::setPalette(QPalette());
}

// Clicks on the Event column in turn with the date column: each sort starts from the order the
// last one left, and equal texts (in any case, by each UTF-16 unit folded alone) keep that order.
TEST_F(EventListModelTest, TheEventColumnSortsFoldedTextsAndTiesKeepTheirOrder)
{
    struct Row
    {
        const char16_t* desc;
        int day;
    };
    const Row rows[] = {
        {u"Call mum", 9}, // 1
        {u"call Mum", 3}, // 2  = 1
        {u"call", 1},     // 3  a prefix of 1
        {u"Café", 8},     // 4
        {u"CAFÉ", 2},     // 5  = 4
        {u"cafe", 5},     // 6  e before é
        {u"abcdefg", 7},  // 7
        {u"abcdefgh", 4}, // 8  one unit longer
        {u"ABCDEFG", 6},  // 9  = 7
        {u"", 10},        // 10 empty first
        {u"\u00B5", 12},  // 11 micro sign, folded to Greek mu
        {u"\u039C", 11},  // 12 capital mu = 11
        {u"\u212A", 13},  // 13 Kelvin sign, folded to k
        {u"k", 14},       // 14 = 13
        {u"straße", 15},  // 15 ß stays ß
        {u"STRASSE", 16}, // 16 before 15
        {u"Zoë", 17},     // 17
        {u"zoe", 18},     // 18
        {u"Pay the rent for the flat: May", 19},
        {u"pay the rent for the flat: April", 20}, // 20 before 19
    };
    for (int i = 0; i < int(std::size(rows)); ++i)
        Add(QString::number(i + 1), QString::fromUtf16(rows[i].desc),
            OleDate(double(settings.today + rows[i].day)));
    Fill();

    const auto tags = [](const char* list) { return QString::fromLatin1(list).split(' '); };
    struct Click
    {
        int column;
        bool descending;
        QStringList expected;
    };
    const Click clicks[] = {
        {EventListModel::DateColumn, false, tags("3 5 2 8 6 9 7 4 1 10 12 11 13 14 15 16 17 18 19 20")},
        {EventListModel::EventColumn, false, tags("10 9 7 8 6 5 4 3 2 1 13 14 20 19 16 15 18 17 12 11")},
        {EventListModel::EventColumn, true, tags("12 11 17 18 15 16 19 20 13 14 2 1 3 5 4 6 8 9 7 10")},
        {EventListModel::DateColumn, true, tags("20 19 18 17 16 15 14 13 11 12 10 1 4 7 9 6 8 2 5 3")},
        {EventListModel::EventColumn, false, tags("10 7 9 8 6 4 5 3 1 2 14 13 20 19 16 15 18 17 11 12")},
        {EventListModel::EventColumn, false, tags("10 7 9 8 6 4 5 3 1 2 14 13 20 19 16 15 18 17 11 12")},
        {EventListModel::EventColumn, true, tags("11 12 17 18 15 16 19 20 14 13 1 2 3 4 5 6 8 7 9 10")},
        {EventListModel::EventColumn, true, tags("11 12 17 18 15 16 19 20 14 13 1 2 3 4 5 6 8 7 9 10")},
    };
    int step = 0;
    for (const Click& c : clicks) {
        model.SortBy(c.column, c.descending);
        EXPECT_EQ(Tags(), c.expected) << "click " << step++;
    }
}

// Many rows of few letters, so that texts tie, share long beginnings and end where others go on,
// sorted by clicks in turn and compared with a stable sort on the folded texts.
TEST_F(EventListModelTest, TextColumnsSortLikeAStableSortOnTheFoldedTexts)
{
    // Letters that fold within one byte, and letters of which some fold to more (or to less).
    const std::vector<char16_t> narrow{u'a', u'A', u'b', u'B', 0xE9, 0xC9, 0xDF, u' ', 0, 0xFF};
    const std::vector<char16_t> wide{u'a', u'A',  0xB5, 0x39C,  0x3BC,  0x212A,
                                     u'k', 0x178, 0xFF, 0xD83D, 0xDE00, 0xFFFF};
    // So many rows that several threads share the sort, too.
    const struct
    {
        const std::vector<char16_t>& letters;
        int rows;
    } cases[] = {{narrow, 3000}, {wide, 3000}, {narrow, 70000}, {wide, 70000}};
    for (const auto& [letters, rows] : cases) {
        events.clear();
        std::mt19937 random(7);
        QStringList texts;
        for (int i = 0; i < rows; ++i) {
            const int length = std::uniform_int_distribution<int>(0, 24)(random);
            QString text;
            for (int k = 0; k < length; ++k)
                text += QChar(
                    letters[size_t(std::uniform_int_distribution<int>(0, 3)(random) == 0
                                       ? std::uniform_int_distribution<size_t>(0, letters.size() - 1)(random)
                                       : k % 2)]);
            texts << text;
            Add(QString::number(i), text, OleDate(double(settings.today + (i * 7919) % 3000)));
        }
        Fill();
        model.SortBy(EventListModel::DateColumn, false);

        const auto folded = [](const QString& text) {
            std::u16string units;
            for (const QChar c : text)
                units +=
                    c.unicode() < 0x80 ? char16_t(c.toLower().unicode()) : QChar::toCaseFolded(c.unicode());
            return units;
        };
        std::vector<std::u16string> foldedTexts;
        for (const QString& text : texts)
            foldedTexts.push_back(folded(text));
        std::vector<int> expected(texts.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = int(i);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return (a * 7919) % 3000 < (b * 7919) % 3000; });
        for (const bool descending : {false, true, true, false, false}) {
            // Indexes the selection keeps follow their rows.
            const std::vector<QPersistentModelIndex> kept{model.index(0, 0), model.index(17, 4),
                                                          model.index(model.Count() - 1, 0)};
            QStringList keptTags;
            for (const QPersistentModelIndex& index : kept)
                keptTags << model.Tag(index.row());
            model.SortBy(EventListModel::EventColumn, descending);
            for (size_t k = 0; k < kept.size(); ++k)
                EXPECT_EQ(model.Tag(kept[k].row()), keptTags[qsizetype(k)]) << k;
            EXPECT_EQ(kept[1].column(), 4);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const std::u16string &x = foldedTexts[size_t(a)], &y = foldedTexts[size_t(b)];
                return descending ? y < x : x < y;
            });
            QStringList want;
            for (int i : expected)
                want << QString::number(i);
            ASSERT_EQ(Tags(), want) << "descending " << descending;
        }
    }
}

// Clicks on any columns in any order, and a refill that changes descriptions between them: each
// click orders the rows as a stable sort of the order before it on the column's values would,
// dates far apart (and before 1900) and descriptions that tie in any case included.
TEST_F(EventListModelTest, AnyRunOfClicksOrdersAsAStableSortOfTheOrderBefore)
{
    const char* descs[] = {"pay the rent", "Pay the rent", "pay the rent for May", "", "Zoë", "zoe", "ZOË"};
    const OleDate dates[] = {D(1850, 6, 1), D(2008, 3, 11), D(2008, 3, 12), D(2008, 3, 12), D(9999, 12, 31)};
    for (int i = 0; i < 400; ++i)
        Add(QString::number(i), descs[(i * 5) % 7], dates[(i * 3) % 5]);
    const auto folded = [](const QString& text) {
        std::u16string units;
        for (const QChar c : text)
            units += c.unicode() < 0x80 ? char16_t(c.toLower().unicode()) : QChar::toCaseFolded(c.unicode());
        return units;
    };
    // The column's value of an event, as a number or a folded text.
    const auto less = [&](int column, int a, int b) {
        const clsEvent& x = *events[size_t(a)];
        const clsEvent& y = *events[size_t(b)];
        if (column == EventListModel::EventColumn)
            return folded(x.Desc()) < folded(y.Desc());
        if (column == EventListModel::YearColumn)
            return x.DueDate().ToQDate().year() < y.DueDate().ToQDate().year();
        return x.DueDate() < y.DueDate();
    };
    std::vector<int> expected(events.size());
    std::iota(expected.begin(), expected.end(), 0);
    const auto sortExpected = [&](int column, bool descending) {
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return descending ? less(column, b, a) : less(column, a, b); });
    };
    Fill();
    sortExpected(EventListModel::LeftColumn, false);

    const int columns[] = {EventListModel::EventColumn, EventListModel::DateColumn,
                           EventListModel::YearColumn, EventListModel::LeftColumn};
    std::mt19937 random(11);
    for (int click = 0; click < 60; ++click) {
        if (click == 30) {
            // A refill after descriptions changed starts again from the events' order.
            for (size_t i = 0; i < events.size(); i += 3)
                events[i]->setDesc(descs[(i * 2 + 1) % 7]);
            Fill();
            std::iota(expected.begin(), expected.end(), 0);
            sortExpected(model.SortColumn(), model.SortDescending());
        }
        const int column = columns[std::uniform_int_distribution<size_t>(0, 3)(random)];
        const bool descending = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        model.SortBy(column, descending);
        sortExpected(column, descending);
        QStringList want;
        for (int i : expected)
            want << QString::number(i);
        ASSERT_EQ(Tags(), want) << "click " << click << " column " << column << " descending " << descending;
    }
}

// The descriptions of a long list as a stable sort on their folded texts orders them.
std::u16string FoldedText(const QString& text)
{
    std::u16string units;
    for (const QChar c : text)
        units += c.unicode() < 0x80 ? char16_t(c.toLower().unicode()) : QChar::toCaseFolded(c.unicode());
    return units;
}

// The events' tags in a stable sort on their keys, from the order by date or from the events' own.
QStringList StableSortedTags(const std::vector<std::unique_ptr<clsEvent>>& events,
                             const std::vector<std::u16string>& keys, bool descending, bool fromDate)
{
    std::vector<int> order(events.size());
    std::iota(order.begin(), order.end(), 0);
    if (fromDate)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return events[size_t(a)]->DueDate() < events[size_t(b)]->DueDate();
        });
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
    });
    QStringList tags;
    for (int i : order)
        tags << QString::number(i);
    return tags;
}

// A long list's descriptions are ranked after each refill while the list is shown: a click on the
// Event column then orders the rows as the text sort does, from the order before, either way, and
// never by the ranks of descriptions a refill replaced, whether their job was done or not.
TEST_F(EventListModelTest, DescriptionsRankedAfterARefillOrderAsTheTextSortDoes)
{
    // So many rows that the ranks are worked out after the refill; long shared beginnings, ties in
    // any case and accents.
    const QString beginnings[] = {"Pay the electricity bill for ", "pay the electricity bill for ",
                                  "Call the insurance company about ", "Birthday of ", ""};
    const QString ends[] = {"May", "may", "Zoë", "zoe", "ZOË", "the flat", "the flat, again", ""};
    const auto descOf = [&](int i, int refill) {
        return beginnings[size_t((i * 7 + refill) % 5)] + ends[size_t((i * 13 + refill * 3) % 8)];
    };
    constexpr int kRows = 70000;
    for (int i = 0; i < kRows; ++i)
        Add(QString::number(i), descOf(i, 0), OleDate(double(settings.today + (i * 7919) % 3000)));

    struct Case
    {
        const char* name;
        bool waitBeforeRefill; // the first fill's ranks were done when the refill came
        bool refill;           // descriptions changed and the list filled again
        bool byDayFirst;       // the order before is by weekday names, not by date
        bool descending;
        bool waitBeforeClick = true; // false: the click takes up the job wherever it stands
    };
    const Case cases[] = {
        {"ranks ready", true, false, false, false},
        {"ranks ready, from the order by weekday, descending", true, false, true, true},
        {"a refill while the first ranks were worked out", false, true, false, false},
        {"a refill after the first ranks were done", true, true, true, false},
        {"a click while the ranks are worked out", false, false, false, false, false},
        {"a click while the ranks are worked out, descending, from the order by weekday", false, false, true,
         true, false},
        {"a click while the ranks of a refill are worked out", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < kRows; ++i)
            events[size_t(i)]->setDesc(descOf(i, 0));
        model.SortBy(EventListModel::LeftColumn, false);
        Fill();
        // As a moment after the window has shown the rows.
        model.StartDescriptionRanks();
        if (c.waitBeforeRefill)
            model.WaitForDescriptionRanks();
        if (c.refill) {
            for (int i = 0; i < kRows; i += 2)
                events[size_t(i)]->setDesc(descOf(i, 1));
            Fill();
        }
        if (c.waitBeforeClick)
            model.WaitForDescriptionRanks();
        else
            model.StartDescriptionRanks();
        if (c.byDayFirst)
            model.SortBy(EventListModel::DayColumn, false);
        model.SortBy(EventListModel::EventColumn, c.descending);
        model.WaitForSort();

        // The fills list the events in their order, sorted by days left.
        std::vector<int> expected(static_cast<size_t>(kRows));
        std::iota(expected.begin(), expected.end(), 0);
        std::vector<std::u16string> folded;
        for (const auto& e : events)
            folded.push_back(FoldedText(e->Desc()));
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return events[size_t(a)]->DueDate() < events[size_t(b)]->DueDate();
        });
        const auto dayName = [&](int i) {
            return settings.dayNames[size_t(events[size_t(i)]->DueDate().ToQDate().dayOfWeek())];
        };
        if (c.byDayFirst)
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return dayName(a).compare(dayName(b), Qt::CaseInsensitive) < 0;
            });
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return c.descending ? folded[size_t(b)] < folded[size_t(a)]
                                : folded[size_t(a)] < folded[size_t(b)];
        });
        QStringList want;
        for (int i : expected)
            want << QString::number(i);
        ASSERT_EQ(Tags(), want) << c.name;
    }
}

// A refill after some descriptions changed, some events went and others came keeps the ranks of
// the texts it lists again and places the others among them: the list sorted by description, and
// each click after, orders as a stable sort on the folded texts does.
TEST_F(EventListModelTest, ARefillKeepsTheRanksOfTextsItListsAgain)
{
    const QString texts[] = {"Pay the rent", "pay the RENT", "Pay the rent for May", "Zoë", "zoe", "",
                             "Birthday"};
    for (int i = 0; i < 300; ++i)
        Add(QString::number(i), texts[(i * 5) % 7], OleDate(double(settings.today + (i * 37) % 50)));
    Fill();
    // The order before a sort on the descriptions: the events' own (a refill's), or by date.
    const auto expectSorted = [&](bool byDateBefore, bool descending, const std::string& what) {
        std::vector<int> expected(events.size());
        std::iota(expected.begin(), expected.end(), 0);
        if (byDateBefore)
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return events[size_t(a)]->DueDate() < events[size_t(b)]->DueDate();
            });
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const std::u16string x = FoldedText(events[size_t(a)]->Desc()),
                                 y = FoldedText(events[size_t(b)]->Desc());
            return descending ? y < x : x < y;
        });
        QStringList want;
        for (int i : expected)
            want << events[size_t(i)]->IDCode;
        ASSERT_EQ(Tags(), want) << what;
    };
    model.SortBy(EventListModel::DateColumn, false);
    model.SortBy(EventListModel::EventColumn, false);
    expectSorted(true, false, "first sort");

    struct Refill
    {
        const char* name;
        std::function<void()> change;
    };
    int next = 1000;
    const auto insert = [&](size_t at, const QString& desc) {
        auto e = std::make_unique<clsEvent>();
        e->IDCode = QString::number(next++);
        e->setDesc(desc);
        e->setDueDate(OleDate(double(settings.today + 3)));
        e->setLayer(1);
        e->setOwner("Alice");
        e->setDaysLeft(3);
        events.insert(events.begin() + qsizetype(at), std::move(e));
    };
    const Refill refills[] = {
        {"nothing changed", [] {}},
        {"texts changed in place: to a text listed in another case, to new texts between and beyond",
         [&] {
             events[3]->setDesc("PAY THE RENT");
             events[10]->setDesc("Pay the rent for April");
             events[11]->setDesc("pay the rent for april");
             events[20]->setDesc("Zoé");
             events[21]->setDesc("zzz");
             events[22]->setDesc("");
             events[23]->setDesc("a");
         }},
        {"events gone, one and two in a row",
         [&] {
             events.erase(events.begin() + 5);
             events.erase(events.begin() + 40, events.begin() + 42);
         }},
        {"events come",
         [&] {
             insert(0, "Pay the rent for June");
             insert(50, "zoe");
             insert(51, "Call mum");
             insert(events.size(), "Birthday of Théo");
         }},
        {"all of it at once",
         [&] {
             events.erase(events.begin() + 7);
             insert(60, "Birthday of Chloé");
             events[100]->setDesc("birthday of chloé");
             events[101]->setDesc("Birthday");
         }},
    };
    for (const Refill& refill : refills) {
        refill.change();
        Fill();
        expectSorted(false, false, refill.name);
        model.SortBy(EventListModel::DateColumn, false);
        model.SortBy(EventListModel::EventColumn, true);
        expectSorted(true, true, std::string(refill.name) + ", descending after a click on Date");
        model.SortBy(EventListModel::EventColumn, false);
    }
}

// A long list sorted by another column carries its descriptions' ranks over a refill apart from
// the window; a click on the Event column straight after, or a refill before that is done, orders
// the rows as a sort on the texts would.
TEST_F(EventListModelTest, RanksCarriedOverApartFromTheWindowSortAsTheTexts)
{
    const QString texts[] = {"Pay the rent", "pay the RENT", "Zoë", "zoe", "", "Birthday"};
    constexpr int kEvents = 70000;
    for (int i = 0; i < kEvents; ++i)
        Add(QString::number(i), texts[(i * 5) % 6] + QString::number(i % 97),
            OleDate(double(settings.today + (i * 37) % 50)));
    Fill();
    const auto expectByTextAfterDate = [&](const std::string& what) {
        std::vector<int> expected(events.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return events[size_t(a)]->DueDate() < events[size_t(b)]->DueDate();
        });
        std::vector<std::u16string> folded(events.size());
        for (size_t i = 0; i < events.size(); ++i)
            folded[i] = FoldedText(events[i]->Desc());
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return folded[size_t(a)] < folded[size_t(b)]; });
        QStringList want;
        for (int i : expected)
            want << events[size_t(i)]->IDCode;
        model.SortBy(EventListModel::DateColumn, false);
        model.SortBy(EventListModel::EventColumn, false);
        ASSERT_EQ(Tags(), want) << what;
    };
    // The ranks the refills carry over, worked out by a job after the first fill.
    EXPECT_FALSE(model.DescriptionRanksKept());
    model.WaitForDescriptionRanks();
    EXPECT_TRUE(model.DescriptionRanksKept());
    model.SortBy(EventListModel::DateColumn, false);
    events[10]->setDesc("Pay the rent for April");
    events[500]->setDesc("zoe");
    events.erase(events.begin() + 20);
    Fill();
    EXPECT_TRUE(model.DescriptionRanksKept());
    expectByTextAfterDate("a click straight after the refill");

    model.SortBy(EventListModel::DateColumn, false);
    events[30]->setDesc("aaa");
    Fill();
    events[40]->setDesc("Birthday of Théo");
    Fill(); // before the last refill's ranks may be done
    expectByTextAfterDate("two refills in a row");
}

} // namespace

// An own event edited in place takes its row to where a refill would show it; the rows keep their
// run starts and ranks, so that the clicks after it order as they would after a refill.
TEST_F(EventListModelTest, AnEventEditedInPlaceIsShownWhereARefillWouldShowIt)
{
    settings.networked = true;
    const QString texts[] = {"Pay the rent", "pay the RENT", "Zoë", "zoe", "", "Birthday", "Call mum"};
    const char* owners[] = {"Alice", "Bob"};
    for (int i = 0; i < 200; ++i)
        Add(QString::number(i), texts[(i * 5) % 7] + QString::number(i % 9),
            OleDate(double(settings.today + (i * 37) % 50)), 1 + i % 3, owners[i % 2 && i != 199]);
    struct Edit
    {
        const char* name;
        int column;
        size_t event;
        std::function<void(clsEvent&)> change;
    };
    const Edit edits[] = {
        {"a text between others, sorted by it", EventListModel::EventColumn, 18,
         [](clsEvent& e) { e.setDesc("Pay the rent for May"); }},
        {"a text before every other", EventListModel::EventColumn, 40, [](clsEvent& e) { e.setDesc(" "); }},
        {"a text beyond every other", EventListModel::EventColumn, 42, [](clsEvent& e) { e.setDesc("zzz"); }},
        {"the last event to a text listed in another case", EventListModel::EventColumn, 199,
         [&](clsEvent& e) {
             // Last of its text in the order before the click (by date), as it is last of the rows:
             // among equal keys an edited row goes last.
             e.setDesc("BIRTHDAY3");
             e.setDueDate(OleDate(double(settings.today + 99)));
         }},
        {"a text while sorted by date", EventListModel::DateColumn, 60,
         [](clsEvent& e) { e.setDesc("Théo"); }},
        {"a new date of its own", EventListModel::DateColumn, 62,
         [&](clsEvent& e) { e.setDueDate(OleDate(double(settings.today + 77))); }},
        {"the last event to a date others have", EventListModel::LeftColumn, 199,
         [&](clsEvent& e) { e.setDueDate(OleDate(double(settings.today + 3))); }},
        {"the last event to another category", EventListModel::LayerColumn, 199,
         [&](clsEvent& e) {
             e.setLayer(1);
             e.setDueDate(OleDate(double(settings.today + 99)));
         }},
        {"shared with a new list", EventListModel::SharedWithColumn, 199,
         [](clsEvent& e) {
             e.SharedEvent = true;
             e.ShareWithSpecific = true;
             e.setShareNames("Carl\r\n");
         }},
    };
    for (const Edit& edit : edits) {
        for (const bool descending : {false, true}) {
            // Each list is filled and sorted as the other, the one before the edit, the other after.
            EventListModel list;
            FillModel(list);
            list.SortBy(edit.column, descending);
            const QString id = events[edit.event]->IDCode;
            const QPersistentModelIndex edited(list.index(list.RowOf(id, ""), 0));
            const QPersistentModelIndex kept(list.index(list.RowOf("4", ""), 0));
            const clsEvent before = *events[edit.event];
            edit.change(*events[edit.event]);
            ASSERT_TRUE(list.ReplaceEvent(*events[edit.event], false)) << edit.name;

            EventListModel fresh;
            FillModel(fresh);
            fresh.SortBy(edit.column, descending);
            const std::string what = std::string(edit.name) + (descending ? ", descending" : "");
            ASSERT_EQ(TagsOf(list), TagsOf(fresh)) << what;
            for (int row = 0; row < list.Count(); ++row)
                for (int column = 0; column < EventListModel::ColumnCount; ++column)
                    ASSERT_EQ(list.Text(row, column), fresh.Text(row, column)) << what;
            EXPECT_EQ(list.Tag(edited.row()), id) << what;
            EXPECT_EQ(list.Tag(kept.row()), "4") << what;
            // The same column again, and the descriptions after the dates.
            list.SortBy(edit.column, !descending);
            fresh.SortBy(edit.column, !descending);
            ASSERT_EQ(TagsOf(list), TagsOf(fresh)) << what << ", turned";
            for (EventListModel* both : {&list, &fresh}) {
                both->SortBy(EventListModel::DateColumn, false);
                both->SortBy(EventListModel::EventColumn, descending);
            }
            ASSERT_EQ(TagsOf(list), TagsOf(fresh)) << what << ", by text after a click on Date";
            *events[edit.event] = before;
        }
    }
}

TEST_F(EventListModelTest, OnlyAnOwnRowIsReplacedInPlace)
{
    Add("1", "Mine", D(2008, 3, 12));
    Add("2", "Expired", D(2008, 3, 1));
    Fill();
    const QStringList before = Tags();
    clsEvent expired = *events[1];
    expired.setDesc("Edited");
    EXPECT_FALSE(model.ReplaceEvent(expired, false));
    clsEvent unknown = *events[0];
    unknown.IDCode = "3";
    EXPECT_FALSE(model.ReplaceEvent(unknown, false));
    EXPECT_EQ(Tags(), before);
    EXPECT_EQ(model.Text(model.RowOf("2", "E"), EventListModel::EventColumn), "Expired");
}

// A click on the Event column of a long list whose descriptions are not ranked yet leaves the rows
// as they are until the ranks come, then orders them as the sort would have; a later click, or a
// refill, meanwhile decides the order instead.
TEST_F(EventListModelTest, AClickOnEventWaitsForTheRanksApartFromTheWindow)
{
    constexpr int kRows = 70000;
    const QString texts[] = {"Pay the rent", "pay the RENT", "Zoë", "zoe", "", "Birthday of Théo"};
    const auto describe = [&](int round) {
        for (int i = 0; i < kRows; ++i)
            events[size_t(i)]->setDesc(texts[size_t(i + round) % 6] + QString::number((i * 31 + round) % 89));
    };
    for (int i = 0; i < kRows; ++i)
        Add(QString::number(i), "", OleDate(double(settings.today + (i * 7919) % 3000)), 1 + i % 3);
    // The rows by a column's folded texts, from the order by date or the events' own.
    const auto expected = [&](int byKey, bool descending, bool fromDate = true) {
        std::vector<std::u16string> folded;
        for (const auto& e : events)
            folded.push_back(FoldedText(
                byKey == EventListModel::EventColumn ? e->Desc() : settings.layers[size_t(e->Layer())]));
        return StableSortedTags(events, folded, descending, fromDate);
    };

    describe(0);
    Fill();
    model.SortBy(EventListModel::DateColumn, false);
    const QStringList byDate = Tags();
    const QPersistentModelIndex followed(model.index(123, 0));
    const QString followedTag = model.Tag(123);
    model.SortBy(EventListModel::EventColumn, false);
    EXPECT_TRUE(model.SortPending());
    EXPECT_EQ(Tags(), byDate);
    model.SortBy(EventListModel::EventColumn, true);
    model.WaitForSort();
    EXPECT_FALSE(model.SortPending());
    ASSERT_EQ(Tags(), expected(EventListModel::EventColumn, true)) << "the last click's direction";
    EXPECT_EQ(model.Tag(followed.row()), followedTag);

    struct Meanwhile
    {
        const char* name;
        std::function<void()> act;
        int byKey;     // the order the rows take
        bool fromDate; // from the order by date, or the events' own (a refill's)
    };
    const Meanwhile meanwhile[] = {
        {"a click on another column", [&] { model.SortBy(EventListModel::LayerColumn, false); },
         EventListModel::LayerColumn, true},
        {"a refill", [&] { Fill(); }, EventListModel::EventColumn, false},
    };
    for (int round = 1; round <= 2; ++round) {
        const Meanwhile& m = meanwhile[size_t(round - 1)];
        describe(round);
        model.SortBy(EventListModel::DateColumn, false);
        Fill(); // too many new texts to carry the ranks over
        model.SortBy(EventListModel::EventColumn, false);
        ASSERT_TRUE(model.SortPending()) << m.name;
        m.act();
        EXPECT_FALSE(model.SortPending()) << m.name;
        model.WaitForDescriptionRanks();
        QCoreApplication::processEvents();
        EXPECT_EQ(Tags(), expected(m.byKey, false, m.fromDate)) << m.name;
    }

    // A list shorter than the window's longest is sorted at the click, on the window's thread.
    EventListModel shorter;
    FillModel(shorter);
    shorter.SortBy(EventListModel::DateColumn, false);
    shorter.SortBy(EventListModel::EventColumn, true);
    EXPECT_FALSE(shorter.SortPending());
    EXPECT_EQ(TagsOf(shorter), expected(EventListModel::EventColumn, true));
}

// The rows a pending click on Event waits for are sorted apart from the order shown: they take
// that order in the direction of the last click, ties as they were shown, and the runs of equal
// texts that a click on the column again turns over.
TEST_F(EventListModelTest, APendingSortShowsTheOrderWorkedOutApartEitherWay)
{
    constexpr int kRows = 70000;
    const QString texts[] = {"Call Ann", "call ANN", "Zoë", "ZOË", "", "Éclair"};
    for (int i = 0; i < kRows; ++i)
        Add(QString::number(i), "", OleDate(double(settings.today + (i * 7919) % 500)), 1 + i % 3);
    const auto expected = [&](bool descending) {
        std::vector<std::u16string> folded;
        for (const auto& e : events)
            folded.push_back(FoldedText(e->Desc()));
        return StableSortedTags(events, folded, descending, true);
    };
    struct Clicks
    {
        const char* name;
        std::vector<bool> descending; // the clicks on Event while the sort waits
    };
    const Clicks cases[] = {
        {"one click up", {false}},
        {"one click down", {true}},
        {"up, then down", {false, true}},
        {"down, then up", {true, false}},
    };
    int round = 0;
    for (const Clicks& c : cases) {
        // New texts each round, too many to carry ranks over: every first click waits for a sort.
        ++round;
        for (int i = 0; i < kRows; ++i)
            events[size_t(i)]->setDesc(texts[size_t(i * 7 + round) % 6] + QString::number((i + round) % 113));
        model.SortBy(EventListModel::DateColumn, false);
        Fill();
        for (const bool descending : c.descending)
            model.SortBy(EventListModel::EventColumn, descending);
        ASSERT_TRUE(model.SortPending()) << c.name;
        model.WaitForSort();
        const bool last = c.descending.back();
        ASSERT_EQ(Tags(), expected(last)) << c.name;
        model.SortBy(EventListModel::EventColumn, !last);
        EXPECT_EQ(Tags(), expected(!last)) << c.name << ", turned over";
    }
}
