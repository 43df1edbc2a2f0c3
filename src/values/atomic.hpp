// What the readers of the atomic value forms share: the refusal a reader returns and the result
// that holds either a value or a refusal. The forms themselves live beside this header:
// atomic_decimal.hpp (decimal, precisionDecimal), atomic_float.hpp (float, double),
// atomic_datetime.hpp (the eight date and time forms), atomic_duration.hpp (durations).
//
// A refusal is a message id plus the numbers it quotes; its text is rendered only on request.
// A union type tries its members one after another, so refusals are common on the happy path
// of validation and must not allocate.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "base/internal_error.hpp"

namespace velmor::atomic {

using u128 = unsigned __int128;
using i128 = __int128;

// Seconds are counted in 10^-18 units by the date, time and duration forms.
inline constexpr u128 kSecondUnits = 1'000'000'000'000'000'000ULL;

enum class Message : std::uint8_t {
    // dates and times
    YearDigits, YearRange, DashAfterYear, MonthDigits, DashAfterMonth, DayDigits, NotMonth,
    NotDayOfMonthInYear, HourDigits, ColonAfterHour, MinuteDigits, ColonAfterMinute,
    SecondsDigits, NotSeconds, FractionDigits, NotMinute, Hour24, NotHour, TimezoneRange,
    TimezoneForm, ExpectedT, DashBeforeMonth, ExpectedMonthDay, NotDayOfMonth, ExpectedDay,
    NotDayOfAnyMonth, ExpectedMonth,
    // durations
    StartsWithP, NeedsField, TOnce, TFollowed, ExpectedNumber, NotFieldHere, NotAllowed,
    FieldTooLarge, DurationTooLarge,
    // numbers
    ExpectedDecimal, DecimalChars, DecimalDigits, ExpectedNumeral, ExponentRange,
    PrecisionDigits, NotFloat, NotDouble,
};

struct Refusal {
    Message id;
    // The numbers the message quotes, in order. A duration designator is its character code,
    // or -1 when there is none.
    std::int64_t args[3] = {0, 0, 0};

    std::string message() const;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

inline Refusal refuse(Message id, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0) {
    return Refusal{id, {a, b, c}};
}

template <class T>
class [[nodiscard]] Parsed {
public:
    Parsed(T value) : state_(std::move(value)) {}
    Parsed(Refusal refusal) : state_(refusal) {}

    bool ok() const { return state_.index() == 0; }
    const T& value() const {
        if (!ok()) throw InternalError("atomic: value() of a refusal");
        return *std::get_if<0>(&state_);
    }
    const Refusal& refusal() const {
        if (ok()) throw InternalError("atomic: refusal() of a value");
        return *std::get_if<1>(&state_);
    }

private:
    std::variant<T, Refusal> state_;
};

// The canonical text of any atomic value, for callers that want a fresh string; the
// `write_text` overloads append to a reused one.
template <class T>
std::string text(const T& value) {
    std::string out;
    write_text(out, value);
    return out;
}

}  // namespace velmor::atomic
