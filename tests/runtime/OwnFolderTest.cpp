// The user's-own-folder rule: only a folder of the user, no link, that nobody else can write to.
#include "runtime/OwnFolder.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OwnFolder::Verdict;

// The uid tests give a folder to stand for another account.
constexpr uid_t kOtherUser = 65534;

unsigned modeOf(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

class OwnFolderTest : public ::testing::Test
{
protected:
    QString folder(const char* name, mode_t mode) const
    {
        const QString path = root.file(name);
        QDir().mkdir(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }

    TempProgramFolder root;
};

TEST_F(OwnFolderTest, AFolderIsTheUsersWhenNoOneElseCanWriteIt)
{
    const struct
    {
        mode_t mode;
        Verdict verdict;
    } cases[] = {
        {0700, Verdict::Own},
        {0755, Verdict::Own}, // others may read, as ssh allows
        {0500, Verdict::Own},
        {0770, Verdict::WritableByOthers},
        {0702, Verdict::WritableByOthers},
        {0777, Verdict::WritableByOthers},
        {01777, Verdict::WritableByOthers}, // sticky, as /tmp: still other users' ground
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString path = folder("f", c.mode);
        EXPECT_EQ(OwnFolder::Check(path), c.verdict);
        EXPECT_EQ(OwnFolder::Check(path + "/"), c.verdict);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        QDir(path).removeRecursively();
    }
}

TEST_F(OwnFolderTest, ALinkAFileAndAMissingPathAreNoFolderOfTheUser)
{
    const QString own = folder("own", 0700);
    ASSERT_TRUE(QFile::link(own, root.file("link")));
    root.write("file", "");
    EXPECT_EQ(OwnFolder::Check(root.file("link")), Verdict::Link);
    // A trailing "/" would make lstat follow the link.
    EXPECT_EQ(OwnFolder::Check(root.file("link/")), Verdict::Link);
    EXPECT_EQ(OwnFolder::Check(root.file("link//")), Verdict::Link);
    EXPECT_EQ(OwnFolder::Check(root.file("file")), Verdict::NotAFolder);
    EXPECT_EQ(OwnFolder::Check(root.file("missing")), Verdict::Missing);
    EXPECT_EQ(OwnFolder::Check(QString()), Verdict::Missing);
}

TEST_F(OwnFolderTest, AFolderOfAnotherAccountIsNotTheUsersWhateverItsMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs root";
    const QString other = folder("other", 0700);
    ASSERT_EQ(::chown(QFile::encodeName(other).constData(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(OwnFolder::Check(other), Verdict::OtherOwner);
    // A link to it is refused as a link, before anything else is asked.
    ASSERT_TRUE(QFile::link(other, root.file("to-other")));
    EXPECT_EQ(OwnFolder::Check(root.file("to-other")), Verdict::Link);
}

// Whoever can write a folder above can move the user's folder away and put one of its own in its
// place: every folder above counts, as named and as its links lead.
TEST_F(OwnFolderTest, EveryFolderAboveIsRootsOrTheUsersAndClosedToOthersUnlessSticky)
{
    const bool asRoot = ::geteuid() == 0;
    const struct
    {
        const char* what;
        mode_t parentMode, grandparentMode;
        bool parentOthers; // the parent belongs to another account (needs root)
        Verdict verdict;
    } cases[] = {
        {"closed folders above", 0755, 0700, false, Verdict::Own},
        {"an open parent", 0777, 0700, false, Verdict::InOpenFolder},
        {"a parent its group can write", 0770, 0700, false, Verdict::InOpenFolder},
        {"an open folder two steps up", 0700, 0777, false, Verdict::InOpenFolder},
        {"a sticky parent, as /tmp", 01777, 0700, false, Verdict::Own},
        {"a parent of another account", 0755, 0700, true, Verdict::InOtherUsersFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.parentOthers && !asRoot)
            continue;
        const QString grandparent = folder("g", 0700);
        const QString parent = grandparent + "/p";
        ASSERT_TRUE(QDir().mkpath(parent + "/f"));
        ::chmod(QFile::encodeName(parent + "/f").constData(), 0700);
        ::chmod(QFile::encodeName(parent).constData(), c.parentMode);
        ::chmod(QFile::encodeName(grandparent).constData(), c.grandparentMode);
        if (c.parentOthers) {
            ASSERT_EQ(::chown(QFile::encodeName(parent).constData(), kOtherUser, kOtherUser), 0);
        }
        EXPECT_EQ(OwnFolder::Check(parent + "/f"), c.verdict);

        // A link above is judged where it stands and where it leads.
        ASSERT_TRUE(QFile::link(parent, root.file("via")));
        EXPECT_EQ(OwnFolder::Check(root.file("via/f")), c.verdict);
        QFile::remove(root.file("via"));
        ::chmod(QFile::encodeName(grandparent).constData(), 0700);
        QDir(grandparent).removeRecursively();
    }
}

TEST_F(OwnFolderTest, ALinkAboveThatAnotherAccountOwnsIsNotTheUsersWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another account needs root";
    const QString target = folder("target", 0700);
    ASSERT_TRUE(QDir().mkdir(target + "/f"));
    ASSERT_TRUE(QFile::link(target, root.file("theirs")));
    ASSERT_EQ(::lchown(QFile::encodeName(root.file("theirs")).constData(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(OwnFolder::Check(root.file("theirs/f")), Verdict::InOtherUsersFolder);
    EXPECT_EQ(OwnFolder::Check(target + "/f"), Verdict::Own);
}

TEST_F(OwnFolderTest, EachVerdictButOwnHasItsReasonInWords)
{
    EXPECT_EQ(OwnFolder::Reason(Verdict::Own), QString());
    EXPECT_EQ(OwnFolder::Reason(Verdict::Link), "is a link");
    EXPECT_EQ(OwnFolder::Reason(Verdict::OtherOwner), "belongs to another user");
    EXPECT_EQ(OwnFolder::Reason(Verdict::WritableByOthers), "can be written by other users");
    EXPECT_EQ(OwnFolder::Reason(Verdict::NotAFolder), "is not a folder");
    EXPECT_EQ(OwnFolder::Reason(Verdict::Missing), "does not exist");
    EXPECT_EQ(OwnFolder::Reason(Verdict::InOtherUsersFolder), "lies in a folder of another user");
    EXPECT_EQ(OwnFolder::Reason(Verdict::InOpenFolder), "lies in a folder other users can write to");
    EXPECT_EQ(OwnFolder::Problem(folder("open", 0777)), "can be written by other users");
    EXPECT_EQ(OwnFolder::Problem(folder("closed", 0700)), QString());
}

TEST_F(OwnFolderTest, MakeMakesMissingFoldersOwnerOnlyAndLeavesOneThatIsThereAsItIs)
{
    const mode_t previousMask = ::umask(022);
    EXPECT_EQ(OwnFolder::Make(root.file("a/b/c")), Verdict::Own);
    for (const char* made : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(root.file(made)), 0700u) << made;

    // Not tightened behind the user's back: someone may have put files in it while it was open.
    const QString open = folder("open", 0777);
    EXPECT_EQ(OwnFolder::Make(open), Verdict::WritableByOthers);
    EXPECT_EQ(modeOf(open), 0777u);

    // A link in the folder's place is not followed: nothing is made where it points.
    const QString target = folder("target", 0700);
    ASSERT_TRUE(QFile::link(target + "/inside", root.file("dangling")));
    EXPECT_EQ(OwnFolder::Make(root.file("dangling")), Verdict::Link);
    EXPECT_FALSE(QFile::exists(target + "/inside"));
    ::umask(previousMask);
}

} // namespace
