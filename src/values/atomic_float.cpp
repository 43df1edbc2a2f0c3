#include "values/atomic_float.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "values/atomic_decimal.hpp"
#include "values/atomic_digits.hpp"

namespace velmor::atomic {
namespace {

// Whether a numeral's magnitude is at least 1: decides which way a conversion that left the
// range went. Only called for non-zero numerals, which always have a first non-zero digit.
bool at_least_one(std::string_view numeral) {
    std::size_t marker = numeral.find_first_of("Ee");
    std::string_view mantissa = numeral.substr(0, marker);
    std::size_t point = mantissa.find('.');
    if (point == std::string_view::npos) point = mantissa.size();
    std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    // The power of ten of the first significant digit.
    std::int64_t position = first < point ? static_cast<std::int64_t>(point - first - 1)
                                          : -static_cast<std::int64_t>(first - point);
    std::int64_t exponent =
        marker == std::string_view::npos ? 0 : digits::read_exponent(numeral.substr(marker + 1));
    return position + exponent >= 0;
}

template <class T, class Wrapper>
Parsed<Wrapper> parse_ieee(std::string_view text, Message not_a_number) {
    constexpr T kInf = std::numeric_limits<T>::infinity();
    if (text == "INF" || text == "+INF") return Wrapper{kInf};
    if (text == "-INF") return Wrapper{-kInf};
    if (text == "NaN") return Wrapper{std::numeric_limits<T>::quiet_NaN()};
    if (!is_xsd_numeral(text)) return refuse(Message::ExpectedNumeral);
    std::string_view numeral = text[0] == '+' ? text.substr(1) : text;
    bool minus = numeral[0] == '-';
    T value = 0;
    auto [end, ec] = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value,
                                     std::chars_format::general);
    if (end != numeral.data() + numeral.size()) return refuse(not_a_number);
    if (ec == std::errc::result_out_of_range) {
        value = at_least_one(numeral) ? kInf : T{0};
        if (minus) value = -value;
    } else if (ec != std::errc{}) {
        return refuse(not_a_number);
    }
    return Wrapper{value};
}

template <class T>
void write_ieee(std::string& out, T value) {
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::signbit(value)) out.push_back('-');
    if (std::isinf(value)) {
        out.append("INF");
        return;
    }
    // Fixed formatting would print the binary expansion of large numbers (1E23 as
    // 99999999999999991611392); take the shortest round-trip digits from scientific notation
    // and lay them out here instead.
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific).ptr;
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::size_t marker = sci.find('e');
    char mantissa[32];
    int n = 0;
    for (char c : sci.substr(0, marker)) {
        if (c != '.') mantissa[n++] = c;
    }
    int exponent = 0;
    std::from_chars(sci.data() + marker + (sci[marker + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // `exponent` is the power of ten of the first digit; `whole` digits stand before the point.
    int whole = exponent + 1;
    if (whole >= n) {
        out.append(mantissa, static_cast<std::size_t>(n));
        out.append(static_cast<std::size_t>(whole - n), '0');
    } else if (whole > 0) {
        out.append(mantissa, static_cast<std::size_t>(whole));
        out.push_back('.');
        out.append(mantissa + whole, static_cast<std::size_t>(n - whole));
    } else {
        out.append("0.");
        out.append(static_cast<std::size_t>(-whole), '0');
        out.append(mantissa, static_cast<std::size_t>(n));
    }
}

}  // namespace

Parsed<Float> Float::parse_lexical(std::string_view text) {
    return parse_ieee<float, Float>(text, Message::NotFloat);
}

Parsed<Double> Double::parse_lexical(std::string_view text) {
    return parse_ieee<double, Double>(text, Message::NotDouble);
}

void write_text(std::string& out, Float value) { write_ieee(out, value.value); }
void write_text(std::string& out, Double value) { write_ieee(out, value.value); }

}  // namespace velmor::atomic
