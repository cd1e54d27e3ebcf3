// Writes to a place the user named: through the user's own links, never through one another
// account planted, and always as a whole new file renamed into place.
#include "foundation/ChosenFile.h"
#include "BlockingMount.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedLogging.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherAccount = 65534;

class ChosenFileTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override
    {
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }
    TempProgramFolder logs;
    cSharedLogging log{logs.path()};
    TempProgramFolder home;
    TempProgramFolder shared; // stands for /tmp or another folder that others can write

    static QByteArray native(const QString& path) { return QFile::encodeName(path); }
    static mode_t modeOf(const QString& path)
    {
        struct stat st
        {
        };
        ::lstat(native(path).constData(), &st);
        return st.st_mode;
    }
    static void link(const QString& target, const QString& at, uid_t owner)
    {
        ASSERT_EQ(::symlink(native(target).constData(), native(at).constData()), 0);
        ASSERT_EQ(::lchown(native(at).constData(), owner, gid_t(-1)), 0);
    }
    // Names in the folder other than `keep`: a temporary file left behind would show here.
    static QStringList others(const TempProgramFolder& folder, const QStringList& keep)
    {
        QStringList names =
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& k : keep)
            names.removeAll(k);
        return names;
    }
    static int numberOf(const std::function<void()>& write)
    {
        try {
            write();
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return 0;
    }
};

TEST_F(ChosenFileTest, ANewOrExistingFileIsReplacedWholeKeepingItsPermissions)
{
    ChosenFile::Write(home.file("new.ics"), "first");
    EXPECT_EQ(home.read("new.ics"), "first");

    home.write("kept.ics", "old");
    ::chmod(native(home.file("kept.ics")).constData(), 0640);
    ChosenFile::Write(home.file("kept.ics"), "new");
    EXPECT_EQ(home.read("kept.ics"), "new");
    EXPECT_EQ(modeOf(home.file("kept.ics")) & 07777, 0640u);

    // The user's own read-only file is made writable, as every whole-file write does.
    home.write("readonly.ics", "old");
    ::chmod(native(home.file("readonly.ics")).constData(), 0444);
    ChosenFile::Write(home.file("readonly.ics"), "new");
    EXPECT_EQ(home.read("readonly.ics"), "new");
    EXPECT_EQ(modeOf(home.file("readonly.ics")) & 07777, 0644u);
    EXPECT_EQ(others(home, {"new.ics", "kept.ics", "readonly.ics"}), QStringList());
}

// The user's own link is followed: it names the file the user keeps elsewhere, and that file,
// not the link, gets the new text.
TEST_F(ChosenFileTest, TheUsersOwnLinkIsFollowedToItsTarget)
{
    home.write("calendar.ics", "old");
    link(home.file("calendar.ics"), shared.file("cal.ics"), ::geteuid());
    link("cal.ics", shared.file("relative.ics"), ::geteuid());
    ChosenFile::Write(shared.file("relative.ics"), "new");
    EXPECT_EQ(home.read("calendar.ics"), "new");
    EXPECT_TRUE(QFileInfo(shared.file("cal.ics")).isSymLink());
    EXPECT_EQ(ChosenFile::Target(shared.file("relative.ics")), home.file("calendar.ics"));
    EXPECT_EQ(others(shared, {"cal.ics", "relative.ics"}), QStringList());
}

TEST_F(ChosenFileTest, ALinkAnotherAccountOwnsIsRefusedAndItsTargetLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user can give a link to another account";
    home.write(".bashrc", "the user's own");
    link(home.file(".bashrc"), shared.file("cal.ics"), kOtherAccount);
    // Also at the end of a chain that starts with a link of the user's.
    link(shared.file("cal.ics"), shared.file("mine.ics"), ::geteuid());
    for (const char* name : {"cal.ics", "mine.ics"}) {
        SCOPED_TRACE(name);
        try {
            ChosenFile::Write(shared.file(name), "BEGIN:VCALENDAR");
            ADD_FAILURE() << "written through the planted link";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), rterr::PermissionDenied);
            EXPECT_EQ(ChosenFile::Reason(e), shared.file("cal.ics") +
                                                 " is a link that another account owns, pointing at " +
                                                 home.file(".bashrc"));
        }
    }
    EXPECT_EQ(home.read(".bashrc"), "the user's own");
    EXPECT_TRUE(QFileInfo(shared.file("cal.ics")).isSymLink());
    EXPECT_EQ(others(shared, {"cal.ics", "mine.ics"}), QStringList());
}

