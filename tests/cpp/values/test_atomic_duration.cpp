#include <gtest/gtest.h>

#include <string>

#include "values/atomic_duration.hpp"
#include "atomic_test_util.hpp"

using namespace velmor::atomic;
using namespace velmor::atomic::testing;

namespace {

const std::string kTooLarge = "error: the duration is too large";

}  // namespace

TEST(Duration, ReadsAndWrites) {
    const std::pair<std::string, std::string> cases[] = {
        {"P1Y2M3DT4H5M6.7S", "P1Y2M3DT4H5M6.7S"}, {"PT36H", "P1DT12H"}, {"P13M", "P1Y1M"},
        {"P0Y", "PT0S"}, {"PT0.0S", "PT0S"}, {"-P1D", "-P1D"}, {"-PT0S", "PT0S"},
        {"PT0.000000000000000001S", "PT0.000000000000000001S"}, {"PT1.5S", "PT1.5S"},
        {"PT0.1234567890123456789S", "PT0.123456789012345678S"},
        {"PT60M", "PT1H"}, {"PT90S", "PT1M30S"}, {"P1DT0.5S", "P1DT0.5S"}, {"P12M", "P1Y"},
        {"P00000000000000000000000000000000000000000001D", "P1D"},
        {"-P9223372036854775808M", "-P768614336404564650Y8M"},
        {"P", "error: a duration needs at least one field"},
        {"-P", "error: a duration needs at least one field"},
        {"p1Y", "error: a duration starts with `P`"}, {"+P1Y", "error: a duration starts with `P`"},
        {"", "error: a duration starts with `P`"}, {"-", "error: a duration starts with `P`"},
        {"PT", "error: `T` must be followed by a time field"},
        {"P1DT", "error: `T` must be followed by a time field"},
        {"P1YT", "error: `T` must be followed by a time field"},
        {"PT1HT1M", "error: `T` must come once, before the time fields"},
        {"P1Y2", "error: `` is not a duration field here"},
        {"P1\xC3\xA9", "error: `` is not a duration field here"},
        {"P1S", "error: `S` is not a duration field here"},
        {"P1M1Y", "error: `Y` is not a duration field here"},
        {"P1Y1Y", "error: `Y` is not a duration field here"},
        {"PT1D", "error: `D` is not a duration field here"},
        {"P1X", "error: `X` is not a duration field here"},
        {"P1.5D", "error: `D` is not allowed in this duration"},
        {"PT1.5M", "error: `M` is not allowed in this duration"},
        {"PT1.S", "error: the fractional seconds need at least one digit"},
        {"P-1D", "error: expected a number in the duration"},
        {"PT1H ", "error: expected a number in the duration"},
        {"P768614336404564651Y", kTooLarge},
        {"P9223372036854775808M", kTooLarge},
        {"P1000000000000000DT24000000000000000H", kTooLarge},
        {"PT99999999999999999999S", "P1157407407407407DT9H46M39S"},
        {"PT999999999999999999999S", kTooLarge},
        {"P170141183460469231731687303715884105728D", "error: the duration field is too large"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(outcome<Duration>(input), expected) << input;
}

TEST(Duration, KindsAdmitTheirFields) {
    const std::pair<std::string, std::string> year_month[] = {
        {"P1Y6M", "P1Y6M"}, {"-P18M", "-P1Y6M"},
        {"P1D", "error: `D` is not allowed in this duration"},
        {"PT1M", "error: `M` is not allowed in this duration"},
    };
    for (const auto& [input, expected] : year_month) {
        EXPECT_EQ(outcome<YearMonthDuration>(input), expected) << input;
    }
    const std::pair<std::string, std::string> day_time[] = {
        {"P1DT2H", "P1DT2H"}, {"PT24H", "P1D"},
        {"P1M", "error: `M` is not allowed in this duration"},
        {"P1Y", "error: `Y` is not allowed in this duration"},
    };
    for (const auto& [input, expected] : day_time) {
        EXPECT_EQ(outcome<DayTimeDuration>(input), expected) << input;
    }
}

TEST(Duration, Fields) {
    Duration d = must<Duration>("P1Y2M3DT4H5M6.7S");
    EXPECT_EQ(d.months, 14);
    EXPECT_EQ(d.seconds, static_cast<i128>(273'906'700) * 1'000'000'000'000'000);
    auto parts = take_duration("-P1YT1S", DurationKind::Duration);
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts.value().months, -12);
    EXPECT_EQ(parts.value().seconds, -static_cast<i128>(kSecondUnits));
    EXPECT_EQ(must<Duration>("-P9223372036854775808M").months, INT64_MIN);
}

TEST(Duration, Order) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"P1M", "P30D", "?"},   {"P1M", "P32D", "<"},     {"P1Y", "P365D", "?"},
        {"P1Y", "P367D", "<"},  {"PT24H", "P1D", "="},    {"-P1M", "-P32D", ">"},
        {"P1Y", "P12M", "="},   {"P28D", "P1M", "?"},     {"P27D", "P1M", "<"},
        {"PT0.000000000000000001S", "PT0S", ">"},         {"-PT0.5S", "PT0S", "<"},
        {"-P9223372036854775808M", "P9223372036854775807M", "<"},
        {"P1M", "P1MT0.000000000000000001S", "<"},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_STREQ(order_of<Duration>(a, b), expected) << a << " vs " << b;
    }
    EXPECT_EQ(compare(must<YearMonthDuration>("P1Y"), must<YearMonthDuration>("P11M")), std::strong_ordering::greater);
    EXPECT_EQ(compare(must<DayTimeDuration>("P1D"), must<DayTimeDuration>("PT23H")), std::strong_ordering::greater);
}
