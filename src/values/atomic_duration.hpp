// Durations: xs:duration, xs:yearMonthDuration and xs:dayTimeDuration share one reader, one
// writer and one shape: signed months (years count 12) and signed seconds in 10^-18 units
// (days count 86,400), never of opposite signs. So P1Y equals P12M and P1D equals PT24H, while
// P1M and P30D are unequal and unordered.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// The instant (whole seconds, fraction in 10^-18 units) that `value` reaches from the first
// reference instant of `compare`, or absent when that is out of range. Durations that compare
// equivalent reach the same instant from it (P400Y and P146097D do, and so may P10M31D and
// P11M), so key indexes hash durations by it.
std::optional<std::pair<i128, i128>> first_reference_instant(const Duration& value);
std::strong_ordering compare(const DayTimeDuration& a, const DayTimeDuration& b);

template <DurationKind K>
void write_text(std::string& out, const DurationOf<K>& value) {
    write_duration(out, value.months, value.seconds);
}

}  // namespace velmor::atomic
