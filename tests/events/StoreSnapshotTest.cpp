/*
 * Tests StoreSnapshot, which records a clsDbXml store's events before an edit and puts them back
 * on Restore. SetUp fills the store with five events and keeps their pointers in before.
 * expectAsBefore then checks that the count, each position and each lookup by ID give back those
 * same objects. One test covers snapshots taken for a single ID, and the other covers a snapshot
 * of the whole store.
 */
#include "EventsTestBase.h"
#include "events/StoreSnapshot.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class StoreSnapshotTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        for (const char* id : {"000001", "000002", "000003", "000004", "000005"}) {
            auto e = std::make_shared<clsEvent>();
            e->IDCode = id;
            e->setDesc(QString("event ") + id);
            store.AllEvents.Add(e);
            before.push_back(e);
        }
    }
    void expectAsBefore(const std::string& where)
    {
        ASSERT_EQ(store.AllEvents.Count(), qsizetype(before.size())) << where;
        for (size_t i = 0; i < before.size(); ++i) {
            // Item is 1-based, so index i is position i + 1; the pointers are compared, so the
            // restored entries must be the same objects and not copies.
            EXPECT_EQ(store.AllEvents.Item(qsizetype(i + 1)), before[i]) << where << " at " << i + 1;
            EXPECT_EQ(store.ReadEvent(before[i]->IDCode), before[i]) << where;
        }
    }
    clsDbXml store{ctx};
    std::vector<clsDbXml::EventPtr> before;
};

// Storing one event is undone from wherever it stopped: stored whole, its old entry only taken
// out, or not begun; the entries and the lookup by ID are as before.
TEST_F(StoreSnapshotTest, OneStoredRecordIsUndoneFromWhereverItStopped)
{
    enum class Stage { Stored, TakenOut, Untouched };
    struct Case
    {
        QString id;
        bool forceNewId;
    };
    // The IDs cover the first, middle and last events, an empty ID, an existing ID with a new ID
    // forced, and an ID the store lacks.
    const std::vector<Case> cases{{"000001", false}, {"000003", false}, {"000005", false},
                                  {"", false},       {"000003", true},  {"000009", false}};
    for (const Case& c : cases)
        for (const Stage stage : {Stage::Stored, Stage::TakenOut, Stage::Untouched}) {
            const long at = store.PositionOf(c.id);
            // The TakenOut stage needs an existing entry to remove and is skipped when a new ID is
            // forced.
            if (stage == Stage::TakenOut && (at < 0 || c.forceNewId))
                continue;
            const std::string where = c.id.toStdString() + (c.forceNewId ? " new" : "") + " stage " +
                                      std::to_string(int(stage));
            StoreSnapshot snapshot(store, c.id, c.forceNewId);
            auto edited = std::make_shared<clsEvent>();
            edited->IDCode = c.id;
            if (stage == Stage::Stored) {
                ASSERT_TRUE(store.StoreRecord(edited, c.forceNewId)) << where;
            }
            if (stage == Stage::TakenOut)
                store.AllEvents.Remove(at);
            snapshot.Restore();
            expectAsBefore(where);
        }
}

TEST_F(StoreSnapshotTest, TheWholeStoreComesBackAfterAnyChange)
{
    StoreSnapshot snapshot(store);
    // Position 2 is removed and a blank event is appended; Restore must undo both changes.
    store.AllEvents.Remove(2);
    store.AllEvents.Add(std::make_shared<clsEvent>());
    snapshot.Restore();
    expectAsBefore("whole");
}

} // namespace
