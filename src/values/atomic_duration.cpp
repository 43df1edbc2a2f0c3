/*
 * Reads, writes and orders the three duration kinds. take_duration walks the designators with a
 * cursor over seven slots, checks each against the kind's admitted set, and adds each field times
 * its weight into a months total or a seconds total, negating both at the end for a leading minus.
 * write_duration turns the two totals back into canonical text by repeated division. A general
 * duration is ordered by adding it through shift to four reference months and comparing the
 * instants reached, while the year-month and day-time kinds compare their single total directly.
 */
#include "values/atomic_duration.hpp"

#include <array>
#include <limits>

#include "values/atomic_datetime.hpp"
#include "values/atomic_digits.hpp"

namespace velmor::atomic {
namespace {

using digits::kI128Max;

// The seven designator slots in lexical order; the time marker sits between days and hours.
enum Slot : int { kYears, kMonths, kDays, kTimeMarker, kHours, kMinutes, kSeconds, kSlotCount };
// Months and minutes share 'M'; the slot search starts at the cursor, and the time marker then
// tells them apart.
constexpr std::array<char, kSlotCount> kSlotLetter = {'Y', 'M', 'D', 'T', 'H', 'M', 'S'};

constexpr unsigned bit(Slot s) { return 1u << s; }
// The slots each kind admits, indexed by DurationKind.
constexpr std::array<unsigned, 3> kAdmitted = {
    bit(kYears) | bit(kMonths) | bit(kDays) | bit(kHours) | bit(kMinutes) | bit(kSeconds),
    bit(kYears) | bit(kMonths),
    bit(kDays) | bit(kHours) | bit(kMinutes) | bit(kSeconds),
};

// Every seconds total is held in these sub-second units.
constexpr i128 kUnit = static_cast<i128>(kSecondUnits);
// What one of a field adds: months for years and months, seconds units for the rest.
constexpr std::array<i128, kSlotCount> kFieldWeight = {
    12, 1, 86'400 * kUnit, 0, 3'600 * kUnit, 60 * kUnit, kUnit,
};

// Unsigned negation keeps the most negative i128 from overflowing.
u128 magnitude(i128 value) {
    return value < 0 ? u128{0} - static_cast<u128>(value) : static_cast<u128>(value);
}

// Where a duration takes a reference instant: whole seconds and the fraction left over.
struct Instant {
    i128 whole;
    i128 fraction;
};

bool shift(std::int64_t ref_year, int ref_month, std::int64_t months, i128 seconds, Instant& out) {
    // Months up to 2^63 move the year by less than 2^60, and the day number of any such year
    // times 86,400 stays far inside 128 bits; the checks are kept for the record.
    i128 t = static_cast<i128>(ref_year) * 12 + (ref_month - 1) + months;
    // Floor division lets negative month counts borrow a year: t = -1 gives year (-12)/12 = -1 and
    // month -1 + 12 + 1 = 12, December of year -1.
    i128 year = t >= 0 ? t / 12 : (t - 11) / 12;
    unsigned month = static_cast<unsigned>(t - year * 12) + 1;
    if (year < std::numeric_limits<std::int64_t>::min() || year > std::numeric_limits<std::int64_t>::max()) {
        return false;
    }
    // The instant starts at the first day of the shifted month; the seconds are then added on top.
    i128 start = day_number(static_cast<std::int64_t>(year), month, 1);
    if (__builtin_mul_overflow(start, i128{86'400}, &start)) return false;
    i128 whole = seconds / kUnit;
    i128 fraction = seconds % kUnit;
    // Truncating division leaves a negative remainder for negative seconds; borrowing one second
    // keeps the fraction in [0, kUnit): -1 unit gives whole -1 and fraction kUnit - 1.
    if (fraction < 0) {
        fraction += kUnit;
        whole -= 1;
    }
    if (__builtin_add_overflow(start, whole, &out.whole)) return false;
    out.fraction = fraction;
    return true;
}

}  // namespace

Parsed<DurationParts> take_duration(std::string_view text, DurationKind kind) {
    std::string_view rest = text;
    // Only '-' is accepted as a sign; "+P1Y" fails the P check.
    bool minus = !rest.empty() && rest[0] == '-';
    if (minus) rest.remove_prefix(1);
    if (rest.empty() || rest[0] != 'P') return refuse(Message::StartsWithP);
    rest.remove_prefix(1);
    if (rest.empty()) return refuse(Message::NeedsField);

    const unsigned admitted = kAdmitted[static_cast<std::size_t>(kind)];
    // cursor is the first slot still open; moving it past each field read refuses repeated and
    // out-of-order fields.
    int cursor = kYears;
    bool seen_time = false;
    i128 months = 0;
    i128 seconds = 0;
    while (!rest.empty()) {
        if (rest[0] == 'T') {
            if (seen_time) return refuse(Message::TOnce);
            seen_time = true;
            cursor = kHours;
            rest.remove_prefix(1);
            // A 'T' must be followed by a time field, so "PT" and "P1DT" are refused.
            if (rest.empty()) return refuse(Message::TFollowed);
            continue;
        }
        std::size_t n = digits::digit_run(rest);
        if (n == 0) return refuse(Message::ExpectedNumber);
        std::string_view whole = rest.substr(0, n);
        rest.remove_prefix(n);
        std::string_view fraction;
        bool has_fraction = false;
        if (!rest.empty() && rest[0] == '.') {
            std::size_t f = digits::digit_run(rest.substr(1));
            // A point needs digits after it: "PT1.S" is refused.
            if (f == 0) return refuse(Message::FractionDigits);
            fraction = rest.substr(1, f);
            has_fraction = true;
            rest.remove_prefix(1 + f);
        }
        std::int64_t designator = -1;
        // Only an ASCII byte is taken as a designator; otherwise designator stays -1, matches no
        // slot and is passed to the refusal as -1.
        if (!rest.empty() && static_cast<unsigned char>(rest[0]) < 0x80) {
            designator = rest[0];
            rest.remove_prefix(1);
        }
        int slot = kSlotCount;
        for (int s = cursor; s < kSlotCount; ++s) {
            if (s != kTimeMarker && kSlotLetter[static_cast<std::size_t>(s)] == designator) {
                slot = s;
                break;
            }
        }
        // The slot must sit on the same side of 'T' as the text read so far: in "P1D1M" the search
        // after D finds the minutes slot, which needs a 'T', so it is refused.
        if (slot == kSlotCount || (slot > kTimeMarker) != seen_time) {
            return refuse(Message::NotFieldHere, designator);
        }
        if ((admitted & bit(static_cast<Slot>(slot))) == 0) return refuse(Message::NotAllowed, designator);
        // Only seconds may carry a fraction, so "P1.5D" is refused.
        if (has_fraction && slot != kSeconds) return refuse(Message::NotAllowed, designator);

        u128 read = 0;
        // A field above the i128 maximum could not be cast to signed for the multiply.
        if (!digits::accumulate(read, whole) || read > static_cast<u128>(kI128Max)) {
            return refuse(Message::FieldTooLarge);
        }
        // Years and months add into months; days to seconds add into seconds.
        i128& total = slot <= kMonths ? months : seconds;
        i128 amount;
        // The fraction comes from read_fraction in 10^-18 units and is added after the whole
        // seconds are scaled; digits past the eighteenth are dropped.
        if (__builtin_mul_overflow(static_cast<i128>(read), kFieldWeight[static_cast<std::size_t>(slot)], &amount) ||
            (has_fraction && __builtin_add_overflow(amount, static_cast<i128>(digits::read_fraction(fraction)), &amount)) ||
            __builtin_add_overflow(total, amount, &total)) {
            return refuse(Message::DurationTooLarge);
        }
        cursor = slot + 1;
    }
    // Negation comes after summing, so both totals share one sign.
    if (minus) {
        months = -months;
        seconds = -seconds;
    }
    // Months are summed in 128 bits and only need to fit 64 bits at the end.
    if (months < std::numeric_limits<std::int64_t>::min() || months > std::numeric_limits<std::int64_t>::max()) {
        return refuse(Message::DurationTooLarge);
    }
    return DurationParts{static_cast<std::int64_t>(months), seconds};
}

void write_duration(std::string& out, std::int64_t months, i128 seconds) {
    // Zero has one canonical form for every kind.
    if (months == 0 && seconds == 0) {
        out.append("PT0S");
        return;
    }
    // The two totals never have opposite signs, so one leading minus covers both.
    if (months < 0 || seconds < 0) out.push_back('-');
    out.push_back('P');
    u128 m = magnitude(months);
    // Months 14 give 1Y and 2M; 12 gives only 1Y.
    if (m >= 12) {
        digits::append_u128(out, m / 12);
        out.push_back('Y');
    }
    if (m % 12 != 0) {
        digits::append_u128(out, m % 12);
        out.push_back('M');
    }
    u128 s = magnitude(seconds);
    const u128 unit = kSecondUnits;
    const u128 day = 86'400 * unit;
    if (s >= day) {
        digits::append_u128(out, s / day);
        out.push_back('D');
    }
    s %= day;
    // With no time part left no 'T' is written: one day is "P1D".
    if (s == 0) return;
    out.push_back('T');
    if (s >= 3'600 * unit) {
        digits::append_u128(out, s / (3'600 * unit));
        out.push_back('H');
    }
    s %= 3'600 * unit;
    if (s >= 60 * unit) {
        digits::append_u128(out, s / (60 * unit));
        out.push_back('M');
    }
    s %= 60 * unit;
    // Months 14 and 90 seconds give "P1Y2MT1M30S"; a fraction follows the whole seconds without
    // trailing zeros.
    if (s != 0) {
        digits::append_u128(out, s / unit);
        digits::append_fraction(out, static_cast<std::uint64_t>(s % unit));
        out.push_back('S');
    }
}

namespace {

struct Reference {
    std::int64_t year;
    int month;
};
// Four reference months; shift starts from the first day of each.
constexpr Reference kReferences[] = {{1696, 9}, {1697, 2}, {1903, 3}, {1903, 7}};

}  // namespace

std::optional<std::pair<i128, i128>> first_reference_instant(const Duration& value) {
    Instant at;
    // Only the first reference is used, the same one compare starts with.
    if (!shift(kReferences[0].year, kReferences[0].month, value.months, value.seconds, at)) {
        return std::nullopt;
    }
    return std::pair{at.whole, at.fraction};
}

std::partial_ordering compare(const Duration& a, const Duration& b) {
    std::partial_ordering agreed = std::partial_ordering::unordered;
    bool first = true;
    // Every reference must give the same answer; any disagreement, or a shift out of range, makes
    // the pair unordered.
    for (const Reference& r : kReferences) {
        Instant x;
        Instant y;
        if (!shift(r.year, r.month, a.months, a.seconds, x) || !shift(r.year, r.month, b.months, b.seconds, y)) {
            return std::partial_ordering::unordered;
        }
        // Whole seconds decide first; the fractions, both in [0, kUnit), break ties.
        std::partial_ordering here = x.whole != y.whole ? x.whole <=> y.whole : x.fraction <=> y.fraction;
        // agreed starts unordered but is replaced on the first pass, so only later passes test
        // agreement.
        if (!first && here != agreed) return std::partial_ordering::unordered;
        agreed = here;
        first = false;
    }
    return agreed;
}

std::strong_ordering compare(const YearMonthDuration& a, const YearMonthDuration& b) {
    // This kind holds only months, so the order is total.
    return a.months <=> b.months;
}

std::strong_ordering compare(const DayTimeDuration& a, const DayTimeDuration& b) {
    // One seconds total compared directly, so P1D equals PT24H.
    return a.seconds <=> b.seconds;
}

}  // namespace velmor::atomic
