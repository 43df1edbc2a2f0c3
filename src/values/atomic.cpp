/*
 * Renders a refusal's text from a table of message rows that is indexed by the `Message`
 * enumerator. Each row holds a template whose `{}` holes are filled in order from the refusal's
 * three numbers, as decimal digits or, for duration designators, as a single character. A
 * compile-time check ties the table's order to the enumeration, so indexing by a refusal's id
 * reaches its own row.
 */
#include "values/atomic.hpp"

#include <array>
#include <string_view>

#include "values/atomic_digits.hpp"

namespace velmor::atomic {
namespace {

// How a message quotes its arguments.
enum class Quote : std::uint8_t { Numbers, Designator };

// One table row: the id it must sit under, the template, and how its holes are filled. Rows that
// quote nothing, or quote numbers, keep the default.
struct MessageRow {
    Message id;
    std::string_view text;
    Quote quote = Quote::Numbers;
};

// Every text an atomic reader can refuse with, in the order of `Message`.
constexpr std::array kMessages = {
    MessageRow{Message::YearDigits,
               "the year needs at least four digits, and no leading zero beyond that"},
    MessageRow{Message::YearRange, "the year is out of range"},
    MessageRow{Message::DashAfterYear, "expected `-` after the year"},
    MessageRow{Message::MonthDigits, "the month must be two digits"},
    MessageRow{Message::DashAfterMonth, "expected `-` after the month"},
    MessageRow{Message::DayDigits, "the day must be two digits"},
    MessageRow{Message::NotMonth, "{} is not a month"},
    MessageRow{Message::NotDayOfMonthInYear, "{} is not a day of {} in {}"},
    MessageRow{Message::HourDigits, "the hour must be two digits"},
    MessageRow{Message::ColonAfterHour, "expected `:` after the hour"},
    MessageRow{Message::MinuteDigits, "the minute must be two digits"},
    MessageRow{Message::ColonAfterMinute, "expected `:` after the minute"},
    MessageRow{Message::SecondsDigits, "the seconds must be two digits"},
    MessageRow{Message::NotSeconds, "{} is not a number of seconds"},
    MessageRow{Message::FractionDigits, "the fractional seconds need at least one digit"},
    MessageRow{Message::NotMinute, "{} is not a minute"},
    MessageRow{Message::Hour24, "`24` is only an hour in `24:00:00`"},
    MessageRow{Message::NotHour, "{} is not an hour"},
    MessageRow{Message::TimezoneRange, "a timezone must be between -14:00 and +14:00"},
    MessageRow{Message::TimezoneForm, "expected a timezone such as `Z` or `+02:00`"},
    MessageRow{Message::ExpectedT, "expected `T` between the date and the time"},
    MessageRow{Message::DashBeforeMonth, "expected `-` between the year and the month"},
    MessageRow{Message::ExpectedMonthDay, "expected `--MM-DD`"},
    MessageRow{Message::NotDayOfMonth, "{} is not a day of month {}"},
    MessageRow{Message::ExpectedDay, "expected `---DD`"},
    MessageRow{Message::NotDayOfAnyMonth, "{} is not a day of any month"},
    MessageRow{Message::ExpectedMonth, "expected `--MM`"},
    MessageRow{Message::StartsWithP, "a duration starts with `P`"},
    MessageRow{Message::NeedsField, "a duration needs at least one field"},
    MessageRow{Message::TOnce, "`T` must come once, before the time fields"},
    MessageRow{Message::TFollowed, "`T` must be followed by a time field"},
    MessageRow{Message::ExpectedNumber, "expected a number in the duration"},
    MessageRow{Message::NotFieldHere, "`{}` is not a duration field here", Quote::Designator},
    MessageRow{Message::NotAllowed, "`{}` is not allowed in this duration", Quote::Designator},
    MessageRow{Message::FieldTooLarge, "the duration field is too large"},
    MessageRow{Message::DurationTooLarge, "the duration is too large"},
    MessageRow{Message::ExpectedDecimal, "expected a decimal number"},
    MessageRow{Message::DecimalChars, "a decimal is digits, with at most one point"},
    MessageRow{Message::DecimalDigits,
               "more than {} significant digits, which is a limit of velmor and not of the "
               "document: xs:decimal is unbounded, and this implementation holds a decimal "
               "exactly or not at all"},
    MessageRow{Message::ExpectedNumeral, "expected a number, `INF`, `-INF` or `NaN`"},
    MessageRow{Message::ExponentRange, "the exponent is out of range"},
    MessageRow{Message::PrecisionDigits, "more digits than an xs:precisionDecimal can hold"},
    MessageRow{Message::NotFloat, "not a float"},
    MessageRow{Message::NotDouble, "not a double"},
};

// True only when each row's id equals its position and the row count is NotDouble's index plus
// one. A row inserted out of place, or left out, then fails the static_assert below instead of
// giving a wrong text at run time.
constexpr bool rows_in_order() {
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        if (static_cast<std::size_t>(kMessages[i].id) != i) return false;
    }
    return static_cast<std::size_t>(Message::NotDouble) + 1 == kMessages.size();
}
static_assert(rows_in_order());

}  // namespace

// Copies the text before each `{}`, then the next argument, and after the last hole the remaining
// tail. For example, NotDayOfMonthInYear with args {30, 2, 2023} renders as `30 is not a day of 2
// in 2023`.
std::string Refusal::message() const {
    const MessageRow& row = kMessages[static_cast<std::size_t>(id)];
    std::string out;
    std::size_t arg = 0;
    std::string_view rest = row.text;
    for (auto hole = rest.find("{}"); hole != std::string_view::npos; hole = rest.find("{}")) {
        out.append(rest.substr(0, hole));
        // Only three arguments exist, so a fourth hole would get 0 rather than read past the
        // array. No row here has more than three holes.
        std::int64_t value = arg < 3 ? args[arg] : 0;
        ++arg;
        if (row.quote == Quote::Designator) {
            // A designator is quoted as its character code; -1 stands for none and writes nothing
            // between the backticks.
            if (value >= 0) out.push_back(static_cast<char>(value));
        } else {
            digits::append_i128(out, value);
        }
        // Skipping both hole characters makes the next find start after this hole.
        rest.remove_prefix(hole + 2);
    }
    out.append(rest);
    return out;
}

}  // namespace velmor::atomic
