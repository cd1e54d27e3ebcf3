#include "editor/MonthEvents.h"
#include "MonthViewFixture.h"
#include "editor/MonthGrid.h"
#include "platform/RecordingPrompter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace monthview;

namespace {

class MonthEventsTest : public MonthViewTestBase
{
protected:
    // The events as the month view read them before it read them one by one: into an event store
    // for the local file and one for the user list, of which another user's events shared with
    // named users only go to those users.
    std::vector<clsDbXml::EventPtr> StoresRead()
    {
        clsDbXml local(ctx);
        local.LoadDB(ctx.LocalEventsFile);
        clsDbXml others(ctx);
        others.LoadMultiple(folder.file("ZovShared.ini"));
        std::vector<clsDbXml::EventPtr> events(local.AllEvents.begin(), local.AllEvents.end());
        for (const auto& e : others.AllEvents)
            if (!e->ShareWithSpecific || e->NameInShared(ctx.Owner()))
                events.push_back(e);
        return events;
    }
    // What `read` wrote to the log, its trail included, without the lines' numbers and times.
    QString Logged(const std::function<void()>& read)
    {
        log.WriteActionsToLog();
        log.LogEvent("start", true);
        read();
        log.WriteActionsToLog();
        static const QRegularExpression prefix(QStringLiteral("^\\d+ [\\d:]+, "),
                                               QRegularExpression::MultilineOption);
        return QString::fromLatin1(folder.read("log.txt")).remove(prefix);
    }
    // Changes the bytes of a written file, as another program or a damaged disk might.
    void Edit(const QString& name, const QByteArray& before, const QByteArray& after)
    {
        QByteArray bytes = folder.read(name);
        ASSERT_TRUE(bytes.contains(before)) << before.toStdString();
        folder.write(name, bytes.replace(before, after));
    }
    static clsDbXml::EventPtr With(clsDbXml::EventPtr e, const std::function<void(clsEvent&)>& change)
    {
        change(*e);
        return e;
    }
};

// The events and files of every kind a reading meets, with Bob's file read in several pieces and
// one of his events longer than a piece, Eve's file over the size limit and Frank's a link: every
// cell, and the log, come out as from the stores' reading.
TEST_F(MonthEventsTest, AMonthShowsWhatTheEventStoresReadAndLogsAsTheyDo)
{
    // The store's own load tells the user of Frank's linked file; the month's copy only logs it.
    ScopedPrompter prompts;
    Start("Owner,Alice\r\nLayer3,Garden\r\nSharedFileLimitMB,5\r\n");
    const OleDate due = D(2008, 4, 9);
    WriteFile("Events.xml", {Repeating("Daily", D(2008, 3, 30), Daily), OneOff("Gone", due),
                             OneOff("Single's", due, 3, "Single"), OneOff("Nobody's", due, 0, ""),
                             OneOff("Tagged", due), OneOff("Undated", due),
                             With(OneOff("Shared", due, 5), [](clsEvent& e) { e.SharedEvent = true; })});
    Edit("Events.xml", "<Deleted>0</Deleted>\r\n\t\t<MailSent>0</MailSent>\r\n\t\t<Desc>Gone",
         "<Deleted>-1</Deleted>\r\n\t\t<MailSent>0</MailSent>\r\n\t\t<Desc>Gone");
    Edit("Events.xml", "<Desc>Tagged</Desc>", "<Desc>Tag<Desc>ged</Desc>");
    Edit("Events.xml", "<Desc>Undated</Desc>\r\n\t\t<DueDate>2008-04-09",
         "<Desc>Undated</Desc>\r\n\t\t<DueDate>2008-13-09");

    clsDbXml bob(ctx);
    bob.SetDBFilename(folder.file("Shared_Bob.xml"));
    for (int i = 0; i < 3000; ++i) {
        auto e = OneOff(QStringLiteral("Bob %1").arg(i), due.AddDays(i % 40), i % 20, "Bob");
        if (i == 1500)
            e->setDesc(QString(1536 * 1024, QLatin1Char('x')));
        e->ShareWithSpecific = i % 7 == 0;
        e->setShareNames(i % 14 == 0 ? "Carol\r\n" : "Carol\r\nalice\r\n");
        ASSERT_TRUE(bob.StoreRecord(e));
    }
    ASSERT_TRUE(bob.SaveDB());
    ASSERT_GT(folder.read("Shared_Bob.xml").size(), 4 << 20);
    WriteFile("Shared_Carol.xml", {Repeating("Carol daily", D(2008, 4, 2), Daily, 3, "Carol")});
    WriteFile("Shared_Eve.xml", {OneOff(QString(6 << 20, QLatin1Char('y')), due, 1, "Eve")});
    ASSERT_TRUE(QFile::link(folder.file("Shared_Carol.xml"), folder.file("Shared_Frank.xml")));
    folder.write("ZovShared.ini", "Alice\r\nBob\r\n\r\nCarol\r\nDan\r\n../evil\r\nEve\r\nFrank\r\n");

    // A program folder without event files, for the day numbers alone.
    const QTemporaryDir emptyFolder;
    AppContext empty;
    empty.SetProgramFolder(emptyFolder.path());
    empty.Settings = &settings;
    dates.TrueStr(); // the locale's probe, which the first month's caption would log
    const struct
    {
        int month, year, category;
    } months[] = {{4, 2008, 20}, {4, 2008, 0}, {5, 2008, 3}, {3, 2008, 20}};
    // A listed file the folder lacks is logged once in all, by whichever read met it first.
    const QString missing = folder.file("Shared_Dan.xml") + " not found. Setting null refresh date.\r\n";
    int missingLogged = 0;
    const auto withoutMissing = [&](QString text) {
        missingLogged += int(text.count(missing));
        return text.remove(missing).toStdString();
    };
    for (const auto& m : months) {
        SCOPED_TRACE(m.month * 100 + m.category);
        MonthGrid read(ctx, dates);
        const QString logged = Logged([&] { read.LoadMonth(m.month, m.year, m.category); });
        EXPECT_TRUE(logged.contains("Shared_Eve.xml: it is larger than the limit of 5 MB"));
        EXPECT_TRUE(logged.contains("Shared_Frank.xml: it is a symbolic link or not a plain file"));
        MonthGrid stored(empty, dates);
        stored.LoadMonth(m.month, m.year, m.category);
        std::vector<clsDbXml::EventPtr> events;
        EXPECT_EQ(withoutMissing(logged), withoutMissing(Logged([&] { events = StoresRead(); })));
        stored.FillCells(D(m.year, m.month, 1), m.category, events);
        for (int i = 0; i < MonthGrid::CellCount; ++i) {
            const auto& cell = read.Boxes()[size_t(i)];
            const auto& expected = stored.Boxes()[size_t(i)];
            EXPECT_EQ(cell.Caption, expected.Caption) << i;
            EXPECT_EQ(cell.ToolTip, expected.ToolTip) << i;
            EXPECT_EQ(cell.ForeColor, expected.ForeColor) << i;
            EXPECT_EQ(cell.BackColor, expected.BackColor) << i;
        }
    }
    EXPECT_EQ(missingLogged, 1);
}

// A peer's file in pieces that must each end just after a closing event tag, whatever its case:
// Bob's file of some megabytes has closing tags in lower case for a stretch longer than a piece,
// and a description that holds a closing tag of its own. Every cell comes out as from the stores'
// reading.
TEST_F(MonthEventsTest, APeersFileCutInPiecesShowsWhatTheStoresReadWhateverItsClosingTags)
{
    Start();
    const OleDate due = D(2008, 4, 9);
    WriteFile("Events.xml", {OneOff("Own", due)});
    clsDbXml bob(ctx);
    bob.SetDBFilename(folder.file("Shared_Bob.xml"));
    for (int i = 0; i < 12000; ++i)
        ASSERT_TRUE(bob.StoreRecord(OneOff(QStringLiteral("Bob %1").arg(i), due.AddDays(i % 40), 1, "Bob")));
    ASSERT_TRUE(bob.SaveDB());
    QByteArray bytes = folder.read("Shared_Bob.xml");
    const qsizetype lower = bytes.indexOf("2000</Desc>"), upper = bytes.indexOf("6000</Desc>");
    ASSERT_GT(upper - lower, 1 << 20);
    bytes = bytes.first(lower) + bytes.sliced(lower, upper - lower).replace("</EVENT>", "</event>") +
            bytes.sliced(upper);
    ASSERT_TRUE(bytes.contains("7000</Desc>"));
    bytes.replace("7000</Desc>", "7000 &lt;/EVENT&gt; </EVENT> x</Desc>");
    folder.write("Shared_Bob.xml", bytes);
    folder.write("ZovShared.ini", "Alice\r\nBob\r\n");

    const QTemporaryDir emptyFolder;
    AppContext empty;
    empty.SetProgramFolder(emptyFolder.path());
    empty.Settings = &settings;
    for (const int month : {4, 5}) {
        SCOPED_TRACE(month);
        MonthGrid read(ctx, dates);
        read.LoadMonth(month, 2008, MonthGrid::AllCategories);
        MonthGrid stored(empty, dates);
        stored.LoadMonth(month, 2008, MonthGrid::AllCategories);
        stored.FillCells(D(2008, month, 1), MonthGrid::AllCategories, StoresRead());
        for (int i = 0; i < MonthGrid::CellCount; ++i) {
            EXPECT_EQ(read.Boxes()[size_t(i)].Caption, stored.Boxes()[size_t(i)].Caption) << i;
            EXPECT_EQ(read.Boxes()[size_t(i)].ToolTip, stored.Boxes()[size_t(i)].ToolTip) << i;
        }
    }
}

// What a month's reading hands on, by description.
class Descriptions : public MonthEvents::Taker
{
public:
    void Take(const clsEvent& e) override { taken << e.Desc(); }
    void FileBegins() override {}
    void FileDropped() override {}
    QStringList taken;
};

// A shared folder that the outage's judgement finds out of reach (its user list gone since the last
// load, as in a share's mount point left empty) is not taken as it is now: the month shows the
// peers' events of the last load, and so it does while the outage lasts, without reading it.
TEST_F(MonthEventsTest, AFolderOutOfReachShowsThePeersEventsOfTheLastLoad)
{
    const ScopedPrompter prompts; // the refresh tells of the outage
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    WritePeers({OneOff("Bob one", D(2008, 4, 2), 1, "Bob")});
    ctx.SharedEvents->LoadMultiple(folder.file("ZovShared.ini"));
    WriteFile("Shared_Bob.xml", {OneOff("Bob two", D(2008, 4, 3), 1, "Bob")});
    QFile::remove(folder.file("ZovShared.ini"));
    Descriptions month;
    MonthEvents(ctx).Read(month);
    EXPECT_EQ(month.taken, QStringList{"Bob one"});

    ctx.SharedEvents->LoadMultiple(folder.file("ZovShared.ini"));
    ASSERT_TRUE(ctx.SharedState.Outage());
    folder.write("ZovShared.ini", "Bob\r\n");
    Descriptions during;
    const QString logged = Logged([&] { MonthEvents(ctx).Read(during); });
    EXPECT_EQ(during.taken, QStringList{"Bob one"});
    EXPECT_FALSE(logged.contains("Loading from")) << logged.toStdString();
}

} // namespace