// A link in a folder on the way leads the write as surely as one in the file's place.
TEST_F(ChosenFileTest, LinksInTheFoldersOnTheWayAreJudgedAsTheFilesOwnLink)
{
    QDir().mkpath(home.file("calendars"));
    link(home.file("calendars"), shared.file("mine"), ::geteuid());
    EXPECT_EQ(ChosenFile::Target(shared.file("mine/cal.ics")), home.file("calendars/cal.ics"));
    ChosenFile::Write(shared.file("mine/cal.ics"), "ours");
    EXPECT_EQ(home.read("calendars/cal.ics"), "ours");
    if (::geteuid() != 0)
        return;
    link(home.path(), shared.file("theirs"), kOtherAccount);
    // Also behind a link of the user's that leads through it.
    link(shared.file("theirs/calendars"), shared.file("through"), ::geteuid());
    for (const char* name : {"theirs/calendars/cal.ics", "through/cal.ics"}) {
        SCOPED_TRACE(name);
        try {
            ChosenFile::Write(shared.file(name), "planted");
            ADD_FAILURE() << "written through the planted link";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), rterr::PermissionDenied);
            EXPECT_EQ(ChosenFile::Reason(e), shared.file("theirs") +
                                                 " is a link that another account owns, pointing at " +
                                                 home.path());
        }
    }
    EXPECT_EQ(home.read("calendars/cal.ics"), "ours");
}

// The permission bits decide for the user, the super-user too: the owner's bits are the owner's.
TEST_F(ChosenFileTest, AnotherAccountsFileIsReplacedOnlyWhenItsBitsLetTheUserWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account needs root";
    const struct
    {
        mode_t mode;
        bool ownGroup;
        bool replaced;
    } cases[] = {
        {0644, false, false}, {0600, false, false}, {0664, false, false},
        {0664, true, true},   {0646, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.mode << (c.ownGroup ? " own group" : ""));
        home.write("theirs.ics", "theirs");
        const QByteArray path = native(home.file("theirs.ics"));
        ASSERT_EQ(::chown(path.constData(), kOtherAccount, c.ownGroup ? ::getegid() : gid_t(kOtherAccount)),
                  0);
        ::chmod(path.constData(), c.mode);
        EXPECT_EQ(numberOf([&] { ChosenFile::Write(home.file("theirs.ics"), "new"); }),
                  c.replaced ? 0 : rterr::PathFileAccess);
        EXPECT_EQ(home.read("theirs.ics"), c.replaced ? "new" : "theirs");
        QFile::remove(home.file("theirs.ics"));
    }
}

TEST_F(ChosenFileTest, WhatCannotBeReplacedIsLeftAsItWas)
{
    QDir().mkpath(home.file("folder.ics"));
    EXPECT_EQ(numberOf([&] { ChosenFile::Write(home.file("folder.ics"), "x"); }), rterr::PathFileAccess);
    EXPECT_EQ(numberOf([&] { ChosenFile::Write(home.file("missing/cal.ics"), "x"); }), rterr::PathNotFound);
    EXPECT_EQ(numberOf([&] { ChosenFile::Write(QString(), "x"); }), rterr::BadFileNameOrNumber);
    if (::geteuid() == 0) {
        // Another account's read-only file: not the user's to make writable.
        home.write("theirs.ics", "theirs");
        ::chmod(native(home.file("theirs.ics")).constData(), 0444);
        ASSERT_EQ(::chown(native(home.file("theirs.ics")).constData(), kOtherAccount, gid_t(-1)), 0);
        EXPECT_EQ(numberOf([&] { ChosenFile::Write(home.file("theirs.ics"), "x"); }), rterr::PathFileAccess);
        EXPECT_EQ(home.read("theirs.ics"), "theirs");
    }
    EXPECT_EQ(others(home, {"folder.ics", "theirs.ics"}), QStringList());
}

