// The shared export that writes and reloads only what changed, against the full sequence.
#include "EventsTestBase.h"
#include "TempProgramFolder.h"
#include "events/AppContext.h"
#include "events/KeptBytes.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/cSHAREDSettings.h"
#include "platform/RecordingPrompter.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The log and the program context of the fixture stay installed; each Program brings its own.
// What a load tells the user (a peer's file that is a link) is answered here.
class SharedExportTest : public EventsTestBase
{
public:
    static clsDbXml::EventPtr Event(const QString& desc, const QString& owner, int layer)
    {
        return event(desc, owner, layer);
    }

protected:
    ScopedPrompter prompts;
};

// One user's program folder (it is the shared folder too): Bob with two shared events and two
// private ones, and the shared files of Ann and Cid.
struct Program
{
    TempProgramFolder folder;
    cSHAREDSettings settings;
    AppContext ctx;

    Program()
    {
        settings.sSet("Owner", QString("Bob"));
        ctx.SetProgramFolder(folder.path());
        ctx.Settings = &settings;
        ctx.CreateStores();
        writePeer("Ann", {"ann one", "ann two"}, 3);
        writePeer("Cid", {"cid one"}, 4);
        folder.write("ZovShared.ini", "Ann\r\nBob\r\nCid\r\n");
        clsDbXml local(ctx);
        local.SetDBFilename(folder.file("Events.xml"));
        int id = 100001;
        for (const char* desc : {"shared one", "private one", "shared two", "private two"}) {
            auto e = SharedExportTest::Event(desc, "Bob", QByteArray(desc).startsWith("shared") ? 0 : 2);
            e->IDCode = QString::number(id++);
            local.StoreRecord(e);
        }
        local.SaveDB();
        openStores();
    }
    void openStores()
    {
        ctx.CreateStores();
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.LocalEvents->LoadDB(ctx.LocalEventsFile);
    }
    void writePeer(const QString& owner, const QStringList& descs, int layer, int secondsLater = 0)
    {
        clsDbXml peer(ctx);
        peer.SetDBFilename(folder.file("Shared_" + owner + ".xml"));
        int id = 200001;
        for (const QString& desc : descs) {
            auto e = SharedExportTest::Event(desc, owner, layer);
            e->IDCode = QString::number(id++);
            e->setSharedLayerName("Garden");
            peer.StoreRecord(e);
        }
        peer.SaveDB();
        QFile f(folder.file("Shared_" + owner + ".xml"));
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime);
    }
    QByteArray sharedStore() const
    {
        QByteArray all;
        for (const auto& e : ctx.SharedEvents->AllEvents)
            all += clsDbXml::TransferObjectToXML(*e);
        return all;
    }
};

using Change = std::function<void(Program&)>;

clsEvent& local(Program& p, const QString& id)
{
    return *p.ctx.LocalEvents->ReadEvent(id);
}

