// Pattern matching throughput: typical XSD patterns over values of typical sizes, reported as
// MB/s of matched text and nanoseconds per value. Each pattern runs twice: with the lazy DFA
// (the default) and with the automaton simulation alone (no DFA cache), which shows what the
// DFA buys. Build with -DVELMOR_BENCH=ON and a Release build; see bench/README.md.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "regex/regex.hpp"
#include "regex/matcher.hpp"
#include "regex/translate.hpp"

using namespace velmor::regex;
using Clock = std::chrono::steady_clock;

namespace {

struct Case {
    const char* name;
    const char* pattern;
    std::vector<std::string> values;
};

std::vector<std::string> repeat(std::vector<std::string> base, std::size_t times) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), base.begin(), base.end());
    return out;
}

Regex compile_step(const char* pattern, const Limits& limits) {
    auto translated = translate(pattern);
    std::string source = "^(?:(?:" + std::get<std::string>(translated) + "))$";
    return std::get<Regex>(Regex::compile(source, limits));
}

void run(const Case& c, const char* engine, const Limits& limits) {
    Regex regex = compile_step(c.pattern, limits);
    std::size_t bytes = 0;
    for (const auto& v : c.values) bytes += v.size();
    std::size_t matched = 0, rounds = 0;
    auto start = Clock::now();
    double seconds = 0;
    do {
        for (const auto& v : c.values) matched += regex.matches(v);
        ++rounds;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.3);
    double mb = static_cast<double>(bytes) * rounds / 1e6;
    double values = static_cast<double>(c.values.size()) * rounds;
    std::printf("%-14s %-10s %9.1f MB/s %9.1f ns/value  (%zu of %zu match)\n", c.name, engine,
                mb / seconds, seconds * 1e9 / values, matched / rounds, c.values.size());
}

// What the process-wide memos of translated steps and compiled expressions save: a pattern step
// compiled afresh (a step never met: both memos miss and keep it), met again (both find it), and
// the translation alone, which is what the memo of translated steps spares a step met again.
void memo_costs(const std::vector<Case>& cases) {
    constexpr int kRounds = 200;
    const auto per_step = [&](auto&& body) {
        std::size_t steps = 0;
        const auto start = Clock::now();
        for (int r = 0; r < kRounds; ++r) {
            for (const Case& c : cases) steps += body(c, r);
        }
        return std::chrono::duration<double>(Clock::now() - start).count() * 1e6 / static_cast<double>(steps);
    };
    const auto step = [](const Case& c, int r) {
        return std::vector<std::string>{std::string(c.pattern) + "|z" + std::to_string(r)};
    };
    const double afresh = per_step([&](const Case& c, int r) { return PatternStep::compile(step(c, r)).index() + 1; });
    const double again = per_step([&](const Case& c, int) { return PatternStep::compile(step(c, 0)).index() + 1; });
    const double translation =
        per_step([&](const Case& c, int r) { return translate(std::string(c.pattern) + "|z" + std::to_string(r)).index() + 1; });
    std::printf("pattern step: compiled afresh %.2f us, met again %.2f us, its translation alone %.2f us\n", afresh,
                again, translation);
}

}  // namespace

int main() {
    std::string random_ab;
    std::minstd_rand rng(42);
    for (int i = 0; i < 100000; ++i) random_ab += rng() % 2 ? 'a' : 'b';
    std::string long_letters;
    for (int i = 0; i < 2000; ++i) long_letters += i % 3 ? "\u00e9" : "x";
    const std::vector<Case> cases = {
        {"postal code", "[0-9]{5}(-[0-9]{4})?",
         repeat({"12345", "12345-6789", "1234", "ABCDE", "98765-432"}, 200)},
        {"identifier", "[A-Za-z_][A-Za-z0-9_\\-]{0,63}",
         repeat({"orderLine", "customer_id", "x", "9lives", "a-long-identifier-name-42"}, 200)},
        {"date", "\\d{4}-\\d{2}-\\d{2}(Z|[+\\-]\\d{2}:\\d{2})?",
         repeat({"2026-12-14", "2026-12-14Z", "2026-12-14+01:00", "14/12/2026"}, 200)},
        {"letters", "\\p{L}+",
         repeat({"Gr\u00fc\u00dfe", "\u65e5\u672c\u8a9e", "hello", "abc1", long_letters}, 50)},
        {"name", "\\i\\c*", repeat({"xs:element", "_private.1", "1bad", "\u00e9t\u00e9"}, 200)},
        {"hostile", "([a-z]+)*[0-9]", {std::string(100000, 'a'), std::string(99999, 'a') + "7"}},
        // A million DFA states: the cache thrashes and the matcher falls back to simulation.
        {"thrashing", "(a|b)*a(a|b){20}", {random_ab}},
    };
    memo_costs(std::vector<Case>(cases.begin(), cases.begin() + 5));
    Limits simulated;
    simulated.cache = 1;
    for (const Case& c : cases) {
        run(c, "lazy DFA", Limits{});
        run(c, "simulated", simulated);
    }

    auto start = Clock::now();
    std::vector<std::vector<std::string>> huge = {{"((a{1000}){1000}){1000}"}};
    bool refused = std::holds_alternative<PatternError>(Patterns::compile(huge));
    double micros = std::chrono::duration<double>(Clock::now() - start).count() * 1e6;
    std::printf("refusing ((a{1000}){1000}){1000}: %s in %.1f us\n",
                refused ? "refused" : "ACCEPTED", micros);
    return 0;
}
