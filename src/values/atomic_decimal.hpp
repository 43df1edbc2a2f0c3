// Exact decimals: xs:decimal held as 128-bit digits and a power of ten, never rounded (a
// decimal that does not fit is refused), and xs:precisionDecimal, which also keeps its scale,
// the sign of zero, the infinities and NaN. Readers take the collapsed lexical form.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/atomic.hpp"

namespace velmor::atomic {

// digits x 10^exponent, negated when `negative`. Keeps the scale it was read with (1.50 is
// 150 and -2); order and canonical text ignore it. Zero is never negative.
struct Decimal {
    u128 digits = 0;
    std::int32_t exponent = 0;
    bool negative = false;

    static Parsed<Decimal> parse_lexical(std::string_view text);
    // An integer as a decimal: its magnitude as digits, exponent 0.
    static Decimal from_integer(i128 value);
};

// The exact numeric order; 1.50 and 1.5 are equivalent, as are 0 and -0.00.
std::weak_ordering compare(const Decimal& a, const Decimal& b);
// The canonical text: trailing zeros stripped, no exponent, "0" for zero.
void write_text(std::string& out, const Decimal& value);

struct PrecisionDecimal {
    enum class Kind : std::uint8_t { Finite, Infinite, NaN };
    u128 digits = 0;  // finite only; trailing zeros are part of the value's text
    std::int32_t exponent = 0;
    bool negative = false;  // also for a zero or an infinity
    Kind kind = Kind::Finite;

    static Parsed<PrecisionDecimal> parse_lexical(std::string_view text);
};

// Unordered when either side is NaN; 1.50 and 1.5 are equivalent, and so are 0 and -0.
std::partial_ordering compare(const PrecisionDecimal& a, const PrecisionDecimal& b);
void write_text(std::string& out, const PrecisionDecimal& value);

// An optional sign, digits with at most one point and at least one digit, then optionally an
// exponent marker, an optional sign and digits. Nothing else, no spaces.
bool is_xsd_numeral(std::string_view text);

// The decimal text of the fields exactly as given, trailing zeros kept: (false, 150, -2) is
// "1.50". Never an exponent; "0" for zero digits with a non-negative exponent.
void write_decimal(std::string& out, bool negative, u128 digits, std::int32_t exponent);

// Two non-zero digit strings compared as text after padding the shorter with zeros on the
// right: the order of two magnitudes with the same adjusted exponent.
std::weak_ordering compare_magnitude(u128 a, u128 b);

}  // namespace velmor::atomic
