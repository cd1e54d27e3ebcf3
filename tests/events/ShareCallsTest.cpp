// The shared folder's system calls made by the worker's helper process: the same answers as made
// here, a call that waits on a hung share let go by the helper's kill, a helper killed from
// outside replaced at the next job, and a helper that cannot start told once.
#include "events/ShareCalls.h"
#include "BlockingMount.h"
#include "events/ShareWorker.h"
#include "events/SharedFolderFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The built helper used by the workers while the fixture lives; the calls are made here after.
class ShareCallsTest : public ::testing::Test
{
protected:
    ShareCallsTest()
    {
        ShareCalls::UseHelper(QStringLiteral(ZOV_SHARE_HELPER),
                              [this](const QString& why) { told.push_back(why); });
    }
    ~ShareCallsTest() override { ShareCalls::UseHelper({}, {}); }

    QByteArray path(const QString& name) const { return QFile::encodeName(dir.filePath(name)); }

    QTemporaryDir dir;
    std::vector<QString> told;
};

// What a short walk over a folder answers: made here or by the helper, it is the same.
std::string walk(const QByteArray& folder)
{
    std::string seen;
    const QByteArray file = folder + "/a.txt";
    const int fd = ShareCalls::Open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    seen += "open:" + std::to_string(fd >= 0);
    seen += " write:" + std::to_string(ShareCalls::Write(fd, "hello", 5));
    seen += " sync:" + std::to_string(ShareCalls::Fdatasync(fd));
    seen += " close:" + std::to_string(ShareCalls::Close(fd));
    const int again = ShareCalls::Open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    seen += " again:" + std::to_string(again) + "/" + std::to_string(errno);
    struct stat st = {};
    const int looked = ShareCalls::Lstat(file.constData(), &st);
    seen += " lstat:" + std::to_string(looked) + "/" + std::to_string(st.st_size) + "/" +
            std::to_string(st.st_mode & 0777);
    const QByteArray moved = folder + "/b.txt";
    seen += " rename:" + std::to_string(ShareCalls::Rename(file.constData(), moved.constData()));
    const int in = ShareCalls::Open(moved.constData(), O_RDONLY);
    char bytes[16] = {};
    seen += " read:" +
            std::string(bytes, size_t(std::max<ssize_t>(0, ShareCalls::Read(in, bytes, sizeof bytes))));
    const int statted = ShareCalls::Fstat(in, &st);
    seen += " fstat:" + std::to_string(statted) + "/" + std::to_string(st.st_size);
    ShareCalls::Close(in);
    std::set<std::string> names;
    seen += " list:" + std::to_string(ShareCalls::List(folder.constData(), 0, [&](std::string_view name) {
                names.insert(std::string(name));
            }));
    for (const std::string& name : names)
        seen += " " + name;
    seen += " unlink:" + std::to_string(ShareCalls::Unlink(moved.constData()));
    const int gone = ShareCalls::Lstat(moved.constData(), &st);
    seen += " gone:" + std::to_string(gone) + "/" + std::to_string(errno);
    seen += " nofolder:" + std::to_string(ShareCalls::List((folder + "/none").constData(), 0, [](auto) {}));
    return seen;
}

TEST_F(ShareCallsTest, TheHelperAnswersAsTheCallsMadeHereDo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("here"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("helper"));
    const std::string here = walk(path("here"));
    EXPECT_EQ(here, "open:1 write:5 sync:0 close:0 again:-1/17 lstat:0/5/384 rename:0 read:hello fstat:0/5 "
                    "list:1 b.txt unlink:0 gone:-1/2 nofolder:0");
    const std::shared_ptr<ShareCalls::Helper> helper = ShareCalls::StartHelper();
    ASSERT_TRUE(helper);
    const ShareCalls::Using calls(helper);
    EXPECT_EQ(walk(path("helper")), here);
    EXPECT_TRUE(told.empty());
}

