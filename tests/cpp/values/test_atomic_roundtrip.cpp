// Mutated lexical forms through every reader: nothing may crash or trip the sanitizers, and
// every accepted value must read back from its canonical text as an equivalent value with the
// same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "values/atomic_datetime.hpp"
#include "values/atomic_decimal.hpp"
#include "values/atomic_duration.hpp"
#include "values/atomic_float.hpp"

using namespace velmor::atomic;

namespace {

struct Lcg {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next(std::uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    }
};

// Seeds plus single-character replacements, insertions and deletions drawn from the
// characters the lexical forms use.
std::vector<std::string> mutations(std::initializer_list<const char*> seeds) {
    static const std::string kAlphabet = "0123456789+-.:TZPYMDHSEe9";
    std::vector<std::string> out;
    Lcg rng;
    for (const char* seed : seeds) {
        out.emplace_back(seed);
        for (int i = 0; i < 400; ++i) {
            std::string s = seed;
            for (int edits = 1 + static_cast<int>(rng.next(3)); edits > 0; --edits) {
                std::size_t at = s.empty() ? 0 : rng.next(static_cast<std::uint32_t>(s.size()));
                char c = kAlphabet[rng.next(static_cast<std::uint32_t>(kAlphabet.size()))];
                switch (rng.next(3)) {
                    case 0: if (!s.empty()) s[at] = c; break;
                    case 1: s.insert(s.begin() + static_cast<long>(at), c); break;
                    default: if (!s.empty()) s.erase(at, 1); break;
                }
            }
            out.push_back(s);
        }
    }
    return out;
}

template <class T>
void round_trips(std::initializer_list<const char*> seeds) {
    int accepted = 0;
    for (const std::string& input : mutations(seeds)) {
        auto parsed = T::parse_lexical(input);
        if (!parsed.ok()) {
            EXPECT_EQ(parsed.refusal().message().find("{}"), std::string::npos) << input;
            continue;
        }
        ++accepted;
        std::string canonical = text(parsed.value());
        auto again = T::parse_lexical(canonical);
        ASSERT_TRUE(again.ok()) << input << " -> " << canonical << ": " << again.refusal().message();
        EXPECT_EQ(text(again.value()), canonical) << input;
        if constexpr (requires { compare(parsed.value(), again.value()); }) {
            auto order = compare(parsed.value(), again.value());
            // NaN is the one value unordered with itself.
            if (canonical != "NaN") {
                EXPECT_TRUE(order == 0) << input << " -> " << canonical;
            }
        }
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace

TEST(AtomicRoundTrip, Numbers) {
    round_trips<Decimal>({"-12.500", "0.0001", "340282366920938463463374607431768211455"});
    round_trips<PrecisionDecimal>({"1.50E-3", "-0", "12345678901234567890E+7", "INF"});
    round_trips<Float>({"1.5E30", "-0.000123", "16777217"});
    round_trips<Double>({"2.2250738585072014E-308", "1E23", "-9007199254740993"});
}

TEST(AtomicRoundTrip, DatesAndTimes) {
    round_trips<DateTime>({"2024-12-31T24:00:00Z", "-0004-02-29T12:30:00.25+14:00"});
    round_trips<Time>({"23:59:59.999999999999999999-05:30", "24:00:00"});
    round_trips<Date>({"2024-02-29", "12345-01-01Z"});
    round_trips<GYearMonth>({"2024-02-01:00"});
    round_trips<GYear>({"-0001Z", "10000"});
    round_trips<GMonthDay>({"--02-29+01:00"});
    round_trips<GDay>({"---31Z"});
    round_trips<GMonth>({"--12-14:00"});
}

TEST(AtomicRoundTrip, Durations) {
    round_trips<Duration>({"P1Y2M3DT4H5M6.7S", "-P9223372036854775808M", "PT0.000000000000000001S"});
    round_trips<YearMonthDuration>({"P1Y6M"});
    round_trips<DayTimeDuration>({"P1DT2H30M0.5S"});
}

