// The ranks worked out on a thread of their own: taken once when done, a job still at work left
// behind and stopped rather than waited for, or joined: stopped and waited for.
#include "shell/BackgroundRanks.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

TEST(BackgroundRanksTest, RanksOfAJobDoneAreTakenOnce)
{
    BackgroundRanks ranker;
    EXPECT_TRUE(ranker.Take().empty()) << "no job";
    ranker.Start([](const std::atomic<bool>&) { return std::vector<quint32>{2, 0, 1}; });
    ranker.Wait();
    EXPECT_EQ(ranker.Take(), (std::vector<quint32>{2, 0, 1}));
    EXPECT_TRUE(ranker.Take().empty()) << "taken already";
}

// A job joined is stopped and has ended when the join returns, with what it gave on stopping; a job
// done gives its ranks; a job that does not end in time is left behind, holding what it reads.
TEST(BackgroundRanksTest, AJoinedJobIsStoppedAndWaitedForAWhile)
{
    BackgroundRanks ranker;
    std::vector<quint32> ranks{9};
    EXPECT_TRUE(ranker.Join(ranks, std::chrono::seconds(10)));
    EXPECT_TRUE(ranks.empty()) << "no job";
    std::atomic<bool> ended{false};
    ranker.Start([&](const std::atomic<bool>& stop) {
        while (!stop.load())
            std::this_thread::yield();
        ended = true;
        return std::vector<quint32>{};
    });
    EXPECT_TRUE(ranker.Join(ranks, std::chrono::seconds(10)));
    EXPECT_TRUE(ranks.empty());
    EXPECT_TRUE(ended.load());
    ranker.Start([](const std::atomic<bool>&) { return std::vector<quint32>{2, 0, 1}; });
    ranker.Wait();
    EXPECT_TRUE(ranker.Join(ranks, std::chrono::seconds(10)));
    EXPECT_EQ(ranks, (std::vector<quint32>{2, 0, 1}));
    EXPECT_TRUE(ranker.Take().empty()) << "taken already";

    std::atomic<bool> release{false};
    ranker.Start([&](const std::atomic<bool>&) {
        while (!release.load())
            std::this_thread::yield();
        return std::vector<quint32>{1};
    });
    EXPECT_FALSE(ranker.Join(ranks, std::chrono::milliseconds(1)));
    // What the rows' next refill lets go of is held for it until it ends.
    auto kept = std::make_shared<int>(1);
    ranker.LeaveBehind(kept);
    EXPECT_EQ(kept.use_count(), 2);
    release = true;
    ranker.Start([](const std::atomic<bool>&) { return std::vector<quint32>{}; });
    ranker.Wait();
    while (kept.use_count() > 1)
        std::this_thread::yield();
}

// A job that would never end unless stopped: taking its ranks early gives none and stops it, and so
// do a new start and the end of the ranker; none of them waits for it.
TEST(BackgroundRanksTest, AJobNotDoneIsStoppedInsteadOfWaitedFor)
{
    const auto endless = [](const std::atomic<bool>& stop) {
        while (!stop.load())
            std::this_thread::yield();
        return std::vector<quint32>{7};
    };
    auto kept = std::make_shared<int>(1);
    {
        BackgroundRanks ranker;
        ranker.Start(endless);
        EXPECT_TRUE(ranker.Take().empty());
        ranker.Start(endless);
        ranker.LeaveBehind(kept);
        ranker.Start(endless);
        ranker.Start([](const std::atomic<bool>&) { return std::vector<quint32>{3}; });
        ranker.Wait();
        EXPECT_EQ(ranker.Take(), std::vector<quint32>{3});
        ranker.Start(endless);
    }
    EXPECT_EQ(kept.use_count(), 1) << "let go once its job ended";
}

// What a job left behind reads is held until it ends, and freed then.
TEST(BackgroundRanksTest, WhatAJobLeftBehindReadsIsHeldUntilItEnds)
{
    std::atomic<bool> release{false};
    auto kept = std::make_shared<int>(1);
    {
        BackgroundRanks ranker;
        ranker.Start([&](const std::atomic<bool>&) {
            while (!release.load())
                std::this_thread::yield();
            return std::vector<quint32>{1};
        });
        ranker.LeaveBehind(kept);
        EXPECT_EQ(kept.use_count(), 2);
        EXPECT_TRUE(ranker.Take().empty()) << "left behind";
        release = true;
    }
    EXPECT_EQ(kept.use_count(), 1);
}

} // namespace
