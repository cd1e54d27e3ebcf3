/*
 * Tests how clsDB2 reads fixed-size binary event records and how it exports them to XML that a
 * separate clsDbXml reads back. Each test builds records with the Record helpers: field values go
 * at byte offsets, the records are joined and written into the temporary program folder, and then
 * they are loaded into the fixture's store. The fixture sets the current owner to "alice" and
 * names layer 3 "Work" before it creates the stores. Trail entries are checked by flushing the log
 * and searching its text, so a check can span what earlier steps logged.
 */
#include "EventsTestBase.h"
#include "RecordFixture.h"
#include "TempProgramFolder.h"
#include "events/AppContext.h"
#include "events/clsDB2.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Cp1252.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Copies the store's collection into a vector so tests can index from zero and compare sizes. The
// collection itself is reached through Item starting at 1, as the later tests show.
std::vector<clsDB2::EventPtr> Entries(const Collection<clsDB2::EventPtr>& events)
{
    std::vector<clsDB2::EventPtr> out;
    for (const auto& e : events)
        out.push_back(e);
    return out;
}

class RecordFileTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        // "alice" is the owner that empty or "Single" record owners resolve to. "Work" is the
        // shared layer name the tests expect for layer 3.
        settings.sSet("Owner", QString("alice"));
        settings.sSet("Layer3", QString("Work"));
        ctx.CreateStores();
    }

    // Takes the store as a parameter so a test can load into a second store, such as the expired
    // one, instead of the fixture's db.
    std::vector<clsDB2::EventPtr> load(const QString& name, clsDB2& store)
    {
        store.LoadDB(folder.file(name));
        return Entries(store.AllEvents);
    }
    std::vector<clsDB2::EventPtr> load(const QByteArray& bytes)
    {
        // Overwrites any earlier Events.dat. A load without the append argument replaces the
        // store's contents, which is why loops can reuse db and still get exact counts.
        folder.write("Events.dat", bytes);
        return load("Events.dat", db);
    }
    // The log as written so far, trail entries included.
    QString logged()
    {
        // Pending trail entries are written first; without this, entries from the last load would
        // be missing from log.txt. The file is decoded as Cp1252.
        log.WriteActionsToLog();
        return Cp1252::Decode(folder.read("log.txt"));
    }
    std::vector<clsDbXml::EventPtr> readXml(const QString& name)
    {
        // A fresh XML store on the same context checks the exported file independently of the
        // binary store that wrote it.
        clsDbXml xml(ctx);
        xml.LoadDB(folder.file(name));
        return Entries(xml.AllEvents);
    }

    clsDB2 db{ctx};
};

// Live, deleted, and a converter record whose shared flag bytes hold the owner field's blanks.
std::vector<Record> ThreeRecords()
{
    // The assertions in the first test show the meaning of each offset. 2 is the due date, 10 the
    // due time, 218 the recurring flag, 220 and 222 the days and minutes warning, 244 to 268 the
    // recurrence fields with days left as 32 bits, 288 the shared flag, 290 the alarm time and 298
    // the exec flag.
    Record full = MainRecord("000042", "Dentist");
    full.date(2, Serial(2008, 4, 20) + 0.5)
        .date(10, 0.75)
        .i16(218, -1)
        .i16(220, 3)
        .i16(222, 15)
        .date(224, 12345.0) // the converter's next due date; never read
        .i16(244, rtEveryXDays)
        .i16(246, -1)
        .i16(248, 62)
        .i16(250, 20)
        .i16(252, 4)
        .i16(254, 2)
        .i16(256, 3)
        .date(258, Serial(2008, 1, 1) + 0.25)
        .i16(266, 14)
        .i32(268, 100000)
        .layer(3)
        .i16(288, -1)
        .date(290, Serial(2008, 4, 20) + 17.75 / 24)
        .i16(298, -1)
        .filename("/home/bob/run.sh")
        .email("bob@example.org");
    // deleted(-1) marks the record deleted, so loading skips it. Only -1 counts, as
    // FlagsAreSetOnlyByMinusOne shows.
    Record gone = MainRecord("000043", "Gone");
    gone.deleted(-1);
    Record converted = ConverterRecord("000044", "Call Ann", "carol");
    // The converter record gets only dates. Its layer, file name and email stay at their defaults.
    converted.date(2, Serial(2008, 5, 1)).date(224, Serial(2008, 5, 1)).date(290, 0.5);
    return {full, gone, converted};
}

