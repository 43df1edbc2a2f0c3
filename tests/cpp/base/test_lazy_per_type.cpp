#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "base/lazy_per_type.hpp"

using velmor::LazyPerType;

// Threads filling the same slots at once: each slot is made once, and every thread gets the
// value that one fill published.
TEST(LazyPerType, ConcurrentFillsGiveOneValuePerSlot) {
    constexpr std::size_t kSlots = 64;
    constexpr int kThreads = 8;
    const LazyPerType<std::vector<int>> table(kSlots);
    std::vector<std::atomic<int>> makes(kSlots);
    std::vector<std::vector<const std::vector<int>*>> seen(kThreads, std::vector<const std::vector<int>*>(kSlots));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t i = 0; i < kSlots; ++i) {
                seen[t][i] = table.fill(i, [&] {
                    makes[i].fetch_add(1);
                    return std::optional<std::vector<int>>(std::vector<int>(100, t));
                });
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < kSlots; ++i) {
        EXPECT_EQ(makes[i].load(), 1) << i;
        ASSERT_NE(table.find(i), nullptr);
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][i], table.find(i)) << i;
        EXPECT_EQ(table.find(i)->size(), 100u);
    }
    EXPECT_EQ(table.find(kSlots), nullptr);
    EXPECT_EQ(table.fill(kSlots, [] { return std::optional<std::vector<int>>(std::vector<int>{}); }), nullptr);
}

// A fill that gives nothing, or throws, leaves the slot to the next caller.
TEST(LazyPerType, AFailedFillLeavesTheSlotEmpty) {
    const LazyPerType<int> table(1);
    EXPECT_EQ(table.fill(0, [] { return std::optional<int>(); }), nullptr);
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_THROW(table.fill(0, []() -> std::optional<int> { throw 1; }), int);
    EXPECT_EQ(table.find(0), nullptr);
    ASSERT_NE(table.fill(0, [] { return std::optional<int>(7); }), nullptr);
    EXPECT_EQ(*table.fill(0, [] { return std::optional<int>(8); }), 7);
}

// A caller that finds another thread filling the slot stops waiting when told to, and the fill
// it left still publishes.
TEST(LazyPerType, AWaitCanBeGivenUp) {
    const LazyPerType<int> table(1);
    std::latch claimed(1);
    std::atomic<bool> finish{false};
    std::thread filler([&] {
        table.fill(0, [&] {
            claimed.count_down();
            while (!finish.load()) std::this_thread::yield();
            return std::optional<int>(5);
        });
    });
    claimed.wait();
    int asked = 0;
    EXPECT_EQ(table.fill(0, [] { return std::optional<int>(6); }, [&] { return ++asked < 3; }), nullptr);
    EXPECT_EQ(asked, 3);
    finish.store(true);
    filler.join();
    ASSERT_NE(table.find(0), nullptr);
    EXPECT_EQ(*table.find(0), 5);
}
