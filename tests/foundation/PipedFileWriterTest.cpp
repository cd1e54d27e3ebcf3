// The writer thread of a large file: pieces in order, buffers handed back, a failed write raised.
#include "foundation/PipedFileWriter.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedFileSubs.h"
#include "runtime/RuntimeError.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(PipedFileWriterTest, WritesThePiecesInOrderAndHandsTheirBuffersBack)
{
    TempProgramFolder folder;
    folder.write("target", "old");
    QByteArray expected;
    {
        WholeFileWriter file(folder.file("target"));
        PipedFileWriter writer(file, 2);
        QByteArray piece;
        for (int i = 0; i < 40; ++i) {
            // Each piece has its own size and letter, so a piece that is written twice, lost or
            // out of order changes the compared bytes.
            piece = QByteArray(4096 + i, char('a' + i % 26));
            expected += piece;
            writer.Write(piece);
            // Write takes over the piece's buffer, leaving the caller's array empty.
            EXPECT_TRUE(piece.isEmpty());
        }
        EXPECT_EQ(folder.read("target"), "old") << "nothing replaces the file before the commit";
        writer.Commit();
    }
    EXPECT_EQ(folder.read("target"), expected);
}

TEST(PipedFileWriterTest, AWriterDroppedWithoutCommitLeavesTheOldFile)
{
    TempProgramFolder folder;
    folder.write("target", "old");
    {
        WholeFileWriter file(folder.file("target"));
        PipedFileWriter writer(file);
        QByteArray piece(1 << 20, 'x');
        writer.Write(piece);
    }
    EXPECT_EQ(folder.read("target"), "old");
}

// A file size limit makes the system refuse a write on the writer's thread, as a full disk would.
TEST(PipedFileWriterTest, AWriteRefusedOnItsThreadIsRaisedAndTheOldFileStays)
{
    TempProgramFolder folder;
    folder.write("target", "old");
    struct Limit
    {
        rlimit saved{};
        // SIGXFSZ is ignored while the limit holds, so a write past the limit fails with an error
        // instead of ending the process.
        void (*handler)(int) = SIG_DFL;
        Limit()
        {
            getrlimit(RLIMIT_FSIZE, &saved);
            handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            // 256 KiB, far below the 64 pieces of 64 KiB (4 MiB) written below.
            small.rlim_cur = 256 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        // Restores both the limit and the earlier signal handler, also when the writer throws.
        ~Limit()
        {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, handler);
        }
    };
    bool raised = false;
    {
        // The inner scope ends the limit before the file is read back.
        const Limit limit;
        // The refusal happens on the writer's own thread; the test expects it to reach this thread
        // as a RuntimeError, from Write or from Commit.
        try {
            WholeFileWriter file(folder.file("target"));
            PipedFileWriter writer(file);
            for (int i = 0; i < 64; ++i) {
                QByteArray piece(64 * 1024, 'x');
                writer.Write(piece);
            }
            writer.Commit();
        } catch (const RuntimeError&) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(folder.read("target"), "old");
}

} // namespace