TEST_F(RecordFileTest, ReadsLiveRecordsOfBothWritersAndSkipsDeletedOnes)
{
    // Two of the three records are live. They come back in file order, with the deleted one
    // between them dropped.
    const auto events = load(Join(ThreeRecords()));
    ASSERT_EQ(events.size(), 2u);

    const clsEvent& e = *events[0];
    EXPECT_EQ(e.IDCode, "000042");
    EXPECT_EQ(e.Desc(), "Dentist");
    // The stored due date carries 0.5 as a time of day. Only the whole-day serial is kept, while
    // the time at offset 10 is read on its own.
    EXPECT_EQ(e.DueDate().Serial(), Serial(2008, 4, 20)); // the time of day is dropped
    EXPECT_EQ(e.DueTime().Serial(), 0.75);
    EXPECT_TRUE(e.Recurring());
    EXPECT_EQ(e.DaysWarning(), 3);
    EXPECT_EQ(e.MinutesWarning(), 15);
    EXPECT_EQ(e.RecurrenceType(), rtEveryXDays);
    EXPECT_TRUE(e.AlarmSet());
    EXPECT_EQ(e.WeekDays(), 62);
    EXPECT_EQ(e.DayOfMonth(), 20);
    EXPECT_EQ(e.MonthNumber(), 4);
    EXPECT_EQ(e.Daynumber(), 2);
    EXPECT_EQ(e.DayOfWeek(), 3);
    EXPECT_EQ(e.StartDate().Serial(), Serial(2008, 1, 1));
    EXPECT_EQ(e.Period(), 14);
    EXPECT_EQ(e.DaysLeft(), 100000);
    EXPECT_EQ(e.Layer(), 3);
    // Layer 3's name comes from the Layer3 setting written in SetUp.
    EXPECT_EQ(e.SharedLayerName(), "Work");
    EXPECT_EQ(e.Owner(), "bob");
    EXPECT_TRUE(e.SharedEvent);
    EXPECT_EQ(e.AlarmTime().Serial(), Serial(2008, 4, 20) + 17.75 / 24);
    EXPECT_TRUE(e.ExecFile);
    EXPECT_EQ(e.Filename(), "/home/bob/run.sh");
    EXPECT_EQ(e.Email(), "bob@example.org");
    EXPECT_FALSE(e.PlayWav);
    EXPECT_EQ(e.WavFile(), "");

    const clsEvent& c = *events[1];
    EXPECT_EQ(c.IDCode, "000044");
    EXPECT_EQ(c.Desc(), "Call Ann");
    EXPECT_EQ(c.Owner(), "carol");
    EXPECT_FALSE(c.SharedEvent); // the owner field's blanks are no flag
    EXPECT_FALSE(c.ExecFile);
    EXPECT_EQ(c.Filename(), "");
    EXPECT_EQ(c.Email(), "");
    EXPECT_EQ(c.Layer(), 0);
    // A record with layer 0 reports "Shared" as its layer name.
    EXPECT_EQ(c.SharedLayerName(), "Shared");
}

TEST_F(RecordFileTest, ExportWritesTheLiveEventsIntoAnXmlFileTheStoreReadsBack)
{
    db.IsEventsDB = true;
    load(Join(ThreeRecords()));
    ASSERT_TRUE(db.ExportToXML(folder.file("Events.xml")));

    const auto events = readXml("Events.xml");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->IDCode, "000042");
    EXPECT_EQ(events[0]->Desc(), "Dentist");
    EXPECT_EQ(events[0]->Filename(), "/home/bob/run.sh");
    EXPECT_TRUE(events[0]->SharedEvent);
    EXPECT_EQ(events[1]->IDCode, "000044");
    EXPECT_FALSE(events[1]->SharedEvent);
}

