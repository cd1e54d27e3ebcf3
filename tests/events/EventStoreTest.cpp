/*
 * Exercises the clsDbXml event store through the fixture's folder, context, settings and log. Most
 * tests write XML event files into the folder, load them into a store or into one of the context's
 * stores, and check the records, the log lines and the messages a ScopedPrompter records. The
 * cases cover byte-exact saving, field reading rules, ID lookup, failed and recovered saves, owner
 * edits, reading peers' files from a user list within limits, change detection, exporting shared
 * events, reading and writing large files on several threads, text sharing, and damaged files.
 */
#include "EventsTestBase.h"
#include "TempProgramFolder.h"
#include "ValuePrint.h"
#include "events/AppContext.h"
#include "events/DamagedEventFile.h"
#include "events/SharedFolderFile.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "events/modZovSubs.h"
#include "foundation/FileFaults.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"
#include "runtime/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fixture sets the user to "Bob" and builds the context's stores before each test. Several
// checks depend on that name: an owner of "Single" or an empty owner reads back as "Bob", and
// "Shared_Bob.xml" is the user's own file.
class EventStoreTest : public EventsTestBase
{
protected:
    // The owner is set before the stores are created, so the stores are built with "Bob" already
    // set as the user.
    void SetUp() override
    {
        settings.sSet("Owner", QString("Bob"));
        // Makes the LocalEvents, ExpiredEvents and SharedEvents stores that the tests reach
        // through ctx. The failed-save test calls it again for each row, so every row starts on
        // stores made anew.
        ctx.CreateStores();
    }
    // The texts of the log's lines, without number and time.
    QStringList logTexts() const
    {
        // Reads log.txt as Latin-1, splits it on CRLF and drops empty pieces, then keeps
        // everything after the first ", ". A line "N T, Found shared database ann" becomes "Found
        // shared database ann". Text that itself holds ", " stays whole, because section(", ", 1)
        // keeps every field from the second on.
        QStringList out;
        for (const QString& line :
             QString::fromLatin1(folder.read("log.txt")).split("\r\n", Qt::SkipEmptyParts))
            out << line.section(", ", 1);
        return out;
    }
    // Wraps the given field bytes in one Zov2 root with one EVENT element, using CRLF and tabs as
    // the store writes them. Reading tests can then hand-craft a single event.
    static QByteArray element(const QByteArray& fields)
    {
        return "<Zov2>\r\n\t<EVENT>\r\n" + fields + "\r\n\t</EVENT>\r\n</Zov2>\r\n";
    }
    // Changes only the modification time. DatabaseChanged and LoadDBIfChanged then see the file as
    // rewritten by someone else. An ASSERT failure here returns only from this helper.
    void setTime(const QString& name, const QDateTime& when) const
    {
        QFile f(folder.file(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }
};

// Pins down the exact file format in four ways. Flags are written as -1 or 0. Dates are written as
// yyyy-MM-dd and times as a day plus hh:mm. Desc and ShareNames are percent-encoded, while path
// fields are written raw. Each event sits in its own Zov2 root.
TEST_F(EventStoreTest, WritesTheEventFileByteForByte)
{
    clsDbXml store(ctx);
    store.SetDBFilename(folder.file("Events.xml"));
    ASSERT_TRUE(store.SaveDB());
    // A store with no events writes only the 45-byte declaration. Later tests use the same value
    // as the "empty file" result.
    EXPECT_EQ(folder.read("Events.xml"), kDeclaration);
    EXPECT_EQ(kDeclaration.size(), 45);

    // Every field is set to a value that differs from its default, so a field that is dropped or
    // misplaced changes the bytes.
    auto e = std::make_shared<clsEvent>();
    e->IDCode = "012345";
    e->setAlarmSet(true);
    // AlarmTime keeps both date and minute. DueTime, built from TimeSerial alone, is written on
    // the zero day 1899-12-30, as the expected bytes show.
    e->setAlarmTime(OleDate::FromQDateTime(QDateTime(QDate(2026, 12, 14), QTime(9, 45))));
    e->setDaynumber(2);
    e->setDayOfMonth(15);
    e->setDayOfWeek(3);
    e->setDaysLeft(-4);
    e->setDaysWarning(7);
    e->MailSent = true;
    // Space, <, >, %, CRLF and é all have to survive encoding. The expected Desc shows them as
    // %20, %3C, %3E, %25, %0D%0A and %E9, so é is written as its single Latin-1 byte.
    e->setDesc(QString::fromUtf8("Pay <rent> 50% now\r\nCaf\u00E9"));
    e->setDueDate(OleDate::DateSerial(2026, 12, 15));
    e->setDueTime(OleDate::TimeSerial(10, 30, 0));
    e->setLayer(5);
    e->setSharedLayerName("Work");
    e->setEmail("a@b.c");
    e->setMinutesWarning(15);
    e->setMonthNumber(12);
    e->setOwner("Bob");
    e->setPeriod(2);
    e->setRecurrenceType(3);
    e->setRecurring(true);
    e->setStartDate(OleDate::DateSerial(2026, 1, 5));
    e->setWeekDays(42);
    e->SharedEvent = true;
    e->ExecFile = true;
    e->setFilename("/home/bob/run me.sh");
    // Unlike Desc, WavFile and Filename are not percent-encoded. The space stays a space and é is
    // the raw byte \xE9 in the file.
    e->setWavFile(QString::fromUtf8("/snd/\u00E9 b.wav"));
    e->PlayWav = true;
    e->ShareWithSpecific = true;
    e->setShareNames("ann\r\ncid\r\n");
    // The event already carries IDCode "012345", and the expected bytes show that StoreRecord
    // keeps it.
    store.StoreRecord(e);
    auto second = event("x");
    second->IDCode = "000007";
    store.StoreRecord(second);
    ASSERT_TRUE(store.SaveDB());

    // Only the first event is spelled out. The trailing "<Zov2>\r\n" is the start of the second
    // event's own root, and the comparison below covers just this prefix.
    const QByteArray expected = kDeclaration +
                                "<Zov2>\r\n"
                                "\t<EVENT>\r\n"
                                "\t\t<IDCode>012345</IDCode>\r\n"
                                "\t\t<AlarmSet>-1</AlarmSet>\r\n"
                                "\t\t<AlarmTime>2026-12-14 09:45</AlarmTime>\r\n"
                                "\t\t<DayNumber>2</DayNumber>\r\n"
                                "\t\t<DayOfMonth>15</DayOfMonth>\r\n"
                                "\t\t<DayOfWeek>3</DayOfWeek>\r\n"
                                "\t\t<DaysLeft>-4</DaysLeft>\r\n"
                                "\t\t<DaysWarning>7</DaysWarning>\r\n"
                                "\t\t<Deleted>0</Deleted>\r\n"
                                "\t\t<MailSent>-1</MailSent>\r\n"
                                "\t\t<Desc>Pay%20%3Crent%3E%2050%25%20now%0D%0ACaf%E9</Desc>\r\n"
                                "\t\t<DueDate>2026-12-15</DueDate>\r\n"
                                "\t\t<DueTime>1899-12-30 10:30</DueTime>\r\n"
                                "\t\t<Layer>5</Layer>\r\n"
                                "\t\t<SharedLayerName>Work</SharedLayerName>\r\n"
                                "\t\t<Email>a@b.c</Email>\r\n"
                                "\t\t<MinutesWarning>15</MinutesWarning>\r\n"
                                "\t\t<MonthNumber>12</MonthNumber>\r\n"
                                "\t\t<Owner>Bob</Owner>\r\n"
                                "\t\t<Period>2</Period>\r\n"
                                "\t\t<RecurrenceType>3</RecurrenceType>\r\n"
                                "\t\t<Recurring>-1</Recurring>\r\n"
                                "\t\t<StartDate>2026-01-05</StartDate>\r\n"
                                "\t\t<WeekDays>42</WeekDays>\r\n"
                                "\t\t<SharedEvent>-1</SharedEvent>\r\n"
                                "\t\t<ExecFile>-1</ExecFile>\r\n"
                                "\t\t<Filename>/home/bob/run me.sh</Filename>\r\n"
                                "\t\t<WavFile>/snd/\xE9 b.wav</WavFile>\r\n"
                                "\t\t<PlayWav>-1</PlayWav>\r\n"
                                "\t\t<ShareWithSpecific>-1</ShareWithSpecific>\r\n"
                                "\t\t<ShareNames>ann%0D%0Acid%0D%0A</ShareNames>\r\n"
                                "\t</EVENT>\r\n"
                                "</Zov2>\r\n"
                                "<Zov2>\r\n";
    const QByteArray written = folder.read("Events.xml");
    // The bytes past the prefix belong to the second event, "000007". The only check on them is
    // that the file ends with a closing root.
    EXPECT_EQ(written.left(expected.size()), expected);
    EXPECT_TRUE(written.endsWith("</Zov2>\r\n"));

    // Everything reads back as it was written.
    clsDbXml back(ctx);
    back.LoadDB(folder.file("Events.xml"));
    ASSERT_EQ(back.RecordCount(), 2);
    // Items are numbered from 1. Item(1) is the event with every field set, because it was stored
    // first.
    const auto r = back.AllEvents.Item(1);
    EXPECT_EQ(r->Desc(), e->Desc());
    EXPECT_EQ(r->ShareNames(), e->ShareNames());
    EXPECT_EQ(r->WavFile(), e->WavFile());
    EXPECT_EQ(r->AlarmTime(), e->AlarmTime());
    EXPECT_EQ(r->DueTime(), e->DueTime());
    EXPECT_EQ(r->StartDate(), e->StartDate());
    EXPECT_EQ(r->DaysLeft(), -4);
    EXPECT_EQ(r->WeekDays(), 42);
    EXPECT_TRUE(r->PlayWav && r->ExecFile && r->SharedEvent && r->ShareWithSpecific && r->MailSent);
    // Serialising the loaded store must give back the saved file exactly. Any field that is read
    // or re-encoded differently would break this.
    EXPECT_EQ(back.FileBytes(), written) << "load and save are each other's inverse";
    // A clean load adds no pending log actions. The reading-rules test counts these actions to see
    // fields that failed.
    EXPECT_EQ(log.PendingActions(), 0);
}

// Table of reading rules, one case per rule. Each case loads a single event and checks the fields
// that were read, plus how many pending log actions the load added.
TEST_F(EventStoreTest, ReadingRules)
{
    struct Case
    {
        const char* what;
        QByteArray fields;
        std::function<bool(const clsEvent&)> check;
        // The number of log actions this case's load should add. Fields that cannot be read count,
        // as do some that are missing. The "missing date" case with only an IDCode adds exactly
        // one.
        int trailEntries;
    } cases[] = {
        {"flags read true only for -1",
         "<AlarmSet>1</AlarmSet><Recurring>True</Recurring><PlayWav>-1</PlayWav><DueDate>2026-01-01</"
         "DueDate>",
         [](const clsEvent& e) { return !e.AlarmSet() && !e.Recurring() && e.PlayWav; }, 0},
        {"a missing date costs one entry, a missing text none", "<IDCode>000001</IDCode>",
         [](const clsEvent& e) { return e.DueDate().IsZero() && e.Desc().isEmpty(); }, 1},
        {"tags are found without regard to case",
         "<idcode>000002</idcode><DESC>a%20b</DESC><duedate>2026-03-04</duedate><daynumber>3</daynumber>",
         [](const clsEvent& e) {
             // Tag names match whatever their case, and the percent-encoded "a%20b" decodes to "a
             // b".
             return e.IDCode == "000002" && e.Desc() == "a b" && e.Daynumber() == 3 &&
                    e.DueDate() == OleDate::DateSerial(2026, 3, 4);
         },
         0},
        {"a number that is no number keeps 0 and costs an entry",
         "<Layer>abc</Layer><Period>70000</Period><DueDate>2026-01-01</DueDate>",
         [](const clsEvent& e) { return e.Layer() == 0 && e.Period() == 0; }, 2},
        {"the first of repeated tags counts; unknown tags are ignored",
         "<Desc>one</Desc><Desc>two</Desc><Colour>red</Colour><DueDate>2026-01-01</DueDate>",
         [](const clsEvent& e) { return e.Desc() == "one"; }, 0},
        {"a time part of a date is dropped", "<DueDate>2026-05-06 13:14</DueDate>",
         [](const clsEvent& e) { return e.DueDate() == OleDate::DateSerial(2026, 5, 6); }, 0},
        {"an unset owner becomes the user", "<Owner>Single</Owner><DueDate>2026-01-01</DueDate>",
         [](const clsEvent& e) { return e.Owner() == "Bob"; }, 0},
        {"an empty owner becomes the user", "<Owner></Owner><DueDate>2026-01-01</DueDate>",
         [](const clsEvent& e) { return e.Owner() == "Bob"; }, 0},
        {"a bad date is a failure", "<DueDate>2026-02-30</DueDate>",
         [](const clsEvent& e) { return e.DueDate().IsZero(); }, 1},
        {"flags, dates and numbers lose further copies of their own tags, as texts do",
         "<DueDate><DueDate>2008-04-20</DueDate><AlarmSet><alarmset>-1</AlarmSet>"
         "<AlarmTime><AlarmTime>2008-04-20 10:30</ALARMTIME><Layer><Layer>3</Layer>"
         "<Email><Email>a@b.c</Email>",
         [](const clsEvent& e) {
             // Each value here starts with a second copy of its own opening tag, and the
             // lower-case <alarmset> and the closing </ALARMTIME> are mixed case. The reader drops
             // the extra copy and still reads -1, the date and 10:30, the layer 3 and the address.
             return e.DueDate() == OleDate::DateSerial(2008, 4, 20) && e.AlarmSet() &&
                    e.AlarmTime().MinuteOfDay() == 10 * 60 + 30 && e.Layer() == 3 && e.Email() == "a@b.c";
         },
         0},
    };
    // Date fields other than DueDate are written in every case but the one that tests them.
    const QByteArray otherDates =
        "<AlarmTime>1899-12-30 00:00</AlarmTime><DueTime>1899-12-30 00:00</DueTime>"
        "<StartDate>1899-12-30</StartDate><DayOfMonth>0</DayOfMonth><DayOfWeek>0</DayOfWeek>"
        "<DaysLeft>0</DaysLeft><DaysWarning>0</DaysWarning><MinutesWarning>0</MinutesWarning>"
        "<MonthNumber>0</MonthNumber><RecurrenceType>0</RecurrenceType>"
        "<WeekDays>0</WeekDays>";
    // Each case gets otherDates plus any of DayNumber, Layer and Period that it lacks, set to 0.
    // That way only the fields the case is about can add log actions. The presence check is done
    // in lower case, so the case's "<daynumber>" counts as present.
    for (const auto& c : cases) {
        QByteArray fields = c.fields + otherDates;
        // Example: the case with "<Layer>abc</Layer><Period>70000</Period>" already has Layer and
        // Period, so only "<DayNumber>0</DayNumber>" is added. insert(1, '/') turns "<Layer>" into
        // "</Layer>".
        for (const char* tag : {"<DayNumber>", "<Layer>", "<Period>"})
            if (!fields.toLower().contains(QByteArray(tag).toLower()))
                fields += QByteArray(tag) + "0" + QByteArray(tag).insert(1, '/');
        folder.write("Events.xml", kDeclaration + element(fields));
        // The pending count is taken just before the load, so the difference counts only this
        // case's actions. WriteActionsToLog then writes them out before the next case.
        const qsizetype before = log.PendingActions();
        clsDbXml store(ctx);
        store.LoadDB(folder.file("Events.xml"));
        ASSERT_EQ(store.RecordCount(), 1) << c.what;
        EXPECT_TRUE(c.check(*store.AllEvents.Item(1))) << c.what;
        EXPECT_EQ(log.PendingActions() - before, c.trailEntries) << c.what;
        log.WriteActionsToLog();
    }
}

// Pieces are cut only at the upper-case "</EVENT>". The lower-case file has none, so it is one
// piece. Because the first of repeated tags wins, that piece yields one event with desc "a" and
// the first due date.
TEST_F(EventStoreTest, PiecesAreCutAtTheClosingEventMarkOnly)
{
    // Lower-case closing marks are not found by the cut: one event from the first copies.
    folder.write("lower.xml", kDeclaration +
                                  "<zov2><event><desc>a</desc><duedate>2026-01-01</duedate></event></zov2>"
                                  "<zov2><event><desc>b</desc><duedate>2026-01-02</duedate></event></zov2>");
    clsDbXml store(ctx);
    store.LoadDB(folder.file("lower.xml"));
    ASSERT_EQ(store.RecordCount(), 1);
    EXPECT_EQ(store.AllEvents.Item(1)->Desc(), "a");

    // Deleted events are not taken; text after the last event is ignored.
    folder.write("two.xml",
                 kDeclaration + element("<Desc>keep</Desc><DueDate>2026-01-01</DueDate>") +
                     element("<Desc>gone</Desc><Deleted>-1</Deleted><DueDate>2026-01-01</DueDate>") +
                     "trailing junk");
    // Loading the same store again replaces what it held. The deleted event is skipped, so only
    // "keep" remains.
    store.LoadDB(folder.file("two.xml"));
    ASSERT_EQ(store.RecordCount(), 1);
    EXPECT_EQ(store.AllEvents.Item(1)->Desc(), "keep");
    // A file that does not exist leaves the store empty rather than keeping the previous load.
    store.LoadDB(folder.file("missing.xml"));
    EXPECT_EQ(store.RecordCount(), 0);
}

// Three events owned by Cid. A plain store keeps all of them. The shared store keeps an event
// restricted to named users only if the user is among those names. It keeps an event with no such
// restriction, moving it to the user's category with the same name.
TEST_F(EventStoreTest, SharedStoreFiltersAndRefilesEvents)
{
    auto onlyAnn = event("for ann only", "Cid", 0);
    onlyAnn->ShareWithSpecific = true;
    // "bobby" does not count as "Bob": names are matched whole, not by prefix.
    onlyAnn->setShareNames("ann\r\nbobby\r\n");
    auto forBob = event("for bob", "Cid", 0);
    forBob->ShareWithSpecific = true;
    // "BOB", with no trailing CRLF, still matches: names match without regard to case, and the
    // last name needs no line end.
    forBob->setShareNames("ann\r\nBOB");
    auto work = event("work", "Cid", 4);
    work->setSharedLayerName("Work");
    clsDbXml writer(ctx);
    writer.SetDBFilename(folder.file("Shared_Cid.xml"));
    for (auto& e : {onlyAnn, forBob, work})
        writer.StoreRecord(e);
    writer.SaveDB();

    clsDbXml local(ctx);
    local.LoadDB(folder.file("Shared_Cid.xml"));
    EXPECT_EQ(local.RecordCount(), 3) << "only the shared store filters";

    clsDbXml& shared = *ctx.SharedEvents;
    // The same file loaded into the shared store drops "for ann only". That leaves "for bob" first
    // and "work" second.
    shared.LoadDB(folder.file("Shared_Cid.xml"));
    ASSERT_EQ(shared.RecordCount(), 2);
    EXPECT_EQ(shared.AllEvents.Item(1)->Desc(), "for bob");
    // "work" had layer 4 in Cid's file. It reads back as 19, the user's category named "Work", as
    // the category table confirms.
    EXPECT_EQ(shared.AllEvents.Item(2)->Layer(), 19) << "filed under the user's own category of that name";
    EXPECT_EQ(ctx.CategoryTable->Layer(19), "Work");
}

// Lets StoreRecord choose IDs for 2000 events, then checks lookup of a deleted entry and what
// storing an existing event again does.
TEST_F(EventStoreTest, IdsAreSixDigitsUniqueAndStoringAgainMovesToTheEnd)
{
    clsDbXml store(ctx);
    QSet<QString> ids;
    // Each event is made without an ID, so StoreRecord assigns one. Every assigned ID must be six
    // characters long and distinct from all the others.
    for (int i = 0; i < 2000; ++i) {
        auto e = event(QString::number(i));
        ASSERT_TRUE(store.StoreRecord(e));
        EXPECT_EQ(e->IDCode.size(), 6);
        ids.insert(e->IDCode);
    }
    EXPECT_EQ(ids.size(), 2000);
    // Item(1) is marked deleted only in memory. ReadEvent still returns it, so lookup does not
    // skip deleted entries.
    auto first = store.AllEvents.Item(1);
    first->Deleted = true;
    EXPECT_EQ(store.ReadEvent(first->IDCode), first) << "deleted entries are still found";
    first->Deleted = false;
    // Storing an event that is already present moves it to the last position instead of adding a
    // copy, so the count stays 2000.
    store.StoreRecord(first);
    EXPECT_EQ(store.AllEvents.Item(store.AllEvents.Count()), first);
    EXPECT_EQ(store.RecordCount(), 2000);
    // "999999" is not among the 2000 IDs assigned here, so the lookup finds nothing.
    EXPECT_EQ(store.ReadEvent("999999"), nullptr);
}

// Each ID is found at its first entry: after a load (which indexes as it reads), after storing an
// event again (which moves it to the end and every later entry up one) and after changes made to
// the collection itself. IDs of six digits, of other lengths, of letters and signs; with and
// without two entries of one ID; read as written, and read event by event after a field that
// cannot be read (each way takes the IDs' numbers while it makes the events).
TEST_F(EventStoreTest, EveryIdIsFoundAtItsFirstEntryAfterLoadsStoresAndOutsideChanges)
{
    // Three files of hand-set IDs. The first has six-digit, shorter, longer and lettered IDs. The
    // second repeats "000007" at entries 1 and 4. The third adds a negative number, a seven-digit
    // ID, a mixed "12a456" and "000000", plus one field that cannot be read.
    const struct
    {
        std::vector<const char*> ids;
        bool badField;
    } files[] = {
        {{"000007", "100000", "42", "abc", "999999", "0000001", "000008"}, false},
        {{"000007", "100000", "42", "000007", "abc", "999999", "0000001"}, false},
        {{"-12345", "000007", "abc", "1000000", "000007", "12a456", "000000"}, true},
    };
    // Every file goes through the same load, store-again, add and remove steps, each followed by a
    // full lookup check.
    for (const auto& file : files) {
        {
            clsDbXml writer(ctx);
            writer.SetDBFilename(folder.file("Events.xml"));
            for (size_t i = 0; i < file.ids.size(); ++i) {
                auto e = event(QStringLiteral("event %1").arg(i));
                e->IDCode = file.ids[i];
                // Adding to the collection directly keeps each listed ID as given, duplicates
                // included.
                writer.AllEvents.Add(e);
            }
            ASSERT_TRUE(writer.SaveDB());
        }
        // "<Period>0</Period>" is 18 bytes. Replacing its last occurrence with "abc" makes the
        // last event hold a field that cannot be read, which switches the reader to reading event
        // by event, as this test's opening comment describes.
        if (file.badField) {
            QByteArray bytes = folder.read("Events.xml");
            const qsizetype at = bytes.lastIndexOf("<Period>0</Period>");
            ASSERT_GE(at, 0);
            folder.write("Events.xml", bytes.replace(at, 18, "<Period>abc</Period>"));
        }
        clsDbXml store(ctx);
        store.LoadDB(folder.file("Events.xml"));
        ASSERT_EQ(store.RecordCount(), qsizetype(file.ids.size()));
        // Every ID names the event of its first entry, whatever the steps before.
        const auto expectFirstEntries = [&](const char* step) {
            // For each entry, the inner loop picks the earlier entry with the same ID, or the
            // entry itself if there is none. In these files an ID appears at most twice, so that
            // is the first entry of the ID, and ReadEvent must return it.
            for (qsizetype at = store.AllEvents.Count(); at >= 1; --at) {
                const clsDbXml::EventPtr& e = store.AllEvents.Item(at);
                qsizetype first = at;
                for (qsizetype i = 1; i < at; ++i)
                    if (store.AllEvents.Item(i)->IDCode == e->IDCode)
                        first = i;
                EXPECT_EQ(store.ReadEvent(e->IDCode), store.AllEvents.Item(first))
                    << step << " " << e->IDCode.toStdString();
            }
            // These IDs must not be found unless the file itself lists them. "1000000" is in the
            // third file and is skipped there. "7" must not match "000007", so numbers are not
            // compared by value.
            for (const char* missing : {"7", "000009", "", "ABC", "1000000"}) {
                if (std::find(file.ids.begin(), file.ids.end(), std::string_view(missing)) ==
                    file.ids.end()) {
                    EXPECT_EQ(store.ReadEvent(missing), nullptr) << step << " " << missing;
                }
            }
        };
        expectFirstEntries("loaded");
        // A copy of the first entry for ids[1]. Storing it replaces that entry and moves it to the
        // end, which shifts every later entry up one position.
        auto again = std::make_shared<clsEvent>(*store.ReadEvent(file.ids[1]));
        again->setDesc("stored again");
        ASSERT_TRUE(store.StoreRecord(again));
        EXPECT_EQ(store.AllEvents.Item(store.AllEvents.Count()), again);
        expectFirstEntries("stored again");
        // Added straight to the collection, bypassing StoreRecord, yet the ID must be found.
        // Changes made to AllEvents keep lookup current too.
        auto added = event("added to the collection");
        added->IDCode = "555555";
        store.AllEvents.Add(added);
        expectFirstEntries("added");
        // Removing the first entry moves every later entry up one. Each lookup must follow.
        store.AllEvents.Remove(1);
        expectFirstEntries("removed");
        EXPECT_TRUE(store.HasLiveID("555555"));
        EXPECT_FALSE(store.HasID("000009"));
    }
}

// Fills the store by hand with 100,001 entries whose IDs run from "000000" to "100000".
// StoreRecord must then refuse a new event and log why, rather than assign a duplicate.
TEST_F(EventStoreTest, AFullStoreRefusesNewIdsCleanly)
{
    clsDbXml store(ctx);
    for (long n = 0; n <= 100000; ++n) {
        auto e = std::make_shared<clsEvent>();
        e->IDCode = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        store.AllEvents.Add(e);
    }
    // The new event has no ID, and the store refuses to assign one, so StoreRecord returns false.
    EXPECT_FALSE(store.StoreRecord(std::make_shared<clsEvent>()));
    EXPECT_TRUE(log.CurrentAction().contains("No free event ID left"));
    // Entries are numbered from 1 and n starts at 0, so entry 50000 holds n = 49999. Its removal
    // frees exactly "049999", which is the ID the next event receives.
    store.AllEvents.Remove(50000);
    auto e = std::make_shared<clsEvent>();
    EXPECT_TRUE(store.StoreRecord(e));
    EXPECT_EQ(e->IDCode, "049999");
}

// The fault lasts only for the ScopedFileFaults scope. While it is active, every write fails with
// DiskFull.
TEST_F(EventStoreTest, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    clsDbXml store(ctx);
    store.SetDBFilename(folder.file("Events.xml"));
    store.StoreRecord(event("old"));
    ASSERT_TRUE(store.SaveDB());
    const QByteArray old = folder.read("Events.xml");
    store.StoreRecord(event("new"));
    {
        ScopedFileFaults faults({[](const QString&) { return rterr::DiskFull; }, {}});
        EXPECT_FALSE(store.SaveDB());
    }
    // The failed save leaves the file with the bytes of the last good save, not half-written new
    // ones.
    EXPECT_EQ(folder.read("Events.xml"), old);
    EXPECT_TRUE(logTexts().last().startsWith("Unable to write events to "));
    // DatabaseChanged compares against the file date the store last recorded. The failed save did
    // not touch the file, so there is nothing to report.
    EXPECT_FALSE(store.DatabaseChanged()) << "the file date is what is on disk";
}

// A save of the user's events that fails tells the user once, naming the file and the reason; the
// old file stays, the events stay in the store for the next change's save, and a save that works
// makes the next failure told again.
TEST_F(EventStoreTest, AFailedSaveOfTheUsersEventsIsToldOnceAndItsLandingToo)
{
    // One way to make the user's store file unwritable. breakIt applies it after a good save and
    // mend undoes it. told is the reason the message must name.
    struct Row
    {
        const char* what;
        // Picks ExpiredEvents instead of LocalEvents, which also changes the message's opening to
        // "Your expired events".
        bool expired;
        const char* file;
        std::function<void(const QString& path)> breakIt; // the file cannot be written from here on
        std::function<void(const QString& path)> mend;
        QString told; // the message, after "could not be saved to " and the file
    };
    // Declared before rows so the lambdas can capture it by reference. breakIt installs a fault
    // set in it and mend resets it, which ends the fault.
    std::unique_ptr<ScopedFileFaults> faults;
    // The fourth row opens the parent folder to all users with mode 0777 and restores 0700
    // afterwards. The message then names the data folder as lying inside a folder others can write
    // to.
    std::vector<Row> rows = {
        {"the folder gone", false, "data/Events.xml",
         [&](const QString&) { QDir(folder.file("data")).removeRecursively(); },
         [&](const QString&) { QDir(folder.path()).mkdir("data"); }, ": its folder does not exist."},
        {"the disk full", true, "Expired.xml",
         [&](const QString& path) {
             // The fault returns DiskFull only for this store's path and 0 for every other file.
             faults = std::make_unique<ScopedFileFaults>(
                 FileFaults{[path](const QString& p) { return p == path ? rterr::DiskFull : 0; }, {}});
         },
         [&](const QString&) { faults.reset(); }, ": the disk is full."},
        {"a read-only file that cannot be made writable", false, "Events.xml",
         [&](const QString& path) {
             // FileFaults' second member marks the path as read-only and unable to be made
             // writable, which the message reports.
             faults = std::make_unique<ScopedFileFaults>(
                 FileFaults{{}, [path](const QString& p) { return p == path; }});
         },
         [&](const QString&) { faults.reset(); }, ": it is read-only and could not be made writable."},
        {"a folder above opened to other users", false, "data/Events.xml",
         [&](const QString&) { ::chmod(QFile::encodeName(folder.path()).constData(), 0777); },
         [&](const QString&) { ::chmod(QFile::encodeName(folder.path()).constData(), 0700); },
         ": its folder " + folder.file("data") + " lies in a folder other users can write to."},
    };
    // Another account that moved the folder away and made its own in its place.
    if (::geteuid() == 0)
        rows.push_back({"the folder replaced by another account's", true, "data/Expired.xml",
                        [&](const QString&) {
                            // Only root can hand a folder to another account with chown, so this
                            // row exists only when running as root. The original folder is moved
                            // aside so that mend can put it back.
                            QDir(folder.path()).rename("data", "data.moved");
                            QDir(folder.path()).mkdir("data");
                            ::chown(QFile::encodeName(folder.file("data")).constData(), 65534, 65534);
                        },
                        [&](const QString&) {
                            QDir(folder.file("data")).removeRecursively();
                            QDir(folder.path()).rename("data.moved", "data");
                        },
                        ": its folder " + folder.file("data") + " belongs to another user."});
    // Each row runs save, break, two failed saves, mend, a good save, then break again.
    // SCOPED_TRACE tags any failure with the row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Records every message shown to the user during this row.
        ScopedPrompter prompts;
        ctx.CreateStores();
        clsDbXml& store = row.expired ? *ctx.ExpiredEvents : *ctx.LocalEvents;
        const QString path = folder.file(row.file);
        // Rows whose file is under "data" need the folder to exist before the first save.
        QDir(folder.path()).mkpath(QFileInfo(path).path());
        store.SetDBFilename(path);
        store.StoreRecord(event("old"));
        ASSERT_TRUE(store.SaveDB());
        const QByteArray old = folder.read(row.file);

        // Two failed saves with a change before each, but the check below expects exactly one
        // message. A repeated failure is not told again.
        row.breakIt(path);
        store.StoreRecord(event("new"));
        EXPECT_FALSE(store.SaveDB());
        store.StoreRecord(event("newer"));
        EXPECT_FALSE(store.SaveDB());
        const QString what = row.expired ? "Your expired events" : "Your events";
        EXPECT_EQ(prompts->MessageTexts(),
                  QStringList{what + " could not be saved to " + path + row.told +
                              "\r\nThe file keeps the events of its last save. Zov2 keeps your changes and "
                              "saves them as soon as it can: it tries again in a while, at your next change "
                              "and when it ends, and tells you once they are saved."});
        // In the folder-gone row the file vanished with its folder, so its contents can be
        // compared only where it still exists.
        if (QFile::exists(path)) {
            EXPECT_EQ(folder.read(row.file), old);
        }

        // After the mend, one good save writes every change held since the failures, in order:
        // "new" and "newer" from the failed saves as well as "later".
        row.mend(path);
        store.StoreRecord(event("later"));
        EXPECT_TRUE(store.SaveDB());
        QStringList descs;
        for (const auto& e : Reload(row.file))
            descs << e->Desc();
        EXPECT_EQ(descs, (QStringList{"old", "new", "newer", "later"}));
        // Message two reports that the waiting changes have now been saved.
        ASSERT_EQ(prompts->Messages().size(), 2u);
        EXPECT_EQ(prompts->MessageTexts()[1],
                  what + " are saved to " + path + " again: the changes that waited are in the file now.");

        // Breaking the file again produces a third message, because the good save in between
        // allows the next failure to be told.
        row.breakIt(path);
        EXPECT_FALSE(store.SaveDB());
        EXPECT_EQ(prompts->Messages().size(), 3u) << "a save that worked makes the next failure told";
        // Mended so the next row starts without this row's fault, folder or permissions.
        row.mend(path);
    }
}

// Owner edits on the expired store. The file is checked by loading it into a second store.
TEST_F(EventStoreTest, OwnerOperations)
{
    clsDbXml& store = *ctx.ExpiredEvents;
    store.SetDBFilename(folder.file("Expired.xml"));
    store.StoreRecord(event("mine", "Bob"));
    store.StoreRecord(event("theirs", "Ann"));
    store.SaveDB();

    // Name matching ignores spaces around the name and case: " bob " renames "Bob" but leaves
    // "Ann".
    store.RenameOwner(" bob ", "Robert");
    EXPECT_EQ(store.AllEvents.Item(1)->Owner(), "Robert");
    EXPECT_EQ(store.AllEvents.Item(2)->Owner(), "Ann");
    // An empty owner name leaves Ann's event undeleted.
    store.WipeAllButThisOwner("");
    EXPECT_FALSE(store.AllEvents.Item(2)->Deleted);
    // The check is "ann" in lower case. The file read back holds only Robert's event, so the
    // removal reached the file.
    store.WipeRecordsByOwner("ann");
    clsDbXml back(ctx);
    back.LoadDB(folder.file("Expired.xml"));
    ASSERT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.AllEvents.Item(1)->Owner(), "Robert");

