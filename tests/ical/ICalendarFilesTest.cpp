#include "ical/ICalendarFiles.h"
#include "EventsTestBase.h"
#include "events/clsLayers.h"
#include "ical/ICalendarImport.h"

#include <QTemporaryDir>
#include <unistd.h>

namespace {

const QByteArray kTwoEvents =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Dentist\r\nDTSTART:20270105T090000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:Rent\r\nDTSTART;VALUE=DATE:20270101\r\n"
    "RRULE:FREQ=MONTHLY;BYMONTHDAY=1\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:Gone\r\nDTSTART;VALUE=DATE:20200101\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

class ICalendarFilesTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        LoadSettingsFile("Owner,Bob\r\n");
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        folder.write("in.ics", kTwoEvents);
    }
};

TEST_F(ICalendarFilesTest, ImportAddsThroughTheStoreAndASecondImportAddsNothing)
{
    const ICalendarFiles::Outcome first = ICalendarFiles::Import(ctx, folder.file("in.ics"));
    EXPECT_TRUE(first.Ok);
    EXPECT_EQ(first.Message, "2 events added from in.ics.\nLeft out, their last date has passed: 1");
    const auto saved = Reload("Events.xml");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0]->IDCode, saved[1]->IDCode);
    EXPECT_EQ(saved[0]->Owner(), "Bob");

    const ICalendarFiles::Outcome second = ICalendarFiles::Import(ctx, folder.file("in.ics"));
    EXPECT_TRUE(second.Ok);
    EXPECT_TRUE(second.Message.startsWith("0 events added from in.ics.\n")) << second.Message.toStdString();
    EXPECT_TRUE(second.Message.contains("Left out, already in your events: 2"));
    EXPECT_EQ(Reload("Events.xml").size(), 2u);
}

TEST_F(ICalendarFilesTest, ASecondImportNamesNothingItDoesNotAdd)
{
    folder.write("odd.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                 "SUMMARY:Odd\r\nDTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=DAILY;COUNT=40\r\n"
                 "END:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(
        ICalendarFiles::Import(ctx, folder.file("odd.ics")).Message,
        "1 event added from odd.ics.\nAdded for their next date only, as they repeat in a way the program "
        "cannot hold: 1 (\"Odd\")");
    EXPECT_EQ(ICalendarFiles::Import(ctx, folder.file("odd.ics")).Message,
              "0 events added from odd.ics.\nLeft out, already in your events: 1");
}

TEST_F(ICalendarFilesTest, AFileBeyondTheCapIsRefusedByName)
{
    QFile big(folder.file("big.ics"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(ICalendarImport::kMaxFileBytes + 1));
    big.close();
    const ICalendarFiles::Outcome r = ICalendarFiles::Import(ctx, big.fileName());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message, "The file big.ics could not be imported: it is larger than 64 MB.");
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
}

TEST_F(ICalendarFilesTest, ACutFileAddsNothing)
{
    folder.write("cut.ics", kTwoEvents.left(kTwoEvents.size() - 20));
    const ICalendarFiles::Outcome r = ICalendarFiles::Import(ctx, folder.file("cut.ics"));
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Message.startsWith("The file cut.ics could not be imported: it is cut short"))
        << r.Message.toStdString();
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
}

TEST_F(ICalendarFilesTest, ExportWritesTheLiveEventsAndSaysHowMany)
{
    ASSERT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    ctx.LocalEvents->AllEvents.Item(1)->Deleted = true;
    const ICalendarFiles::Outcome r = ICalendarFiles::Export(ctx, folder.file("out.ics"), false);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Message, "1 event exported to out.ics.");
    const QByteArray text = folder.read("out.ics");
    EXPECT_EQ(text.count("BEGIN:VEVENT"), 1);
}

TEST_F(ICalendarFilesTest, TheSecondChoiceAddsTheSharedEventsShown)
{
    ASSERT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    auto peers = event("Alice's party", "Alice");
    peers->IDCode = "000123";
    ctx.SharedEvents->AllEvents.Add(peers);
    // The user's own events sit in the shared store too; each is written once.
    ctx.SharedEvents->AllEvents.Add(ctx.LocalEvents->AllEvents.Item(1));
    EXPECT_EQ(ICalendarFiles::Export(ctx, folder.file("mine.ics"), false).Message,
              "2 events exported to mine.ics.");
    EXPECT_EQ(ICalendarFiles::Export(ctx, folder.file("all.ics"), true).Message,
              "3 events exported to all.ics.");
    EXPECT_TRUE(folder.read("all.ics").contains("SUMMARY:Alice's party"));
    EXPECT_TRUE(folder.read("all.ics").contains("UID:zov-000123-Alice@brevant"));
}

// An export named in a folder others can write may meet a link put there to aim it at one of the
// user's files: another account's link is refused with a message, the user's own is followed.
TEST_F(ICalendarFilesTest, ExportNeverWritesThroughALinkAnotherAccountPlanted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user can give a link to another account";
    ASSERT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    QTemporaryDir shared;
    folder.write("bashrc", "the user's own");
    const QByteArray planted = QFile::encodeName(shared.filePath("cal.ics"));
    ASSERT_EQ(::symlink(QFile::encodeName(folder.file("bashrc")).constData(), planted.constData()), 0);
    ASSERT_EQ(::lchown(planted.constData(), 65534, gid_t(-1)), 0);

    const ICalendarFiles::Outcome refused = ICalendarFiles::Export(ctx, shared.filePath("cal.ics"), false);
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Message, "The file cal.ics could not be written: " + shared.filePath("cal.ics") +
                                   " is a link that another account owns, pointing at " +
                                   folder.file("bashrc") + ".");
    EXPECT_EQ(folder.read("bashrc"), "the user's own");

    ASSERT_EQ(::lchown(planted.constData(), ::geteuid(), gid_t(-1)), 0);
    EXPECT_TRUE(ICalendarFiles::Export(ctx, shared.filePath("cal.ics"), false).Ok);
    EXPECT_TRUE(folder.read("bashrc").startsWith("BEGIN:VCALENDAR")) << "the user's own link is followed";
}

} // namespace
