// The value validator on the common simple types: nanoseconds and heap allocations per value
// of `validate_within`, and the cost of building a validator for a set whose types are
// prepared already. Every attribute and every simple element of an instance goes through here.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
//   cmake --build build/bench && ./build/bench/bench_validate
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "../tests/cpp/schema_builder.hpp"
#include "validate/validate.hpp"

namespace {

using velmor::datatypes::Builtin;
using velmor::datatypes::FacetSet;
using velmor::model::TypeId;
using velmor::testing::SchemaBuilder;
using velmor::validate::ValueValidator;

// An empty namespace context shared by every call; none of the sample types below resolves
// prefixes.
const velmor::values::NoNamespaces kNone;
// Each measured body stores its count here, so the compiler cannot drop the validation calls as
// unused work.
volatile std::size_t g_sink;

// Times `body` over a fixed number of rounds and divides by rounds times `values`. For example, 3
// texts over 200 rounds make 600 values, so 1.2 ms prints 2000 ns/value.
template <class F>
void measure(const char* name, std::size_t values, F&& body) {
    body();  // warm up: prepares the types
    constexpr int kRounds = 200;
    // The counter is read after the warm-up call, so allocations made by first-time preparation
    // are left out of the figure.
    const std::size_t before = velmor::bench::g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) body();
    const auto stop = std::chrono::steady_clock::now();
    const std::size_t allocations = velmor::bench::g_allocations.load() - before;
    // `values` must equal the number of values one call of `body` validates, or both per-value
    // figures scale wrongly.
    const double per_value = static_cast<double>(kRounds) * static_cast<double>(values);
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / per_value;
    std::printf("%-34s %8.1f ns/value %8.3f allocations/value\n", name, ns,
                static_cast<double>(allocations) / per_value);
}

// One output row: its label, the type its texts are validated against, and the texts checked on
// each pass.
struct Sample {
    const char* name;
    TypeId type;
    std::vector<std::string> texts;
};

TypeId builtin(Builtin b) { return SchemaBuilder::builtin(b); }

// A facet set whose only facet is the given pattern.
FacetSet with_pattern(std::string pattern) {
    FacetSet f;
    f.patterns = {{std::move(pattern)}};
    return f;
}

}  // namespace

int main() {
    SchemaBuilder b;
    // Accepts 0 through 999: `max_exclusive` leaves 1000 out, so the sample "999" is the largest
    // valid value.
    FacetSet bounded;
    bounded.min_inclusive = "0";
    bounded.max_exclusive = "1000";
    const TypeId percent = b.restriction(builtin(Builtin::Int), bounded);
    const TypeId postcode = b.restriction(builtin(Builtin::Token), with_pattern("[0-9]{5}(-[0-9]{4})?"));
    FacetSet colours;
    colours.enumeration = std::vector<std::string>{"red", "green", "blue", "cyan", "magenta"};
    const TypeId colour = b.restriction(builtin(Builtin::Token), colours);
    FacetSet many;
    // `emplace` switches the optional enumeration on before the 200 values code0 to code199 are
    // appended; the samples probe the first and the last.
    many.enumeration.emplace();
    for (int k = 0; k < 200; ++k) many.enumeration->push_back("code" + std::to_string(k));
    const TypeId code = b.restriction(builtin(Builtin::Token), many);
    FacetSet short_text;
    short_text.max_length = 64;
    const TypeId name = b.restriction(builtin(Builtin::String), short_text);
    const TypeId ints = b.list(builtin(Builtin::Int));
    const TypeId int_or_string = b.union_({builtin(Builtin::Int), builtin(Builtin::String)});
    const TypeId date_or_token = b.union_({builtin(Builtin::Date), builtin(Builtin::DateTime),
                                           builtin(Builtin::Token)});
    // All derived types must be added before `build`; one validator over the built set then serves
    // every sample.
    auto schemas = b.build();
    const ValueValidator v = ValueValidator::new_(schemas);

    const std::vector<Sample> samples = {
        {"xs:string", builtin(Builtin::String), {"abc", "hello world", "x"}},
        {"xs:token (normal)", builtin(Builtin::Token), {"a b c", "urn:example:one"}},
        {"xs:token (collapsed)", builtin(Builtin::Token), {"  a   b c  ", "\turn:example:one\n"}},
        {"xs:int", builtin(Builtin::Int), {"0", "42", "-1234567", "2147483647"}},
        {"xs:decimal", builtin(Builtin::Decimal), {"0", "3.14", "-1234.5678"}},
        {"xs:boolean", builtin(Builtin::Boolean), {"true", "false", "1", "0"}},
        {"xs:date", builtin(Builtin::Date), {"2024-01-31", "1999-12-31Z"}},
        {"xs:dateTime", builtin(Builtin::DateTime), {"2024-01-31T12:34:56Z"}},
        {"xs:ID", builtin(Builtin::Id), {"item1", "purchaseOrder"}},
        {"int 0..999", percent, {"0", "42", "999"}},
        {"string maxLength 64", name, {"Jane Doe", "A. N. Other"}},
        {"token pattern (postcode)", postcode, {"12345", "12345-6789"}},
        {"token enumeration (5)", colour, {"red", "magenta"}},
        {"token enumeration (200)", code, {"code0", "code199"}},
        {"list of int (4 items)", ints, {"1 2 3 4"}},
        {"union int|string (int)", int_or_string, {"42"}},
        {"union int|string (string)", int_or_string, {"forty-two"}},
        {"union date|dateTime|token (token)", date_or_token, {"tomorrow"}},
        {"xs:int (invalid)", builtin(Builtin::Int), {"4x2"}},
    };
    for (const Sample& s : samples) {
        measure(s.name, s.texts.size(), [&] {
            std::size_t ok = 0;
            // `ok()` adds one per valid value, so the invalid "4x2" sample still runs through the
            // whole validator but adds nothing.
            for (const std::string& t : s.texts) ok += v.validate_within(s.type, t, 0, kNone).ok();
            g_sink = ok;
        });
    }
    // With `values` at 1, this row prints the cost of one construction. Reading
    // `prepared(percent)` makes the new validator's result observable.
    measure("ValueValidator::new_ (prepared set)", 1, [&] {
        g_sink = ValueValidator::new_(schemas).prepared(percent) != nullptr;
    });
    return 0;
}
