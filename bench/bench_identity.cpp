// Identity constraints and IDs at document scale: ns per key for N keys of an `xs:unique`
// (integers, decimals written with trailing zeros, strings), of a key with a keyref over the
// same values, and of `xs:ID` attributes with as many IDREFs checked at the end, each at two
// sizes ten times apart. Duplicate and reference lookups go through a hash index, so the ns per
// key should stay flat between the sizes; a pairwise search would grow tenfold.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
//   cmake --build build/bench && ./build/bench/bench_identity [keys]   (default 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "instance/run.hpp"
#include "velmor.hpp"

namespace {

using namespace velmor;

const char* const kSchema = R"(<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>
  <xs:element name='root'><xs:complexType><xs:sequence>
    <xs:element name='item' maxOccurs='unbounded'><xs:complexType>
      <xs:attribute name='id' type='xs:string'/><xs:attribute name='ref' type='xs:string'/>
    </xs:complexType></xs:element>
  </xs:sequence></xs:complexType>
  <xs:unique name='u'><xs:selector xpath='item'/><xs:field xpath='@id'/></xs:unique>
  </xs:element>
  <xs:element name='keyed'><xs:complexType><xs:sequence>
    <xs:element name='item' maxOccurs='unbounded'><xs:complexType>
      <xs:attribute name='id' type='xs:string'/><xs:attribute name='ref' type='xs:string'/>
    </xs:complexType></xs:element>
  </xs:sequence></xs:complexType>
  <xs:key name='k'><xs:selector xpath='item'/><xs:field xpath='@id'/></xs:key>
  <xs:keyref name='r' refer='k'><xs:selector xpath='item'/><xs:field xpath='@ref'/></xs:keyref>
  </xs:element>
</xs:schema>)";

struct Set {
    std::shared_ptr<const model::Schemas> schemas;
    model::ElementId root;
    model::ElementId keyed;
    names::QName root_name;
    names::QName keyed_name;
    names::QName item_name;
    names::QName id_name;
    names::QName ref_name;
};

Set build() {
    SchemaSetBuilder builder;
    Compilation c = std::move(builder).text(kSchema, "bench.xsd").compile();
    for (const auto& d : c.diagnostics.items) {
        if (d.is_error()) {
            std::fprintf(stderr, "%s\n", d.render().c_str());
            std::exit(1);
        }
    }
    Set set;
    set.schemas = std::make_shared<const model::Schemas>(std::move(c.schemas));
    const model::Schemas& s = *set.schemas;
    set.root_name = *s.qname(std::nullopt, "root");
    set.keyed_name = *s.qname(std::nullopt, "keyed");
    set.item_name = *s.qname(std::nullopt, "item");
    set.id_name = *s.qname(std::nullopt, "id");
    set.ref_name = *s.qname(std::nullopt, "ref");
    set.root = s.symbols.elements.at(set.root_name);
    set.keyed = s.symbols.elements.at(set.keyed_name);
    return set;
}

instance::AttributePsvi attribute(names::QName name, values::Value value) {
    instance::AttributePsvi a{names::PsviName{names::PsviName::Interned{name}}, std::nullopt, std::string(), std::nullopt};
    a.value = std::move(value);
    return a;
}

// One document: a root whose constraints select N items, each with the attributes `make`
// gives it. The values are made beforehand so that only the identity steps are timed.
double run_document(const Set& set, bool keyed, std::vector<std::vector<instance::AttributePsvi>>& items,
                    std::size_t& problems_out) {
    identity::Tracker tracker(*set.schemas);
    std::vector<names::QName> path{keyed ? set.keyed_name : set.root_name};
    std::vector<identity::Problem> problems;
    const auto start = std::chrono::steady_clock::now();
    tracker.start(path, keyed ? set.keyed : set.root);
    for (std::size_t i = 0; i < items.size(); ++i) {
        path.push_back(set.item_name);
        tracker.start(path, std::nullopt);
        tracker.attributes(path, items[i], 0, static_cast<std::uint32_t>(i + 2), problems);
        tracker.close(path.size(), static_cast<std::uint32_t>(i + 2), problems);
        path.pop_back();
    }
    tracker.close(1, static_cast<std::uint32_t>(items.size() + 2), problems);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    problems_out = problems.size();
    return took.count();
}

template <class Make>
void unique_case(const Set& set, const char* what, std::size_t n, bool keyed, Make make) {
    std::vector<std::vector<instance::AttributePsvi>> items(n);
    for (std::size_t i = 0; i < n; ++i) make(i, items[i]);
    double best = 1e300;
    std::size_t problems = 0;
    for (int round = 0; round < 3; ++round) best = std::min(best, run_document(set, keyed, items, problems));
    std::printf("%-44s %9zu keys %8.1f ns/key  %zu diagnostics\n", what, n, best / static_cast<double>(n), problems);
}

void ids_case(const Set& set, std::size_t n) {
    const instance::DocumentValidator validator = instance::DocumentValidator::new_(set.schemas);
    const model::TypeId id = set.schemas->builtins.at(datatypes::Builtin::Id);
    const model::TypeId idref = set.schemas->builtins.at(datatypes::Builtin::IdRef);
    std::vector<std::string> texts(n);
    for (std::size_t i = 0; i < n; ++i) texts[i] = "id" + std::to_string(i * 7919 % n);
    double best = 1e300;
    std::size_t problems = 0;
    for (int round = 0; round < 3; ++round) {
        instance::DiscardSink sink;
        instance::Run run(validator, "bench.xml", instance::SinkRef(sink));
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            run.record_identifiers(idref, texts[n - 1 - i], static_cast<std::uint32_t>(i + 1), 1);
            run.record_identifiers(id, texts[i], static_cast<std::uint32_t>(i + 1), 1);
        }
        run.ids().check_references();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        problems = run.reported().size();
    }
    std::printf("%-44s %9zu IDs  %8.1f ns/ID   %zu diagnostics\n", "xs:ID + xs:IDREF, checked at the end", n,
                best / static_cast<double>(n), problems);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t large = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const Set set = build();
    for (const std::size_t n : {large / 10, large}) {
        unique_case(set, "xs:unique, integer keys", n, false, [&](std::size_t i, auto& out) {
            out.push_back(attribute(set.id_name, values::Value(values::Value::Integer{static_cast<__int128>(i * 7919 % n)})));
        });
        unique_case(set, "xs:unique, decimals with trailing zeros", n, false, [&](std::size_t i, auto& out) {
            out.push_back(attribute(set.id_name, values::Value(atomic::Decimal{static_cast<atomic::u128>(i) * 1000, -3, false})));
        });
        unique_case(set, "xs:unique, strings", n, false, [&](std::size_t i, auto& out) {
            out.push_back(attribute(set.id_name, values::Value(values::Value::String{"key-" + std::to_string(i)})));
        });
        unique_case(set, "xs:unique, every key twice (duplicates)", n, false, [&](std::size_t i, auto& out) {
            out.push_back(attribute(set.id_name, values::Value(values::Value::Integer{static_cast<__int128>(i / 2)})));
        });
        unique_case(set, "xs:key + xs:keyref over the same values", n, true, [&](std::size_t i, auto& out) {
            out.push_back(attribute(set.id_name, values::Value(values::Value::String{"k" + std::to_string(i)})));
            out.push_back(attribute(set.ref_name, values::Value(values::Value::String{"k" + std::to_string(n - 1 - i)})));
        });
        ids_case(set, n);
    }
    return 0;
}
