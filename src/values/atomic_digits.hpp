// Digit handling shared by the atomic readers and writers: ASCII digit runs read into 128 bits
// with overflow detection, and 128-bit numbers written in decimal. Included by the .cpp files
// of the atomic forms and of the typed values, never by a public header.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/atomic.hpp"

namespace velmor::atomic::digits {

constexpr std::array<u128, 39> make_powers() {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}
// 10^0 to 10^38; 10^39 no longer fits 128 bits.
inline constexpr std::array<u128, 39> kPow10 = make_powers();
inline constexpr u128 kU128Max = ~u128{0};
inline constexpr i128 kI128Max = static_cast<i128>(kU128Max >> 1);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of ASCII digits at the start of `text`.
inline std::size_t digit_run(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_digit(text[n])) ++n;
    return n;
}

inline bool all_digits(std::string_view text) { return digit_run(text) == text.size(); }

// value * 10^|run| + run, false when that leaves 128 bits (value is then unspecified). Works
// in 19-digit chunks so that the common short run costs one 64-bit loop.
inline bool accumulate(u128& value, std::string_view run) {
    std::size_t i = 0;
    while (i < run.size()) {
        std::size_t n = run.size() - i < 19 ? run.size() - i : 19;
        std::uint64_t chunk = 0;
        for (std::size_t k = 0; k < n; ++k) chunk = chunk * 10 + static_cast<unsigned>(run[i + k] - '0');
        u128 scaled;
        if (__builtin_mul_overflow(value, kPow10[n], &scaled)) return false;
        if (__builtin_add_overflow(scaled, static_cast<u128>(chunk), &value)) return false;
        i += n;
    }
    return true;
}

// A numeral's exponent: an optional sign and digits. Values far outside 32 bits saturate at
// +-2^40, so that a long run of digits can neither overflow nor pass a range check.
inline std::int64_t read_exponent(std::string_view text) {
    bool minus = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        minus = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > kSaturated) value = kSaturated;
    }
    return minus ? -value : value;
}

// The number of decimal digits of `value`; 1 for zero.
inline int count_digits(u128 value) {
    int n = 1;
    while (n < 39 && value >= kPow10[static_cast<std::size_t>(n)]) ++n;
    return n;
}

inline void append_u64(std::string& out, std::uint64_t value) {
    char buf[20];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
}

// `value` in decimal, zero-padded on the left to `width` digits.
inline void append_padded(std::string& out, std::uint64_t value, int width) {
    char buf[20];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    auto n = static_cast<int>(end - buf);
    if (n < width) out.append(static_cast<std::size_t>(width - n), '0');
    out.append(buf, static_cast<std::size_t>(n));
}

inline void append_u128(std::string& out, u128 value) {
    if (value <= UINT64_MAX) return append_u64(out, static_cast<std::uint64_t>(value));
    // Split into 19-digit groups: at most three for 128 bits.
    constexpr std::uint64_t kGroup = 10'000'000'000'000'000'000ULL;
    std::uint64_t groups[3];
    int count = 0;
    while (value > UINT64_MAX || count == 0) {
        groups[count++] = static_cast<std::uint64_t>(value % kGroup);
        value /= kGroup;
    }
    append_u64(out, static_cast<std::uint64_t>(value));
    while (count > 0) append_padded(out, groups[--count], 19);
}

inline void append_i128(std::string& out, i128 value) {
    if (value < 0) out.push_back('-');
    append_u128(out, value < 0 ? u128{0} - static_cast<u128>(value) : static_cast<u128>(value));
}

// A fraction of a second in 10^-18 units (below 10^18), as "." and its digits without trailing
// zeros; nothing when it is zero.
inline void append_fraction(std::string& out, std::uint64_t fraction) {
    if (fraction == 0) return;
    char buf[18];
    for (int i = 17; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    int n = 18;
    while (buf[n - 1] == '0') --n;
    out.push_back('.');
    out.append(buf, static_cast<std::size_t>(n));
}

// The first 18 digits of a fraction in 10^-18 units; further digits are dropped, not rounded.
inline std::uint64_t read_fraction(std::string_view run) {
    std::uint64_t units = 0;
    std::size_t n = run.size() < 18 ? run.size() : 18;
    for (std::size_t k = 0; k < n; ++k) units = units * 10 + static_cast<unsigned>(run[k] - '0');
    for (std::size_t k = n; k < 18; ++k) units *= 10;
    return units;
}

}  // namespace velmor::atomic::digits
