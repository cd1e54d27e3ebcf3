/*
 * Drives LibzipArchiver through a fixture that gives each test a fresh temporary folder and an
 * archiver whose print callback appends to a shared buffer. The tests then read each archive back
 * with readArchive to check its entry names and contents. They cover how names become entries
 * under the junk-paths, root, recursion and update options, and how a second call rewrites an
 * existing archive. They also cover the order of disk syncs around the final rename, missing
 * names, damaged archives and bad arguments, and the ZpArchiveOpened path, which takes open
 * descriptors and can leave kept entries untouched.
 */
#include "ArchiveContents.h"
#include "SyncWatch.h"
#include "platform/ArchiveEntries.h"
#include "platform/LibzipArchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

// Holds everything the archiver printed through collect. It is global because the callback is a
// plain function pointer, so the fixture constructor clears it before each test.
QByteArray printed;

int collect(const char* buffer, unsigned long length)
{
    // Appends exactly length bytes, so output without a terminating zero is still captured whole.
    printed.append(buffer, qsizetype(length));
    return 0;
}

class ZipArchiverTest : public ::testing::Test
{
protected:
    ZipArchiverTest()
    {
        printed.clear();
        Archiver::ZipUserFunctions functions;
        functions.print = &collect;
        // The callback must be in place before any archive call, so that warnings and the adding
        // lines land in printed.
        archiver.ZpInit(functions);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        // Creates the parent folders first, so a name like data/Events.xml is written in one step.
        // Truncate makes a rewrite replace the old bytes rather than overlay them.
        QDir(dir.path()).mkpath(QFileInfo(path(name)).path());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void setOptions(bool junkPaths, const QString& root = QStringLiteral("\\"), bool recurse = false,
                    bool update = false)
    {
        Archiver::ZipOptions options;
        // Every flag is set on each call, so a later setOptions clears flags an earlier one turned
        // on. The root defaults to a single backslash.
        options.flag(Archiver::ZipOptions::JunkPaths) = junkPaths ? -1 : 0;
        options.flag(Archiver::ZipOptions::Recurse) = recurse ? 1 : 0;
        options.flag(Archiver::ZipOptions::Update) = update ? 1 : 0;
        options.rootDir = QFile::encodeName(root);
        archiver.ZpSetOptions(options);
    }
    qint32 archive(const QString& zipFile, const QStringList& names)
    {
        Archiver::ZipNames record;
        // Names fill the record from slot 0 in order, and the count passed along says how many
        // slots are used.
        for (qsizetype i = 0; i < names.size(); ++i)
            record[size_t(i)] = QFile::encodeName(names[i]);
        return archiver.ZpArchive(qint32(names.size()), QFile::encodeName(zipFile), record);
    }

    QTemporaryDir dir;
    LibzipArchiver archiver;
};

TEST_F(ZipArchiverTest, WritesTheNamedFilesUnderTheirOwnNamesWithMode0600)
{
    write("data/Events.xml", "<events/>");
    write("Zov.ini", "OWNER,me\r\n");
    setOptions(true);

    ASSERT_EQ(archive(path("Mon Manual.zip"), {path("data/Events.xml"), path("Zov.ini")}), Archiver::Ok);

    // With junk paths on, data/Events.xml is stored as plain Events.xml.
    EXPECT_EQ(readArchive(path("Mon Manual.zip")),
              (Entries{{"Events.xml", "<events/>"}, {"Zov.ini", "OWNER,me\r\n"}}));
    EXPECT_EQ(mode(path("Mon Manual.zip")), 0600u);
    // The captured output is printed with a failure, so a wrong adding line can be seen.
    EXPECT_TRUE(printed.contains("  adding: Events.xml\n")) << printed.constData();
}

TEST_F(ZipArchiverTest, KeptPathsAreRelativeToTheRootAndNeverClimbOutOfIt)
{
    write("root/sub/a.txt", "a");
    write("outside.txt", "o");
    // Each case pairs a name given to the archiver with the entry name expected under the folder
    // root.
    struct Case
    {
        QString name;
        QString entry;
    } cases[] = {
        {path("root/sub/a.txt"), "sub/a.txt"},
        {"sub/a.txt", "sub/a.txt"},           // relative names are taken from the root
        {path("outside.txt"), "outside.txt"}, // would be "../outside.txt"
        {path("root/sub/../sub/a.txt"), "sub/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Removing the archive makes each case start a fresh one, so exactly one entry is
        // expected.
        QFile::remove(path("kept.zip"));
        setOptions(false, path("root"));
        ASSERT_EQ(archive(path("kept.zip"), {c.name}), Archiver::Ok);
        const Entries entries = readArchive(path("kept.zip"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->first, c.entry);
    }
}

TEST_F(ZipArchiverTest, ALaterCallReplacesItsEntriesAndKeepsTheOthers)
{
    write("a.txt", "first a");
    write("b.txt", "first b");
    setOptions(true);
    ASSERT_EQ(archive(path("x.zip"), {path("a.txt"), path("b.txt")}), Archiver::Ok);

    write("a.txt", "second a");
    ASSERT_EQ(archive(path("x.zip"), {path("a.txt")}), Archiver::Ok);

    EXPECT_EQ(readArchive(path("x.zip")), (Entries{{"a.txt", "second a"}, {"b.txt", "first b"}}));
}

// A new archive, and one written again, reach the disk before they take the archive's name.
TEST_F(ZipArchiverTest, TheArchiveIsSyncedBeforeItTakesItsNameAndItsFolderAfter)
{
    write("a.txt", "a");
    setOptions(true);
    // The first round creates x.zip and the second rewrites it, so the rename is watched both when
    // it takes a new name and when it replaces an existing file.
    for (const char* round : {"new archive", "written again"}) {
        SCOPED_TRACE(round);
        write("a.txt", round);
        SyncWatch watch(path("x.zip"));
        ASSERT_EQ(archive(path("x.zip"), {path("a.txt")}), Archiver::Ok);
        // The expected steps mean the file was synced while the name still showed the old state,
        // and the folder was synced after the name showed the new one.
        EXPECT_EQ(watch.Steps(), "file:old folder:new");
        EXPECT_EQ(readArchive(path("x.zip")), (Entries{{"a.txt", round}}));
    }
    // Listing hidden files too catches any temporary archive left beside x.zip.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt", "x.zip"}))
        << "no temporary file left";
}

TEST_F(ZipArchiverTest, UpdateModeReplacesAnEntryOnlyByANewerFile)
{
    write("a.txt", "old");
    setOptions(true, "\\", false, true);
    ASSERT_EQ(archive(path("u.zip"), {path("a.txt")}), Archiver::Ok);

    // f is opened only after write has replaced the bytes, so the times set below apply to the new
    // content.
    QFile f(path("a.txt"));
    write("a.txt", "same age");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A modification time a day back makes the file older than the entry, so update mode keeps
    // "old".
    f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    f.close();
    ASSERT_EQ(archive(path("u.zip"), {path("a.txt")}), Archiver::Ok);
    EXPECT_EQ(readArchive(path("u.zip"))["a.txt"], "old");

    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A time a day ahead makes the file newer, and the entry takes "same age".
    f.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    f.close();
    ASSERT_EQ(archive(path("u.zip"), {path("a.txt")}), Archiver::Ok);
    EXPECT_EQ(readArchive(path("u.zip"))["a.txt"], "same age");
}

TEST_F(ZipArchiverTest, AFolderAddsTheFilesBelowItOnlyWithRecursion)
{
    write("tree/one.txt", "1");
    write("tree/deeper/two.txt", "2");

    // With the temporary folder as root, entries keep the tree/ prefix, and recursion reaches the
    // nested deeper/ folder.
    setOptions(false, dir.path(), true);
    ASSERT_EQ(archive(path("r.zip"), {path("tree")}), Archiver::Ok);
    EXPECT_EQ(readArchive(path("r.zip")), (Entries{{"tree/one.txt", "1"}, {"tree/deeper/two.txt", "2"}}));

    setOptions(false, dir.path(), false);
    // Without recursion a folder contributes no files, and with nothing else named the call
    // reports NothingToDo.
    EXPECT_EQ(archive(path("n.zip"), {path("tree")}), Archiver::NothingToDo);
}

TEST_F(ZipArchiverTest, MissingNamesAreWarningsUntilNoNameMatches)
{
    write("here.txt", "h");
    setOptions(true);

    // The missing name and the empty name are only warned about, because here.txt still matches.
    EXPECT_EQ(archive(path("some.zip"), {path("gone.dat"), path("here.txt"), ""}), Archiver::Ok);
    EXPECT_EQ(readArchive(path("some.zip")), (Entries{{"here.txt", "h"}}));
    EXPECT_TRUE(printed.contains("zip warning: name not matched: " + QFile::encodeName(path("gone.dat"))));

    EXPECT_EQ(archive(path("none.zip"), {path("gone.dat"), path("gone.xml")}), Archiver::NothingToDo);
    // When no name matches, no archive file is created at all.
    EXPECT_FALSE(QFile::exists(path("none.zip")));
}

TEST_F(ZipArchiverTest, ADamagedArchiveIsMovedAsideAndAFreshOneWritten)
{
    write("a.txt", "a");
    write("old.zip", "this was never a zip archive");
    setOptions(true);

    ASSERT_EQ(archive(path("old.zip"), {path("a.txt")}), Archiver::Ok);

    EXPECT_EQ(readArchive(path("old.zip")), (Entries{{"a.txt", "a"}}));
    // The bytes that were not an archive survive unchanged under the .bad suffix.
    QFile bad(path("old.zip.bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "this was never a zip archive");
}

TEST_F(ZipArchiverTest, AnArchiveThatCannotBeCreatedFailsAndTheArgumentsAreChecked)
{
    write("a.txt", "a");
    write("Autobackups", "a file where the folder should be");
    setOptions(true);

    // A path below a regular file cannot be created, whoever runs the test.
    EXPECT_EQ(archive(path("Autobackups/Mon Manual.zip"), {path("a.txt")}), Archiver::Create);
    EXPECT_TRUE(printed.contains("zip error: could not create"));

    Archiver::ZipNames names;
    // An empty record suffices here, since only the count is under test.
    EXPECT_EQ(archiver.ZpArchive(Archiver::MaxNames + 1, QFile::encodeName(path("p.zip")), names),
              Archiver::Parameters);
    EXPECT_EQ(archiver.ZpArchive(-1, QFile::encodeName(path("p.zip")), names), Archiver::Parameters);
    EXPECT_EQ(archive("", {path("a.txt")}), Archiver::Parameters);
}

// A file marked as kept leaves its entry as the archive holds it, even where the file's bytes
// differ now; the others are written again. The entries' sizes and checksums are read back.
TEST_F(ZipArchiverTest, AKeptFileLeavesItsEntryAndTheEntriesTellTheirChecksums)
{
    write("a.txt", "first a");
    write("b.txt", "first b");
    // Opens each file read-only and records its name, descriptor, current size and whether it is
    // in kept. The caller must close the descriptors.
    auto opened = [&](const QStringList& names, const QStringList& kept) {
        Archiver::OpenedFiles files;
        for (const QString& name : names) {
            const QByteArray file = QFile::encodeName(path(name));
            const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
            files.push_back({file, fd, qint64(QFileInfo(path(name)).size()), kept.contains(name)});
        }
        return files;
    };
    QByteArray messages;
    Archiver::OpenedFiles files = opened({"a.txt", "b.txt"}, {});
    ASSERT_EQ(archiver.ZpArchiveOpened(QFile::encodeName(path("x.zip")), files, 3, messages), Archiver::Ok);
    // b's checksum is taken from its still-open descriptor after the first run, before the file is
    // rewritten.
    const std::optional<quint32> firstB = ArchiveEntries::Checksum(files[1].fd, files[1].size);
    for (const auto& file : files)
        ::close(file.fd);

    write("a.txt", "second a, longer");
    write("b.txt", "second b");
    // In the second round b.txt is marked kept, so its entry must still hold "first b" although
    // the file now says "second b".
    files = opened({"a.txt", "b.txt"}, {"b.txt"});
    ASSERT_EQ(archiver.ZpArchiveOpened(QFile::encodeName(path("x.zip")), files, 3, messages), Archiver::Ok);

    EXPECT_EQ(readArchive(path("x.zip")), (Entries{{"a.txt", "second a, longer"}, {"b.txt", "first b"}}));
    const auto entries = ArchiveEntries::Read(path("x.zip"));
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "a.txt");
    // 16 is the length of "second a, longer", the rewritten a.txt.
    EXPECT_EQ((*entries)[0].size, 16);
    EXPECT_EQ((*entries)[0].crc, ArchiveEntries::Checksum(files[0].fd, files[0].size));
    EXPECT_EQ((*entries)[1].crc, firstB);
    // b.txt's current bytes give another checksum, which shows the kept entry was not recomputed
    // from the file.
    EXPECT_NE(ArchiveEntries::Checksum(files[1].fd, files[1].size), firstB);
    for (const auto& file : files)
        ::close(file.fd);

    write("y.zip", "no archive");
    // Read gives no value for a file that is not an archive or does not exist, and Checksum gives
    // none for an invalid descriptor.
    EXPECT_FALSE(ArchiveEntries::Read(path("y.zip")).has_value());
    EXPECT_FALSE(ArchiveEntries::Read(path("missing.zip")).has_value());
    EXPECT_FALSE(ArchiveEntries::Checksum(-1, 5).has_value());
}

} // namespace
