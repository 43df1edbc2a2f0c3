// Preparing the types of long derivation chains for the value validator: the heap the prepared
// facts hold once the deepest type is prepared, its peak on the way, and the time. Every step
// declares a pattern, or every step a maxLength under one long enumeration, or the steps close
// a ring. Each shape runs at sizes twice apart: held bytes that double are linear in the chain,
// bytes that quadruple are not.
//
//   bench_prepare [steps] [shape]   (default 2500 steps, then twice and four times as many;
//                                    a shape runs alone when its name begins with `shape`)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "allocation_count.hpp"
#include "../tests/cpp/schema_builder.hpp"
#include "validate/validate.hpp"

namespace {

using velmor::datatypes::Builtin;
using velmor::datatypes::FacetSet;
using velmor::model::TypeId;
using velmor::testing::SchemaBuilder;
using velmor::validate::ValueValidator;

const velmor::values::NoNamespaces kNone;

struct Chain {
    std::shared_ptr<const velmor::model::Schemas> schemas;
    TypeId deepest;
    std::string text;  // validated against the deepest type
};

FacetSet pattern(int k) {
    FacetSet f;
    f.patterns = {{"[a-z]{0," + std::to_string(k % 50 + 10) + "}"}};
    return f;
}

Chain patterns(int steps) {
    SchemaBuilder b;
    TypeId t = SchemaBuilder::builtin(Builtin::String);
    for (int k = 0; k < steps; ++k) t = b.restriction(t, pattern(k));
    return {b.build(), t, "abc"};
}

Chain lengths_under_enumeration(int steps) {
    SchemaBuilder b;
    FacetSet top;
    top.enumeration.emplace();
    for (int k = 0; k < 1000; ++k) top.enumeration->push_back("literal" + std::to_string(k));
    TypeId t = b.restriction(SchemaBuilder::builtin(Builtin::Token), top);
    for (int k = 0; k < steps; ++k) {
        FacetSet f;
        f.max_length = 1000000u - static_cast<unsigned>(k);
        t = b.restriction(t, f);
    }
    return {b.build(), t, "literal7"};
}

Chain ring(int steps) {
    SchemaBuilder b;
    const TypeId first = b.restriction(SchemaBuilder::builtin(Builtin::String), pattern(0));
    TypeId t = first;
    for (int k = 1; k < steps; ++k) t = b.restriction(t, pattern(k));
    b.simple(first).base = t;
    return {b.build(), t, "abc"};
}

void run(const char* name, const std::function<Chain(int)>& make, int steps) {
    // The registry of prepared sets drops the entries of dead sets at its next miss: this one,
    // before counting starts.
    ValueValidator::new_(SchemaBuilder().build());
    const Chain chain = make(steps);
    const std::size_t before = velmor::bench::g_live_bytes.load();
    velmor::bench::reset_peak();
    const auto start = std::chrono::steady_clock::now();
    std::size_t held = 0;
    std::size_t peak = 0;
    {
        const ValueValidator v = ValueValidator::new_(chain.schemas);
        const bool ok = v.validate_within(chain.deepest, chain.text, 0, kNone).ok();
        held = velmor::bench::g_live_bytes.load() - before;
        peak = velmor::bench::g_peak_bytes.load() - before;
        if (!ok && chain.text != "abc") std::printf("UNEXPECTED refusal\n");
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%-28s %6d steps %9.1f MB held %9.1f MB peak %9.1f ms\n", name, steps,
                static_cast<double>(held) / 1e6, static_cast<double>(peak) / 1e6, took.count());
}

}  // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::atoi(argv[1]) : 2500;
    const std::string only = argc > 2 ? argv[2] : "";
    const struct {
        const char* name;
        Chain (*make)(int);
    } shapes[] = {
        {"a pattern per step", patterns},
        {"maxLength under enumeration", lengths_under_enumeration},
        {"ring, a pattern per step", ring},
    };
    for (const auto& shape : shapes) {
        if (std::string(shape.name).rfind(only, 0) != 0) continue;
        for (int n : {steps, 2 * steps, 4 * steps}) run(shape.name, shape.make, n);
    }
    return 0;
}