TEST_F(ShareCallsTest, TheUsersFileIsWrittenAndAPeersFileReadThroughTheHelper)
{
    const std::shared_ptr<ShareCalls::Helper> helper = ShareCalls::StartHelper();
    ASSERT_TRUE(helper);
    const ShareCalls::Using calls(helper);
    const QByteArray big(3 * 1024 * 1024 + 17, 'x'); // more than one piece of the socket
    const QString mine = dir.filePath("Shared_Bob.xml");
    // A copy a cut-short write left: the walk over the helper's listing makes calls of its own.
    QFile left(dir.filePath(".Shared_Bob.xml.k3x9q2"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    {
        SharedFolderFile::Writer writer(mine);
        writer.Write(big);
        writer.Commit();
    }
    QByteArray read;
    EXPECT_EQ(SharedFolderFile::ReadPeerFile(mine, 64 << 20, read), SharedFolderFile::ReadResult::Read);
    EXPECT_EQ(read, big);
    EXPECT_EQ(SharedFolderFile::Inspect(mine), SharedFolderFile::Entry::OwnFile);
    EXPECT_TRUE(SharedFolderFile::FolderIndex(dir.path()).Contains("shared_bob.xml"));
    EXPECT_FALSE(QFile::exists(left.fileName()));
}

// A helper that cannot be started is told once, and the worker's jobs make their calls here.
TEST_F(ShareCallsTest, AHelperThatCannotStartIsToldOnceAndTheCallsAreMadeHere)
{
    for (const QString& program : {dir.filePath("missing"), QStringLiteral("/bin/false")}) {
        told.clear();
        ShareCalls::UseHelper(program, [this](const QString& why) { told.push_back(why); });
        ShareWorker worker;
        for (int job = 0; job < 2; ++job) {
            auto found = std::make_shared<bool>(false);
            const QByteArray folder = QFile::encodeName(dir.path());
            ASSERT_EQ(worker.Run([found, folder] {
                struct stat st;
                *found = ShareCalls::Stat(folder.constData(), &st) == 0;
            }),
                      ShareWorker::Answer::InTime);
            EXPECT_TRUE(*found);
        }
        ASSERT_EQ(told.size(), 1u) << program.toStdString();
        EXPECT_TRUE(told[0].startsWith(program)) << told[0].toStdString();
    }
}

// A helper killed from outside fails the job that was using it; the next job gets a new one.
TEST_F(ShareCallsTest, AHelperKilledFromOutsideFailsItsCallAndTheNextJobHasANewOne)
{
    ShareWorker worker;
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto stat = [folder](std::shared_ptr<int> answer) {
        return [folder, answer] {
            struct stat st;
            *answer = ShareCalls::Stat(folder.constData(), &st) == 0 ? 0 : errno;
        };
    };
    auto first = std::make_shared<int>(-1);
    ASSERT_EQ(worker.Run(stat(first)), ShareWorker::Answer::InTime);
    EXPECT_EQ(*first, 0);
    auto killed = std::make_shared<int>(-1);
    ASSERT_EQ(worker.Run([stat, killed] {
        ShareCalls::KillAll();
        stat(killed)();
    }),
              ShareWorker::Answer::InTime);
    EXPECT_EQ(*killed, EIO);
    auto next = std::make_shared<int>(-1);
    ASSERT_EQ(worker.Run(stat(next)), ShareWorker::Answer::InTime);
    EXPECT_EQ(*next, 0);
    EXPECT_TRUE(told.empty());
}

// A share that hangs holds only the helper: leaving the job kills it, and the job's waiting call
// fails at once, so that no thread of the program is left in the share's wait.
TEST_F(ShareCallsTest, AJobHeldByAHungShareEndsWhenItIsLeft)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("server"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("net"));
    BlockingMount share(ZOV_BLOCKFS, dir.filePath("server"), dir.filePath("net"));
    if (!share.Missing().isEmpty())
        GTEST_SKIP() << share.Missing().toStdString();
    QFile file(dir.filePath("server/Shared_Ann.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Ann's");
    file.close();
    ShareWorker::SetLimitForTest(300ms);
    ShareWorker worker;
    share.Block();
    auto result = std::make_shared<std::atomic<int>>(-2);
    auto ended = std::make_shared<std::promise<void>>();
    const auto answer = worker.Run([result, ended, path = dir.filePath("net/Shared_Ann.xml")] {
        QByteArray bytes;
        *result = int(SharedFolderFile::ReadPeerFile(path, 1 << 20, bytes));
        ended->set_value();
    });
    ShareWorker::SetLimitForTest(2000ms);
    ASSERT_EQ(answer, ShareWorker::Answer::Late);
    worker.Leave();
    EXPECT_EQ(ended->get_future().wait_for(30s), std::future_status::ready)
        << "the job still waits on the share";
    EXPECT_EQ(SharedFolderFile::ReadResult(result->load()), SharedFolderFile::ReadResult::Failed);
    EXPECT_TRUE(share.Unblock()) << "the test's bound let the share go";
}

} // namespace