TEST_F(SharedExportTest, EndsAsTheFullSequenceLeavesFilesAndStores)
{
    const struct
    {
        const char* what;
        Change change;
    } cases[] = {
        {"nothing changed", [](Program&) {}},
        {"a shared event edited", [](Program& p) { local(p, "100001").setDesc("shared one, later"); }},
        {"a shared event's warning days changed", [](Program& p) { local(p, "100001").setDaysWarning(9); }},
        {"a shared event's reminder mailed", [](Program& p) { local(p, "100001").MailSent = true; }},
        {"a shared event's sound file named", [](Program& p) { local(p, "100001").setWavFile("bell.wav"); }},
        {"a shared event no longer shared", [](Program& p) { local(p, "100003").setLayer(5); }},
        {"a private event shared", [](Program& p) { local(p, "100002").SharedEvent = true; }},
        {"a peer wrote again",
         [](Program& p) {
             p.writePeer("Ann", {"ann one", "ann two", "ann three"}, 3, 10);
         }},
        {"a peer's file became a link",
         [](Program& p) {
             QFile::remove(p.folder.file("Shared_Cid.xml"));
             p.folder.write("elsewhere.xml", p.folder.read("Shared_Ann.xml"));
             QFile::link(p.folder.file("elsewhere.xml"), p.folder.file("Shared_Cid.xml"));
         }},
        {"a peer's file removed", [](Program& p) { QFile::remove(p.folder.file("Shared_Ann.xml")); }},
        {"a peer left the user list", [](Program& p) { p.folder.write("ZovShared.ini", "Ann\r\nBob\r\n"); }},
        {"the user's own file written by another program",
         [](Program& p) { p.folder.write("Shared_Bob.xml", p.folder.read("Shared_Ann.xml")); }},
        {"a category renamed", [](Program& p) { p.ctx.CategoryTable->setLayer(3, "Garden"); }},
        {"a peer's event changed in memory",
         [](Program& p) {
             for (const auto& e : p.ctx.SharedEvents->AllEvents)
                 e->setDueDate(e->DueDate().AddDays(7));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The export as the program runs it, with a save before the change to warm it up ...
        Program kept;
        ASSERT_TRUE(kept.ctx.LocalEvents->SaveDB());
        const QDateTime ownFileDate = QFileInfo(kept.folder.file("Shared_Bob.xml")).lastModified();
        c.change(kept);
        ASSERT_TRUE(kept.ctx.LocalEvents->SaveDB());
        // ... and the full sequence: the same files and change, every store new, nothing known.
        Program full;
        ASSERT_TRUE(full.ctx.LocalEvents->SaveDB());
        c.change(full);
        full.openStores();
        c.change(full);
        ASSERT_TRUE(full.ctx.LocalEvents->SaveDB());

        EXPECT_EQ(kept.folder.read("Shared_Bob.xml"), full.folder.read("Shared_Bob.xml"));
        EXPECT_EQ(kept.sharedStore(), full.sharedStore());
        EXPECT_FALSE(kept.ctx.SharedEvents->DatabaseChanged());
        if (std::string(c.what) == "nothing changed") {
            EXPECT_EQ(QFileInfo(kept.folder.file("Shared_Bob.xml")).lastModified(), ownFileDate)
                << "the same shared events are not written again";
        }
    }
}

// The export writes again the elements the local file's writer just wrote, but only where they
// still hold: the category names it sets after that write are the ones the shared file gets.
TEST_F(SharedExportTest, TheSharedFileHoldsTheCategoryNamesOfTheExport)
{
    Program p;
    ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
    QString before = p.ctx.CategoryTable->Layer(0);
    for (const char* name : {"Everyone", "Family"}) {
        SCOPED_TRACE(name);
        p.ctx.CategoryTable->setLayer(0, name);
        ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
        // The local file was written before the export named them: it holds the earlier name.
        EXPECT_EQ(p.folder.read("Events.xml").count("<SharedLayerName>" + before.toLatin1() + "<"), 2);
        before = name;

        clsDbXml own(p.ctx);
        own.LoadDB(p.folder.file("Shared_Bob.xml"));
        ASSERT_EQ(own.RecordCount(), 2);
        for (const auto& e : own.AllEvents)
            EXPECT_EQ(e->SharedLayerName(), name);
        EXPECT_EQ(own.FileBytes(), p.folder.read("Shared_Bob.xml"));
    }
}

// A peer's event that someone holds (a reminder window, say) is not the one the store holds after
// the next save, as after a full reload; the store's event has the values of the file.
TEST_F(SharedExportTest, AnEventHeldElsewhereIsNotTheStoresAfterTheNextSave)
{
    Program p;
    ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
    ASSERT_GT(p.ctx.SharedEvents->RecordCount(), 0);
    const clsDbXml::EventPtr held = p.ctx.SharedEvents->AllEvents.Item(1);
    const QByteArray asRead = clsDbXml::TransferObjectToXML(*held);
    ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
    EXPECT_NE(p.ctx.SharedEvents->AllEvents.Item(1), held);
    held->setDesc("changed by its holder");
    EXPECT_EQ(clsDbXml::TransferObjectToXML(*p.ctx.SharedEvents->AllEvents.Item(1)), asRead);
}

// The user's own shared file is read for the events of other users alone, a piece at a time; what
// it keeps is what a whole load of the file keeps less the user's events, whatever the file holds.
TEST_F(SharedExportTest, TheOwnFileKeepsOtherUsersEventsAsAWholeLoadWould)
{
    // One event's element with its owner's bytes as given and a change to the event.
    const auto element = [](const QByteArray& ownerBytes, const std::function<void(clsEvent&)>& change = {}) {
        auto e = SharedExportTest::Event("an event", "OWNER", 3);
        e->IDCode = "200001";
        e->setSharedLayerName("Garden");
        if (change)
            change(*e);
        return clsDbXml::TransferObjectToXML(*e).replace("<Owner>OWNER</Owner>",
                                                         "<Owner>" + ownerBytes + "</Owner>") +
               "\r\n";
    };
    const auto many = [&](int n, const QByteArray& ownerBytes) {
        QByteArray all;
        for (int i = 0; i < n; ++i)
            all += element(ownerBytes, [i](clsEvent& e) { e.setDesc("event " + QString::number(i)); });
        return all;
    };
    const struct
    {
        const char* what;
        QByteArray events;
    } cases[] = {
        {"the user's own", element("Bob")},
        {"another user's", element("Ann")},
        {"the user's in another case and with blanks", element(" bOB ")},
        {"no owner named", element("") + element("Single")},
        {"a deleted one of another user", element("Ann", [](clsEvent& e) { e.Deleted = true; })},
        {"shared with others only", element("Ann",
                                            [](clsEvent& e) {
                                                e.ShareWithSpecific = true;
                                                e.setShareNames("Cid");
                                            })},
        {"shared with the user", element("Ann",
                                         [](clsEvent& e) {
                                             e.ShareWithSpecific = true;
                                             e.setShareNames("Cid,Bob");
                                         })},
        {"a category name to clean and to map",
         element("Ann", [](clsEvent& e) { e.setSharedLayerName("Shared<\x01"); })},
        {"an owner whose bytes hold its tag", element("Bo<Owner>b") + element("An<Owner>n")},
        {"an owner not in ASCII", element("J\xf6rg")},
        {"an owner field missing", element("Ann").replace("<Owner>Ann</Owner>", "")},
        {"an event cut short at the end", element("Ann") + element("Ann").chopped(40)},
        {"many pieces", many(1500, "Bob") + many(3, "Ann") + many(1500, "Bob") + many(2, "Cid")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.folder.write("Shared_Bob.xml", kDeclaration + c.events);
        const QString path = p.folder.file("Shared_Bob.xml");
        // A whole load, less the user's events.
        clsDbXml whole(p.ctx);
        whole.IsSharedDB = true;
        whole.LoadDB(path);
        QByteArray expected;
        for (const auto& e : whole.AllEvents)
            if (!e->Deleted && e->Owner().trimmed().compare("Bob", Qt::CaseInsensitive) != 0)
                expected += clsDbXml::TransferObjectToXML(*e);
        clsDbXml others(p.ctx);
        others.IsSharedDB = true;
        others.LoadOthersOfOwnFile(path);
        QByteArray kept;
        for (const auto& e : others.AllEvents)
            kept += clsDbXml::TransferObjectToXML(*e);
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(others.DBFilename(), path);
    }
}

// What other users put in the user's own shared file stays in it after a save, before the user's
// own events, which replace those the file held.
TEST_F(SharedExportTest, ASaveKeepsWhatOthersPutInTheOwnFile)
{
    Program p;
    ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
    const QByteArray own = p.folder.read("Shared_Bob.xml").mid(kDeclaration.size());
    const QByteArray ann = p.folder.read("Shared_Ann.xml").mid(kDeclaration.size());
    p.folder.write("Shared_Bob.xml", kDeclaration + own + ann + own);
    ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
    // Ann's category "Garden" is the user's category 19, as when the shared store reads it.
    const QByteArray annKept = QByteArray(ann).replace("<Layer>3</Layer>", "<Layer>19</Layer>");
    EXPECT_EQ(p.folder.read("Shared_Bob.xml"), kDeclaration + annKept + own);
}

// The shared export writes the same bytes whether the elements the local file's writer kept wait
// in a temporary file or, where none can be made, in memory: the kept elements alone, after other
// users' events, and over an own file that already holds them or all but their last byte.
TEST_F(SharedExportTest, TheKeptElementsGiveTheSameFileFromATemporaryFileAsFromMemory)
{
    const struct FilesAgain
    {
        ~FilesAgain() { KeptBytes::SetFilesForTest(true); }
    } filesAgain;
    Program p;
    // Two thousand shared elements, a megabyte and more, among private events.
    for (int i = 0; i < 3000; ++i) {
        auto e = SharedExportTest::Event("event " + QString::number(i), "Bob", i % 3 == 2 ? 2 : 0);
        e->IDCode = QString::number(110001 + i);
        p.ctx.LocalEvents->StoreRecord(e);
    }
    KeptBytes::SetFilesForTest(false);
    ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
    const QByteArray own = p.folder.read("Shared_Bob.xml");
    ASSERT_GT(own.size(), 1 << 20);
    const QByteArray ann = p.folder.read("Shared_Ann.xml").mid(kDeclaration.size());
    const QByteArray annKept = QByteArray(ann).replace("<Layer>3</Layer>", "<Layer>19</Layer>");
    const QByteArray withAnn = kDeclaration + annKept + own.mid(kDeclaration.size());
    const struct
    {
        const char* what;
        QByteArray before; // empty: no own file
        QByteArray after;
        bool unchanged;
    } cases[] = {
        {"no own file", {}, own, false},
        {"other users' events in the own file", own + ann + own.mid(kDeclaration.size()), withAnn, false},
        {"an own file holding them", own, own, true},
        {"an own file differing in its last byte", own.chopped(1) + "x", own, false},
        {"an own file holding them after other users' events", withAnn, withAnn, true},
    };
    const QString path = p.folder.file("Shared_Bob.xml");
    for (const auto& c : cases)
        for (const bool inFile : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (inFile ? " kept in a file" : " kept in memory"));
            KeptBytes::SetFilesForTest(inFile);
            QFile::remove(path);
            if (!c.before.isEmpty()) {
                p.folder.write("Shared_Bob.xml", c.before);
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
            }
            const QDateTime date = QFileInfo(path).lastModified();
            ASSERT_TRUE(p.ctx.LocalEvents->SaveDB());
            EXPECT_EQ(p.folder.read("Shared_Bob.xml"), c.after);
            EXPECT_EQ(QFileInfo(path).lastModified() == date, c.unchanged)
                << "a file already holding the bytes is left as it is";
        }
}

} // namespace
