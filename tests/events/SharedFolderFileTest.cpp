// The shared folder as hostile ground: planted links, other users' files, pipes, oversized and
// case-mangled peer files, tags in category names and an unreachable folder.
#include "events/SharedFolderFile.h"
#include "EventsTestBase.h"
#include "SyncWatch.h"
#include "ValuePrint.h"
#include "events/clsLayers.h"
#include "foundation/FileFaults.h"
#include "platform/RecordingPrompter.h"
#include "runtime/RuntimeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class SharedFolderTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        settings.sSet("Owner", QString("Bob"));
        QDir(folder.path()).mkdir("shared");
        settings.sSet("SharedDataPath", folder.file("shared"));
        ctx.CreateStores();
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
    }
    ~SharedFolderTest() override
    {
        SharedFolderFile::SetOwnUserForTest(std::nullopt);
        SharedFolderFile::SetUnnamedFilesForTest(true);
    }

    QString shared(const QString& name) const { return folder.file("shared/" + name); }
    QStringList descs(const clsDbXml& store) const
    {
        QStringList out;
        for (const auto& e : store.AllEvents)
            out << e->Desc();
        return out;
    }
    QString logText()
    {
        // Lines the share's worker logged reach the log through the window thread's events.
        QCoreApplication::sendPostedEvents();
        log.WriteActionsToLog();
        return QString::fromLatin1(folder.read("log.txt"));
    }
    // The user's own events, one private and one shared, saved once as an earlier start did.
    void SaveOwnEvents()
    {
        ctx.LocalEvents->StoreRecord(event("private", "Bob", 2));
        ctx.LocalEvents->StoreRecord(event("shared", "Bob", 0));
        ASSERT_TRUE(ctx.LocalEvents->SaveDB());
        ASSERT_EQ(Reload("Events.xml").size(), 2u);
    }
    // Makes a file another user's: for real when the tests run as the super-user, else by
    // telling the check that the program runs as someone else.
    static void MakeForeign(const QString& path)
    {
        if (::geteuid() == 0)
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
        else
            SharedFolderFile::SetOwnUserForTest(::geteuid() + 1);
    }

    ScopedPrompter prompts;
};

TEST_F(SharedFolderTest, APlantedLinkIsNeverWrittenThrough)
{
    SaveOwnEvents();
    // Another user replaces the user's shared file with a link to the user's own event file.
    ASSERT_TRUE(QFile::remove(shared("Shared_Bob.xml")));
    ASSERT_TRUE(QFile::link(folder.file("Events.xml"), shared("Shared_Bob.xml")));

    ctx.LocalEvents->SaveDB(); // as the next start does
    EXPECT_EQ(Reload("Events.xml").size(), 2u) << "no event lost through the link";
    EXPECT_EQ(QFileInfo(shared("Shared_Bob.xml")).symLinkTarget(), folder.file("Events.xml"));
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].prompt.contains(shared("Shared_Bob.xml") + ": it is a symbolic link"));
    EXPECT_TRUE(logText().contains("Not writing " + shared("Shared_Bob.xml") +
                                   ": it is a symbolic link; left as it is"));

    ctx.LocalEvents->SaveDB();
    EXPECT_EQ(prompts->Messages().size(), 1u) << "the user is told once";
    EXPECT_EQ(Reload("Events.xml").size(), 2u);
    EXPECT_EQ(ctx.SharedEvents->RecordCount(), 0) << "the shared store holds no local event";
}

TEST_F(SharedFolderTest, AnotherUsersFileInThePlaceOfTheOwnIsLeftAlone)
{
    folder.write("shared/Shared_Bob.xml", "someone else's file");
    MakeForeign(shared("Shared_Bob.xml"));
    ctx.LocalEvents->StoreRecord(event("shared", "Bob", 0));

    ctx.LocalEvents->SaveDB();
    EXPECT_EQ(folder.read("shared/Shared_Bob.xml"), "someone else's file");
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].prompt.contains(": it belongs to another user"));
}

