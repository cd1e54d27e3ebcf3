/*
 * Checks how clsDB2 stores events as fixed 498-byte records in one flat file, kept in ascending
 * IDCode order. SetUp points the writer at Events.dat in an empty temporary folder before each
 * test. The helpers save records in the order given, list every IDCode in file order through
 * RecordCount and LoadRecord, and measure the file. The byte-level tests compare the file with a
 * Record built field by field at the fixture's offsets. The other tests go through the writer's
 * own reads, SeekRecord, the owner-marking calls and the overloads that take clsEventProperties.
 */
#include "ErrorOf.h"
#include "RecordFixture.h"
#include "TempProgramFolder.h"
#include "ValuePrint.h"
#include "converter/clsDB2.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace {
using R = EventFileRecord;

// A record as the writer takes it: only the IDCode and a description.
R Event(const QString& id, const QString& desc = "x")
{
    R r;
    r.SetText(R::IDCode, id);
    r.SetText(R::Desc, desc);
    // The ID-assignment test checks that owner alice survives when a record is moved.
    r.SetText(R::Owner, "alice");
    return r;
}

class RecordWriterTest : public ::testing::Test
{
protected:
    QString path() const { return folder.file("Events.dat"); }
    // Each record gets the description "event <id>", so later checks can tell records apart by
    // Desc alone.
    void write(const std::vector<QString>& ids)
    {
        for (const QString& id : ids) {
            R r = Event(id, "event " + id);
            db.SaveRecord(r);
        }
    }
    std::vector<QString> idsInFile()
    {
        std::vector<QString> out;
        // RecordCount is read again on each pass and LoadRecord counts from 1, so the IDs come out
        // in the order the file holds them.
        for (long i = 1; i <= db.RecordCount(); ++i)
            out.push_back(db.LoadRecord(i).Text(R::IDCode));
        return out;
    }
    // For a file that does not exist, QFileInfo reports size 0, and the overflow test relies on
    // this after a refused save.
    qint64 length() const { return QFileInfo(path()).size(); }

    TempProgramFolder folder;
    clsDB2 db;
    // Every test starts with the writer aimed at Events.dat in the empty folder. Tests that delete
    // the file call SetDbName again before they wipe it.
    void SetUp() override { db.SetDbName(path()); }
};

TEST_F(RecordWriterTest, EveryFieldLandsAtItsPlaceAsTheFixtureHasIt)
{
    R r;
    r.SetDate(R::DueDate, OleDate(Serial(2003, 5, 17)));
    r.SetDate(R::DueTime, OleDate(0.75));
    r.SetText(R::Desc, "Dentist é");
    r.SetFlag(R::Recurring, true);
    r.SetInt16(R::DaysWarning, 3);
    r.SetInt16(R::MinutesWarning, -15);
    r.SetDate(R::NextDueDate, OleDate(Serial(2003, 6, 17)));
    r.SetText(R::IDCode, "004711");
    r.SetInt16(R::RecurrenceType, 1);
    r.SetFlag(R::AlarmSet, true);
    r.SetInt16(R::WeekDays, 0x41);
    r.SetInt16(R::DayOfMonth, 17);
    r.SetInt16(R::MonthNumber, 5);
    r.SetInt16(R::Daynumber, 2);
    r.SetInt16(R::DayOfWeek, 6);
    r.SetDate(R::StartDate, OleDate(Serial(2001, 1, 1)));
    r.SetInt16(R::Period, 12);
    r.SetInt32(R::DaysLeft, 100000);
    r.SetInt16(R::Layer, 19);
    r.SetText(R::Owner, "Christopher Long");
    r.SetDate(R::AlarmTime, OleDate(0.5));
    db.SaveRecord(r);

    Record expected;
    // Desc takes 200 bytes at 18, IDCode 12 at 232 and Owner 16 at 274. Dates take 8 bytes and
    // 16-bit values 2. A flag set to true is stored as -1, and é is written as the single byte E9.
    // The last field ends at 298.
    expected.date(2, Serial(2003, 5, 17)).date(10, 0.75).text(18, 200, "Dentist \xE9").i16(218, -1);
    expected.i16(220, 3).i16(222, -15).date(224, Serial(2003, 6, 17)).text(232, 12, "004711");
    expected.i16(244, 1).i16(246, -1).i16(248, 0x41).i16(250, 17).i16(252, 5).i16(254, 2).i16(256, 6);
    expected.date(258, Serial(2001, 1, 1)).i16(266, 12).i32(268, 100000).i16(272, 19);
    expected.text(274, 16, "Christopher Long").date(290, 0.5);
    EXPECT_EQ(folder.read("Events.dat"), expected.bytes);
}

