#include <gtest/gtest.h>

#include <string>

#include "values/atomic_decimal.hpp"
#include "atomic_test_util.hpp"

using namespace velmor::atomic;
using namespace velmor::atomic::testing;

namespace {

const std::string kTooManyDigits =
    "error: more than 38 significant digits, which is a limit of velmor and not of the document: "
    "xs:decimal is unbounded, and this implementation holds a decimal exactly or not at all";
const std::string kZeros60(60, '0');

}  // namespace

TEST(Decimal, ReadsAndWritesCanonically) {
    const std::pair<std::string, std::string> cases[] = {
        {"-0", "0"}, {"+0.000", "0"}, {"-0.0", "0"}, {"1.", "1"}, {".5", "0.5"}, {"1.50", "1.5"},
        {"+0012.500", "12.5"}, {"1200", "1200"}, {"-1.5", "-1.5"}, {"-.005", "-0.005"},
        {".", "error: expected a decimal number"}, {"", "error: expected a decimal number"},
        {"+", "error: expected a decimal number"}, {"-.", "error: expected a decimal number"},
        {"1.2.3", "error: a decimal is digits, with at most one point"},
        {"1e5", "error: a decimal is digits, with at most one point"},
        {" 1", "error: a decimal is digits, with at most one point"},
        {"+-1", "error: a decimal is digits, with at most one point"},
        {"340282366920938463463374607431768211455", "340282366920938463463374607431768211455"},
        {"-340282366920938463463374607431768211455", "-340282366920938463463374607431768211455"},
        {"340282366920938463463374607431768211456", kTooManyDigits},
        {"3402823669209384634633746074317682114551", kTooManyDigits},
        // Zeros on either side of the significant digits are free.
        {"1" + kZeros60, "1" + kZeros60},
        {"0." + kZeros60 + "1", "0." + kZeros60 + "1"},
        {kZeros60 + "1.5" + kZeros60, "1.5"},
        {"3402823669209384634633746074317682114550000.000", "3402823669209384634633746074317682114550000"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(outcome<Decimal>(input), expected) << input;
}

TEST(Decimal, KeepsTheScaleItRead) {
    Decimal d = must<Decimal>("1.50");
    EXPECT_EQ(d.digits, 150u);
    EXPECT_EQ(d.exponent, -2);
    Decimal big = must<Decimal>("1" + kZeros60);
    EXPECT_EQ(big.digits, 1u);
    EXPECT_EQ(big.exponent, 60);
    EXPECT_FALSE(must<Decimal>("-0.00").negative);

    const std::pair<std::string, std::string> unstripped[] = {
        {"1.50", "1.50"}, {"0.00", "0.00"}, {"-0", "0"}, {"1200", "1200"}, {"-.0050", "-0.0050"},
        {"1" + kZeros60, "1" + kZeros60},
    };
    for (const auto& [input, expected] : unstripped) {
        Decimal v = must<Decimal>(input);
        std::string out;
        write_decimal(out, v.negative, v.digits, v.exponent);
        EXPECT_EQ(out, expected) << input;
    }
    std::string out;
    write_decimal(out, false, 0, 3);
    EXPECT_EQ(out, "0");
}

TEST(Decimal, Order) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"1.50", "1.5", "="}, {"-2", "-1.5", "<"}, {"0", "-0.00", "="}, {"-1", "0", "<"},
        {"0.001", "0.0009", ">"}, {"-0.001", "-0.0009", "<"}, {"12", "12.000", "="},
        {"1000000000000000000000000000000", std::string(30, '9'), ">"},
        // Equal adjusted exponents where scaling the shorter digits leaves 128 bits.
        {"340282366920938463463374607431768211455", "4" + std::string(38, '0'), "<"},
        {"-340282366920938463463374607431768211455", "-4" + std::string(38, '0'), ">"},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(order_of<Decimal>(a, b), expected) << a << " vs " << b;
    }
    EXPECT_EQ(compare(Decimal::from_integer(-5), must<Decimal>("-5.0")), std::weak_ordering::equivalent);
    EXPECT_EQ(compare(Decimal::from_integer(0), must<Decimal>("-0")), std::weak_ordering::equivalent);
}

TEST(PrecisionDecimal, ReadsAndWrites) {
    const std::pair<std::string, std::string> cases[] = {
        {"1.50", "1.50"}, {"-0", "-0"}, {"0", "0"}, {"-0.0", "-0.0"}, {"0.00", "0.00"},
        {"1E400", "1E400"}, {"+INF", "INF"}, {"INF", "INF"}, {"-INF", "-INF"}, {"NaN", "NaN"},
        {"5E6", "5000000"}, {"5E7", "5E7"}, {"5E-6", "0.000005"}, {"5E-7", "5E-7"},
        {"123E-10", "123E-10"}, {"1.23E+2", "123"}, {"12.5e0", "12.5"}, {"+.5", "0.5"},
        {"1.5E2147483647", "15E2147483646"},
        {"1E9999999999", "error: the exponent is out of range"},
        {"1.5E-2147483648", "error: the exponent is out of range"},
        {"1e2147483648", "error: the exponent is out of range"},
        // The exponent is checked before the digits.
        {std::string(50, '7') + "E9999999999", "error: the exponent is out of range"},
        {"340282366920938463463374607431768211456", "error: more digits than an xs:precisionDecimal can hold"},
        {"nan", "error: expected a number, `INF`, `-INF` or `NaN`"},
        {"INF ", "error: expected a number, `INF`, `-INF` or `NaN`"},
        {"", "error: expected a number, `INF`, `-INF` or `NaN`"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(outcome<PrecisionDecimal>(input), expected) << input;
    }
}

TEST(PrecisionDecimal, Order) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"1.50", "1.5", "="},    {"-0", "0", "="},        {"NaN", "NaN", "?"},
        {"NaN", "1", "?"},       {"-INF", "-1E400", "<"}, {"INF", "INF", "="},
        {"-INF", "-INF", "="},   {"INF", "1E400", ">"},   {"-1", "0", "<"},
        {"0", "-0.000001", ">"}, {"-2", "-1.5", "<"},     {"1E400", "2E399", ">"},
        {"0.1", "0.10000", "="}, {"-INF", "INF", "<"},    {"0", "-INF", ">"},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_STREQ(order_of<PrecisionDecimal>(a, b), expected) << a << " vs " << b;
    }
}

TEST(Numeral, Syntax) {
    for (const char* yes : {"1.", ".5", "-1E+3", "007", "1e5", "+.5e-0", "0"}) {
        EXPECT_TRUE(is_xsd_numeral(yes)) << yes;
    }
    for (const char* no : {".", "+", "1E", "1E+", "1.2.3", "", "INF", "1 ", "+-1", "1e5.0", "1E--3", "e5"}) {
        EXPECT_FALSE(is_xsd_numeral(no)) << no;
    }
}