// The user list is every user's: another user's list is replaced, readable by all, but a link or a
// folder in its place is never written through.
TEST_F(SharedFolderTest, TheUserListReplacesAnyUsersListButNoLink)
{
    const QString list = shared("ZovShared.ini");
    folder.write("shared/ZovShared.ini", "Ann\r\n");
    MakeForeign(list);
    SharedFolderFile::WriteList(list, "Ann\r\nBob\r\n");
    EXPECT_EQ(folder.read("shared/ZovShared.ini"), "Ann\r\nBob\r\n");
    EXPECT_EQ(QFileInfo(list).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther);

    ASSERT_TRUE(QFile::remove(list));
    ASSERT_TRUE(QFile::link(folder.file("Events.xml"), list));
    folder.write("Events.xml", "the user's events");
    EXPECT_THROW(SharedFolderFile::WriteList(list, "Cid\r\n"), RuntimeError);
    EXPECT_EQ(folder.read("Events.xml"), "the user's events");
    EXPECT_EQ(QDir(shared("")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"ZovShared.ini"})
        << "no new copy left behind";
}

TEST_F(SharedFolderTest, TheOwnFileIsWrittenBesideAndRenamedKeepingItsMode)
{
    SaveOwnEvents();
    const QByteArray path = QFile::encodeName(shared("Shared_Bob.xml"));
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    struct stat before;
    ASSERT_EQ(::stat(path.constData(), &before), 0);

    ctx.LocalEvents->StoreRecord(event("shared too", "Bob", 0));
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    struct stat after;
    ASSERT_EQ(::stat(path.constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(folder.file("shared")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Shared_Bob.xml"});

    // A failed write leaves the old file and nothing beside it.
    const QByteArray old = folder.read("shared/Shared_Bob.xml");
    {
        ScopedFileFaults faults(
            {[](const QString& p) { return p.contains("shared/") ? rterr::DiskFull : 0; }, {}});
        ctx.LocalEvents->StoreRecord(event("not written", "Bob", 0));
        ctx.LocalEvents->SaveDB();
    }
    EXPECT_EQ(folder.read("shared/Shared_Bob.xml"), old);
    EXPECT_EQ(QDir(folder.file("shared")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Shared_Bob.xml"});
}

// Whatever names the shared folder holds while the file is written are what a program killed
// then leaves in other users' ground: none where the file system has files without a name, else
// one hidden copy that the next start removes.
TEST_F(SharedFolderTest, WhileTheOwnFileIsWrittenTheFolderHoldsNoNewNameWhereTheSystemAllows)
{
    const int probe = ::open(QFile::encodeName(shared("")).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the test folder's file system has no unnamed files";
    ::close(probe);
    folder.write("shared/Shared_Bob.xml", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(shared("Shared_Bob.xml")).constData(), 0640), 0);
    const QDir sharedFolder(shared(""));
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        SharedFolderFile::SetUnnamedFilesForTest(unnamed);
        SharedFolderFile::Writer writer(shared("Shared_Bob.xml"));
        writer.Write(unnamed ? "new" : "newer");
        const QStringList during = sharedFolder.entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (unnamed) {
            EXPECT_EQ(during, QStringList{"Shared_Bob.xml"});
        } else {
            ASSERT_EQ(during.size(), 2);
            EXPECT_TRUE(during[0].startsWith(".Shared_Bob.xml.")) << during[0].toStdString();
        }
        writer.Commit();
        EXPECT_EQ(sharedFolder.entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"Shared_Bob.xml"});
        EXPECT_EQ(folder.read("shared/Shared_Bob.xml"), unnamed ? "new" : "newer");
        EXPECT_EQ(QFile::permissions(shared("Shared_Bob.xml")),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                      QFileDevice::WriteUser | QFileDevice::ReadGroup);
    }
}

// The next start removes the copy a killed run left while it wrote the user's file, and only
// that: no other user's copy, no link, no folder, no other name and no file of someone else.
TEST_F(SharedFolderTest, TheNextStartRemovesOnlyTheOwnUnfinishedCopies)
{
    SharedFolderFile::SetUnnamedFilesForTest(false);
    folder.write("shared/Shared_Bob.xml", "old");
    QString unfinished;
    {
        SharedFolderFile::Writer writer(shared("Shared_Bob.xml"));
        writer.Write("never committed");
        const QStringList hidden =
            QDir(shared("")).entryList({".Shared_Bob.xml.*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(hidden.size(), 1);
        unfinished = hidden[0];
        // The run is killed here: only the next start can take the copy away.
        SharedFolderFile::RemoveLeftovers(shared(""), "Shared_Bob.xml");
        EXPECT_FALSE(QFile::exists(shared(unfinished)));
    }
    folder.write("elsewhere.txt", "the user's own");
    const QStringList kept = {"Shared_Bob.xml",        ".Shared_Alice.xml.k3x9q2", "Shared_Bob.xml.k3x9q2",
                              ".Shared_Bob.xml.Bak",   ".Shared_Bob.xml.k3x9q2~",  ".Shared_Bob.xml.k3x9q2ab",
                              ".shared_bob.xml.k3x9q2"};
    for (const QString& name : kept)
        folder.write("shared/" + name, "kept");
    folder.write("shared/.Shared_Bob.xml.0", "removed");
    ASSERT_TRUE(QFile::link(folder.file("elsewhere.txt"), shared(".Shared_Bob.xml.1link")));
    ASSERT_TRUE(QDir(shared("")).mkdir(".Shared_Bob.xml.2dir"));

    SharedFolderFile::RemoveLeftovers(shared(""), "Shared_Bob.xml");
    QStringList left = kept + QStringList{".Shared_Bob.xml.1link", ".Shared_Bob.xml.2dir"};
    left.sort();
    EXPECT_EQ(
        QDir(shared(""))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        left);
    EXPECT_EQ(folder.read("elsewhere.txt"), "the user's own");
    EXPECT_TRUE(logText().contains("Removed the unfinished copy " + shared(".Shared_Bob.xml.0")));

    folder.write("shared/.Shared_Bob.xml.3", "someone else's");
    MakeForeign(shared(".Shared_Bob.xml.3"));
    SharedFolderFile::RemoveLeftovers(shared(""), "Shared_Bob.xml");
    EXPECT_EQ(folder.read("shared/.Shared_Bob.xml.3"), "someone else's");
}

// A share that maps owners (NFS's nobody, sshfs with idmap=user, CIFS without uid=) shows the
// user's own file as someone else's. It stays the user's while it holds the bytes the program wrote
// there last; other bytes under the user's name, or no record of what was written, are refused as
// any other user's file is.
TEST_F(SharedFolderTest, WhereTheShareShowsAnotherOwnerTheOwnFileIsKnownByWhatTheProgramWrote)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account takes the super-user";
    const auto showAsNobodys = [](const QString& path) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    };
    const struct
    {
        const char* name;
        std::function<void(const QString& path)> meanwhile;
        bool changed; // whether the user changes a shared event before the next save
        bool refused;
    } cases[] = {
        {"the user changes a shared event", [](const QString&) {}, true, false},
        {"nothing changes", [](const QString&) {}, false, false},
        {"another user wrote other bytes of the same size",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             QByteArray bytes = file.readAll();
             bytes.replace("first", "FIRST");
             file.seek(0);
             file.write(bytes);
         },
         true, true},
        {"the record of what was written is lost",
         [](const QString&) { ASSERT_TRUE(QFile::remove(SharedFolderFile::WrittenRecord())); }, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a shared folder of its own: the user is told once about each file.
        const QString sharedFolder = "mapped" + QString::number(++n);
        ASSERT_TRUE(QDir(folder.path()).mkdir(sharedFolder));
        settings.sSet("SharedDataPath", folder.file(sharedFolder));
        const QString file = sharedFolder + "/Shared_Bob.xml";
        const QString path = folder.file(file);
        ctx.LocalEvents->StoreRecord(event("first" + QString::number(n), "Bob", 0));
        ASSERT_TRUE(ctx.LocalEvents->SaveDB());
        // The record is the user's alone, as the user's other files are.
        EXPECT_EQ(QFile::permissions(SharedFolderFile::WrittenRecord()),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                      QFileDevice::WriteUser);
        c.meanwhile(path);
        showAsNobodys(path);
        const QByteArray before = folder.read(file);
        const auto told = prompts->Messages().size();

        const QString next = "next" + QString::number(n);
        if (c.changed)
            ctx.LocalEvents->StoreRecord(event(next, "Bob", 0));
        ctx.LocalEvents->SaveDB();
        const QByteArray after = folder.read(file);
        if (c.refused) {
            EXPECT_EQ(after, before);
            ASSERT_EQ(prompts->Messages().size(), told + 1);
            EXPECT_TRUE(prompts->Messages().back().prompt.contains(path + ": it belongs to another user"));
            continue;
        }
        EXPECT_EQ(prompts->Messages().size(), told);
        EXPECT_EQ(after.contains(next.toUtf8()), c.changed);
        if (!c.changed) {
            EXPECT_EQ(after, before) << "a file that holds the events already is not written again";
        }
        // The share goes on showing the new file as nobody's: the save after it writes it too.
        showAsNobodys(path);
        ctx.LocalEvents->StoreRecord(event("last" + QString::number(n), "Bob", 0));
        ctx.LocalEvents->SaveDB();
        EXPECT_TRUE(folder.read(file).contains("last" + QByteArray::number(n)));
        EXPECT_EQ(prompts->Messages().size(), told);
    }
}

// What the program wrote is recorded before the rename: a run ended between the two leaves the
// file with the write before, so the record knows the last two writes, and no others.
TEST_F(SharedFolderTest, TheOwnFileIsKnownByEitherOfItsLastTwoWrites)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account takes the super-user";
    const QString path = shared("Shared_Bob.xml");
    for (const char* bytes : {"first", "second", "third"}) {
        SharedFolderFile::Writer writer(path);
        writer.Write(bytes);
        writer.Commit();
    }
    const struct
    {
        const char* bytes;
        bool own;
    } cases[] = {{"third", true}, {"second", true}, {"first", false}, {"fourth", false}};
    for (const auto& c : cases) {
        folder.write("shared/Shared_Bob.xml", c.bytes);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        EXPECT_EQ(SharedFolderFile::Inspect(path) == SharedFolderFile::Entry::OwnFile, c.own) << c.bytes;
    }
}

// The record only lets the user's file be known by its bytes: where it cannot be written, the
// save still writes the shared file, and the log says why the record is missing.
TEST_F(SharedFolderTest, ARecordThatCannotBeWrittenCostsNoSave)
{
    ASSERT_TRUE(QDir().mkdir(SharedFolderFile::WrittenRecord()));
    ctx.LocalEvents->StoreRecord(event("shared", "Bob", 0));
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    EXPECT_TRUE(folder.read("shared/Shared_Bob.xml").contains("<Desc>shared</Desc>"));
    EXPECT_TRUE(prompts->Messages().empty());
    EXPECT_TRUE(logText().contains("Unable to write " + SharedFolderFile::WrittenRecord()));
}

// A run killed while it wrote the user's file left its hidden copy in other users' ground: the
// next save takes it away, also where the share shows the user's files under another owner, and
// leaves other users' copies.
TEST_F(SharedFolderTest, TheNextSaveRemovesTheUnfinishedCopiesOfTheOwnFile)
{
    SaveOwnEvents();
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "the share shows another owner" : "the share shows the user");
        if (mapped && ::geteuid() != 0)
            GTEST_SKIP() << "giving a file to another account takes the super-user";
        folder.write("shared/.Shared_Bob.xml.k3x9q2", "cut short");
        folder.write("shared/.Shared_Alice.xml.k3x9q2", "Alice's, cut short");
        if (mapped) {
            for (const char* name : {"Shared_Bob.xml", ".Shared_Bob.xml.k3x9q2", ".Shared_Alice.xml.k3x9q2"})
                ASSERT_EQ(::chown(QFile::encodeName(shared(name)).constData(), 65534, 65534), 0);
        }

        ctx.LocalEvents->StoreRecord(event(mapped ? "mapped" : "plain", "Bob", 0));
        ASSERT_TRUE(ctx.LocalEvents->SaveDB());
        EXPECT_EQ(QDir(shared("")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{".Shared_Alice.xml.k3x9q2", "Shared_Bob.xml"}));
        EXPECT_TRUE(logText().contains("Removed the unfinished copy " + shared(".Shared_Bob.xml.k3x9q2")));
    }
    EXPECT_TRUE(prompts->Messages().empty());
}