// The write done in a child raises what the write itself raises, and its log line reaches the
// program's log, which the child does not hold.
TEST_F(ChosenFileTest, AWriteApartEndsAsTheWriteItselfWould)
{
    const auto apart = [](const QString& path, const QByteArray& bytes) {
        ChosenFile::WriteApart(path, bytes, std::chrono::seconds(30));
    };
    home.write("kept.ics", "old");
    ::chmod(native(home.file("kept.ics")).constData(), 0640);
    EXPECT_EQ(numberOf([&] { apart(home.file("kept.ics"), "new"); }), 0);
    EXPECT_EQ(home.read("kept.ics"), "new");
    EXPECT_EQ(modeOf(home.file("kept.ics")) & 07777, 0640u);
    QDir().mkpath(home.file("folder.ics"));
    EXPECT_EQ(numberOf([&] { apart(home.file("folder.ics"), "x"); }), rterr::PathFileAccess);
    EXPECT_EQ(numberOf([&] { apart(home.file("missing/cal.ics"), "x"); }), rterr::PathNotFound);
    EXPECT_EQ(numberOf([&] { apart(QString(), "x"); }), rterr::BadFileNameOrNumber);
    EXPECT_EQ(others(home, {"kept.ics", "folder.ics"}), QStringList());
    if (::geteuid() != 0)
        return;
    home.write("theirs.ics", "theirs");
    ::chmod(native(home.file("theirs.ics")).constData(), 0444);
    ASSERT_EQ(::chown(native(home.file("theirs.ics")).constData(), kOtherAccount, gid_t(-1)), 0);
    EXPECT_EQ(numberOf([&] { apart(home.file("theirs.ics"), "x"); }), rterr::PathFileAccess);
    EXPECT_EQ(home.read("theirs.ics"), "theirs");
    QFile logFile(log.CurrentLogFilename());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains(QFile::encodeName(home.file("theirs.ics")) +
                                           " is read only, can't change it to read write, can't update it"));
    link(home.file("kept.ics"), shared.file("cal.ics"), kOtherAccount);
    try {
        apart(shared.file("cal.ics"), "planted");
        ADD_FAILURE() << "written through the planted link";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(ChosenFile::Reason(e), shared.file("cal.ics") +
                                             " is a link that another account owns, pointing at " +
                                             home.file("kept.ics"));
    }
    EXPECT_EQ(home.read("kept.ics"), "new");
}

// The time a write apart has counts from its last megabyte: a slow share that answers takes the
// whole file, however long it takes in all, unless the caller bounds it.
TEST_F(ChosenFileTest, AWriteApartToASlowShareThatMovesOnIsWrittenWhole)
{
    QDir().mkpath(home.file("server"));
    QDir().mkpath(home.file("mount"));
    BlockingMount mount(ZOV_BLOCKFS, home.file("server"), home.file("mount"));
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    // About a third of a second for each megabyte: twelve take longer than the time given.
    mount.Pace(std::chrono::microseconds(300));
    const QByteArray bytes(12 << 20, 'x');
    EXPECT_EQ(
        numberOf([&] { ChosenFile::WriteApart(home.file("mount/big.ics"), bytes, std::chrono::seconds(2)); }),
        0);
    EXPECT_EQ(QFileInfo(home.file("server/big.ics")).size(), bytes.size());
    // A caller who waits for the write bounds it in all: the file keeps what it held.
    try {
        ChosenFile::WriteApart(home.file("mount/big.ics"), QByteArray(12 << 20, 'y'), std::chrono::seconds(2),
                               std::chrono::seconds(1));
        ADD_FAILURE() << "a write past its longest time was reported done";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(ChosenFile::Reason(e),
                  "its folder did not take the whole file within 1 second (it may be on a slow network)");
    }
    mount.Pace(std::chrono::microseconds(0));
    EXPECT_EQ(home.read("server/big.ics"), bytes);
}

} // namespace
