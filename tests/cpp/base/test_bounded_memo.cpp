#include <gtest/gtest.h>

#include <string>

#include "base/bounded_memo.hpp"

using velmor::BoundedMemo;

namespace {

// Keeps `key` counted as 100 bytes, its own length included.
void keep_hundred(BoundedMemo<int>& memo, const std::string& key, int value) {
    memo.keep(key, value, 100 - key.size());
}

}  // namespace

// Eighty entries fill the bound: one more lets only the entry looked up least recently go.
TEST(BoundedMemo, AWorkingSetJustOverTheBoundKeepsTheRest) {
    BoundedMemo<int> memo(8000);
    for (int i = 0; i < 80; ++i) keep_hundred(memo, "k" + std::to_string(i), i);
    EXPECT_EQ(memo.find("k0"), 0);  // now the entry looked up last
    keep_hundred(memo, "k80", 80);
    EXPECT_EQ(memo.find("k1"), std::nullopt);
    for (int i = 0; i <= 80; ++i) {
        if (i == 1) continue;
        EXPECT_EQ(memo.find("k" + std::to_string(i)), i) << i;
    }
}

// A key kept again replaces its entry and its bytes: the bound still holds eighty entries.
TEST(BoundedMemo, AReplacedEntryIsCountedOnce) {
    BoundedMemo<int> memo(8000);
    for (int round = 0; round < 10; ++round) keep_hundred(memo, "k0", round);
    for (int i = 1; i < 80; ++i) keep_hundred(memo, "k" + std::to_string(i), i);
    EXPECT_EQ(memo.find("k0"), 9);
    for (int i = 1; i < 80; ++i) EXPECT_EQ(memo.find("k" + std::to_string(i)), i) << i;
}

// An entry of more than an eighth of the bound is not kept, and takes nothing out.
TEST(BoundedMemo, ALargeEntryIsNotKept) {
    BoundedMemo<int> memo(800);
    memo.keep("small", 1, 10);
    memo.keep("large", 2, 101);
    EXPECT_EQ(memo.find("large"), std::nullopt);
    EXPECT_EQ(memo.find("small"), 1);
}