// The event file and the shared file each reach the disk before they take the old file's name.
TEST_F(SharedFolderTest, TheEventFileAndTheSharedFileAreSyncedAroundTheirRename)
{
    SaveOwnEvents();
    for (const QString& path : {folder.file("Events.xml"), shared("Shared_Bob.xml")}) {
        SCOPED_TRACE(path.toStdString());
        SyncWatch watch(path);
        ctx.LocalEvents->StoreRecord(event("shared too " + path, "Bob", 0));
        ASSERT_TRUE(ctx.LocalEvents->SaveDB());
        EXPECT_EQ(watch.Steps(), "file:old folder:new");
    }
}

TEST_F(SharedFolderTest, PeerFilesAreReadWithoutFollowingLinksOrWaitingOnPipes)
{
    WriteFile("secret.xml", {event("secret", "Ann")});
    ASSERT_TRUE(QFile::link(folder.file("secret.xml"), shared("Shared_ann.xml")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(shared("Shared_cid.xml")).constData(), 0600), 0);
    WriteFile("shared/Shared_dee.xml", {event("from dee", "Dee")});
    folder.write("shared/ZovShared.ini", "ann\r\ncid\r\ndee\r\n");

    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    EXPECT_EQ(descs(*ctx.SharedEvents), QStringList{"from dee"});
    const QString text = logText();
    for (const char* name : {"Shared_ann.xml", "Shared_cid.xml"})
        EXPECT_TRUE(
            text.contains("Not loading " + shared(name) + ": it is a symbolic link or not a plain file"))
            << name;
}

