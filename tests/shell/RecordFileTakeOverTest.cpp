#include "shell/RecordFileTakeOver.h"
#include "events/clsEvent.h"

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

// The events taken over that will never remind the user are named in the closing message, the
// first ten of them, and the rest counted.
TEST(RecordFileTakeOverTest, RepeatingEventsThatNeverFallDueAreNamed)
{
    const long today = 40000;
    Collection<std::shared_ptr<clsEvent>> events;
    const auto add = [&](const QString& desc, bool recurring, int16_t dayOfMonth, int16_t monthNumber,
                         bool deleted = false) {
        auto e = std::make_shared<clsEvent>();
        e->setDesc(desc);
        e->setRecurring(recurring);
        e->setRecurrenceType(rtMonthly);
        e->setDayOfMonth(dayOfMonth);
        e->setMonthNumber(monthNumber);
        e->Deleted = deleted;
        events.Add(e);
    };
    add("Rent", true, 31, 0);
    add("Dentist", true, 1, 13);
    add("Once", false, 31, 0);
    add("Gone", true, 31, 0, true);
    add("Bins", true, 0, 13);
    EXPECT_EQ(RecordFileTakeOver::NeverDue(events, today), QStringList({"Rent", "Bins"}));

    const QString done = RecordFileTakeOver::DoneMessage({});
    EXPECT_TRUE(
        done.startsWith("Your Zov2 database has been converted to the new XML format (events.xml)\r\n"));
    EXPECT_TRUE(done.endsWith("to recreate it from your original events.dat file."));
    const struct
    {
        QStringList descs;
        QString note;
    } cases[] = {
        {{"Rent"},
         "This repeating event never falls due as it is set, so it will never remind you: \"Rent\". It "
         "shows \"never due\" in the event list until you set how it repeats."},
        {{"Rent", "Bins"},
         "These repeating events never fall due as they are set, so they will never remind you: \"Rent\", "
         "\"Bins\". Each shows \"never due\" in the event list until you set how it repeats."},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         "These repeating events never fall due as they are set, so they will never remind you: \"1\", "
         "\"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\", \"9\", \"10\" and 2 more. Each shows \"never "
         "due\" in the event list until you set how it repeats."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordFileTakeOver::DoneMessage(c.descs), done + "\r\n\r\n" + c.note)
            << c.note.toStdString();
}

} // namespace
