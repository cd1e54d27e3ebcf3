// Pieces of work made on several threads and handed over in their order: every count and thread
// number, the pieces' objects used again, failures raised in order, and early stops.
#include "events/OrderedPieces.h"

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {

struct Piece
{
    size_t number = 0;
    std::vector<int> buffer;
};

TEST(OrderedPiecesTest, PiecesComeInTheirOrderWhateverTheThreads)
{
    for (const size_t count : {0, 1, 2, 7, 300})
        for (const int threads : {0, 1, 4}) {
            OrderedPieces<Piece> pieces(count, threads, [](size_t n, Piece& piece) {
                // Later pieces quicker than earlier ones, so that they are done out of order.
                std::this_thread::sleep_for(std::chrono::microseconds(n % 3 == 0 ? 300 : 0));
                piece.number = n;
                piece.buffer.assign(100, int(n));
            });
            std::set<const Piece*> objects;
            size_t expected = 0;
            while (const Piece* piece = pieces.Next()) {
                EXPECT_EQ(piece->number, expected) << count << " pieces, " << threads << " threads";
                EXPECT_EQ(piece->buffer.front(), int(expected));
                objects.insert(piece);
                ++expected;
            }
            EXPECT_EQ(expected, count);
            EXPECT_FALSE(pieces.Next()) << "the end stays the end";
            EXPECT_LE(objects.size(), size_t(std::max(threads, 1)) * 2) << "objects are used again";
        }
}

TEST(OrderedPiecesTest, AFailureInMakingAPieceIsRaisedWhenItsTurnComes)
{
    for (const int threads : {0, 3}) {
        OrderedPieces<Piece> pieces(50, threads, [](size_t n, Piece& piece) {
            if (n == 20)
                throw std::runtime_error("no room");
            piece.number = n;
        });
        size_t handed = 0;
        EXPECT_THROW(
            {
                while (pieces.Next())
                    ++handed;
            },
            std::runtime_error);
        EXPECT_EQ(handed, 20u) << threads << " threads";
    }
}

TEST(OrderedPiecesTest, StoppingEarlyEndsTheThreads)
{
    std::atomic<size_t> made{0};
    {
        OrderedPieces<Piece> pieces(100000, 4, [&](size_t, Piece&) { ++made; });
        ASSERT_TRUE(pieces.Next());
    }
    EXPECT_LE(made.load(), 8u) << "no more than the pieces' objects are made ahead";
}

} // namespace