TEST_F(RecordFileTest, FlagsAreSetOnlyByMinusOne)
{
    struct Case
    {
        int16_t stored;
        bool set;
    };
    // 0x2020 is two ASCII blanks, like the blank-filled flag bytes of a converter record. Like 0
    // and 1, it must read as unset.
    for (const Case& c : {Case{-1, true}, Case{0, false}, Case{1, false}, Case{0x2020, false}}) {
        SCOPED_TRACE(c.stored);
        Record flags = MainRecord("000001", "Flags");
        flags.i16(218, c.stored).i16(246, c.stored).i16(288, c.stored).i16(298, c.stored);
        Record deleted = MainRecord("000002", "Maybe deleted");
        deleted.deleted(c.stored);

        const auto events = load(Join({flags, deleted}));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0]->Recurring(), c.set);
        EXPECT_EQ(events[0]->AlarmSet(), c.set);
        EXPECT_EQ(events[0]->SharedEvent, c.set);
        EXPECT_EQ(events[0]->ExecFile, c.set);
        // The second record is skipped only when its deleted flag is exactly -1, so one event
        // remains when set and two otherwise.
        EXPECT_EQ(events.size(), c.set ? 1u : 2u);
    }
}

TEST_F(RecordFileTest, TextsAreCutAtTheirFirstNulAndTrimmedOfBlanks)
{
    struct Case
    {
        QByteArray stored;
        QString read;
    };
    // Each case checks one text rule: blanks are trimmed, the text ends at its first NUL, all-NUL
    // text reads as empty, and bytes are decoded as Cp1252, so 0xE9 and 0x80 become é and €.
    const Case cases[] = {
        {"  Lunch  ", "Lunch"},
        {QByteArray("Lunch\0junk", 10), "Lunch"},
        {QByteArray("\0\0\0\0", 4), ""},
        {"Caf\xE9 \x80 5", QString::fromUtf8("Café € 5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Record r = MainRecord("000001", "");
        // The same bytes go into the description (18), the file name (300) and the email (450),
        // which shows that all three text fields follow the same rule.
        r.raw(18, c.stored).raw(300, c.stored).raw(450, c.stored);
        const auto events = load(r.bytes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->Desc(), c.read);
        EXPECT_EQ(events[0]->Filename(), c.read);
        EXPECT_EQ(events[0]->Email(), c.read);
    }
}

TEST_F(RecordFileTest, OwnersSingleOrEmptyBecomeTheCurrentUser)
{
    struct Case
    {
        QByteArray stored;
        QString read;
    };
    // Only the exact word "Single", an empty field or an all-NUL field becomes the current user.
    // Leading blanks are trimmed, and other spellings are kept as they stand.
    const Case cases[] = {
        {"Single", "alice"}, {"", "alice"},        {QByteArray(14, '\0'), "alice"},
        {" bob", "bob"},     {"single", "single"}, // only the exact word means the single-user owner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Record r = MainRecord("000001", "x");
        // The owner field at offset 274 is cleared first, so only the raw case bytes lie there.
        r.owner("").raw(274, c.stored);
        const auto events = load(r.bytes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->Owner(), c.read);
    }
}

TEST_F(RecordFileTest, ConverterOwnersKeepTheirFirstFourteenCharacters)
{
    // "Christopher Long" has 16 characters and reads as its first 14, "Christopher Lo". The
    // converter's owner still sets no shared flag.
    const auto events = load(ConverterRecord("000001", "x", "Christopher Long").bytes);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->Owner(), "Christopher Lo");
    EXPECT_FALSE(events[0]->SharedEvent);
}

TEST_F(RecordFileTest, NumbersKeepTheirSign)
{
    Record r = MainRecord("000001", "x");
    // The negative values show that 16-bit and 32-bit fields are read as signed.
    r.i16(244, -1).i16(220, -3).i32(268, -40000);
    const auto events = load(r.bytes);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->RecurrenceType(), -1);
    EXPECT_EQ(events[0]->DaysWarning(), -3);
    EXPECT_EQ(events[0]->DaysLeft(), -40000);
}

TEST_F(RecordFileTest, LayerOutsideTheCategoriesReadsAsOneWithATrailEntry)
{
    struct Case
    {
        int16_t stored;
        int16_t read;
    };
    // Layers 0 to 20 are kept. Anything else, whether negative or beyond 20, reads as 1 and leaves
    // a trail entry.
    for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{20, 20}, Case{-1, 1}, Case{21, 1}, Case{32767, 1}}) {
        SCOPED_TRACE(c.stored);
        Record r = MainRecord("000001", "x");
        r.layer(c.stored);
        const auto events = load(r.bytes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->Layer(), c.read);
        // The expected name is looked up in the category table for the layer as read, so a
        // replaced layer reports layer 1's name.
        EXPECT_EQ(events[0]->SharedLayerName(), ctx.CategoryTable->Layer(c.read));
        const QString entry = "Layer " + QString::number(c.stored) + " of record 1 read as 1";
        // The whole log is searched. The entry names the stored value, so entries from earlier
        // cases cannot satisfy a later one.
        EXPECT_EQ(logged().contains(entry), c.stored != c.read);
    }
}

