/*
 * Tests the eight XSD date and time forms: parsing into canonical text or an error message, the
 * fields a parse yields, the day count behind ordering, and comparison of two values. Table rows
 * name a form by its XSD name, and `parse_as` or `order_as` route the row to the test utilities
 * `outcome<T>` or `order_of<T>`. Those return strings, so a whole table is checked with one loop.
 * `Fields` reaches below the tables, into parsed members and the helpers `take_clock`, `take_year`
 * and `parse_offset`.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "values/atomic_datetime.hpp"
#include "atomic_test_util.hpp"

using namespace velmor::atomic;
using namespace velmor::atomic::testing;

namespace {

// Each form by its XSD name, so that one table can hold cases of all eight.
std::string parse_as(const std::string& type, std::string_view input) {
    // Built once on first call. `at()` throws `std::out_of_range` for a misspelt form name, and
    // gtest reports that as a failure of the test instead of skipping the row.
    static const std::map<std::string, std::function<std::string(std::string_view)>> forms = {
        {"dateTime", outcome<DateTime>}, {"time", outcome<Time>}, {"date", outcome<Date>},
        {"gYearMonth", outcome<GYearMonth>}, {"gYear", outcome<GYear>},
        {"gMonthDay", outcome<GMonthDay>}, {"gDay", outcome<GDay>}, {"gMonth", outcome<GMonth>},
    };
    return forms.at(type)(input);
}

// Works like `parse_as`, but yields one of `<`, `>`, `=` or `?`. The string is static, which is
// why `EXPECT_STREQ` can compare it after the call returns.
const char* order_as(const std::string& type, std::string_view a, std::string_view b) {
    static const std::map<std::string, std::function<const char*(std::string_view, std::string_view)>> forms = {
        {"dateTime", order_of<DateTime>}, {"time", order_of<Time>}, {"date", order_of<Date>},
        {"gYearMonth", order_of<GYearMonth>}, {"gYear", order_of<GYear>},
        {"gMonthDay", order_of<GMonthDay>}, {"gDay", order_of<GDay>}, {"gMonth", order_of<GMonth>},
    };
    return forms.at(type)(a, b);
}

// These messages are shared by many rows, so each must match the library's wording exactly.
// Year-digit errors cover both too few digits (`999`) and a padded leading zero (`00000`,
// `02024`).
const std::string kYearDigits = "error: the year needs at least four digits, and no leading zero beyond that";
const std::string kYearRange = "error: the year is out of range";
const std::string kTimezoneRange = "error: a timezone must be between -14:00 and +14:00";
const std::string kTimezoneForm = "error: expected a timezone such as `Z` or `+02:00`";
const std::string kHour24 = "error: `24` is only an hour in `24:00:00`";

}  // namespace

// The rows show how text is made canonical. `-0000` becomes `0000`, `-00:00` becomes `Z`, and
// trailing zeros of a fraction are dropped (`.500` becomes `.5`). A 19-digit fraction keeps only
// its first 18 digits, and the odd digit is cut, not rounded. `24:00:00` rolls over to the next
// day, so `2024-12-31T24:00:00` becomes `2025-01-01T00:00:00`. Fields are checked in order:
// `2024-13-45` reports the month, and `12:60:60` reports the seconds.
TEST(DateTimeForms, ReadAndWrite) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"dateTime", "2024-02-29T00:00:00", "2024-02-29T00:00:00"},
        {"dateTime", "2023-02-29T00:00:00", "error: 29 is not a day of 2 in 2023"},
        {"dateTime", "-0004-02-29T12:00:00Z", "-0004-02-29T12:00:00Z"},
        {"dateTime", "0000-01-01T00:00:00", "0000-01-01T00:00:00"},
        {"dateTime", "-0000-01-01T00:00:00", "0000-01-01T00:00:00"},
        {"dateTime", "00000-01-01T00:00:00", kYearDigits},
        {"dateTime", "10000-01-01T00:00:00", "10000-01-01T00:00:00"},
        {"dateTime", "999-01-01T00:00:00", kYearDigits},
        {"dateTime", "2024-12-31T24:00:00", "2025-01-01T00:00:00"},
        {"dateTime", "2024-02-28T24:00:00+05:00", "2024-02-29T00:00:00+05:00"},
        {"dateTime", "2024-01-01T24:00:01", kHour24},
        // The last day of the largest year has no next day.
        {"dateTime", "9223372036854775807-12-31T24:00:00", kYearRange},
        {"dateTime", "9223372036854775807-12-30T24:00:00Z", "9223372036854775807-12-31T00:00:00Z"},
        {"dateTime", "9223372036854775808-01-01T00:00:00", kYearRange},
        {"dateTime", "-9223372036854775808-01-01T00:00:00", kYearRange},
        {"dateTime", "-9223372036854775807-01-01T00:00:00Z", "-9223372036854775807-01-01T00:00:00Z"},
        {"dateTime", "2024-01-01", "error: expected `T` between the date and the time"},
        {"dateTime", "2024-01-01 12:00:00", "error: expected `T` between the date and the time"},
        {"dateTime", "2024/01/01T00:00:00", "error: expected `-` after the year"},
        {"dateTime", "2024-1-01T00:00:00", "error: the month must be two digits"},
        {"dateTime", "2024-01/01T00:00:00", "error: expected `-` after the month"},
        {"dateTime", "2024-01-1T00:00:00", "error: the day must be two digits"},
        {"dateTime", "2024-13-01T00:00:00", "error: 13 is not a month"},
        {"dateTime", "2024-13-45T00:00:00", "error: 13 is not a month"},
        {"dateTime", "2024-00-01T00:00:00", "error: 0 is not a month"},
        {"dateTime", "2024-01-01T1:00:00", "error: the hour must be two digits"},
        {"dateTime", "2024-01-01T12-00:00", "error: expected `:` after the hour"},
        {"dateTime", "2024-01-01T12:0:00", "error: the minute must be two digits"},
        {"dateTime", "2024-01-01T12:00", "error: expected `:` after the minute"},
        {"dateTime", "2024-01-01T12:00:5", "error: the seconds must be two digits"},
        {"dateTime", "2024-01-01T25:00:00", "error: 25 is not an hour"},
        {"dateTime", "2024-01-01T12:00:00.1234567890123456789Z", "2024-01-01T12:00:00.123456789012345678Z"},
        {"dateTime", "2024-01-01T12:00:00+14:01", kTimezoneRange},
        {"dateTime", "2024-01-01T12:00:00 ", kTimezoneForm},
        {"time", "24:00:00.000", "00:00:00"},
        {"time", "12:00:60", "error: 60 is not a number of seconds"},
        {"time", "12:60:00", "error: 60 is not a minute"},
        {"time", "12:60:60", "error: 60 is not a number of seconds"},
        {"time", "12:00:00.", "error: the fractional seconds need at least one digit"},
        {"time", "12:00:00.1234567890123456789", "12:00:00.123456789012345678"},
        {"time", "12:30:00.500", "12:30:00.5"},
        {"time", "12:30:05", "12:30:05"},
        {"time", "12:00:00+14:00", "12:00:00+14:00"},
        {"time", "12:00:00-14:00", "12:00:00-14:00"},
        {"time", "12:00:00-05:30", "12:00:00-05:30"},
        {"time", "12:00:00+14:01", kTimezoneRange},
        {"time", "12:00:00+13:60", kTimezoneRange},
        {"time", "12:00:00-00:00", "12:00:00Z"},
        {"time", "12:00:00+2:00", kTimezoneForm},
        {"time", "12:00:00+0200", kTimezoneForm},
        {"time", "12:00:00z", kTimezoneForm},
        {"time", "24:30:00", kHour24},
        {"time", "99:00:00", "error: 99 is not an hour"},
        {"date", "2024-02-29", "2024-02-29"},
        {"date", "-0004-02-29", "-0004-02-29"},
        {"date", "-0100-02-29", "error: 29 is not a day of 2 in -100"},
        {"date", "0000-02-29", "0000-02-29"},
        {"date", "0987-05-05+01:30", "0987-05-05+01:30"},
        {"date", "12345-06-07", "12345-06-07"},
        {"date", "2024-04-31", "error: 31 is not a day of 4 in 2024"},
        {"date", "", kYearDigits},
        {"date", "-", kYearDigits},
        {"gYearMonth", "2024-1", "error: the month must be two digits"},
        {"gYearMonth", "2024-13", "error: 13 is not a month"},
        {"gYearMonth", "2024", "error: expected `-` between the year and the month"},
        {"gYearMonth", "-0001-12Z", "-0001-12Z"},
        {"gYear", "2024", "2024"},
        {"gYear", "-0001", "-0001"},
        {"gYear", "02024", kYearDigits},
        {"gYear", "2024-", kTimezoneForm},
        {"gMonthDay", "--02-29", "--02-29"},
        {"gMonthDay", "--02-30", "error: 30 is not a day of month 2"},
        {"gMonthDay", "--01-00", "error: 0 is not a day of month 1"},
        {"gMonthDay", "--13-01", "error: 13 is not a month"},
        {"gMonthDay", "-02-29", "error: expected `--MM-DD`"},
        {"gMonthDay", "--2-29", "error: expected `--MM-DD`"},
        {"gMonthDay", "--02-29+01:00", "--02-29+01:00"},
        {"gDay", "---31", "---31"},
        {"gDay", "---32", "error: 32 is not a day of any month"},
        {"gDay", "---00", "error: 0 is not a day of any month"},
        {"gDay", "--31", "error: expected `---DD`"},
        {"gDay", "---3", "error: the day must be two digits"},
        {"gDay", "---01Z", "---01Z"},
        {"gMonth", "--05", "--05"},
        {"gMonth", "--05--", kTimezoneForm},
        {"gMonth", "-05", "error: expected `--MM`"},
        {"gMonth", "--5", "error: the month must be two digits"},
        {"gMonth", "--13", "error: 13 is not a month"},
    };
    // Streaming the form and input into the message names the failing row, since all rows share
    // one test.
    for (const auto& [type, input, expected] : cases) {
        EXPECT_EQ(parse_as(type, input), expected) << type << " " << input;
    }
}

TEST(DateTimeForms, Fields) {
    // The 24:00 rollover crosses a year, and the timezone is kept as signed minutes: -(3*60+30) =
    // -210.
    DateTime dt = must<DateTime>("2024-12-31T24:00:00.000-03:30");
    EXPECT_EQ(dt.year, 2025);
    EXPECT_EQ(dt.month, 1);
    EXPECT_EQ(dt.day, 1);
    EXPECT_EQ(dt.hour, 0);
    // The seconds field is unsigned and counts fractions of a second as well as whole seconds.
    EXPECT_EQ(dt.seconds, 0u);
    EXPECT_EQ(dt.timezone, std::optional<std::int16_t>(-210));
    // The smallest fraction, the 18th decimal digit, adds exactly one unit. One second is
    // therefore `kSecondUnits` units, and 10^-18 second is one unit.
    Time t = must<Time>("23:59:59.000000000000000001");
    EXPECT_EQ(t.seconds, 59 * kSecondUnits + 1);
    EXPECT_FALSE(t.timezone.has_value());

    // `take_clock` reads only the clock and hands back the rest of the text. It records `24:00:00`
    // through `hour_24` and sets `hour` to 0, so adding the day is left to the caller.
    auto clock = take_clock("24:00:00Z");
    ASSERT_TRUE(clock.ok());
    EXPECT_TRUE(clock.value().hour_24);
    EXPECT_EQ(clock.value().hour, 0);
    EXPECT_EQ(clock.value().rest, "Z");
    // `take_year` accepts a sign and more than four digits. It stops at the next `-` and leaves
    // that dash for the month parser.
    auto year = take_year("-12345-");
    ASSERT_TRUE(year.ok());
    EXPECT_EQ(year.value().year, -12345);
    EXPECT_EQ(year.value().rest, "-");
    // An empty offset succeeds with no value, because a missing timezone is allowed and is not an
    // error.
    EXPECT_FALSE(parse_offset("").value().has_value());
}

// `day_number` counts days from 1970-01-01, and days before that are negative.
TEST(DateTimeForms, DayNumbersAcrossTheYearRange) {
    EXPECT_EQ(day_number(1970, 1, 1), 0);
    EXPECT_EQ(day_number(1969, 12, 31), -1);
    // Leap years follow the Gregorian rule for years at or before 0 too. 0 is divisible by 400, so
    // it is a leap year; -100 is divisible by 100 but not 400, so it is not.
    EXPECT_EQ(day_number(0, 3, 1) - day_number(0, 2, 28), 2);      // year 0 is a leap year
    EXPECT_EQ(day_number(-100, 3, 1) - day_number(-100, 2, 28), 1);  // year -100 is not
    // From -401 to -1 is one 400-year Gregorian cycle, which is 146097 days.
    EXPECT_EQ(day_number(-1, 1, 1) - day_number(-401, 1, 1), 146097);
    // Consecutive days stay consecutive at both ends of the range.
    const std::int64_t max = INT64_MAX;
    // Both ends of the int64 year range must count without overflow, so that comparing extreme
    // years still works.
    EXPECT_EQ(day_number(max, 1, 1) - day_number(max - 1, 12, 31), 1);
    EXPECT_EQ(day_number(-max + 1, 1, 1) - day_number(-max, 12, 31), 1);
}

// `?` means the order is indeterminate. When only one side has a timezone, the other could carry
// any offset from -14:00 to +14:00. Local `2024-01-01T12:00:00` then spans 2023-12-31T22:00Z to
// 2024-01-02T02:00Z. A value at either end of that span, or inside it, gives `?`. One 10^-18
// second beyond, or `21:59:59.9Z` before, gives a definite order. Dates and the g-forms compare
// the start of their period. For example, `--02+05:00` starts five hours before `--02Z`.
TEST(DateTimeForms, Order) {
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {"dateTime", "2024-01-01T12:00:00", "2024-01-01T12:00:00Z", "?"},
        {"dateTime", "2024-01-01T12:00:00", "2024-01-02T03:00:00Z", "<"},
        {"dateTime", "2024-01-02T03:00:00Z", "2024-01-01T12:00:00", ">"},
        {"dateTime", "2024-01-01T12:00:00", "2024-01-02T02:00:00Z", "?"},  // exactly 840 apart
        {"dateTime", "2024-01-01T12:00:00", "2024-01-02T02:00:00.000000000000000001Z", "<"},
        {"dateTime", "2023-12-31T21:59:59.9Z", "2024-01-01T12:00:00", "<"},
        {"dateTime", "2023-12-31T22:00:00Z", "2024-01-01T12:00:00", "?"},
        {"dateTime", "2024-01-01T12:00:00+01:00", "2024-01-01T11:00:00Z", "="},
        {"dateTime", "2024-12-31T24:00:00", "2025-01-01T00:00:00", "="},
        {"dateTime", "-0001-12-31T23:59:59Z", "0000-01-01T00:00:00Z", "<"},
        {"dateTime", "-9223372036854775807-01-01T00:00:00Z", "9223372036854775807-12-31T23:59:59.999Z", "<"},
        {"dateTime", "2024-01-01T00:00:00.5Z", "2024-01-01T00:00:00.25Z", ">"},
        {"time", "00:30:00+01:00", "23:30:00Z", "<"},
        {"time", "12:00:00", "12:00:00Z", "?"},
        {"time", "12:00:00Z", "12:00:00.000Z", "="},
        {"time", "12:00:00Z", "13:00:00+01:00", "="},
        {"date", "2024-01-01Z", "2024-01-01+01:00", ">"},
        {"date", "2024-01-01", "2024-01-01", "="},
        {"date", "2024-01-01", "2024-01-02+14:00", "?"},
        {"date", "2024-01-01", "2024-01-02-00:01", "<"},
        {"gYearMonth", "2024-02", "2024-03", "<"},
        {"gYearMonth", "-0001-12", "0000-01", "<"},
        {"gYear", "-0001", "0000", "<"},
        {"gYear", "10000", "9999", ">"},
        {"gMonthDay", "--02-29", "--03-01", "<"},
        {"gMonthDay", "--12-31Z", "--01-01Z", ">"},
        {"gMonth", "--02", "--03", "<"},
        {"gMonth", "--02Z", "--02+05:00", ">"},
        {"gDay", "---01Z", "---01", "?"},
        {"gDay", "---31", "---01", ">"},
    };
    for (const auto& [type, a, b, expected] : cases) {
        // `EXPECT_STREQ` compares the text of the strings, not their addresses.
        EXPECT_STREQ(order_as(type, a, b), expected.c_str()) << type << " " << a << " vs " << b;
    }
}
