// A peer's file read a piece at a time on the share's worker: the events kept are those a reading
// of the whole file gives, in order and with the same log lines, and the file costs what they hold.
#include "events/SharedFolderRead.h"
#include "EventsTestBase.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace {

class SharedFolderReadTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        settings.sSet("Owner", QString("Bob"));
        ASSERT_TRUE(QDir(folder.path()).mkpath("shared"));
        settings.sSet("SharedDataPath", folder.file("shared"));
        ctx.CreateStores();
    }

    // The bytes of a file of `count` events of Ann's, as a store writes it.
    QByteArray annsFile(int count)
    {
        clsDbXml writer(ctx);
        writer.SetDBFilename(folder.file("written.xml"));
        for (int i = 0; i < count; ++i) {
            auto e = event(QStringLiteral("%1x").arg(i) + QString(300, 'y'), "Ann");
            e->setPeriod(int16_t(i % 7));
            writer.StoreRecord(e);
        }
        writer.SaveDB();
        return folder.read("written.xml");
    }

    static SharedFolderRead::Peer readPeer(const QString& path,
                                           qint64 left = std::numeric_limits<qint64>::max())
    {
        return SharedFolderRead::ReadPeer(path, qint64(256) << 20, std::nullopt, left);
    }

    // What the store made of the file, and the lines it logged meanwhile.
    struct Loaded
    {
        QStringList events;
        QStringList lines;
    };
    Loaded load(const std::function<void()>& loading, const clsDbXml& store)
    {
        const auto lines = [&] {
            log.WriteActionsToLog();
            return QString::fromLatin1(folder.read("log.txt")).split("\r\n", Qt::SkipEmptyParts);
        };
        const qsizetype before = lines().size();
        loading();
        Loaded loaded;
        for (const auto& e : store.AllEvents)
            loaded.events << e->Desc().section('x', 0, 0) + "/" + QString::number(e->Period());
        for (const QString& line : lines().mid(before).filter("TransferXMLToObject"))
            loaded.lines << line.section(", ", 1);
        return loaded;
    }
};

// A file of several pieces with fields that cannot be read, zeros between its roots, a closing tag
// in another case and its last event cut short gives the shared store the events, in order, and the
// log lines that the whole file's reading gives.
TEST_F(SharedFolderReadTest, APeersFileReadInPiecesGivesWhatTheWholeFileGives)
{
    QByteArray bytes = annsFile(3000);
    ASSERT_GT(bytes.size(), 2 << 20);
    const auto change = [&](int i, const QByteArray& from, const QByteArray& to) {
        const qsizetype at = bytes.indexOf(from, bytes.indexOf("<Desc>" + QByteArray::number(i) + "x"));
        ASSERT_GE(at, 0) << i;
        bytes.replace(at, from.size(), to);
    };
    change(400, "<Period>1</Period>", "<Period>70000</Period>");
    change(2600, "<Period>3</Period>", "<Period>abc</Period>");
    change(1200, "</EVENT>", "</event>");
    const qsizetype root = bytes.indexOf("<Zov2>", bytes.indexOf("<Desc>1800x"));
    ASSERT_GT(root, 0);
    bytes.insert(root, QByteArray(3 << 20, '\0'));
    bytes.chop(bytes.size() - bytes.lastIndexOf("<Desc>") - 20);
    folder.write("Events.xml", bytes);
    folder.write("shared/Shared_Ann.xml", bytes);
    folder.write("shared/ZovShared.ini", "Ann\r\nBob\r\n");

    clsDbXml whole(ctx);
    const Loaded expected = load([&] { whole.LoadDB(folder.file("Events.xml")); }, whole);
    // The closing tag in another case joins two events in one, whose first tags count.
    ASSERT_EQ(expected.events.size(), 2999);
    ASSERT_TRUE(expected.events.last().startsWith("2999/")) << "the event cut short is read";
    ASSERT_GE(expected.lines.size(), 2);
    clsDbXml& store = *ctx.SharedEvents;
    const Loaded loaded = load([&] { store.LoadMultiple(folder.file("shared/ZovShared.ini")); }, store);
    EXPECT_EQ(loaded.events, expected.events);
    EXPECT_EQ(loaded.lines, expected.lines);
}

// Zeros and tags cost nothing, the events everything: a file over what is left for all peers keeps
// none of them, and a file that is no plain file is not read.
TEST_F(SharedFolderReadTest, APeersFileCostsWhatItsEventsHold)
{
    const QByteArray bytes = annsFile(50);
    folder.write("shared/plain.xml", bytes);
    folder.write("shared/zeros.xml", QByteArray(2 << 20, '\0') + bytes + QByteArray(3 << 20, '\0'));
    const SharedFolderRead::Peer plain = readPeer(folder.file("shared/plain.xml"));
    ASSERT_EQ(plain.result, SharedFolderFile::ReadResult::Read);
    EXPECT_EQ(plain.readBytes, bytes.size());
    EXPECT_GT(plain.kept, 50 * 300);
    EXPECT_LT(plain.kept, bytes.size());
    const SharedFolderRead::Peer zeros = readPeer(folder.file("shared/zeros.xml"));
    ASSERT_EQ(zeros.result, SharedFolderFile::ReadResult::Read);
    EXPECT_EQ(zeros.kept, plain.kept);
    size_t events = 0;
    for (const SharedFolderRead::Part& part : zeros.parts) {
        EXPECT_TRUE(part.bytes.isEmpty());
        events += part.events.size();
    }
    EXPECT_EQ(events, 50u);

    const SharedFolderRead::Peer over = readPeer(folder.file("shared/zeros.xml"), plain.kept - 1);
    EXPECT_TRUE(over.overAll);
    EXPECT_TRUE(over.parts.empty());
    EXPECT_EQ(over.kept, 0);
    const SharedFolderRead::Peer exact = readPeer(folder.file("shared/zeros.xml"), plain.kept);
    EXPECT_FALSE(exact.overAll);
    EXPECT_EQ(exact.result, SharedFolderFile::ReadResult::Read);

    ASSERT_EQ(
        ::symlink(qPrintable(folder.file("shared/plain.xml")), qPrintable(folder.file("shared/link.xml"))),
        0);
    const SharedFolderRead::Peer link = readPeer(folder.file("shared/link.xml"));
    EXPECT_EQ(link.result, SharedFolderFile::ReadResult::NotAFile);
    EXPECT_TRUE(link.parts.empty());
}

} // namespace
