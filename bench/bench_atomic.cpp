// Parsing speed of the atomic lexical forms, in nanoseconds per value: a baseline to compare
// later optimisations against. Each row parses a small mix of typical lexical forms in a loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "values/atomic_datetime.hpp"
#include "values/atomic_decimal.hpp"
#include "values/atomic_duration.hpp"
#include "values/atomic_float.hpp"

namespace {

using namespace velmor::atomic;
using Clock = std::chrono::steady_clock;

// Keeps the optimiser from dropping a parse whose result is otherwise unused.
volatile unsigned g_sink = 0;

template <class T>
void run(const char* name, std::initializer_list<std::string_view> inputs, long rounds) {
    std::vector<std::string_view> samples(inputs);
    unsigned ok = 0;
    // Warm up caches and branch predictors before timing.
    for (long r = 0; r < rounds / 10; ++r) {
        for (auto s : samples) ok += T::parse_lexical(s).ok();
    }
    auto start = Clock::now();
    for (long r = 0; r < rounds; ++r) {
        for (auto s : samples) ok += T::parse_lexical(s).ok();
    }
    auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    g_sink = g_sink + ok;
    double per_value = elapsed / static_cast<double>(rounds * static_cast<long>(samples.size()));
    std::printf("%-22s %8.1f ns/value\n", name, per_value);
}

}  // namespace

int main(int argc, char** argv) {
    long rounds = argc > 1 ? std::atol(argv[1]) : 200000;
    run<Decimal>("decimal", {"12345.6789", "-0.5", "100", "340282366920938463463374607431768211455"}, rounds);
    run<PrecisionDecimal>("precisionDecimal", {"12345.6789", "-0.50", "1E400", "INF"}, rounds);
    run<Float>("float", {"3.14159", "1E30", "-0.1", "16777216"}, rounds);
    run<Double>("double", {"2.718281828459045", "1.0E-7", "-123456.789", "1E23"}, rounds);
    run<DateTime>("dateTime", {"2024-06-15T12:34:56.789+02:00", "2024-12-31T24:00:00", "-0044-03-15T12:00:00Z"}, rounds);
    run<Time>("time", {"12:34:56", "23:59:59.999999Z", "00:00:00+14:00"}, rounds);
    run<Date>("date", {"2024-06-15", "2024-02-29Z", "-0001-12-31-05:00"}, rounds);
    run<GYearMonth>("gYearMonth", {"2024-06", "1999-12Z"}, rounds);
    run<GYear>("gYear", {"2024", "-0001Z", "12345"}, rounds);
    run<GMonthDay>("gMonthDay", {"--06-15", "--02-29Z"}, rounds);
    run<GDay>("gDay", {"---15", "---31+01:00"}, rounds);
    run<GMonth>("gMonth", {"--06", "--12Z"}, rounds);
    run<Duration>("duration", {"P1Y2M3DT4H5M6.7S", "PT36H", "-P1D"}, rounds);
    run<YearMonthDuration>("yearMonthDuration", {"P1Y6M", "-P18M"}, rounds);
    run<DayTimeDuration>("dayTimeDuration", {"P1DT2H", "PT0.5S"}, rounds);
    // Refusals are part of validation's happy path (union members tried in turn).
    run<Date>("date (refused)", {"2024-13-01", "not a date"}, rounds);
    return 0;
}
