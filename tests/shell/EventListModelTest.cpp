#include "shell/EventListModel.h"
#include "events/clsEvent.h"

#include <QDate>
#include <QPersistentModelIndex>
#include <gtest/gtest.h>
#include <memory>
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
    void Fill()
    {
        model.BeginFill(settings);
        for (auto& e : events)
            model.AddEvent(*e,
                           e->DaysLeft() < 0 ? EventListModel::Store::Expired : EventListModel::Store::Local);
        model.EndFill();
    }
    QStringList Tags() const
    {
        QStringList tags;
        for (int row = 0; row < model.Count(); ++row)
            tags << model.Tag(row);
        return tags;
    }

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
}

} // namespace
