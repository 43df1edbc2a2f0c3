// xs:float and xs:double: one IEEE 754 number each, read with correct rounding whatever the
// number of digits and written as the shortest digits that read back to the same number, laid
// out positionally. Locale-independent: a Python program may switch the C locale under us.
#pragma once

#include <string>
#include <string_view>

#include "values/atomic.hpp"

namespace velmor::atomic {

// Ordered by IEEE comparison of `value` (unordered with NaN, -0 equal to 0).
struct Float {
    float value = 0;
    static Parsed<Float> parse_lexical(std::string_view text);
};

struct Double {
    double value = 0;
    static Parsed<Double> parse_lexical(std::string_view text);
};

// "NaN", "INF", "-INF", or plain positional digits with no exponent ("1", "-0", "0.0000001").
void write_text(std::string& out, Float value);
void write_text(std::string& out, Double value);

}  // namespace velmor::atomic
