/*
 * Reads, orders and writes exact decimals. xs:decimal text is read into 128-bit digits and a
 * 32-bit power of ten, and the read is retried with trailing zeros moved into the exponent when
 * the digits do not fit or the exponent leaves 32 bits. xs:precisionDecimal text also admits INF,
 * NaN and an exponent, and keeps the sign of a zero. Both comparisons rank signs first, then call
 * magnitude_order, which compares adjusted exponents before comparing padded digits through
 * compare_magnitude. Decimal text is made canonical by stripping trailing zeros before
 * write_decimal places the point, while precisionDecimal text keeps its digits and switches to
 * exponent notation outside a small range.
 */
#include "values/atomic_decimal.hpp"

#include <limits>

#include "values/atomic_digits.hpp"

namespace velmor::atomic {

static_assert(sizeof(Decimal) == 32 && sizeof(PrecisionDecimal) == 32, "keep typed values small");

namespace {

using digits::accumulate;
using digits::all_digits;
using digits::count_digits;

// What a decimal gives up on: the significant digits must fit 128 bits, which every number of
// up to 38 digits does.
constexpr std::int64_t kDecimalDigitLimit = 38;

// Guards 64-bit exponents before they are narrowed into the 32-bit field.
bool in_int32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// Order of two non-zero magnitudes digits x 10^exponent.
std::weak_ordering magnitude_order(u128 a, std::int64_t a_exp, u128 b, std::int64_t b_exp) {
    // The adjusted exponent is the power of ten just above the leading digit: 1.50 (150, -2) and
    // 1.5 (15, -1) give 3 - 2 = 1 and 2 - 1 = 1, so the digits decide, and compare_magnitude pads
    // 15 to 150 and finds them equal. Zero would count as one digit, hence the non-zero
    // precondition.
    std::int64_t a_adjusted = a_exp + count_digits(a);
    std::int64_t b_adjusted = b_exp + count_digits(b);
    if (a_adjusted != b_adjusted) return a_adjusted <=> b_adjusted;
    return compare_magnitude(a, b);
}

void append_zeros(std::string& out, std::int64_t count) {
    out.append(static_cast<std::size_t>(count), '0');
}

}  // namespace

Parsed<Decimal> Decimal::parse_lexical(std::string_view text) {
    std::string_view body = text;
    bool minus = false;
    // Only one leading sign is taken; a second sign stays in the body and fails the digit check.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        minus = body[0] == '-';
        body.remove_prefix(1);
    }
    // Without a point the whole body is the integer part; a second point lands in the fraction and
    // fails all_digits.
    std::size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : body.substr(point + 1);
    // A lone sign or point has no digits; "1." and ".5" pass because one side is enough.
    if (whole.empty() && fraction.empty()) return refuse(Message::ExpectedDecimal);
    if (!all_digits(whole) || !all_digits(fraction)) return refuse(Message::DecimalChars);

    u128 value = 0;
    // The first read keeps every written digit: "1.50" gives 150 and -2.
    std::int64_t exponent = -static_cast<std::int64_t>(fraction.size());
    bool fits = accumulate(value, whole) && accumulate(value, fraction);
    if (!fits || !in_int32(exponent)) {
        // Trailing zeros of the digit string move into the exponent.
        std::size_t f = fraction.size();
        while (f > 0 && fraction[f - 1] == '0') --f;
        // Integer zeros may be dropped only when no fraction digit remains after them; in 1000.5
        // they are significant.
        std::size_t w = whole.size();
        if (f == 0) {
            while (w > 0 && whole[w - 1] == '0') --w;
        }
        // A whole part of a 1 and 39 zeros with no fraction does not fit at first; here f is 0 and
        // w is 1, so the exponent becomes 39 and the digits 1.
        exponent = f > 0 ? -static_cast<std::int64_t>(f)
                         : static_cast<std::int64_t>(whole.size() - w);
        value = 0;
        fits = accumulate(value, whole.substr(0, w)) && accumulate(value, fraction.substr(0, f));
        // Still more than 128 bits of significant digits, or an exponent beyond 32 bits, and the
        // decimal is refused rather than rounded.
        if (!fits || !in_int32(exponent)) return refuse(Message::DecimalDigits, kDecimalDigitLimit);
    }
    // minus is dropped for zero, so "-0.00" reads as digits 0 and exponent -2, not negative.
    return Decimal{value, static_cast<std::int32_t>(exponent), minus && value != 0};
}

