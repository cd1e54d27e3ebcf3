#include "shell/RecordFileTakeOver.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordFileTakeOverTest, TheRecordFileReplacesOnlyAMissingOrAnEmptyOlderEventFile)
{
    const QDateTime early(QDate(2026, 3, 1), QTime(9, 0));
    const QDateTime late = early.addSecs(60);
    const struct
    {
        const char* name;
        bool datExists;
        bool xmlExists;
        long xmlEvents;
        bool xmlDamaged;
        QDateTime datModified;
        QDateTime xmlModified;
        bool due;
    } cases[] = {
        {"no record file", false, false, 0, false, {}, {}, false},
        {"no event file", true, false, 0, false, late, {}, true},
        {"empty event file, record file newer", true, true, 0, false, late, early, true},
        {"empty event file, record file older", true, true, 0, false, early, late, false},
        {"empty event file, same time", true, true, 0, false, early, early, false},
        {"event file with events, record file newer", true, true, 1, false, late, early, false},
        {"damaged event file read as empty, record file newer", true, true, 0, true, late, early, false},
        {"empty event file, no record file", false, true, 0, false, {}, early, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFileTakeOver::Facts facts;
        facts.datExists = c.datExists;
        facts.xmlExists = c.xmlExists;
        facts.xmlEvents = c.xmlEvents;
        facts.xmlDamaged = c.xmlDamaged;
        facts.datModified = c.datModified;
        facts.xmlModified = c.xmlModified;
        EXPECT_EQ(RecordFileTakeOver::Due(facts), c.due);
    }
}

} // namespace