    // Every owner is written as "Single", which the reading rules turn into the user, "Bob", when
    // read back.
    store.SetAllToSingleUser();
    back.LoadDB(folder.file("Expired.xml"));
    EXPECT_EQ(back.AllEvents.Item(1)->Owner(), "Bob") << "Single reads back as whoever the user is";
    store.DeleteRecord("nope");
    EXPECT_TRUE(folder.read("Expired.xml").contains("<Owner>Single</Owner>"))
        << "an unknown ID still rewrites";
    // Deleting the only event in the second store rewrites the shared file with no events, which
    // leaves just the 45-byte declaration.
    back.DeleteRecord(back.AllEvents.Item(1)->IDCode);
    EXPECT_EQ(folder.read("Expired.xml"), kDeclaration);
}

// Reads the peers named in a user list into the shared store and checks each logged step, then
// which file changes DatabaseChanged notices.
TEST_F(EventStoreTest, LoadMultipleReadsTheOtherUsersAndLogsEachStep)
{
    QDir(folder.path()).mkdir("shared");
    settings.sSet("SharedDataPath", folder.file("shared"));
    const QString shared = folder.file("shared") + "/";
    clsDbXml writer(ctx);
    // Ann's file holds one event. The same writer then saves that event into Bob's file too, so a
    // load that took Bob's file would show two events.
    writer.SetDBFilename(shared + "Shared_ann.xml");
    writer.StoreRecord(event("from ann", "ann"));
    writer.SaveDB();
    writer.SetDBFilename(shared + "Shared_Bob.xml");
    writer.SaveDB();
    // The list mixes an LF line ending, blank and whitespace-only lines, the user's name with
    // spaces and in upper case, a missing peer, and a name with a path in it. The log below shows
    // that blank lines leave no trace.
    folder.write("shared/ZovShared.ini", "ann\n\r\n  BOB \r\n   \r\ncid\r\n../evil\r\n");
    // Marks where this test's log lines begin. The comparison below skips the earlier lines by
    // count.
    log.LogEvent("start", true);

    clsDbXml& store = *ctx.SharedEvents;
    store.LoadMultiple(shared + "ZovShared.ini");
    ASSERT_EQ(store.RecordCount(), 1);
    EXPECT_EQ(store.AllEvents.Item(1)->Desc(), "from ann");
    // After loading the peers, the store's file name is set to the user's own shared file.
    EXPECT_EQ(store.DBFilename(), shared + "Shared_Bob.xml");
    const QStringList expected = {
        "start",
        "Found shared database ann",
        "Loading from " + shared + "Shared_ann.xml",
        "Found shared database   BOB ",
        "Not loading - belongs to current user (Bob)",
        "Found shared database cid",
        shared + "Shared_cid.xml not found. Setting null refresh date.",
        "Found shared database ../evil",
        "Not loading - not a valid user ID: ../evil",
        "Setting Database filename to Shared_Bob.xml",
    };
    // "  BOB " is logged with its spaces but is still recognised as the current user, and
    // "../evil" is rejected as a user ID instead of being used as a file name.
    EXPECT_EQ(logTexts().mid(6), expected);

    EXPECT_FALSE(store.DatabaseChanged());
    // Bob's file is not among the files the shared store reads, so rewriting it changes nothing.
    writer.SaveDB(); // the user's own file is not watched
    EXPECT_FALSE(store.DatabaseChanged());
    // Cid's file was missing at load. Its appearing counts as a change.
    folder.write("shared/Shared_cid.xml", kDeclaration);
    EXPECT_TRUE(store.DatabaseChanged()) << "a listed file appeared";
    store.LoadMultiple(shared + "ZovShared.ini");
    // A new modification time on a file that was read counts as a change after a fresh load.
    setTime("shared/Shared_ann.xml", QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    EXPECT_TRUE(store.DatabaseChanged()) << "a peer rewrote a listed file";
    // The user list is watched too: a user who comes or goes is read at the next refresh.
    store.LoadMultiple(shared + "ZovShared.ini");
    EXPECT_FALSE(store.DatabaseChanged());
    setTime("shared/ZovShared.ini", QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    EXPECT_TRUE(store.DatabaseChanged()) << "the user list changed";
}

// A peer's list of 100,000 names: the names beyond the most read are skipped and the user told once,
// naming them; the files the list names and the folder lacks are logged once, not at every refresh.
TEST_F(EventStoreTest, AUserListIsReadUpToItsMostNamesAndMissingFilesAreLoggedOnce)
{
    // A list of 100,000 names, read twice. Files exist only for user(most-1), the last name read,
    // and user(most), the first name skipped.
    ScopedPrompter prompts;
    settings.sSet("SharedDataPath", folder.file("shared"));
    const QString shared = folder.file("shared") + "/";
    // The cap on names read. Names user0 through user(most-1) are read, which is most names in
    // all.
    const int most = SharedFolderFile::kMostUserNames;
    ASSERT_TRUE(QDir().mkpath(shared));
    for (const int peer : {most - 1, most}) {
        clsDbXml writer(ctx);
        writer.SetDBFilename(shared + QString("Shared_user%1.xml").arg(peer));
        writer.StoreRecord(event(QString("from %1").arg(peer), QString("user%1").arg(peer)));
        writer.SaveDB();
    }
    QByteArray list;
    // Names are written one per line with CRLF, from "user0" to "user99999".
    for (int i = 0; i < 100000; ++i)
        list += "user" + QByteArray::number(i) + "\r\n";
    folder.write("shared/ZovShared.ini", list);

    clsDbXml& store = *ctx.SharedEvents;
    for (int refresh = 0; refresh < 2; ++refresh) {
        store.LoadMultiple(shared + "ZovShared.ini");
        ASSERT_EQ(store.RecordCount(), 1);
        EXPECT_EQ(store.AllEvents.Item(1)->Desc(), QString("from %1").arg(most - 1));
    }
    const QStringList lines = logTexts();
    // Of the names read, every one but user(most-1) has no file. That gives most-1 "not found"
    // lines across both refreshes, so each missing file is logged once.
    EXPECT_EQ(lines.filter(" not found. Setting null refresh date.").size(), most - 1);
    EXPECT_FALSE(lines.contains("Found shared database user" + QString::number(most)));
    // One report across both refreshes. It names the 100000-most skipped names by their first and
    // last.
    ASSERT_EQ(prompts->Reports().size(), 1u);
    EXPECT_TRUE(prompts->Reports()[0].prompt.endsWith(
        QString("skips the other %1, from user%2 to user99999.").arg(100000 - most).arg(most)))
        << prompts->Reports()[0].prompt.toStdString();
}

// Peers' files cost the events they hold, within a limit for all of them: files of events are kept
// only while the files before them leave room, and the user hears once which were not; sparse files
// that claim much and hold nothing but zeros (around a few events) cost nothing; a file over the
// limit of one file is not read.
TEST_F(EventStoreTest, PeersFilesAreReadWithinALimitForAllOfThem)
{
    // With SharedFileLimitMB at 1, one file may be up to 1 MB and all of them together 2 MB, as
    // the message checked below states.
    ScopedPrompter prompts;
    settings.sSet("SharedDataPath", folder.file("shared"));
    // Three files of about 800 KB each: 2 × 800 KB fits under 2 MB, but a third would make about
    // 2.4 MB.
    settings.sSet("SharedFileLimitMB", 1);
    const QString shared = folder.file("shared") + "/";
    ASSERT_TRUE(QDir().mkpath(shared));
    // Three files of some 800 KB of events each, each within the limit of one file (1 MB): two of
    // them fit within the limit for all (2 MB).
    QByteArray list;
    for (const char* name : {"e1", "e2", "e3"}) {
        clsDbXml writer(ctx);
        writer.SetDBFilename(shared + "Shared_" + name + ".xml");
        for (int i = 0; i < 290; ++i)
            writer.StoreRecord(event(QString("%1 %2 ").arg(name).arg(i) + QString(2400, 'x'), name));
        writer.SaveDB();
        const qint64 size = QFileInfo(shared + "Shared_" + name + ".xml").size();
        // 800 << 10 is 819,200 bytes and 1 << 20 is 1,048,576, so each file lies between 800 KB
        // and the 1 MB limit for one file.
        ASSERT_TRUE(size > 800 << 10 && size < 1 << 20) << size;
        list += QByteArray(name) + "\r\n";
    }
    // Zeros of 900 KB around a file of one event each, then 10 GB over the limit of one file.
    const QByteArray oneEvent = [&] {
        clsDbXml writer(ctx);
        writer.SetDBFilename(folder.file("one.xml"));
        writer.StoreRecord(event("among zeros", "z"));
        writer.SaveDB();
        return folder.read("one.xml");
    }();
    const struct
    {
        const char* name;
        qint64 bytes;
    } sparse[] = {{"z1", 900 << 10}, {"z2", 900 << 10}, {"z3", 900 << 10}, {"huge", qint64(10) << 30}};
    // ftruncate extends each file to its full size with zeros. pwrite then puts one whole event
    // file 450 KB in (450 << 10 = 460,800 bytes), surrounded by zeros.
    for (const auto& f : sparse) {
        QFile file(shared + "Shared_" + f.name + ".xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(::ftruncate(file.handle(), f.bytes), 0);
        ASSERT_EQ(::pwrite(file.handle(), oneEvent.constData(), size_t(oneEvent.size()), 450 << 10),
                  oneEvent.size());
        // Prepending puts these four files ahead of e1, e2 and e3 in the list. The events among
        // zeros must cost almost nothing, or they would crowd out e1 and e2.
        list.prepend(QByteArray(f.name) + "\r\n");
    }
    folder.write("shared/ZovShared.ini", list);

    clsDbXml& store = *ctx.SharedEvents;
    for (int refresh = 0; refresh < 2; ++refresh) {
        store.LoadMultiple(shared + "ZovShared.ini");
        QStringList kept;
        for (const auto& e : store.AllEvents)
            kept << e->Desc().section(' ', 0, 1);
        EXPECT_EQ(kept.filter("among zeros").size(), 3);
        EXPECT_EQ(kept.filter(QRegularExpression("^e1 ")).size(), 290);
        EXPECT_EQ(kept.filter(QRegularExpression("^e2 ")).size(), 290);
        // 3 events from the zero-filled files plus 290 from e1 and 290 from e2 make 583. e3 does
        // not fit, and "huge" exceeds the 1 MB limit for one file.
        EXPECT_EQ(kept.size(), 583);
    }
    // Only one message over two refreshes, ending with e3's path as the file that was left out.
    const QStringList told = prompts->MessageTexts().filter("together hold more than 2 MB of events");
    ASSERT_EQ(told.size(), 1) << prompts->MessageTexts().join('\n').toStdString();
    EXPECT_TRUE(told[0].endsWith("\r\n" + shared + "Shared_e3.xml")) << told[0].toStdString();
    EXPECT_TRUE(logTexts().contains("Not loading " + shared +
                                    "Shared_huge.xml: it is larger than the limit of 1 MB"));
}

// A store's own save does not count as a change. A new file time does, until LoadDBIfChanged reads
// the file again.
TEST_F(EventStoreTest, SingleFileChangeTest)
{
    clsDbXml store(ctx);
    store.SetDBFilename(folder.file("Events.xml"));
    store.SaveDB();
    EXPECT_FALSE(store.DatabaseChanged());
    store.LoadDBIfChanged(folder.file("Events.xml"));
    // Now the file's time differs from what the store recorded at its last load.
    setTime("Events.xml", QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    EXPECT_TRUE(store.DatabaseChanged());
    // This reload records the new time, so the file no longer counts as changed.
    store.LoadDBIfChanged(folder.file("Events.xml"));
    EXPECT_FALSE(store.DatabaseChanged());
}

// Saving LocalEvents also writes the user's shared events to Shared_Bob.xml, here in the folder.
// Events already in that file that belong to others stay.
TEST_F(EventStoreTest, SavingTheLocalStoreExportsItsSharedEvents)
{
    clsDbXml& local = *ctx.LocalEvents;
    local.SetDBFilename(folder.file("Events.xml"));
    ctx.CategoryTable->setLayer(3, "Garden");
    // Of the five events, only Bob's live ones in category 0 or marked shared are exported. A
    // private category, another owner or a deleted flag keeps an event out.
    auto category0 = event("shared category", "Bob", 0);
    auto marked = event("marked shared", "Bob", 3);
    marked->SharedEvent = true;
    auto privateOne = event("private", "Bob", 2);
    auto othersOwn = event("someone else's", "Ann", 0);
    auto deleted = event("deleted", "Bob", 0);
    for (auto& e : {category0, marked, privateOne, othersOwn, deleted})
        local.StoreRecord(e);
    // Deleted after storing, so it is still in the store when the save runs.
    deleted->Deleted = true;
    // Someone else's event already in the user's shared file stays there.
    clsDbXml writer(ctx);
    // Cid's event in Bob's shared file stays first, with its empty category name, after the
    // export.
    writer.SetDBFilename(folder.file("Shared_Bob.xml"));
    writer.StoreRecord(event("left by Cid", "Cid", 1));
    writer.SaveDB();

    ASSERT_TRUE(local.SaveDB());
    clsDbXml back(ctx);
    back.LoadDB(folder.file("Shared_Bob.xml"));
    QStringList descs;
    for (const auto& e : back.AllEvents)
        descs << e->Desc() + "/" + e->SharedLayerName();
    EXPECT_EQ(descs, QStringList({"left by Cid/", "shared category/Shared", "marked shared/Garden"}));
    EXPECT_EQ(marked->SharedLayerName(), "Garden") << "the local event keeps the name";

    // An event that stops being shared leaves the shared file at the next save.
    marked->SharedEvent = false;
    // marked is no longer shared, so this save removes it from the shared file. Cid's event and
    // the category-0 event remain.
    local.SaveDB();
    back.LoadDB(folder.file("Shared_Bob.xml"));
    EXPECT_EQ(back.RecordCount(), 2);
    EXPECT_EQ(ctx.SharedEvents->RecordCount(), 0) << "no user list: the shared store is empty";
}

// 5000 events with owner, category, shared flag and deleted flag cycling at different rates. The
// threaded save must match the single-thread bytes and export the expected set in order.
TEST_F(EventStoreTest, ALargeStoreIsWrittenOnSeveralThreadsInItsOrderWithItsSharedEvents)
{
    // Several thousand events: the file's pieces are made on several threads.
    clsDbXml& local = *ctx.LocalEvents;
    local.SetDBFilename(folder.file("Events.xml"));
    ctx.CategoryTable->setLayer(3, "Garden");
    QStringList shared;
    for (int i = 0; i < 5000; ++i) {
        // Example: i = 9 is Bob's (9 % 11 ≠ 0), category 1, shared (9 % 9 = 0) and live (9 % 7 ≠
        // 0), so it is exported. i = 0 belongs to Ann and i = 7 is deleted, so neither is
        // exported.
        auto e = event(QStringLiteral("event %1").arg(i), i % 11 == 0 ? "Ann" : "Bob", i % 4);
        e->SharedEvent = i % 9 == 0;
        ASSERT_TRUE(local.StoreRecord(e));
        e->Deleted = i % 7 == 0;
        if (!e->Deleted && e->Owner() == "Bob" && (e->Layer() == 0 || e->SharedEvent))
            shared << e->Desc() + "/" + ctx.CategoryTable->Layer(e->Layer());
    }
    // FileBytes gives the file's contents without writing. The saved file must equal it, so
    // threaded writing keeps the events in order.
    const QByteArray onOneThread = local.FileBytes();
    ASSERT_TRUE(local.SaveDB());
    EXPECT_EQ(folder.read("Events.xml"), onOneThread);

    clsDbXml back(ctx);
    back.LoadDB(folder.file("Shared_Bob.xml"));
    QStringList descs;
    for (const auto& e : back.AllEvents)
        descs << e->Desc() + "/" + e->SharedLayerName();
    EXPECT_EQ(descs, shared);
}

// The whole-file test and the piecewise test must agree. A piecewise check looks only at whether
// the root was seen and what follows the last "</EVENT>".
TEST(DamagedEventFileTest, AFileIsCutShortWhenItsClosingTagsAreMissing)
{
    const QByteArray whole =
        kDeclaration + "<Zov2>\r\n\t<EVENT>\r\n\t\t<Desc>a</Desc>\r\n\t</EVENT>\r\n</Zov2>\r\n";
    const struct
    {
        QByteArray bytes;
        bool cut;
    } cases[] = {
        {"", false},
        {kDeclaration, false},
        {kDeclaration.left(20), false},
        {whole, false},
        {whole + whole + "\r\n\r\n", false},
        {kDeclaration + "<zov2><event><desc>a</desc></event></zov2>", false},
        {whole.left(whole.size() - 12), true},            // no closing root tag
        {whole.left(whole.indexOf("</Desc>")), true},     // cut inside an event
        {whole + "<Zov2>\r\n\t<EVENT>\r\n</Zov2>", true}, // an event piece that never closes
        {kDeclaration + "<Zov2>", true},
    };
    // An empty file, a declaration alone or cut short, and whole files do not count as cut short.
    // Lower-case tags do not count either, because lower case is not the marks this check looks
    // for.
    for (const auto& c : cases) {
        EXPECT_EQ(DamagedEventFile::IsCutShort(c.bytes), c.cut) << c.bytes.toStdString();
        // A file read in pieces is judged by its root tag and what follows its last closing mark.
        const qsizetype lastMark = c.bytes.lastIndexOf("</EVENT>");
        // "</EVENT>" is 8 bytes, so the tail starts right after it. Without any mark the whole
        // file is the tail. Example: for whole, the tail is "\r\n</Zov2>\r\n".
        const QByteArray tail = lastMark < 0 ? c.bytes : c.bytes.mid(lastMark + 8);
        EXPECT_EQ(DamagedEventFile::HasRoot(c.bytes) && DamagedEventFile::EndsCutShort(tail), c.cut)
            << c.bytes.toStdString();
    }
}

// Twelve events, each about 300,000 characters long plus its own index, except event 7 at
// 3,000,000. That makes a file of over 6 MB that must load, save back byte for byte, and still
// give all twelve events when cut short.
TEST_F(EventStoreTest, LargeFilesAreReadAcrossPiecesAndWrittenBackByteForByte)
{
    // Events of 300 kB each straddle the reader's pieces of a megabyte; one of 3 MB is longer
    // than a piece; the last event is cut short beyond the first megabyte.
    std::vector<clsDbXml::EventPtr> events;
    clsDbXml written(ctx);
    written.SetDBFilename(folder.file("Events.xml"));
    for (int i = 0; i < 12; ++i) {
        // Each event has its own repeated letter, from 'a' onward, plus characters that have to be
        // encoded. A desc read back from a neighbouring piece would therefore show the wrong
        // letter.
        auto e = event(QString(i == 7 ? 3000000 : 300000 + i, QChar(u'a' + i)) + " %<&>\r\né");
        e->IDCode = QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        ASSERT_TRUE(written.StoreRecord(e));
        events.push_back(e);
    }
    ASSERT_TRUE(written.SaveDB());
    const QByteArray whole = folder.read("Events.xml");
    // 6 << 20 is 6,291,456 bytes, so the file spans several pieces of a megabyte.
    ASSERT_GT(whole.size(), 6 << 20);

    clsDbXml& local = *ctx.LocalEvents;
    local.LoadDB(folder.file("Events.xml"));
    ASSERT_EQ(local.RecordCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(local.AllEvents.Item(i + 1)->Desc(), events[size_t(i)]->Desc()) << i;
    EXPECT_FALSE(local.Damaged());
    local.SetDBFilename(folder.file("Again.xml"));
    local.IsEventsDB = false; // no shared export for this copy
    ASSERT_TRUE(local.SaveDB());
    EXPECT_EQ(folder.read("Again.xml"), whole);

    ScopedPrompter prompts;
    local.IsEventsDB = true;
    // Cutting before the last "<Owner>" leaves the twelfth event unfinished. It is still read, and
    // the store is marked damaged.
    folder.write("Events.xml", whole.left(whole.lastIndexOf("<Owner>")));
    local.LoadDB(folder.file("Events.xml"));
    EXPECT_EQ(local.RecordCount(), 12) << "the cut piece still gives its event";
    EXPECT_TRUE(local.Damaged());
}

// After loading three events, the collection's capacity is at most 6. Loading again must replace
// those events, not add to them.
TEST_F(EventStoreTest, AStoreMakesRoomForItsFilesEventsAtOnceAndLittleMore)
{
    WriteFile("Events.xml", {event("one"), event("two"), event("three")});
    clsDbXml& local = *ctx.LocalEvents;
    local.LoadDB(folder.file("Events.xml"));
    ASSERT_EQ(local.RecordCount(), 3);
    // Room is made once for the file's events, plus only a little more.
    EXPECT_LE(local.AllEvents.Capacity(), 6);
    local.LoadDB(folder.file("Events.xml"));
    EXPECT_EQ(local.RecordCount(), 3) << "read again, it holds the file's events once";
    EXPECT_LE(local.AllEvents.Capacity(), 6);
}

// 3000 events of about a kilobyte each. Event 1200's owner is "Single", which reads back as "Bob".
// Four edited fields spread across different pieces must be logged in file order, despite the
// threads.
TEST_F(EventStoreTest, ALargeFileMadeOnSeveralThreadsTellsOfItsBadFieldsInTheFilesOrder)
{
    // Some 3,000 events of a kilobyte: the file is read several pieces at once.
    clsDbXml written(ctx);
    written.SetDBFilename(folder.file("Events.xml"));
    for (int i = 0; i < 3000; ++i) {
        // Period cycles through i % 7, so event 400 holds 1 (400 = 57 × 7 + 1) and event 2600
        // holds 3 (2600 = 371 × 7 + 3). Those are the values the edits below replace.
        auto e =
            event(QStringLiteral("%1 ").arg(i) + QString(1000, QChar(u'x')), i == 1200 ? "Single" : "Bob");
        e->setPeriod(int16_t(i % 7));
        ASSERT_TRUE(written.StoreRecord(e));
    }
    ASSERT_TRUE(written.SaveDB());
    QByteArray bytes = folder.read("Events.xml");
    ASSERT_GT(bytes.size(), 3 << 20);
    // In three pieces far apart: a number too large, a day that does not exist, a deleted event.
    const auto change = [&](int i, const QByteArray& from, const QByteArray& to) {
        // Finds event i's desc by "<Desc>i%20", where the encoded space ends the number so that
        // 170 cannot match 1700. It then steps back to that event's <EVENT> and edits the first
        // match after it.
        const qsizetype element =
            bytes.lastIndexOf("<EVENT>", bytes.indexOf("<Desc>" + QByteArray::number(i) + "%20"));
        const qsizetype at = bytes.indexOf(from, element);
        bytes.replace(at, from.size(), to);
    };
    // 70000 does not fit in Period's int16_t range (up to 32,767), so the value is read as 0 and
    // logged as an overflow.
    change(400, "<Period>1</Period>", "<Period>70000</Period>");
    change(1700, "<DueDate>2026-12-24</DueDate>", "<DueDate>2026-02-30</DueDate>");
    // Event 1701 becomes deleted, so it is skipped and 2999 events remain.
    change(1701, "<Deleted>0</Deleted>", "<Deleted>-1</Deleted>");
    change(2600, "<Period>3</Period>", "<Period>abc</Period>");
    folder.write("Events.xml", bytes);

    log.WriteActionsToLog();
    const qsizetype linesBefore = logTexts().size();
    clsDbXml& local = *ctx.LocalEvents;
    local.LoadDB(folder.file("Events.xml"));
    // Every event except 1701 is present, in file order.
    ASSERT_EQ(local.RecordCount(), 2999);
    // k counts the store's positions and skips past the deleted event 1701, so event i sits at k =
    // i + 1 before it and at k = i after it.
    for (int i = 0, k = 1; i < 3000; ++i) {
        if (i == 1701)
            continue;
        const clsEvent& e = *local.AllEvents.Item(k++);
        ASSERT_TRUE(e.Desc().startsWith(QStringLiteral("%1 x").arg(i))) << i;
        EXPECT_EQ(e.Period(), i == 400 || i == 2600 ? 0 : i % 7) << i;
        EXPECT_EQ(e.DueDate().IsZero(), i == 1700) << i;
        EXPECT_EQ(e.Owner(), "Bob") << i;
    }
    // The pieces made on other threads and those read again here both index their events.
    for (qsizetype k = 1; k <= local.AllEvents.Count(); ++k)
        EXPECT_EQ(local.ReadEvent(local.AllEvents.Item(k)->IDCode), local.AllEvents.Item(k)) << k;
    log.WriteActionsToLog();
    const QStringList lines = logTexts().mid(linesBefore);
    // Three lines, in file order: the overflow at 400, the impossible date at 1700 as a type
    // mismatch, and "abc" at 2600 as a type mismatch.
    EXPECT_EQ(lines, QStringList({"Overflow (6) in TransferXMLToObject of module clsDbXml",
                                  "Type mismatch (13) in TransferXMLToObject of module clsDbXml",
                                  "Type mismatch (13) in TransferXMLToObject of module clsDbXml"}));
}

// A loaded event keeps several texts in one shared block. Texts that other events may share get
// their own block. Changing one text or dropping the store must not disturb any other text.
TEST_F(EventStoreTest, AnEventsTextsShareOneBlockYetChangeAndOutliveTheStoreApart)
{
    clsDbXml written(ctx);
    written.SetDBFilename(folder.file("Events.xml"));
    for (const char* mail : {"first@example.org", "second@example.org", "first@example.org"}) {
        auto e = event("Call the garage %50 <now>");
        e->setEmail(mail);
        ASSERT_TRUE(written.StoreRecord(e));
    }
    ASSERT_TRUE(written.SaveDB());

    QString kept;
    {
        clsDbXml store(ctx);
        store.LoadDB(folder.file("Events.xml"));
        ASSERT_EQ(store.RecordCount(), 3);
        clsEvent& first = *store.AllEvents.Item(1);
        // Compares the header pointer of each string's storage. Equal pointers mean the two texts
        // use the same block.
        const auto block = [](QString text) { return text.data_ptr().d_ptr(); }; // a copy shares the block
        // The ID and the desc of one event come from the same block.
        EXPECT_EQ(block(first.IDCode), block(first.Desc()));
        EXPECT_NE(block(first.Email()), block(first.Desc())) << "a text others may share has its own";
        EXPECT_EQ(block(store.AllEvents.Item(3)->Email()), block(first.Email()))
            << "the same address as an earlier event";
        EXPECT_NE(block(store.AllEvents.Item(2)->Email()), block(first.Email()));

        const QString id = first.IDCode;
        // The ID grows in place over the text that followed it, yet the desc still reads
        // unchanged.
        first.IDCode += "!"; // written in place of what followed it in the block
        first.setEmail(QString());
        EXPECT_EQ(first.IDCode, id + "!");
        EXPECT_EQ(first.Desc(), "Call the garage %50 <now>");
        EXPECT_EQ(store.AllEvents.Item(3)->Email(), "first@example.org");
        // The desc's data ends where its text ends, so reading it as a terminated UTF-16 string
        // gives the same text.
        EXPECT_EQ(QStringView(first.Desc().utf16()), first.Desc()) << "ends where the text ends";
        kept = first.Desc();
    }
    // The copy made before the store went away still holds the text, so each string keeps its
    // block alive.
    EXPECT_EQ(kept, "Call the garage %50 <now>") << "a copy keeps the block after the store has gone";
}

// Owners, sounds and share lists that come back in any order, across the reader's pieces and
// threads, are kept about once each, and each event still reads its own.
TEST_F(EventStoreTest, TextsThatComeBackInAnyOrderAreKeptOnceAcrossPieces)
{
    // Seven owners, three sounds and two share lists, spread over the events by formulas so the
    // same values return in no fixed order.
    const QStringList owners = {"Anna", "Marc", "Léa", "Jürgen", "Sofía", "Pieter", "Inès"};
    const QStringList sounds = {"/home/bob/chime.wav", "/home/bob/bell.wav", "/home/bob/ding.wav"};
    // Example: ownerOf(4) = owners[(20 + 1) % 7] = "Anna" and soundOf(3) = sounds[(21 + 1) % 3] =
    // sounds[1]. namesOf alternates between "Marc0" and "Marc1".
    const auto ownerOf = [&](int i) { return owners[(i * 5 + i / 3) % owners.size()]; };
    const auto soundOf = [&](int i) { return sounds[(i * 7 + i / 2) % sounds.size()]; };
    const auto namesOf = [&](int i) { return QStringLiteral("Anna\r\nMarc%1\r\n").arg(i % 2); };
    constexpr int kEvents = 4000; // some four pieces of a megabyte
    clsDbXml written(ctx);
    written.SetDBFilename(folder.file("Events.xml"));
    for (int i = 0; i < kEvents; ++i) {
        auto e = event(QStringLiteral("%1 ").arg(i) + QString(600, QChar(u'x')));
        e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        e->setOwner(ownerOf(i));
        e->setWavFile(soundOf(i));
        e->setShareNames(namesOf(i));
        written.AllEvents.Add(e);
    }
    ASSERT_TRUE(written.SaveDB());
    ASSERT_GT(QFileInfo(folder.file("Events.xml")).size(), 3 << 20);

    clsDbXml& local = *ctx.LocalEvents;
    local.LoadDB(folder.file("Events.xml"));
    ASSERT_EQ(local.RecordCount(), kEvents);
    // Collects each event's distinct data pointers. Many events must point at the same few blocks
    // instead of each having its own copy.
    std::set<const void*> ownerBlocks, soundBlocks, namesBlocks;
    for (int i = 0; i < kEvents; ++i) {
        const clsEvent& e = *local.AllEvents.Item(i + 1);
        ASSERT_EQ(e.Owner(), ownerOf(i)) << i;
        ASSERT_EQ(e.WavFile(), soundOf(i)) << i;
        ASSERT_EQ(e.ShareNames(), namesOf(i)) << i;
        ownerBlocks.insert(e.Owner().constData());
        soundBlocks.insert(e.WavFile().constData());
        namesBlocks.insert(e.ShareNames().constData());
    }
    // Each reading thread keeps its own: at most one of each text for each of the six threads.
    EXPECT_LE(ownerBlocks.size(), size_t(owners.size() * 6));
    // The same bound applies to sounds and share lists. Two share lists across six threads allow
    // at most 12 blocks.
    EXPECT_LE(soundBlocks.size(), size_t(sounds.size() * 6));
    EXPECT_LE(namesBlocks.size(), size_t(2 * 6));
}

// A file cut before its last due date still gives three events. It is copied aside once, with its
// time kept, and the user is told once. A different damage later gets a new copy.
TEST_F(EventStoreTest, ADamagedFileIsKeptAsideAndTheUserToldOnce)
{
    ScopedPrompter prompts;
    WriteFile("Events.xml", {event("one"), event("two"), event("three")});
    const QByteArray whole = folder.read("Events.xml");
    // The cut lands inside the third event, before its due date, yet that event is still read.
    const QByteArray cut = whole.left(whole.lastIndexOf("<DueDate>"));
    folder.write("Events.xml", cut);
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 0));
    // The damaged copy must carry this same modification time.
    setTime("Events.xml", when);

    clsDbXml& local = *ctx.LocalEvents;
    local.LoadDB(folder.file("Events.xml"));
    EXPECT_EQ(local.RecordCount(), 3) << "every event before the cut is read";
    EXPECT_TRUE(local.Damaged());
    // The file beside the original, named with ".damaged", holds the damaged bytes unchanged.
    EXPECT_EQ(folder.read("Events.xml.damaged"), cut);
    EXPECT_EQ(QFileInfo(folder.file("Events.xml.damaged")).lastModified(), when);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    const QString told = prompts->Messages()[0].prompt;
    EXPECT_TRUE(told.contains(folder.file("Events.xml") + " is damaged")) << told.toStdString();
    EXPECT_TRUE(told.contains("Events read from it: 3.")) << told.toStdString();
    EXPECT_TRUE(told.contains("kept as " + folder.file("Events.xml.damaged"))) << told.toStdString();
    EXPECT_TRUE(logTexts().contains("Damaged event file " + folder.file("Events.xml") +
                                    ": 3 events read, kept as " + folder.file("Events.xml.damaged")));

    // The same damage loaded again: no second message, no second copy.
    local.LoadDB(folder.file("Events.xml"));
    // Loading the same damaged bytes again adds no message and no second copy.
    EXPECT_EQ(prompts->Messages().size(), 1u);
    EXPECT_FALSE(QFile::exists(folder.file("Events.xml.damaged.2")));

    // Rewritten whole, the file loads clean; a later, different damage never replaces the copy.
    local.SaveDB();
    // The save rewrote the file whole, so this load is not damaged.
    local.LoadDB(folder.file("Events.xml"));
    EXPECT_FALSE(local.Damaged());
    // The first "<Owner>" lies inside the first event, so only that event is read. The earlier
    // copy stays as it was, and this damage goes to ".damaged.2" with a second message.
    const QByteArray cutEarlier = whole.left(whole.indexOf("<Owner>"));
    folder.write("Events.xml", cutEarlier);
    local.LoadDB(folder.file("Events.xml"));
    EXPECT_EQ(local.RecordCount(), 1);
    EXPECT_EQ(folder.read("Events.xml.damaged"), cut);
    EXPECT_EQ(folder.read("Events.xml.damaged.2"), cutEarlier);
    EXPECT_EQ(prompts->Messages().size(), 2u);
}

// Damage is checked for the expired store, but not for a plain store loading another file.
TEST_F(EventStoreTest, TheExpiredFileIsCheckedAndOtherFilesAreNot)
{
    ScopedPrompter prompts;
    // The file is whole except that it lacks the closing "</Zov2>".
    const QByteArray noRoot = kDeclaration + "<Zov2>\r\n\t<EVENT>\r\n\t\t<Desc>a</Desc>\r\n\t</EVENT>\r\n";
    folder.write("Expired.xml", noRoot);
    ctx.ExpiredEvents->LoadDB(folder.file("Expired.xml"));
    EXPECT_TRUE(ctx.ExpiredEvents->Damaged());
    EXPECT_EQ(folder.read("Expired.xml.damaged"), noRoot);

    folder.write("Other.xml", noRoot);
    clsDbXml plain(ctx);
    plain.LoadDB(folder.file("Other.xml"));
    // The same bytes in a plain store's file are neither marked damaged nor copied, and no second
    // message is shown.
    EXPECT_FALSE(plain.Damaged());
    EXPECT_FALSE(QFile::exists(folder.file("Other.xml.damaged")));
    EXPECT_EQ(prompts->Messages().size(), 1u);
}

} // namespace