TEST_F(RecordFileTest, DatesTheRunTimeCannotHoldStayUnsetWithATrailEntry)
{
    // Each value lies beyond what the run time's date type holds. Both date fields stay at serial
    // 0, while the valid time at offset 10 is still read.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       1e12, -657435.0}) {
        SCOPED_TRACE(bad);
        Record r = MainRecord("000001", "x");
        r.date(2, bad).date(290, bad).date(10, 0.5);
        const auto events = load(r.bytes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->DueDate().Serial(), 0.0);
        EXPECT_EQ(events[0]->AlarmTime().Serial(), 0.0);
        EXPECT_EQ(events[0]->DueTime().Serial(), 0.5);
        const QString text = logged();
        // The entry names the field, the record number counted from 1, the routine and the module.
        EXPECT_TRUE(text.contains("reading DueDate of record 1 in TransferTypeToObject of module clsDB2"));
        EXPECT_TRUE(text.contains("reading AlarmTime of record 1"));
    }
}

TEST_F(RecordFileTest, RecordCountRoundsTheLengthAndReadsAPartialLastRecordAsZeros)
{
    struct Case
    {
        qint64 length;
        qint64 records;
        const char* logLine; // what the log says about the tail, or nullptr
    };
    // Records are 498 bytes, and the count rounds the length half to even. 249/498 = 0.5 gives 0,
    // 747/498 = 1.5 gives 2, 1245/498 = 2.5 gives 2 and 1246 gives 3. Extra bytes are logged as
    // ignored, and a short last record is logged with how much of it is there.
    const Case cases[] = {
        {0, 0, nullptr},
        {249, 0, "249 bytes after the last record ignored"}, // an exact half goes to the even count
        {250, 1, "the last record holds 250 of 498 bytes"},
        {498, 1, nullptr},
        {747, 2, "the last record holds 249 of 498 bytes"},
        {996, 2, nullptr},
        {1000, 2, "4 bytes after the last record ignored"},
        {1245, 2, "249 bytes after the last record ignored"},
        {1246, 3, "the last record holds 250 of 498 bytes"},
    };
    std::vector<Record> full;
    // Each full record has layer 3, so a truncated last record that reads layer 0 shows its layer
    // bytes were missing and read as zeros.
    for (int i = 1; i <= 3; ++i)
        full.push_back(
            MainRecord("00000" + QByteArray::number(i), "Record " + QByteArray::number(i)).layer(3));
    const QByteArray allBytes = Join(full);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(clsDB2::RecordsInFile(c.length), c.records);
        // The log is captured first so only text added by this load is checked. When nothing is
        // left over, the file's name must not appear in it.
        const auto before = logged();
        const auto events = load(allBytes.left(c.length));
        ASSERT_EQ(qint64(events.size()), c.records);
        const QString added = logged().mid(before.size());
        if (c.logLine)
            EXPECT_TRUE(added.contains(c.logLine)) << added.toStdString();
        else
            EXPECT_FALSE(added.contains("Events.dat")) << added.toStdString();
        // With 250 or 249 bytes of the last record present, the description and ID near its start
        // are read. The owner at 274 is beyond the cut, so it is empty, which becomes "alice", and
        // the layer is 0.
        if (c.records > 0 && c.length < c.records * 498) {
            // The bytes that are there are read; the owner and layer lie beyond them.
            const clsEvent& last = *events.back();
            EXPECT_EQ(last.Desc(), "Record " + QString::number(c.records));
            EXPECT_EQ(last.IDCode, "00000" + QString::number(c.records));
            EXPECT_EQ(last.Layer(), 0);
            EXPECT_EQ(last.Owner(), "alice");
        }
    }
}