Decimal Decimal::from_integer(i128 value) {
    // The magnitude is formed in unsigned arithmetic, so the most negative i128 converts without
    // overflow.
    u128 magnitude = value < 0 ? u128{0} - static_cast<u128>(value) : static_cast<u128>(value);
    return Decimal{magnitude, 0, value < 0};
}

std::weak_ordering compare(const Decimal& a, const Decimal& b) {
    // Trailing zeros change neither the adjusted exponent nor the padded digit comparison,
    // so the stored scale needs no stripping here.
    int a_sign = a.digits == 0 ? 0 : (a.negative ? -1 : 1);
    int b_sign = b.digits == 0 ? 0 : (b.negative ? -1 : 1);
    // Differing signs decide alone; two zeros are equal whatever their scales.
    if (a_sign != b_sign || a_sign == 0) return a_sign <=> b_sign;
    auto order = magnitude_order(a.digits, a.exponent, b.digits, b.exponent);
    // For two negatives the larger magnitude is the smaller number, so the order is reversed by
    // comparing it from the other side of zero.
    return a_sign < 0 ? 0 <=> order : order;
}

void write_text(std::string& out, const Decimal& value) {
    if (value.digits == 0) {
        out.push_back('0');
        return;
    }
    // 150 with -2 strips to 15 with -1 and prints as 1.5; 15 with 1 stays as it is and prints as
    // 150.
    u128 stripped = value.digits;
    std::int32_t exponent = value.exponent;
    // A stripped exponent cannot leave 32 bits: it grows by at most 38 from a value that a
    // reader produced, and readers keep the exponent within 32 bits at any scale.
    while (stripped % 10 == 0 && exponent < std::numeric_limits<std::int32_t>::max()) {
        stripped /= 10;
        ++exponent;
    }
    write_decimal(out, value.negative, stripped, exponent);
}

void write_decimal(std::string& out, bool negative, u128 digits, std::int32_t exponent) {
    // Zero digits with a negative exponent still print their scale: (false, 0, -2) gives "0.00".
    if (digits == 0 && exponent >= 0) {
        out.push_back('0');
        return;
    }
    if (negative) out.push_back('-');
    // Positions are taken after the sign, so the point and any leading zeros go between the sign
    // and the digits.
    std::size_t start = out.size();
    digits::append_u128(out, digits);
    std::int64_t n = static_cast<std::int64_t>(out.size() - start);
    if (exponent >= 0) {
        append_zeros(out, exponent);
        return;
    }
    std::int64_t f = -static_cast<std::int64_t>(exponent);
    // With 150 and -2, n is 3 and f is 2, so the point goes two places from the end: 1.50.
    if (f < n) {
        out.insert(out.end() - f, '.');
    } else {
        // Otherwise pad on the left: 5 with -3 inserts two zeros, "005", then "0." before them,
        // "0.005"; the padding goes in first because both inserts land at start.
        out.insert(start, static_cast<std::size_t>(f - n), '0');
        out.insert(start, "0.");
    }
}

std::weak_ordering compare_magnitude(u128 a, u128 b) {
    int a_len = count_digits(a);
    int b_len = count_digits(b);
    // Scaling the shorter number can overflow only when the longer one has 39 digits; the scaled
    // value then exceeds every 128-bit value, so the shorter side is the greater.
    u128 scaled;
    if (a_len < b_len) {
        if (__builtin_mul_overflow(a, digits::kPow10[static_cast<std::size_t>(b_len - a_len)], &scaled)) {
            return std::weak_ordering::greater;
        }
        return scaled <=> b;
    }
    if (__builtin_mul_overflow(b, digits::kPow10[static_cast<std::size_t>(a_len - b_len)], &scaled)) {
        return std::weak_ordering::less;
    }
    return a <=> scaled;
}

bool is_xsd_numeral(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Digits on both sides of the point count together, so "1.", ".5" and "1.5" pass and a lone
    // "." does not.
    std::size_t mantissa_digits = digits::digit_run(text.substr(i));
    i += mantissa_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t after = digits::digit_run(text.substr(i));
        i += after;
        mantissa_digits += after;
    }
    if (mantissa_digits == 0) return false;
    if (i == text.size()) return true;
    // Anything left must be an exponent marker, then an optional sign and at least one digit
    // running to the end.
    if (text[i] != 'E' && text[i] != 'e') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = digits::digit_run(text.substr(i));
    return exponent_digits > 0 && i + exponent_digits == text.size();
}