TEST_F(RecordWriterTest, ThreeEventsInAscendingOrderMakeAFileOf1494Bytes)
{
    write({"000100", "000200", "000300"});
    // Three records of 498 bytes give 3 × 498 = 1494.
    EXPECT_EQ(length(), 1494);
    EXPECT_EQ(idsInFile(), (std::vector<QString>{"000100", "000200", "000300"}));
    EXPECT_EQ(db.LoadRecord(2).Text(R::Desc), "event 000200");
}

TEST_F(RecordWriterTest, AnIDCodeAlreadyInTheFileOverwritesItsRecord)
{
    write({"ab0100", "ab0200", "ab0300"});
    int round = 0;
    // The same ID with surrounding blanks or in another letter case still overwrites record 2, so
    // matching trims the ID and ignores case. The length stays 1494 and record 3 is untouched in
    // every round.
    for (const QString& same : {QString("ab0200"), QString(" AB0200 "), QString("Ab0200")}) {
        const QString desc = "round " + QString::number(++round);
        R r = Event(same, desc);
        db.SaveRecord(r);
        EXPECT_EQ(length(), 1494) << same.toStdString();
        EXPECT_EQ(db.LoadRecord(2).Text(R::Desc), desc);
        EXPECT_EQ(db.LoadRecord(3).Text(R::Desc), "event ab0300");
    }
}

TEST_F(RecordWriterTest, TextsArePaddedWithBlanksOrCutAtTheirWidth)
{
    struct Case
    {
        R::Field field;
        QString text;
        QByteArray stored;
    };
    // 250 characters go into a 200-byte field, so the 50 b's must be cut off.
    const QString long250 = QString(200, 'a') + QString(50, 'b');
    const std::vector<Case> cases = {
        {R::Desc, long250, QByteArray(200, 'a')},
        {R::Desc, "0123456789", "0123456789" + QByteArray(190, ' ')},
        {R::Desc, "", QByteArray(200, ' ')},
        {R::Owner, "Christopher Longbottom", "Christopher Long"},
        {R::Owner, "bob", "bob" + QByteArray(13, ' ')},
        {R::IDCode, "12", "12" + QByteArray(10, ' ')},
    };
    for (const Case& c : cases) {
        R r = Event("000001");
        r.SetText(c.field, c.text);
        // Deleting the file before each case leaves exactly one record, so the file is 498 bytes
        // and the field offsets can be used directly.
        db.SetDbName(path());
        db.WipeAllRecords();
        db.SaveRecord(r);
        const QByteArray bytes = folder.read("Events.dat");
        ASSERT_EQ(bytes.size(), 498);
        // Owner is cut to its 16 bytes, giving "Christopher Long", and IDCode "12" is padded with
        // 10 blanks to its 12.
        EXPECT_EQ(bytes.mid(c.field.offset, c.field.width), c.stored) << c.text.toStdString();
        // The 200 bytes after the last field stay zero whatever text the fields hold.
        EXPECT_EQ(bytes.mid(298), QByteArray(200, '\0'));
    }
}