TEST_F(RecordFileTest, FilesAreOnlyRead)
{
    // A missing file is reported and stays missing.
    const auto none = load("Expired.dat", db);
    // Loading a missing file gives no events, does not create the file, and logs the path.
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(QFile::exists(folder.file("Expired.dat")));
    EXPECT_TRUE(logged().contains("File not found in OpenDB: " + folder.file("Expired.dat")));

    // A read-only file reads, whatever the caller asks, and is left exactly as it was.
    const QByteArray bytes = Join(ThreeRecords());
    folder.write("Events.dat", bytes);
    // With the file set to owner-read only, both values of the read-only argument load the two
    // live events. The test then checks that the bytes and permissions are unchanged.
    QFile::setPermissions(folder.file("Events.dat"), QFile::ReadOwner);
    for (bool readOnly : {false, true}) {
        db.LoadDB(folder.file("Events.dat"), false, readOnly);
        EXPECT_EQ(db.RecordCount(), 2);
    }
    EXPECT_EQ(folder.read("Events.dat"), bytes);
    EXPECT_FALSE(QFile::permissions(folder.file("Events.dat")) & QFile::WriteOwner);
}

TEST_F(RecordFileTest, BlankAndRepeatedIDsGetNewIDsSoNoEventIsLost)
{
    // A repeated ID and a blank ID are both replaced, while the first holder of an ID keeps it.
    // Every new ID has six characters, is at most 100000 and is unique, and each change of a
    // repeated ID is logged.
    const auto events = load(Join({MainRecord("000001", "first"), MainRecord("000001", "second"),
                                   MainRecord("", "blank"), MainRecord("000002", "last")}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]->IDCode, "000001");
    EXPECT_EQ(events[3]->IDCode, "000002");
    QSet<QString> ids;
    for (const auto& e : events) {
        EXPECT_EQ(e->IDCode.size(), 6);
        EXPECT_TRUE(e->IDCode.toInt() <= 100000) << e->IDCode.toStdString();
        ids.insert(e->IDCode);
    }
    EXPECT_EQ(ids.size(), 4);
    EXPECT_TRUE(logged().contains("Repeated ID 000001 changed to " + events[1]->IDCode));

    // Adding a second file keeps the first one's events and IDs.
    folder.write("More.dat", MainRecord("000002", "again").bytes);
    // The true argument appends. The second file's 000002 clashes with a loaded ID, so the
    // appended event, at Item(5), gets a new one.
    db.LoadDB(folder.file("More.dat"), true);
    ASSERT_EQ(db.RecordCount(), 5);
    EXPECT_EQ(db.AllEvents.Item(4)->IDCode, "000002");
    EXPECT_NE(db.AllEvents.Item(5)->IDCode, "000002");

    ASSERT_TRUE(db.ExportToXML(folder.file("Events.xml")));
    std::vector<QString> descs;
    for (const auto& e : readXml("Events.xml"))
        descs.push_back(e->Desc());
    // The export keeps the load order across both files.
    EXPECT_EQ(descs, (std::vector<QString>{"first", "second", "blank", "last", "again"}));
}

TEST_F(RecordFileTest, OnlyTheUsersOwnEventsOfTheSharedFileComeAlongMarkedShared)
{
    load(Join({MainRecord("000001", "local")}));
    folder.write("Shared.dat", Join({ConverterRecord("000001", "own, same ID as a local one", "ALICE"),
                                     ConverterRecord("000002", "Bob's", "Bob"),
                                     ConverterRecord("000003", "own, single-user mode", "Single"),
                                     ConverterRecord("000004", "own, blanks around", " alice ")}));
    // Only records owned by the current user are added. Case, surrounding blanks and the word
    // "Single" still match, so Bob's record is left out. Added events are marked shared with owner
    // "alice".
    db.AddOwnSharedEvents(folder.file("Shared.dat"));

    ASSERT_EQ(db.RecordCount(), 4);
    EXPECT_EQ(db.AllEvents.Item(1)->IDCode, "000001") << "the local event keeps its ID";
    EXPECT_FALSE(db.AllEvents.Item(1)->SharedEvent);
    QSet<QString> ids;
    // Items 2 to 4 are the three added events, appended after the local one.
    for (qsizetype i = 2; i <= 4; ++i) {
        const clsDB2::EventPtr& e = db.AllEvents.Item(i);
        SCOPED_TRACE(e->Desc().toStdString());
        EXPECT_TRUE(e->Desc().startsWith("own"));
        EXPECT_TRUE(e->SharedEvent);
        EXPECT_EQ(e->Owner(), "alice");
        ids.insert(e->IDCode);
    }
    EXPECT_FALSE(ids.contains("000001")) << "a taken ID is replaced";
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(RecordFileTest, ARecordOwnsItsEventForTheUserByTheFourteenCharactersItKeeps)
{
    const struct
    {
        const char* recordOwner;
        const char* owner;
        bool owns;
    } cases[] = {
        {"alice", "Alice", true},
        {"alice", " Alice ", true},
        {"alice", "Alicia", false},
        {"Christopher Lo", "Christopher Long", true},
        {"Christopher Lo", "Christopher Lo", true},
        {"Christopher Lo", "Christopher L", false},
        {"Christopher", "Christopher Long", false},
        {"", "Alice", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.recordOwner) + " / " + c.owner);
        // The user's name is trimmed, cut to 14 characters and compared without case.
        // "Christopher" fails against "Christopher Long", which cuts to "Christopher Lo", and an
        // empty record owner never matches.
        EXPECT_EQ(clsDB2::OwnsRecord(c.recordOwner, c.owner), c.owns);
    }
}

