// Durations: xs:duration, xs:yearMonthDuration and xs:dayTimeDuration share one reader, one
// writer and one shape: signed months (years count 12) and signed seconds in 10^-18 units
// (days count 86,400), never of opposite signs. So P1Y equals P12M and P1D equals PT24H, while
// P1M and P30D are unequal and unordered.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/atomic.hpp"

namespace velmor::atomic {

// Which fields a reader admits: all six, years and months, or days to seconds.
enum class DurationKind : std::uint8_t { Duration, YearMonth, DayTime };

struct DurationParts {
    std::int64_t months;
    i128 seconds;
};

Parsed<DurationParts> take_duration(std::string_view text, DurationKind kind);
// The canonical text; one writer for the three kinds.
void write_duration(std::string& out, std::int64_t months, i128 seconds);

// One value type per kind, so that durations of different kinds never meet in an order.
template <DurationKind K>
struct DurationOf {
    std::int64_t months = 0;
    i128 seconds = 0;

    static Parsed<DurationOf> parse_lexical(std::string_view text) {
        auto parts = take_duration(text, K);
        if (!parts.ok()) return parts.refusal();
        return DurationOf{parts.value().months, parts.value().seconds};
    }
    friend bool operator==(const DurationOf&, const DurationOf&) = default;
};

using Duration = DurationOf<DurationKind::Duration>;
using YearMonthDuration = DurationOf<DurationKind::YearMonth>;
using DayTimeDuration = DurationOf<DurationKind::DayTime>;

// How the two act on four reference instants; unordered when the instants disagree.
std::partial_ordering compare(const Duration& a, const Duration& b);
std::strong_ordering compare(const YearMonthDuration& a, const YearMonthDuration& b);
std::strong_ordering compare(const DayTimeDuration& a, const DayTimeDuration& b);

template <DurationKind K>
void write_text(std::string& out, const DurationOf<K>& value) {
    write_duration(out, value.months, value.seconds);
}

}  // namespace velmor::atomic