Parsed<PrecisionDecimal> PrecisionDecimal::parse_lexical(std::string_view text) {
    using Kind = PrecisionDecimal::Kind;
    // The special values must match exactly; "+NaN", "-NaN" and lowercase forms fail
    // is_xsd_numeral and are refused.
    if (text == "INF" || text == "+INF") return PrecisionDecimal{0, 0, false, Kind::Infinite};
    if (text == "-INF") return PrecisionDecimal{0, 0, true, Kind::Infinite};
    if (text == "NaN") return PrecisionDecimal{0, 0, false, Kind::NaN};
    if (!is_xsd_numeral(text)) return refuse(Message::ExpectedNumeral);

    // is_xsd_numeral requires at least one digit, so text[0] exists.
    bool minus = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
    std::size_t marker = text.find_first_of("Ee");
    std::string_view mantissa = text.substr(0, marker);
    std::int64_t written_exponent = 0;
    if (marker != std::string_view::npos) {
        // read_exponent saturates, so an exponent of many digits fails the range check instead of
        // wrapping.
        written_exponent = digits::read_exponent(text.substr(marker + 1));
        if (!in_int32(written_exponent)) return refuse(Message::ExponentRange);
    }
    std::size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    u128 value = 0;
    // The digits are kept as written, with no trailing zeros moved into the exponent, so more than
    // 128 bits of them is refused.
    if (!accumulate(value, whole) || !accumulate(value, fraction)) {
        return refuse(Message::PrecisionDigits);
    }
    // A fraction longer than 2^40 digits cannot be in memory, so this cannot overflow.
    std::int64_t exponent = written_exponent - static_cast<std::int64_t>(fraction.size());
    // For "1.50E3" the digits are 150 and the exponent 3 - 2 = 1; the difference can still leave
    // 32 bits and is refused then.
    if (!in_int32(exponent)) return refuse(Message::ExponentRange);
    // minus is kept for zero, so "-0" keeps its sign in text.
    return PrecisionDecimal{value, static_cast<std::int32_t>(exponent), minus, Kind::Finite};
}

std::partial_ordering compare(const PrecisionDecimal& a, const PrecisionDecimal& b) {
    using Kind = PrecisionDecimal::Kind;
    if (a.kind == Kind::NaN || b.kind == Kind::NaN) return std::partial_ordering::unordered;
    // Place each value on a line: -2 for -INF, -1 negative, 0 zero, 1 positive, 2 +INF.
    auto rank = [](const PrecisionDecimal& v) {
        int sign = v.negative ? -1 : 1;
        if (v.kind == Kind::Infinite) return 2 * sign;
        return v.digits == 0 ? 0 : sign;
    };
    int a_rank = rank(a);
    int b_rank = rank(b);
    // Different ranks decide; zeros of either sign are equivalent, and two infinities of the same
    // sign are equal.
    if (a_rank != b_rank || a_rank == 0 || a_rank == 2 || a_rank == -2) return a_rank <=> b_rank;
    auto order = magnitude_order(a.digits, a.exponent, b.digits, b.exponent);
    return a_rank < 0 ? 0 <=> order : order;
}

void write_text(std::string& out, const PrecisionDecimal& value) {
    using Kind = PrecisionDecimal::Kind;
    if (value.kind == Kind::NaN) {
        out.append("NaN");
        return;
    }
    // The sign comes first for zeros and infinities too, giving "-0" and "-INF".
    if (value.negative) out.push_back('-');
    if (value.kind == Kind::Infinite) {
        out.append("INF");
        return;
    }
    std::size_t start = out.size();
    digits::append_u128(out, value.digits);
    std::int64_t n = static_cast<std::int64_t>(out.size() - start);
    std::int64_t e = value.exponent;
    // Exponents 0 to 6 write out their zeros: 15 with 3 gives "15000".
    if (e >= 0 && e <= 6) {
        append_zeros(out, e);
    } else if (e < 0 && -e < n) {
        // (150, -2) gives "1.50"; trailing zeros stay.
        out.insert(out.end() - (-e), '.');
    } else if (e < 0 && -e < 7) {
        // The point would precede every digit and fewer than seven places are needed, so pad: (5,
        // -3) gives "0.005".
        out.insert(start, static_cast<std::size_t>(-e - n), '0');
        out.insert(start, "0.");
    } else {
        // Everything else is the digits as an integer, then E and the exponent: (5, -8) gives
        // "5E-8" and (15, 7) gives "15E7".
        out.push_back('E');
        digits::append_i128(out, e);
    }
}

}  // namespace velmor::atomic
