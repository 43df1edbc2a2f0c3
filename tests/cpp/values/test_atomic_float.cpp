#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "values/atomic_float.hpp"
#include "atomic_test_util.hpp"

using namespace velmor::atomic;
using namespace velmor::atomic::testing;

namespace {

const std::string kNotNumber = "error: expected a number, `INF`, `-INF` or `NaN`";

// Switches the process to a locale whose decimal point is a comma, building one from the
// system's locale sources when none is installed. False when neither is possible.
bool enter_decimal_comma_locale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    std::string dir = ::testing::TempDir() + "velmor_locale";
    std::string build = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                        "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

}  // namespace

TEST(Float, ReadsAndWritesCanonically) {
    const std::pair<std::string, std::string> cases[] = {
        {"1E39", "INF"}, {"-1E39", "-INF"}, {"1.0", "1"}, {"-0.0", "-0"}, {"0.1", "0.1"},
        {"NaN", "NaN"}, {"INF", "INF"}, {"+INF", "INF"}, {"-INF", "-INF"}, {"100", "100"},
        {"1E30", "1000000000000000000000000000000"}, {"1E-7", "0.0000001"},
        {"1E-50", "0"}, {"-1E-50", "-0"}, {"+1.5", "1.5"}, {"16777217", "16777216"},
        {"3.4028235E38", "340282350000000000000000000000000000000"},
        {"1.4E-45", "0." + std::string(44, '0') + "1"},
        {"1E99999999999999999999", "INF"}, {"-1E-99999999999999999999", "-0"},
        {"nan", kNotNumber}, {"Infinity", kNotNumber}, {"1,5", kNotNumber}, {"", kNotNumber},
        {"0x1p3", kNotNumber}, {" 1", kNotNumber}, {"inf", kNotNumber},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(outcome<Float>(input), expected) << input;
}

TEST(Double, ReadsAndWritesCanonically) {
    const std::pair<std::string, std::string> cases[] = {
        {"1E400", "INF"}, {"-1E400", "-INF"}, {"1E-400", "0"}, {"-1E-400", "-0"},
        {"1E23", "100000000000000000000000"}, {"0.1", "0.1"}, {"-2.5E-3", "-0.0025"},
        {"123456789012345678901234567890", "123456789012345680000000000000"},
        {"4.9E-324", "0." + std::string(323, '0') + "5"},
        {"2E-324", "0"},
        {"0." + std::string(1000, '0') + "1", "0"},
        // Halfway between 1 and the next double: ties to even; one more digit tips it over.
        {"1.00000000000000011102230246251565404236316680908203125", "1"},
        {"1.00000000000000011102230246251565404236316680908203126", "1.0000000000000002"},
        {"1,5", kNotNumber},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(outcome<Double>(input), expected) << input;
    EXPECT_EQ(must<Double>("2.2250738585072014E-308").value, DBL_MIN);
    EXPECT_EQ(must<Double>("4.9E-324").value, std::nextafter(0.0, 1.0));
    EXPECT_TRUE(std::signbit(must<Double>("-0").value));
    EXPECT_TRUE(std::isnan(must<Double>("NaN").value));
}

TEST(Double, IgnoresTheProcessLocale) {
    if (!enter_decimal_comma_locale()) GTEST_SKIP() << "no decimal-comma locale can be had here";
    EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));
    EXPECT_EQ(outcome<Double>("1.5"), "1.5");
    EXPECT_EQ(outcome<Float>("-0.25E1"), "-2.5");
    EXPECT_EQ(outcome<Double>("1,5"), kNotNumber);
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}
