#include <gtest/gtest.h>

#include <thread>

#include "base/interrupt.hpp"
#include "counting_poll.hpp"

using namespace velmor;
using interrupt::kUnitsPerPoll;
using velmor::testing::CountingPoll;

TEST(Interrupt, ThePollIsAskedOncePerBatchOfWork) {
    CountingPoll poll;
    interrupt::Scope scope(poll);
    interrupt::Counter& work = interrupt::counter();
    for (std::uint64_t i = 0; i < 10 * kUnitsPerPoll - 1; ++i) EXPECT_FALSE(work.tick(1));
    EXPECT_EQ(poll.asked, 9u);
    EXPECT_FALSE(work.tick(1));
    EXPECT_EQ(poll.asked, 10u);
    // One large piece of work is asked about at once, however small what came before.
    EXPECT_FALSE(work.tick(5 * kUnitsPerPoll));
    EXPECT_EQ(poll.asked, 11u);
    EXPECT_EQ(work.polls(), 11u);
}

TEST(Interrupt, StopHoldsUntilTheScopeEnds) {
    CountingPoll outer;
    interrupt::Scope outer_scope(outer);
    interrupt::counter().tick(kUnitsPerPoll / 2);
    {
        CountingPoll inner(2);
        interrupt::Scope inner_scope(inner);
        interrupt::Counter& work = interrupt::counter();
        EXPECT_FALSE(work.tick(kUnitsPerPoll));
        EXPECT_TRUE(work.tick(kUnitsPerPoll));
        EXPECT_TRUE(work.stopped());
        // Every later tick says stop at once, without asking again.
        EXPECT_TRUE(work.tick(0));
        EXPECT_TRUE(work.tick(1));
        EXPECT_EQ(inner.asked, 2u);
    }
    // The outer count goes on where it was.
    interrupt::Counter& work = interrupt::counter();
    EXPECT_FALSE(work.stopped());
    EXPECT_FALSE(work.tick(kUnitsPerPoll / 2 - 1));
    EXPECT_EQ(outer.asked, 0u);
    EXPECT_FALSE(work.tick(1));
    EXPECT_EQ(outer.asked, 1u);
}

TEST(Interrupt, WithoutAPollWorkNeverStops) {
    std::thread([] {
        interrupt::Counter& work = interrupt::counter();
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(work.tick(kUnitsPerPoll));
        EXPECT_EQ(work.polls(), 0u);
    }).join();
}

TEST(Interrupt, EachThreadHasItsOwnPoll) {
    CountingPoll stopping(1);
    interrupt::Scope scope(stopping);
    std::thread([] { EXPECT_FALSE(interrupt::counter().tick(2 * kUnitsPerPoll)); }).join();
    EXPECT_EQ(stopping.asked, 0u);
    EXPECT_TRUE(interrupt::counter().tick(kUnitsPerPoll));
}
