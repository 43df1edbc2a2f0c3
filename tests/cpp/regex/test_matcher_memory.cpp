#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "regex/matcher.hpp"

namespace velmor::regex {
namespace {

// A pattern whose lazy states grow with the texts: every distinct prefix of up to 40 letters of
// a three-letter alphabet followed by a fixed tail is a state of its own.
Regex many_states() {
    auto compiled = Regex::compile("[abc]*a[abc]{12}");
    return std::get<Regex>(std::move(compiled));
}

std::string text(unsigned seed, unsigned length = 4000) {
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += static_cast<char>('a' + (seed >> 16) % 3);
    }
    return out;
}

// Inside a scope the states stay from one text to the next; when the scope ends, what they hold
// past a small bound is given back.
TEST(MatcherMemory, StatesStayForTheScopeAndGoAfter) {
    const Regex regex = many_states();
    {
        const WorkingMemoryScope run;
        for (unsigned i = 0; i < 8; ++i) regex.matches(text(i));
        EXPECT_GT(regex.idle_cache_bytes(), std::uint64_t{64} << 10);
        {
            // A nested scope leaves the outer one's states alone.
            const WorkingMemoryScope inner;
            regex.matches(text(9));
        }
        EXPECT_GT(regex.idle_cache_bytes(), std::uint64_t{64} << 10);
    }
    EXPECT_LE(regex.idle_cache_bytes(), std::uint64_t{16} << 10);

    // Answers do not depend on what was kept.
    const WorkingMemoryScope again;
    for (unsigned i = 0; i < 4; ++i) {
        const std::string t = text(i) + "abcabcabcabca";
        EXPECT_EQ(regex.matches(t), t[t.size() - 13] == 'a');
    }
}

// Outside any scope a thread keeps the states its expressions built, so the same text again
// builds none, up to its bound over all of them: past it the least recently matched give theirs
// back, and a thread that ends gives back all it kept.
TEST(MatcherMemory, OutsideAScopeStatesStayWithinTheThreadsBound) {
    constexpr std::size_t kExpressions = 24;
    std::vector<Regex> regexes;
    for (std::size_t i = 0; i < kExpressions; ++i) regexes.push_back(many_states());
    const auto kept = [&](std::size_t from, std::size_t to) {
        std::uint64_t total = 0;
        for (std::size_t i = from; i < to; ++i) total += regexes[i].idle_cache_bytes();
        return total;
    };
    std::thread([&] {
        regexes[0].matches(text(0));
        const std::uint64_t first = regexes[0].idle_cache_bytes();
        EXPECT_GT(first, std::uint64_t{64} << 10);
        regexes[0].matches(text(0));
        EXPECT_EQ(regexes[0].idle_cache_bytes(), first);
        for (std::size_t i = 1; i < kExpressions; ++i) regexes[i].matches(text(static_cast<unsigned>(i)));
        EXPECT_GT(first * kExpressions, kKeptStatesPerThread);
        EXPECT_LE(regexes[0].idle_cache_bytes(), std::uint64_t{16} << 10);
        EXPECT_GT(regexes[kExpressions - 1].idle_cache_bytes(), std::uint64_t{64} << 10);
        EXPECT_LE(kept(0, kExpressions), kKeptStatesPerThread);
    }).join();
    EXPECT_LE(kept(0, kExpressions), kExpressions * (std::uint64_t{16} << 10));
}

// A pattern of some two million states, and a text long enough to fill the cache with states it
// does not reuse: the DFA drops them all, gives up and simulates. The dropped states' room goes
// with the rest, outside a scope and at a scope's end alike.
TEST(MatcherMemory, RoomLeftByAThrashingCacheGoesAfter) {
    const std::string thrashing = text(3, 40000);
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "in a scope" : "outside any scope");
        const Regex regex = std::get<Regex>(Regex::compile("[abc]*a[abc]{20}"));
        {
            std::optional<WorkingMemoryScope> run;
            if (scoped) run.emplace();
            EXPECT_EQ(regex.matches(thrashing), thrashing[thrashing.size() - 21] == 'a');
        }
        EXPECT_LE(regex.idle_cache_bytes(), std::uint64_t{16} << 10);
        EXPECT_TRUE(regex.matches("ab" + text(4).substr(0, 11) + "a" + text(5).substr(0, 20)));
    }
}

}  // namespace
}  // namespace velmor::regex
