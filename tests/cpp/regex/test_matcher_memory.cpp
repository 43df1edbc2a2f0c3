#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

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

// Inside a scope the states stay from one text to the next; when the scope ends, or after each
// text outside any, what they hold past a small bound is given back.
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

    regex.matches(text(10));
    EXPECT_LE(regex.idle_cache_bytes(), std::uint64_t{16} << 10);

    // Answers do not depend on what was kept.
    const WorkingMemoryScope again;
    for (unsigned i = 0; i < 4; ++i) {
        const std::string t = text(i) + "abcabcabcabca";
        EXPECT_EQ(regex.matches(t), t[t.size() - 13] == 'a');
    }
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
