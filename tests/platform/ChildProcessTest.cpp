// The child that reads outside input: the caps on its answer and its memory, and the wait for it,
// which the user can end.
#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QTimer>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ChildProcess;

namespace {

constexpr qint64 kMegabyte = qint64(1) << 20;

Limits LimitsOf(qint64 answerBytes, qint64 memoryBytes = 0,
                std::chrono::milliseconds time = std::chrono::minutes(1))
{
    return {answerBytes, memoryBytes, time};
}

// A child that writes n bytes.
std::function<int(int)> Writes(qint64 n)
{
    return [n](int fd) {
        const QByteArray chunk(64 * 1024, 'z');
        for (qint64 left = n; left > 0; left -= chunk.size()) {
            const auto size = size_t(std::min<qint64>(left, chunk.size()));
            if (::write(fd, chunk.constData(), size) != ssize_t(size))
                return 1;
        }
        return 0;
    };
}

TEST(ChildProcessTest, AnAnswerBeyondItsCapEndsTheChild)
{
    const Answer whole = ChildProcess::Run(Writes(kMegabyte), LimitsOf(kMegabyte), nullptr);
    EXPECT_EQ(whole.end, End::Exited);
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_EQ(whole.size, quint64(kMegabyte));

    const Answer swollen = ChildProcess::Run(Writes(64 * kMegabyte), LimitsOf(kMegabyte), nullptr);
    EXPECT_EQ(swollen.end, End::TooLarge);
    EXPECT_EQ(swollen.exitCode, -1); // ended, not finished
    EXPECT_LE(swollen.capacity, quint64(kMegabyte + 1));
}

TEST(ChildProcessTest, AChildGetsNoMoreMemoryThanItsCap)
{
    if (!AddressSpaceCapped())
        GTEST_SKIP() << "a sanitizer build caps no address space";
    const auto asksForHalfAGigabyte = [](int) {
        void* volatile bytes = std::malloc(size_t(512) << 20);
        const int result = bytes ? 0 : 7;
        std::free(bytes);
        return result;
    };
    EXPECT_EQ(ChildProcess::Run(asksForHalfAGigabyte, LimitsOf(kMegabyte, 64 * kMegabyte), nullptr).exitCode,
              7);
    EXPECT_EQ(ChildProcess::Run(asksForHalfAGigabyte, LimitsOf(kMegabyte), nullptr).exitCode, 0);
}

TEST(ChildProcessTest, TheWaitForAChildThatNeverAnswersEndsByCancelOrTime)
{
    const auto neverAnswers = [](int) -> int {
        for (;;)
            pause();
    };
    {
        // The click comes while the child is waited for, as the window's events go on.
        Cancellation cancel;
        QTimer::singleShot(0, &cancel, &Cancellation::Cancel);
        const Answer answer = ChildProcess::Run(neverAnswers, LimitsOf(kMegabyte), &cancel);
        EXPECT_EQ(answer.end, End::Cancelled);
        EXPECT_EQ(answer.exitCode, -1);
        // A later read of the same run does not start.
        EXPECT_EQ(ChildProcess::Run(Writes(1), LimitsOf(kMegabyte), &cancel).end, End::Cancelled);
    }
    const Answer late =
        ChildProcess::Run(neverAnswers, LimitsOf(kMegabyte, 0, std::chrono::milliseconds(50)), nullptr);
    EXPECT_EQ(late.end, End::TimedOut);
    EXPECT_EQ(late.exitCode, -1);
}

} // namespace

// A connection the program holds (a command's caller waiting for the end of its answer) must end
// when the program closes it, however long a child is held: the child holds none of it.
TEST(ChildProcessTest, AChildHoldsNoneOfTheProgramsDescriptorsButItsAnswer)
{
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const Answer answer = ChildProcess::Run(
        [&](int fd) {
            const bool closed = ::fcntl(held[0], F_GETFD) == -1 && ::fcntl(held[1], F_GETFD) == -1;
            return closed && ::fcntl(fd, F_GETFD) != -1 && ::fcntl(STDERR_FILENO, F_GETFD) != -1 ? 0 : 1;
        },
        LimitsOf(1024), nullptr);
    EXPECT_EQ(answer.end, End::Exited);
    EXPECT_EQ(answer.exitCode, 0);
    ::close(held[0]);
    ::close(held[1]);
}