TEST_F(RecordFileTest, ListedSoundsAreKeptAndTheListGoesAfterTheExport)
{
    // Each line holds an ID, a comma and a path. The path is everything after the first comma,
    // commas included, and the line for the unknown ID 000009 attaches to no event.
    folder.write("EventWavs.ini", "000001,/snd/bell, soft.wav\r\n000009,/snd/x.wav\r\n");
    const auto events = load(Join({MainRecord("000001", "with sound"), MainRecord("000002", "without")}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0]->PlayWav);
    EXPECT_EQ(events[0]->WavFile(), "/snd/bell, soft.wav");
    EXPECT_FALSE(events[1]->PlayWav);
    EXPECT_EQ(events[1]->WavFile(), "");

    ASSERT_TRUE(db.ExportToXML(folder.file("Events.xml")));
    // A successful export writes the sounds into the XML and removes the list file.
    EXPECT_FALSE(QFile::exists(folder.file("EventWavs.ini")));
    const auto saved = readXml("Events.xml");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[0]->PlayWav);
    EXPECT_EQ(saved[0]->WavFile(), "/snd/bell, soft.wav");
}

TEST_F(RecordFileTest, ExportLeavesTheUsersSharedFileAlone)
{
    const QByteArray shared = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Zov2>others</Zov2>\r\n";
    // The shared file named after the owner must come through an export byte for byte.
    folder.write("Shared_alice.xml", shared);
    db.IsEventsDB = true;
    load(Join(ThreeRecords()));
    ASSERT_TRUE(db.ExportToXML(folder.file("Events.xml")));
    EXPECT_EQ(folder.read("Shared_alice.xml"), shared);
}

TEST_F(RecordFileTest, AnEmptyOrMissingRecordFileExportsAnEmptyEventFile)
{
    // An empty record file and a missing expired file both export only the XML declaration, and
    // loading the missing file does not create it.
    folder.write("Events.dat", "");
    load("Events.dat", db);
    ASSERT_TRUE(db.ExportToXML(folder.file("Events.xml")));
    clsDB2 expired(ctx);
    expired.IsExpiredDB = true;
    load("Expired.dat", expired);
    ASSERT_TRUE(expired.ExportToXML(folder.file("Expired.xml")));

    const QByteArray declarationOnly = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
    EXPECT_EQ(folder.read("Events.xml"), declarationOnly);
    EXPECT_EQ(folder.read("Expired.xml"), declarationOnly);
    EXPECT_FALSE(QFile::exists(folder.file("Expired.dat")));
}

TEST_F(RecordFileTest, FailedExportReportsItAndKeepsTheSoundList)
{
    const QByteArray list = "000042,/snd/a.wav\r\n";
    folder.write("EventWavs.ini", list);
    load(Join(ThreeRecords()));

    // Exporting into a folder that does not exist fails and leaves no file.
    EXPECT_FALSE(db.ExportToXML(folder.file("missing/Events.xml")));
    EXPECT_FALSE(QFile::exists(folder.file("missing/Events.xml")));

    // The shared role never exports.
    db.IsSharedDB = true;
    EXPECT_FALSE(db.ExportToXML(folder.file("Events.xml")));
    EXPECT_FALSE(QFile::exists(folder.file("Events.xml")));

    // Neither failed export removed the sound list.
    EXPECT_EQ(folder.read("EventWavs.ini"), list);
}

} // namespace
