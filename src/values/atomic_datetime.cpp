/*
 * Reads the eight date and time lexical forms, writes their canonical text and orders them on a
 * timeline. The readers are built from shared pieces: take_year, take_calendar and take_clock each
 * consume the start of the text and hand back the rest, and parse_offset must then consume
 * everything left, so trailing characters become a timezone refusal. Ordering turns each value
 * into a TimelinePosition, which holds minutes from 1970-01-01 (moved to UTC when zoned) with the
 * seconds as a tie-breaker. order() compares two positions and leaves a zoned and an unzoned value
 * unordered unless they lie more than fourteen hours apart. Writers append to a caller's string.
 */
#include "values/atomic_datetime.hpp"

#include <array>
#include <limits>

#include "values/atomic_digits.hpp"

namespace velmor::atomic {

// Fails the build if either record grows, for example when a field moved ahead of `seconds` adds
// padding.
static_assert(sizeof(DateTime) == 32 && sizeof(Time) == 32, "keep typed values small");

namespace {

using digits::is_digit;

// Years run up to this on both sides of zero; take_year refuses larger magnitudes digit by digit,
// and the 24:00 rollover refuses to step past it.
constexpr std::int64_t kYearMax = std::numeric_limits<std::int64_t>::max();
// Serves both as the timezone limit in parse_offset and as the width of the uncertainty window in
// order().
constexpr int kMaxOffset = 840;  // fourteen hours, in minutes

// For example, 2000 and 0 are leap years, 1900 is not, and -4 is (remainder 0). Year 0 being leap
// is what lets GMonthDay accept February 29.
bool is_leap(std::int64_t year) {
    // The remainders of a negative year are negative or zero; only zero matters here.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Index 0 is unused so a month number 1..12 indexes directly.
constexpr std::array<std::uint8_t, 13> kMonthLength = {0, 31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};
// Days before each month in a leap year.
constexpr std::array<int, 13> kDaysBefore = {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

// Every caller checks 1 <= month <= 12 before calling, so the table index stays in bounds.
std::uint8_t month_length(std::int64_t year, std::uint8_t month) {
    return month == 2 && is_leap(year) ? 29 : kMonthLength[month];
}

// Two ASCII digits at the start of `text`.
bool two_digits(std::string_view text, std::uint8_t& value) {
    // The result is 0..99; callers do the range checks afterwards, so a syntax error is reported
    // before a range error.
    if (text.size() < 2 || !is_digit(text[0]) || !is_digit(text[1])) return false;
    value = static_cast<std::uint8_t>((text[0] - '0') * 10 + (text[1] - '0'));
    return true;
}

using Point = TimelinePosition;

// Minutes decide first; the seconds within the minute only break ties, which gives a total order.
std::strong_ordering plain_order(i128 a_minutes, u128 a_tie, i128 b_minutes, u128 b_tie) {
    if (a_minutes != b_minutes) return a_minutes <=> b_minutes;
    return a_tie <=> b_tie;
}

// Returns less, greater or equivalent for two positions alike in zoning. For a mixed pair, p is
// the unzoned side: with p at minute 0 and q at 900, 0 + 840 < 900 gives less; with q at 500,
// neither test holds and the pair is unordered.
std::partial_ordering order(const Point& a, const Point& b) {
    // Both are in UTC, or both are local positions compared as they stand; this branch never gives
    // unordered.
    if (a.zoned == b.zoned) return plain_order(a.minutes, a.tie, b.minutes, b.tie);
    // The value without a timezone could be anywhere within fourteen hours of its position.
    const Point& p = a.zoned ? b : a;
    const Point& q = a.zoned ? a : b;
    std::partial_ordering p_to_q = std::partial_ordering::unordered;
    if (plain_order(p.minutes + kMaxOffset, p.tie, q.minutes, q.tie) < 0) {
        p_to_q = std::partial_ordering::less;
    } else if (plain_order(p.minutes - kMaxOffset, p.tie, q.minutes, q.tie) > 0) {
        p_to_q = std::partial_ordering::greater;
    }
    // p_to_q relates the unzoned value to the zoned one. When a is the zoned side, `0 <=>`
    // reverses the result so it reads a against b, and unordered stays unordered.
    return a.zoned ? 0 <=> p_to_q : p_to_q;
}

// An absent timezone moves nothing, so an unzoned position stays on local time.
i128 offset_of(const Timezone& tz) { return tz ? *tz : 0; }

// Offsets are minutes east of UTC, so subtracting them gives UTC: 12:00+02:00 is minute 720 - 120
// = 600, the same as 10:00Z.
Point point(i128 minutes, u128 tie, const Timezone& tz) {
    return Point{minutes - offset_of(tz), tie, tz.has_value()};
}

void write_year(std::string& out, std::int64_t year) {
    if (year < 0) out.push_back('-');
    // The magnitude is taken in unsigned arithmetic, so no signed negation is done on the year.
    std::uint64_t magnitude = year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
    // A width of 4 matches the four digits that take_year requires at least.
    digits::append_padded(out, magnitude, 4);
}

// Expects a value below 100; 7 is written as `07`.
void write_two(std::string& out, unsigned value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// Absent writes nothing, and zero writes `Z`, so `+00:00` and `-00:00` come back as `Z`. Otherwise
// the sign comes first, then hh:mm; -330 becomes `-05:30`.
void write_timezone(std::string& out, const Timezone& tz) {
    if (!tz) return;
    if (*tz == 0) {
        out.push_back('Z');
        return;
    }
    out.push_back(*tz < 0 ? '-' : '+');
    unsigned magnitude = static_cast<unsigned>(*tz < 0 ? -*tz : *tz);
    write_two(out, magnitude / 60);
    out.push_back(':');
    write_two(out, magnitude % 60);
}

void write_calendar(std::string& out, std::int64_t year, unsigned month, unsigned day) {
    write_year(out, year);
    out.push_back('-');
    write_two(out, month);
    out.push_back('-');
    write_two(out, day);
}

void write_clock(std::string& out, unsigned hour, unsigned minute, Seconds seconds) {
    write_two(out, hour);
    out.push_back(':');
    write_two(out, minute);
    out.push_back(':');
    write_seconds(out, seconds);
}

}  // namespace

// Floor division keeps negative years exact; 128 bits hold every day of the year range.
i128 day_number(std::int64_t year, unsigned month, unsigned day) {
    // Counting years from March puts February, and so the leap day, at the end of a year. Trace
    // for 1970-01-01: y = 1969, era = 4, year_of_era = 369, shifted_month = 10, day_of_year = 306,
    // day_of_era = 135080, and 4 × 146097 + 135080 - 719468 = 0.
    i128 y = static_cast<i128>(year) - (month <= 2 ? 1 : 0);
    // Rounds toward minus infinity for negative years: y = -1 gives era -1, not 0, so year_of_era
    // stays in 0..399.
    i128 era = (y >= 0 ? y : y - 399) / 400;
    i128 year_of_era = y - era * 400;
    unsigned shifted_month = (month + 9) % 12;  // March is 0
    // With March as 0, (153 × m + 2) / 5 is the number of days before month m in that March-based
    // year.
    i128 day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    i128 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days; 719468 is the day of 1970-01-01 in this count, as
    // traced above.
    return era * 146097 + day_of_era - 719468;
}

// Requires at least four digits, and a leading zero only in a four-digit year: `0044` is read and
// `00044` refused. A leading minus is taken off before the digits are counted.
Parsed<YearPart> take_year(std::string_view text) {
    bool minus = !text.empty() && text[0] == '-';
    std::string_view body = minus ? text.substr(1) : text;
    std::size_t n = digits::digit_run(body);
    // An empty body gives n = 0 and is refused before body[0] is read.
    if (n < 4 || (n > 4 && body[0] == '0')) return refuse(Message::YearDigits);
    std::uint64_t magnitude = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned d = static_cast<unsigned>(body[i] - '0');
        // Refuses when magnitude × 10 + d would exceed kYearMax, testing before the multiply so
        // nothing overflows.
        if (magnitude > (static_cast<std::uint64_t>(kYearMax) - d) / 10) {
            return refuse(Message::YearRange);
        }
        magnitude = magnitude * 10 + d;
    }
    std::int64_t year = static_cast<std::int64_t>(magnitude);
    return YearPart{minus ? -year : year, body.substr(n)};
}

// Reads yyyy-mm-dd. The whole syntax is checked before any range, so `2023-13-45` is refused as
// NotMonth.
Parsed<CalendarPart> take_calendar(std::string_view text) {
    auto year = take_year(text);
    if (!year.ok()) return year.refusal();
    std::string_view rest = year.value().rest;
    if (rest.empty() || rest[0] != '-') return refuse(Message::DashAfterYear);
    std::uint8_t month;
    if (!two_digits(rest.substr(1), month)) return refuse(Message::MonthDigits);
    // Safe because two_digits proved a dash and two digits are present.
    rest.remove_prefix(3);
    if (rest.empty() || rest[0] != '-') return refuse(Message::DashAfterMonth);
    std::uint8_t day;
    if (!two_digits(rest.substr(1), day)) return refuse(Message::DayDigits);
    rest.remove_prefix(3);
    if (month < 1 || month > 12) return refuse(Message::NotMonth, month);
    std::int64_t y = year.value().year;
    // The day is checked against its own year: 2023-02-29 is refused with args 29, 2 and 2023.
    if (day < 1 || day > month_length(y, month)) {
        return refuse(Message::NotDayOfMonthInYear, day, month, y);
    }
    return CalendarPart{y, month, day, rest};
}

// Reads hh:mm:ss with an optional fraction. Syntax errors come first, then the seconds, minute and
// hour ranges, in that order. A seconds value of 60 is refused. For 24:00:00 it returns hour 0
// with hour_24 set, and the caller decides what the extra day means.
Parsed<ClockPart> take_clock(std::string_view text) {
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t whole;
    if (!two_digits(text, hour)) return refuse(Message::HourDigits);
    text.remove_prefix(2);
    if (text.empty() || text[0] != ':') return refuse(Message::ColonAfterHour);
    if (!two_digits(text.substr(1), minute)) return refuse(Message::MinuteDigits);
    text.remove_prefix(3);
    if (text.empty() || text[0] != ':') return refuse(Message::ColonAfterMinute);
    if (!two_digits(text.substr(1), whole)) return refuse(Message::SecondsDigits);
    text.remove_prefix(3);
    if (whole > 59) return refuse(Message::NotSeconds, whole);
    std::uint64_t fraction = 0;
    if (!text.empty() && text[0] == '.') {
        std::size_t n = digits::digit_run(text.substr(1));
        // A point must be followed by at least one digit; `12:00:00.` is refused.
        if (n == 0) return refuse(Message::FractionDigits);
        fraction = digits::read_fraction(text.substr(1, n));
        text.remove_prefix(1 + n);
    }
    if (minute > 59) return refuse(Message::NotMinute, minute);
    bool hour_24 = hour == 24;
    // The 24 test comes before the general hour bound, so 24:00:01 gets the Hour24 text rather
    // than NotHour.
    if (hour_24 && (minute != 0 || whole != 0 || fraction != 0)) return refuse(Message::Hour24);
    if (hour > 24) return refuse(Message::NotHour, hour);
    Seconds seconds = static_cast<Seconds>(whole) * kSecondUnits + fraction;
    return ClockPart{static_cast<std::uint8_t>(hour_24 ? 0 : hour), minute, seconds, hour_24, text};
}

// The whole remaining text must be a timezone: empty, `Z`, or exactly six characters ±hh:mm.
// `+14:00` gives 840, while `+14:01` and `+05:75` are refused as out of range.
Parsed<Timezone> parse_offset(std::string_view text) {
    if (text.empty()) return Timezone{};
    if (text == "Z") return Timezone{0};
    std::uint8_t hours;
    std::uint8_t minutes;
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || !two_digits(text.substr(1), hours) ||
        text[3] != ':' || !two_digits(text.substr(4), minutes)) {
        return refuse(Message::TimezoneForm);
    }
    int offset = hours * 60 + minutes;
    if (minutes > 59 || offset > kMaxOffset) return refuse(Message::TimezoneRange);
    return Timezone{static_cast<std::int16_t>(text[0] == '-' ? -offset : offset)};
}

Parsed<DateTime> DateTime::parse_lexical(std::string_view text) {
    auto calendar = take_calendar(text);
    if (!calendar.ok()) return calendar.refusal();
    std::string_view rest = calendar.value().rest;
    if (rest.empty() || rest[0] != 'T') return refuse(Message::ExpectedT);
    auto clock = take_clock(rest.substr(1));
    if (!clock.ok()) return clock.refusal();
    auto tz = parse_offset(clock.value().rest);
    if (!tz.ok()) return tz.refusal();
    const CalendarPart& c = calendar.value();
    const ClockPart& t = clock.value();
    DateTime value{t.seconds, c.year, c.month, c.day, t.hour, t.minute, tz.value()};
    // 24:00:00 means the start of the next day: 2023-12-31T24:00:00 becomes 2024-01-01T00:00:00.
    // The day is advanced first and only carried when it passes the month's length.
    if (t.hour_24 && ++value.day > month_length(value.year, value.month)) {
        value.day = 1;
        if (++value.month > 12) {
            // The last day of the largest year has no next day to roll into.
            if (value.year == kYearMax) return refuse(Message::YearRange);
            value.month = 1;
            ++value.year;
        }
    }
    return value;
}

// Here 24:00:00 becomes 00:00:00, with no day to carry into.
Parsed<Time> Time::parse_lexical(std::string_view text) {
    auto clock = take_clock(text);
    if (!clock.ok()) return clock.refusal();
    auto tz = parse_offset(clock.value().rest);
    if (!tz.ok()) return tz.refusal();
    const ClockPart& t = clock.value();
    return Time{t.seconds, t.hour, t.minute, tz.value()};
}

Parsed<Date> Date::parse_lexical(std::string_view text) {
    auto calendar = take_calendar(text);
    if (!calendar.ok()) return calendar.refusal();
    auto tz = parse_offset(calendar.value().rest);
    if (!tz.ok()) return tz.refusal();
    const CalendarPart& c = calendar.value();
    return Date{c.year, c.month, c.day, tz.value()};
}

Parsed<GYearMonth> GYearMonth::parse_lexical(std::string_view text) {
    auto year = take_year(text);
    if (!year.ok()) return year.refusal();
    std::string_view rest = year.value().rest;
    if (rest.empty() || rest[0] != '-') return refuse(Message::DashBeforeMonth);
    std::uint8_t month;
    if (!two_digits(rest.substr(1), month)) return refuse(Message::MonthDigits);
    if (month < 1 || month > 12) return refuse(Message::NotMonth, month);
    // Offset 3 skips the dash and the two month digits that two_digits has already proved present.
    auto tz = parse_offset(rest.substr(3));
    if (!tz.ok()) return tz.refusal();
    return GYearMonth{year.value().year, month, tz.value()};
}

Parsed<GYear> GYear::parse_lexical(std::string_view text) {
    auto year = take_year(text);
    if (!year.ok()) return year.refusal();
    auto tz = parse_offset(year.value().rest);
    if (!tz.ok()) return tz.refusal();
    return GYear{year.value().year, tz.value()};
}

Parsed<GMonthDay> GMonthDay::parse_lexical(std::string_view text) {
    std::uint8_t month;
    std::uint8_t day;
    if (text.size() < 7 || text[0] != '-' || text[1] != '-' || !two_digits(text.substr(2), month) ||
        text[4] != '-' || !two_digits(text.substr(5), day)) {
        return refuse(Message::ExpectedMonthDay);
    }
    if (month < 1 || month > 12) return refuse(Message::NotMonth, month);
    // No year: February always allows its 29th.
    if (day < 1 || day > month_length(0, month)) return refuse(Message::NotDayOfMonth, day, month);
    auto tz = parse_offset(text.substr(7));
    if (!tz.ok()) return tz.refusal();
    return GMonthDay{month, day, tz.value()};
}

// With no month, any day up to 31 is accepted.
Parsed<GDay> GDay::parse_lexical(std::string_view text) {
    if (text.size() < 3 || text.substr(0, 3) != "---") return refuse(Message::ExpectedDay);
    std::uint8_t day;
    if (!two_digits(text.substr(3), day)) return refuse(Message::DayDigits);
    if (day < 1 || day > 31) return refuse(Message::NotDayOfAnyMonth, day);
    auto tz = parse_offset(text.substr(5));
    if (!tz.ok()) return tz.refusal();
    return GDay{day, tz.value()};
}

Parsed<GMonth> GMonth::parse_lexical(std::string_view text) {
    if (text.size() < 2 || text.substr(0, 2) != "--") return refuse(Message::ExpectedMonth);
    std::uint8_t month;
    if (!two_digits(text.substr(2), month)) return refuse(Message::MonthDigits);
    if (month < 1 || month > 12) return refuse(Message::NotMonth, month);
    auto tz = parse_offset(text.substr(4));
    if (!tz.ok()) return tz.refusal();
    return GMonth{month, tz.value()};
}

// Trace: 1970-01-02T01:30:00+01:00 gives 1 × 1440 + 90 = 1530 local minutes, then 1470 in UTC.
TimelinePosition timeline_position(const DateTime& v) {
    const i128 minutes = day_number(v.year, v.month, v.day) * 1440 + v.hour * 60 + v.minute;
    return point(minutes, v.seconds, v.timezone);
}

// Minutes within one day only; 23:00-02:00 becomes 1380 + 120 = 1500 and is not wrapped back into
// the day.
TimelinePosition timeline_position(const Time& v) {
    return point(v.hour * 60 + v.minute, v.seconds, v.timezone);
}

TimelinePosition timeline_position(const Date& v) {
    return point(day_number(v.year, v.month, v.day) * 1440, 0, v.timezone);
}

TimelinePosition timeline_position(const GYearMonth& v) {
    return point(day_number(v.year, v.month, 1) * 1440, 0, v.timezone);
}

TimelinePosition timeline_position(const GYear& v) {
    return point(day_number(v.year, 1, 1) * 1440, 0, v.timezone);
}

// Positions lie in a leap reference year that starts at 0, so March 1 is day 60 and February 29
// keeps its own day.
TimelinePosition timeline_position(const GMonthDay& v) {
    return point(static_cast<i128>(kDaysBefore[v.month] + v.day - 1) * 1440, 0, v.timezone);
}

TimelinePosition timeline_position(const GDay& v) {
    return point(static_cast<i128>(v.day - 1) * 1440, 0, v.timezone);
}

TimelinePosition timeline_position(const GMonth& v) {
    return point(static_cast<i128>(kDaysBefore[v.month]) * 1440, 0, v.timezone);
}

// Each overload maps both values to positions and leaves the ordering to order().
std::partial_ordering compare(const DateTime& a, const DateTime& b) {
    return order(timeline_position(a), timeline_position(b));
}
std::partial_ordering compare(const Time& a, const Time& b) {
    return order(timeline_position(a), timeline_position(b));
}
std::partial_ordering compare(const Date& a, const Date& b) {
    return order(timeline_position(a), timeline_position(b));
}
std::partial_ordering compare(const GYearMonth& a, const GYearMonth& b) {
    return order(timeline_position(a), timeline_position(b));
}
std::partial_ordering compare(const GYear& a, const GYear& b) {
    return order(timeline_position(a), timeline_position(b));
}
std::partial_ordering compare(const GMonthDay& a, const GMonthDay& b) {
    return order(timeline_position(a), timeline_position(b));
}
std::partial_ordering compare(const GDay& a, const GDay& b) {
    return order(timeline_position(a), timeline_position(b));
}
std::partial_ordering compare(const GMonth& a, const GMonth& b) {
    return order(timeline_position(a), timeline_position(b));
}

// The whole seconds are below 60 by the Seconds range. The remainder, in 10^-18 units, is below
// 10^18, so it fits the 64-bit cast.
void write_seconds(std::string& out, Seconds seconds) {
    write_two(out, static_cast<unsigned>(seconds / kSecondUnits));
    digits::append_fraction(out, static_cast<std::uint64_t>(seconds % kSecondUnits));
}

// The value's own timezone is written back as it was read, not moved to UTC.
void write_text(std::string& out, const DateTime& v) {
    write_calendar(out, v.year, v.month, v.day);
    out.push_back('T');
    write_clock(out, v.hour, v.minute, v.seconds);
    write_timezone(out, v.timezone);
}

void write_text(std::string& out, const Time& v) {
    write_clock(out, v.hour, v.minute, v.seconds);
    write_timezone(out, v.timezone);
}

void write_text(std::string& out, const Date& v) {
    write_calendar(out, v.year, v.month, v.day);
    write_timezone(out, v.timezone);
}

void write_text(std::string& out, const GYearMonth& v) {
    write_year(out, v.year);
    out.push_back('-');
    write_two(out, v.month);
    write_timezone(out, v.timezone);
}

void write_text(std::string& out, const GYear& v) {
    write_year(out, v.year);
    write_timezone(out, v.timezone);
}

void write_text(std::string& out, const GMonthDay& v) {
    out.append("--");
    write_two(out, v.month);
    out.push_back('-');
    write_two(out, v.day);
    write_timezone(out, v.timezone);
}

void write_text(std::string& out, const GDay& v) {
    out.append("---");
    write_two(out, v.day);
    write_timezone(out, v.timezone);
}

void write_text(std::string& out, const GMonth& v) {
    out.append("--");
    write_two(out, v.month);
    write_timezone(out, v.timezone);
}

}  // namespace velmor::atomic