// A peer's file that is never read leaves that user's events out of the list: the user is told
// which users' events are missing, once, however often the shared files are loaded again.
TEST_F(SharedFolderTest, PeersWhoseFilesAreSkippedAreNamedOnce)
{
    WriteFile("secret.xml", {event("secret", "Ann")});
    const struct
    {
        const char* user;
        std::function<void(const QString& path)> make;
        const char* why; // nullptr: read, not named
    } cases[] = {
        {"ann", [&](const QString& p) { QFile::link(folder.file("secret.xml"), p); },
         "it is a symbolic link"},
        {"cid", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); },
         "it is not a plain file"},
        {"dee", [&](const QString& p) { QDir().mkpath(p); }, "it is not a plain file"},
        {"eve",
         [&](const QString& p) {
             WriteFile("shared/" + QFileInfo(p).fileName(), {event("from eve", "Eve")});
         },
         nullptr},
        {"fay", [](const QString&) {}, nullptr}, // listed, no file yet
    };
    QByteArray list;
    QStringList lines;
    for (const auto& c : cases) {
        const QString path = shared(QStringLiteral("Shared_%1.xml").arg(c.user));
        c.make(path);
        list += QByteArray(c.user) + "\r\n";
        if (c.why)
            lines << QStringLiteral("%1 - %2: %3").arg(c.user, path, c.why);
    }
    folder.write("shared/ZovShared.ini", list);

    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    EXPECT_EQ(descs(*ctx.SharedEvents), QStringList{"from eve"});
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].prompt,
              "These users' shared events are not shown, because their shared file was not read:\r\n" +
                  lines.join("\r\n") +
                  "\r\nA shared file is read only when it is a plain file, never through a link.");
    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    EXPECT_EQ(prompts->Messages().size(), 1u) << "told once";
}

