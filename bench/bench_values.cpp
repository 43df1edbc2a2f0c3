// Lexical parsing of the common built-in types: nanoseconds and heap allocations per value.
// A value already in normal form should cost no allocation beyond the text a string value
// owns, and `parse_owned` should not even cost that.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
//   cmake --build build/bench && ./build/bench/bench_values
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "values/key_equality.hpp"
#include "values/values.hpp"

namespace {

using velmor::datatypes::Builtin;
using namespace velmor::values;

const NoNamespaces kNone;
const ParseContext kContext{kNone, velmor::load::Version::Xsd11};

struct Sample {
    const char* name;
    Builtin builtin;
    std::vector<std::string> texts;
};

volatile std::size_t g_sink;

template <class F>
void measure(const char* name, std::size_t values, F&& body) {
    // Warm up once, then time enough rounds for a stable figure.
    body();
    constexpr int kRounds = 200;
    std::size_t before = velmor::bench::g_allocations.load();
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) body();
    auto stop = std::chrono::steady_clock::now();
    std::size_t allocations = velmor::bench::g_allocations.load() - before;
    double per_value = static_cast<double>(kRounds) * static_cast<double>(values);
    double ns = std::chrono::duration<double, std::nano>(stop - start).count() / per_value;
    std::printf("%-28s %8.1f ns/value %8.3f allocations/value\n", name, ns,
                static_cast<double>(allocations) / per_value);
}

void bench_parse(const Sample& s) {
    measure(s.name, s.texts.size(), [&] {
        std::size_t ok = 0;
        for (const std::string& t : s.texts) ok += parse_with(s.builtin, t, kContext).ok();
        g_sink = ok;
    });
}

}  // namespace

int main() {
    const std::vector<Sample> samples = {
        {"string (short)", Builtin::String, {"abc", "hello", "x", "some words"}},
        {"string (40 chars)", Builtin::String, {std::string(40, 'a'), std::string(40, 'b')}},
        {"token (normal)", Builtin::Token, {"a b c", "urn:example:one"}},
        {"token (collapsed)", Builtin::Token, {"  a   b c  ", "\turn:example:one\n"}},
        {"integer", Builtin::Integer, {"0", "42", "-1234567", "99999999999999999999"}},
        {"int", Builtin::Int, {"0", "42", "-1234567", "2147483647"}},
        {"decimal", Builtin::Decimal, {"0", "3.14", "-1234.5678", "1000000.000001"}},
        {"boolean", Builtin::Boolean, {"true", "false", "1", "0"}},
        {"date", Builtin::Date, {"2024-01-31", "1999-12-31Z", "2000-02-29+05:30"}},
        {"dateTime", Builtin::DateTime, {"2024-01-31T12:34:56Z", "1999-12-31T23:59:59.5"}},
        {"NCName", Builtin::NcName, {"item", "purchaseOrder", "x1"}},
        {"NMTOKENS", Builtin::NmTokens, {"a b c", "one two"}},
    };
    for (const Sample& s : samples) bench_parse(s);

    // Owned texts moved into string values: the buffers are made before the timed loop.
    constexpr std::size_t kOwned = 4096;
    std::vector<std::string> owned;
    owned.reserve(kOwned * 202);
    for (std::size_t k = 0; k < kOwned * 202; ++k) owned.push_back(std::string(40, 'a'));
    std::size_t next = 0;
    measure("string (40 chars, owned)", kOwned, [&] {
        std::size_t ok = 0;
        for (std::size_t k = 0; k < kOwned; ++k) {
            ok += parse_owned(Builtin::String, std::move(owned[next++]), kContext).ok();
        }
        g_sink = ok;
    });

    // Key comparison of two scalars, as identity constraints do it per field.
    Value a = parse_with(Builtin::Integer, "12345", kContext).value();
    Value b = parse_with(Builtin::Decimal, "12345.0", kContext).value();
    measure("value_eq integer/decimal", 1000, [&] {
        std::size_t eq = 0;
        for (int k = 0; k < 1000; ++k) eq += velmor::identity::value_eq(a, b);
        g_sink = eq;
    });

    // Value equality of two list values, as an enumeration check of a list type does it.
    Value xs = parse_with(Builtin::NmTokens, "red green blue", kContext).value();
    Value ys = parse_with(Builtin::NmTokens, "red green blue", kContext).value();
    measure("== list of three", 1000, [&] {
        std::size_t eq = 0;
        for (int k = 0; k < 1000; ++k) eq += xs == ys;
        g_sink = eq;
    });
    return 0;
}