TEST_F(RecordWriterTest, AnEventWithoutIDCodeGetsANewOneAtItsPlace)
{
    write({"020000", "050000", "080000"});
    for (int n = 0; n < 6; ++n) {
        const std::vector<QString> before = idsInFile();
        R r = Event("", "new " + QString::number(n));
        db.SaveRecord(r);
        // SaveRecord writes the ID it chose back into the record passed in.
        const QString id = r.Text(R::IDCode);
        ASSERT_TRUE(QRegularExpression("^\\d{6}$").match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(std::count(before.begin(), before.end(), id), 0);

        std::vector<QString> expected = before;
        // upper_bound on the sorted list gives the place the new ID must take. Every record after
        // it is now one place further on in the file.
        expected.insert(std::upper_bound(expected.begin(), expected.end(), id), id);
        ASSERT_EQ(idsInFile(), expected);
        EXPECT_EQ(db.LoadRecord(db.SeekRecord(id)).Text(R::Desc), "new " + QString::number(n));
    }
    // Every record moved kept its contents.
    EXPECT_EQ(db.LoadRecord(db.SeekRecord("050000")).Text(R::Desc), "event 050000");
    // Owner comes from Event, so a moved record keeps its other fields too, not just Desc.
    EXPECT_EQ(db.LoadRecord(db.SeekRecord("080000")).Text(R::Owner), "alice");
}

TEST_F(RecordWriterTest, AnEventWithoutIDCodeStartsAnEmptyFile)
{
    R r = Event("");
    db.SaveRecord(r);
    // Into a missing file the writer puts just the one record, 498 bytes.
    EXPECT_EQ(length(), 498);
    EXPECT_EQ(idsInFile(), std::vector<QString>{r.Text(R::IDCode)});
}

TEST_F(RecordWriterTest, SeekRecordFindsEveryIDCodeWhateverItsPosition)
{
    for (int n = 1; n <= 9; ++n) {
        db.SetDbName(path());
        db.WipeAllRecords();
        std::vector<QString> ids;
        // The IDs run 000010, 000020 and so on up to n × 10. As n grows, each ID is tried first,
        // in the middle and last.
        for (int i = 1; i <= n; ++i)
            ids.push_back(QString("%1").arg(i * 10, 6, 10, QChar('0')));
        write(ids);
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(db.SeekRecord(ids[i - 1]), i) << n << " records";
        // 000001 sorts before all, 000015 falls between the first two and 000095 after the last.
        // zz is not numeric. Each of them must give -1.
        for (const QString& missing :
             {QString("000001"), QString("000015"), QString("000095"), QString("zz")})
            EXPECT_EQ(db.SeekRecord(missing), -1) << n << " records, " << missing.toStdString();
    }
}

TEST_F(RecordWriterTest, RecordCountRoundsTheLengthHalfToEven)
{
    // The count is length / 498 rounded half to even: 249 → 0.5 → 0, 250 → 0.502 → 1, 747 → 1.5 →
    // 2, 1245 → 2.5 → 2, 1743 → 3.5 → 4 and 2241 → 4.5 → 4.
    const std::vector<std::pair<int, long>> cases = {{0, 0},    {249, 0},  {250, 1},  {498, 1},
                                                     {747, 2},  {996, 2},  {1245, 2}, {1494, 3},
                                                     {1743, 4}, {2241, 4}, {2490, 5}};
    for (const auto& [bytes, records] : cases) {
        // Only the length matters here; the bytes do not form records.
        folder.write("Events.dat", QByteArray(bytes, 'x'));
        db.SetDbName(path());
        EXPECT_EQ(db.RecordCount(), records) << bytes << " bytes";
    }
    // A missing file counts as zero records, not as an error.
    db.SetDbName(folder.file("missing.dat"));
    EXPECT_EQ(db.RecordCount(), 0);
}

TEST_F(RecordWriterTest, WipeAllRecordsDeletesTheFileAndIgnoresAMissingOne)
{
    db.SetDbName(folder.file("missing.dat"));
    // Wiping a file that is not there raises nothing and does not create it.
    EXPECT_EQ(ErrorOf([&] { db.WipeAllRecords(); }), 0);
    EXPECT_FALSE(QFile::exists(folder.file("missing.dat")));

    db.SetDbName(path());
    write({"000001"});
    db.WipeAllRecords();
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(RecordWriterTest, MarkingSetsDeletedOnTheOwnersRecordsOnly)
{
    // The owners differ in case and leading blanks, and the empty owner matches neither of the
    // calls below.
    const std::vector<std::pair<QString, QString>> rows = {
        {"000001", "alice"}, {"000002", "Bob"}, {"000003", " ALICE"}, {"000004", ""}};
    for (const auto& [id, owner] : rows) {
        R r = Event(id);
        r.SetText(R::Owner, owner);
        db.SaveRecord(r);
    }
    auto deleted = [&] {
        std::vector<bool> out;
        for (long i = 1; i <= 4; ++i)
            out.push_back(db.LoadRecord(i).Flag(R::Deleted));
        return out;
    };
    // "Alice" marks alice and " ALICE" but not Bob or the empty owner.
    db.WipeRecordsByOwner("Alice");
    EXPECT_EQ(deleted(), (std::vector<bool>{true, false, true, false}));
    // Marking everyone but Bob adds only record 4. Records already marked stay marked.
    db.WipeAllButThisOwner("bob");
    EXPECT_EQ(deleted(), (std::vector<bool>{true, false, true, true}));
    // Marking sets a flag in place, and no record is removed.
    EXPECT_EQ(length(), 4 * 498);
}

TEST_F(RecordWriterTest, AFileThatCannotBeOpenedFailsTheWrite)
{
    db.SetDbName(folder.file("no such folder/Events.dat"));
    R r = Event("000001");
    // The folder does not exist, so the open fails and the save raises 52.
    EXPECT_EQ(ErrorOf([&] { db.SaveRecord(r); }), 52);
}
} // namespace

namespace {
// Builds a clsEventProperties for the overloads that take that type. RecurrenceType is 32-bit here
// but only 16-bit in the file.
clsEventProperties V1Event(const QString& id, int16_t layer, int32_t recurrenceType = 1)
{
    clsEventProperties e;
    e.setIDCode(id);
    e.setDesc("Caf\u00e9 " + id);
    e.setLayer(layer);
    e.setRecurrenceType(recurrenceType);
    e.setOwner("bob");
    e.setDueDate(OleDate(Serial(2026, 3, 14)));
    return e;
}

std::vector<QString> IDs(const Collection<clsEventProperties>& events)
{
    std::vector<QString> out;
    for (const auto& e : events)
        out.push_back(e.IDCode());
    return out;
}

TEST_F(RecordWriterTest, EventsAreWrittenAndReadBackByLayerAndIDCode)
{
    for (const auto& [id, layer] : std::vector<std::pair<QString, int16_t>>{
             {"000010", 3}, {"000020", 1}, {"000030", 3}, {"000040", 0}}) {
        clsEventProperties e = V1Event(id, layer);
        db.SaveRecord(e);
    }
    EXPECT_EQ(IDs(db.LoadAllEvents()), (std::vector<QString>{"000010", "000020", "000030", "000040"}));
    // Layer 7 returns every event, the same list that LoadAllEvents gives.
    EXPECT_EQ(IDs(db.LoadEventsByLayer(7)), IDs(db.LoadAllEvents()));
    EXPECT_EQ(IDs(db.LoadEventsByLayer(3)), (std::vector<QString>{"000010", "000030"}));
    EXPECT_TRUE(db.LoadEventsByLayer(5).Count() == 0);
    EXPECT_EQ(db.LoadAllEvents().Item("000030").Desc(), "Caf\u00e9 000030");

    // A leading blank still finds the record, and an ID not in the file gives an empty optional.
    const auto found = db.ReadEvent(" 000020");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Owner(), "bob");
    EXPECT_EQ(found->DueDate(), OleDate(Serial(2026, 3, 14)));
    EXPECT_FALSE(db.ReadEvent("000025").has_value());

    clsEventProperties fresh = V1Event("", 2);
    db.SaveRecord(fresh);
    // A blank ID is replaced by a six-character one, which is written back into fresh.
    EXPECT_EQ(fresh.IDCode().size(), 6);
    EXPECT_EQ(db.LoadSpecific(db.SeekRecord(fresh.IDCode())).Layer(), 2);
    EXPECT_EQ(length(), 5 * 498);
}

TEST_F(RecordWriterTest, ARecurrenceTypeBeyondSixteenBitsOverflowsAndWritesNothing)
{
    // Values at the 16-bit limits are stored. One past either limit raises Overflow.
    const std::vector<std::pair<int32_t, int>> cases = {{32767, 0},
                                                        {-32768, 0},
                                                        {32768, rterr::Overflow},
                                                        {-32769, rterr::Overflow},
                                                        {100000, rterr::Overflow}};
    for (const auto& [type, error] : cases) {
        // Deleting the file makes each case start from nothing.
        db.WipeAllRecords();
        clsEventProperties e = V1Event("000001", 1, type);
        EXPECT_EQ(ErrorOf([&] { db.SaveRecord(e); }), error) << type;
        // A refused save writes no bytes, so no file exists and length() reports 0.
        EXPECT_EQ(length(), error ? 0 : 498) << type;
        if (!error) {
            EXPECT_EQ(db.LoadSpecific(1).RecurrenceType(), type);
        }
    }
}
} // namespace

namespace {
TEST_F(RecordWriterTest, AFileChangedBySomeoneElseIsSearchedAsItIsNow)
{
    write({"000100", "000200", "000300"});
    ASSERT_EQ(db.SeekRecord("000200"), 2);
    db.SetDbName(path()); // closes it
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Record 2 starts at byte 498 and its IDCode at 232 within it. The twelve bytes written
    // replace 000200 with 000250 followed by six blanks.
    ASSERT_TRUE(file.seek(498 + 232));
    file.write("000250      ");
    file.close();
    // The writer searches the file as it is now, not a list it kept from earlier.
    EXPECT_EQ(db.SeekRecord("000250"), 2);
    EXPECT_EQ(db.SeekRecord("000200"), -1);

    clsDB2 other;
    other.SetDbName(path());
    R r = Event("000400");
    other.SaveRecord(r);
    // A second writer appends 000400 as record 4, and the first writer must find it without being
    // reopened.
    EXPECT_EQ(db.SeekRecord("000400"), 4) << "found while this writer still holds the file open";
}
} // namespace
