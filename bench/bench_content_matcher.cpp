// The content matcher, once per child element of every instance document: nanoseconds and heap
// allocations per child on a sequence of 50 elements, a choice of 4,000 and an all group of 20,
// with the set's indexes and with the plain scan, beside a loop that reads the same names and
// checks nothing. The matcher is reset for each parent, as the instance validator reuses it.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
//   cmake --build build/bench && ./build/bench/bench_content_matcher [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "compile/content/index.hpp"
#include "compile/content/matcher.hpp"
#include "velmor.hpp"

namespace {

using velmor::content::ContentIndex;
using velmor::content::ContentIndexes;
using velmor::content::ContentMatcher;
using velmor::names::QName;

volatile std::size_t g_sink;

struct Shape {
    const char* name;
    std::string body;  // the content of complexType T
    std::vector<std::string> children;
    bool one_per_parent;  // each child is the whole content of its own parent
};

template <class F>
void measure(const char* shape, const char* how, std::size_t children, int rounds, F&& body) {
    body();  // warm up: the matcher's buffers reach their size
    const std::size_t before = velmor::bench::g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) body();
    const auto stop = std::chrono::steady_clock::now();
    const std::size_t allocations = velmor::bench::g_allocations.load() - before;
    const double per_child = static_cast<double>(rounds) * static_cast<double>(children);
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / per_child;
    std::printf("%-18s %-12s %9.1f ns/child %8.3f allocations/child\n", shape, how, ns,
                static_cast<double>(allocations) / per_child);
}

Shape sequence_of(int n) {
    Shape s{"sequence of 50", "<xs:sequence>", {}, false};
    for (int i = 0; i < n; ++i) {
        s.body += "<xs:element name='e" + std::to_string(i) + "' type='xs:string'/>";
        s.children.push_back("e" + std::to_string(i));
    }
    s.body += "</xs:sequence>";
    return s;
}

Shape choice_of(int n) {
    Shape s{"choice of 4000", "<xs:choice>", {}, true};
    for (int i = 0; i < n; ++i) {
        s.body += "<xs:element name='c" + std::to_string(i) + "' type='xs:string'/>";
        s.children.push_back("c" + std::to_string(i));
    }
    s.body += "</xs:choice>";
    return s;
}

Shape all_of(int n) {
    Shape s{"all of 20", "<xs:all>", {}, false};
    for (int i = 0; i < n; ++i) s.body += "<xs:element name='m" + std::to_string(i) + "' type='xs:string'/>";
    for (int i = n - 1; i >= 0; --i) s.children.push_back("m" + std::to_string(i));
    s.body += "</xs:all>";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    for (const Shape& shape : {sequence_of(50), choice_of(4000), all_of(20)}) {
        velmor::SchemaSetBuilder builder;
        const std::string text =
            "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:b' "
            "elementFormDefault='qualified'><xs:complexType name='T'>" +
            shape.body + "</xs:complexType></xs:schema>";
        velmor::Compilation c = std::move(builder).text(text, "b.xsd").compile();
        const auto schemas = std::make_shared<const velmor::model::Schemas>(std::move(c.schemas));
        const auto type = schemas->symbols.types.at(*schemas->qname("urn:b", "T"));
        const velmor::content::Content& content = *schemas->content[type.value];
        std::vector<QName> names;
        for (const std::string& child : shape.children) names.push_back(*schemas->qname("urn:b", child));
        const auto indexes = ContentIndexes::of(schemas);
        const ContentIndex* index = indexes->get(type);

        // Each round goes through every name once; the choice takes one child per parent.
        const auto run = [&](const ContentIndex* with) {
            ContentMatcher m(*schemas, content, with);
            return [&, m = std::move(m), with]() mutable {
                std::size_t ok = 0;
                if (shape.one_per_parent) {
                    for (const QName& name : names) {
                        m.reset(content, with);
                        ok += m.step(name) && m.model_accepts_end();
                    }
                } else {
                    m.reset(content, with);
                    for (const QName& name : names) ok += m.step(name);
                    ok += m.model_accepts_end();
                }
                g_sink = ok;
            };
        };
        const int shape_rounds = shape.one_per_parent ? std::max(1, rounds / 40) : rounds;
        measure(shape.name, "indexed", names.size(), shape_rounds, run(index));
        measure(shape.name, "plain scan", names.size(), shape_rounds, run(nullptr));
        measure(shape.name, "names only", names.size(), shape_rounds, [&] {
            std::size_t sum = 0;
            for (const QName& name : names) sum += name.local;
            g_sink = sum;
        });
    }
    return 0;
}