// The own file is compared with what a save would write a piece at a time, by the rules a peer
// file is read by.
TEST_F(SharedFolderTest, TheOwnFileHoldsTheBytesOnlyWhenItIsAPlainFileWithExactlyThem)
{
    const QByteArray bytes = QByteArray(3 << 20, 'x') + "end";
    folder.write("target.xml", bytes);
    const struct
    {
        const char* what;
        std::function<void(const QString& path)> make;
        bool holds;
    } cases[] = {
        {"the same bytes", [&](const QString& p) { folder.write(p, bytes); }, true},
        {"one byte differs past the first piece",
         [&](const QString& p) {
             QByteArray other = bytes;
             other[(2 << 20) + 5] = 'y';
             folder.write(p, other);
         },
         false},
        {"one byte shorter", [&](const QString& p) { folder.write(p, bytes.chopped(1)); }, false},
        {"one byte longer", [&](const QString& p) { folder.write(p, bytes + "!"); }, false},
        {"missing", [](const QString&) {}, false},
        {"a link to the same bytes",
         [&](const QString& p) { QFile::link(folder.file("target.xml"), folder.file(p)); }, false},
        {"a pipe", [&](const QString& p) { ::mkfifo(QFile::encodeName(folder.file(p)).constData(), 0600); },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("own%1.xml").arg(n++);
        c.make(name);
        EXPECT_EQ(SharedFolderFile::FileHolds(folder.file(name), bytes), c.holds);
        // Handed over in uneven pieces, none of them the compare's own.
        const auto pieces = [&](const SharedFolderFile::Take& take) {
            const QByteArrayView all(bytes);
            return take(all.first(7)) && take(all.sliced(7, 3 << 19)) && take(all.sliced(7 + (3 << 19)));
        };
        EXPECT_EQ(SharedFolderFile::FileHolds(folder.file(name), bytes.size(), pieces), c.holds);
    }
    // Pieces that hand over more than the size given are not the file, an empty one included.
    folder.write("short.xml", "ab");
    folder.write("none.xml", QByteArray());
    for (const auto& [name, size] : {std::pair{"short.xml", 2}, std::pair{"none.xml", 0}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(
            SharedFolderFile::FileHolds(folder.file(name), size, [](const SharedFolderFile::Take& take) {
                return take(QByteArrayView("ab").first(0)) && take("ab") && take("c");
            }));
    }
    EXPECT_TRUE(SharedFolderFile::FileHolds(folder.file("empty.xml"), QByteArray()) == false);
    folder.write("empty.xml", QByteArray());
    EXPECT_TRUE(SharedFolderFile::FileHolds(folder.file("empty.xml"), QByteArray()));
}

TEST_F(SharedFolderTest, AFileWrittenAgainOrReplacedShowsAnotherIdentity)
{
    using SharedFolderFile::Identity;
    folder.write("own.xml", "bytes");
    const QString own = folder.file("own.xml");
    const Identity first = Identity::Of(own);
    EXPECT_TRUE(first.plainFile);
    EXPECT_EQ(first.size, 5);
    EXPECT_EQ(Identity::Of(own), first) << "untouched";

    // The same bytes with another time of change, then the same bytes renamed over it.
    const timespec times[2] = {{0, UTIME_OMIT}, {1234, 5678}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(own).constData(), times, 0), 0);
    const Identity touched = Identity::Of(own);
    EXPECT_NE(touched, first);
    EXPECT_EQ(touched.modifiedNs, qint64(1234) * 1000000000 + 5678);
    folder.write("new.xml", "bytes");
    ASSERT_EQ(
        ::rename(QFile::encodeName(folder.file("new.xml")).constData(), QFile::encodeName(own).constData()),
        0);
    EXPECT_NE(Identity::Of(own), touched) << "another file in its place";

    // No plain file, no identity: a link to it is not the file.
    ASSERT_TRUE(QFile::link(own, folder.file("link.xml")));
    for (const QString& none : {folder.file("link.xml"), folder.file("missing.xml"), folder.file("shared")}) {
        SCOPED_TRACE(none.toStdString());
        EXPECT_EQ(Identity::Of(none), Identity());
    }
}

TEST_F(SharedFolderTest, TheUserListIsReadByTheSameRules)
{
    WriteFile("shared/Shared_dee.xml", {event("from dee", "Dee")});
    folder.write("elsewhere.ini", "dee\r\n");
    ASSERT_TRUE(QFile::link(folder.file("elsewhere.ini"), shared("ZovShared.ini")));
    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    EXPECT_EQ(ctx.SharedEvents->RecordCount(), 0) << "a linked user list is not followed";

    QFile::remove(shared("ZovShared.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(shared("ZovShared.ini")).constData(), 0600), 0);
    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    EXPECT_EQ(ctx.SharedEvents->RecordCount(), 0) << "a pipe as the user list does not stop the load";
    EXPECT_TRUE(logText().contains("Not loading " + shared("ZovShared.ini") +
                                   ": it is a symbolic link or not a plain file"));
}

TEST_F(SharedFolderTest, APeerFileOverTheSizeLimitIsSkipped)
{
    settings.sSet("SharedFileLimitMB", 1);
    WriteFile("shared/Shared_ann.xml", {event("from ann", "Ann")});
    {
        QFile big(shared("Shared_ann.xml"));
        ASSERT_TRUE(big.open(QIODevice::Append));
        big.write(QByteArray(1024 * 1024, ' '));
    }
    WriteFile("shared/Shared_cid.xml", {event("from cid", "Cid")});
    folder.write("shared/ZovShared.ini", "ann\r\ncid\r\n");

    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    EXPECT_EQ(descs(*ctx.SharedEvents), QStringList{"from cid"});
    EXPECT_TRUE(logText().contains("Not loading " + shared("Shared_ann.xml") +
                                   ": it is larger than the limit of 1 MB"));
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
}

TEST_F(SharedFolderTest, TheSizeLimitSetting)
{
    const qint64 mb = 1024 * 1024;
    const struct
    {
        const char* value;
        qint64 limit;
    } cases[] = {{nullptr, 256 * mb}, {"2", 2 * mb}, {"0", 256 * mb}, {"-5", 256 * mb}, {"lots", 256 * mb}};
    for (const auto& c : cases) {
        if (c.value)
            settings.sSet("SharedFileLimitMB", QString(c.value));
        EXPECT_EQ(ctx.SharedFileLimit(), c.limit) << (c.value ? c.value : "unset");
    }
}

TEST_F(SharedFolderTest, TheFolderListingMatchesNamesWithoutRegardToCase)
{
    for (const char* name : {"SHARED_ANN.XML", "Shared_Ann.xml", "shared_ann.xml", "Shared_cid.xml"})
        folder.write(QString("shared/") + name, "x");
    const SharedFolderFile::FolderIndex listing(folder.file("shared"));
    EXPECT_EQ(listing.Find("Shared_Ann.xml"), shared("Shared_Ann.xml")) << "an exact name first";
    EXPECT_EQ(listing.Find("Shared_ANN.xml"), shared("SHARED_ANN.XML")) << "else the first in sorted order";
    EXPECT_EQ(listing.Find("shared_CID.XML"), shared("Shared_cid.xml"));
    EXPECT_TRUE(listing.Contains("SHARED_CID.xml"));
    EXPECT_FALSE(listing.Contains("Shared_dee.xml"));
    EXPECT_EQ(listing.Find("Shared_dee.xml"), shared("Shared_dee.xml"));

    // A peer on a Windows share may name its file in another case than the user list does.
    QFile::remove(shared("SHARED_ANN.XML"));
    QFile::remove(shared("Shared_Ann.xml"));
    WriteFile("shared/shared_ann.xml", {event("from ann", "Ann")});
    folder.write("shared/ZovShared.ini", "Ann\r\n");
    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    EXPECT_EQ(descs(*ctx.SharedEvents), QStringList{"from ann"});
}

// The share's worker lists the folder while the window thread's files come and go with nothing
// handed between the two threads: the listing may take the descriptor number of a file this thread
// read. Under ThreadSanitizer the listing's own opening of that number must be seen, or its close
// is reported as racing with this thread's read.
TEST_F(SharedFolderTest, TheFolderIsListedOnAThreadWithTheNumberOfAFileAnotherThreadRead)
{
    folder.write("shared/Shared_ann.xml", "x");
    std::atomic<bool> go = false;
    std::optional<SharedFolderFile::FolderIndex> listing;
    std::thread worker([&] {
        // Relaxed: no hand-over from this thread's read that ThreadSanitizer could see.
        while (!go.load(std::memory_order_relaxed))
            std::this_thread::yield();
        listing.emplace(folder.file("shared"));
    });
    QFile file(shared("Shared_ann.xml"));
    char byte = 0;
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(::read(file.handle(), &byte, 1), 1);
    file.close();
    go.store(true, std::memory_order_relaxed);
    worker.join();
    EXPECT_TRUE(listing->Contains("Shared_ann.xml"));
}

TEST_F(SharedFolderTest, TagsAreCleanedFromOtherUsersCategoryNames)
{
    auto e = event("from ann", "Ann", 4);
    e->setSharedLayerName("Team<Owner>Eve</Owner>");
    WriteFile("shared/Shared_ann.xml", {e});
    folder.write("shared/ZovShared.ini", "ann\r\n");

    ctx.SharedEvents->LoadMultiple(shared("ZovShared.ini"));
    ASSERT_EQ(ctx.SharedEvents->RecordCount(), 1);
    const auto read = ctx.SharedEvents->AllEvents.Item(1);
    EXPECT_EQ(read->SharedLayerName(), "TeamOwnerEve/Owner");
    EXPECT_EQ(ctx.CategoryTable->Layer(read->Layer()), "TeamOwnerEve/Owner");
}

TEST_F(SharedFolderTest, AFailedExportStillReloadsTheSharedStore)
{
    auto mine = event("shared with an alarm", "Bob", 0);
    mine->setAlarmSet(true);
    ctx.LocalEvents->StoreRecord(mine);
    // A folder that is not there is no failure: the export waits for it.
    const struct
    {
        const char* what;
        QString folder;
        int fault;
        QString logged;
    } cases[] = {
        {"the folder not there", folder.file("unreachable"), 0,
         "Your shared events wait for the shared folder: " + folder.file("unreachable/Shared_Bob.xml")},
        {"the disk full", folder.file("shared"), 61, "Unable to write events to " + shared("Shared_Bob.xml")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings.sSet("SharedDataPath", c.folder);
        const ScopedFileFaults faults(
            {[&](const QString& path) { return path.endsWith("Shared_Bob.xml") ? c.fault : 0; }, {}});
        ctx.LocalEvents->SaveDB();
        EXPECT_EQ(ctx.SharedEvents->RecordCount(), 0) << "the local event is not in the shared store";
        EXPECT_TRUE(logText().contains(c.logged));
    }
}

} // namespace
