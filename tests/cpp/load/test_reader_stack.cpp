// The deepest schema the default limits accept compiles on a small thread stack: Python
// threads, embedders and other platforms give threads 256 KB or less, and the readers descend
// once per nested element (and once per nested document).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "map_resolver.hpp"
#include "small_stack.hpp"
#include "velmor.hpp"

using velmor::Compilation;
using velmor::SchemaSetBuilder;
using velmor::Source;
using velmor::testing::MapResolver;
using velmor::testing::kSanitized;
using velmor::testing::on_small_stack;

namespace {

// AddressSanitizer pads every frame with red zones; the stack grows with it (about twice, at
// the time of writing, so four times leaves room).
constexpr std::size_t kStackBytes = (kSanitized ? 4 : 1) * (std::size_t{256} << 10);

const std::string kOpen = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";

// A schema whose elements nest exactly `depth` levels, `xs:schema` being the first: the given
// start and end tags follow in turn inside it, those from `repeat_from` on over and over ("#"
// in a start tag becomes a running number).
std::string nested(std::uint32_t depth, const std::vector<std::pair<std::string, std::string>>& steps,
                   std::size_t repeat_from = 0) {
    std::string open = kOpen;
    std::string close = "</xs:schema>";
    int number = 0;
    for (std::uint32_t level = 1, k = 0; level < depth; ++level, ++k) {
        const std::size_t at = k < repeat_from ? k : repeat_from + (k - repeat_from) % (steps.size() - repeat_from);
        std::string start = steps[at].first;
        if (const std::size_t hash = start.find('#'); hash != std::string::npos) {
            start.replace(hash, 1, std::to_string(number++));
        }
        open += start;
        close = steps[at].second + close;
    }
    return open + close;
}

}  // namespace

TEST(ReaderStack, DeepestAcceptedSchemasCompileOnA256KbThread) {
    const std::uint32_t depth = SchemaSetBuilder{}.max_depth;
    struct Shape {
        std::vector<std::pair<std::string, std::string>> steps;
        std::size_t repeat_from = 0;
        // What the build finds about the shape once it is read, if anything.
        std::string finding = {};
    };
    const Shape shapes[] = {
        {{{"<xs:element name='e#'>", "</xs:element>"}, {"<xs:complexType>", "</xs:complexType>"},
          {"<xs:sequence>", "</xs:sequence>"}}},
        {{{"<xs:element name='e#'>", "</xs:element>"}, {"<xs:complexType>", "</xs:complexType>"},
          {"<xs:complexContent>", "</xs:complexContent>"}, {"<xs:extension base='xs:anyType'>", "</xs:extension>"},
          {"<xs:choice>", "</xs:choice>"}}},
        // A union may name members and hold inline ones, so the innermost one is complete. Read
        // to the end, its 127 levels are more than a value is read through: the build says so
        // (it was taken without a word, and every value that needed the deeper levels refused).
        {{{"<xs:element name='e'>", "</xs:element>"}, {"<xs:simpleType>", "</xs:simpleType>"},
          {"<xs:union memberTypes='xs:int'>", "</xs:union>"}},
         1,
         "simple type `<anonymous>` nests unions and lists deeper than the limit of 64 levels"},
        {{{"<xs:group name='g'>", "</xs:group>"}, {"<xs:sequence>", "</xs:sequence>"}, {"<xs:choice>", "</xs:choice>"}},
         1},
    };
    for (const Shape& shape : shapes) {
        const std::string text = nested(depth, shape.steps, shape.repeat_from);
        Compilation compiled;
        on_small_stack(kStackBytes, [&] { compiled = SchemaSetBuilder{}.text(text, "deep.xsd").compile(); });
        // An extension of anyType puts anyType's wildcard before its own elements, which XSD 1.0
        // finds ambiguous, and adds element-only content to anyType's mixed content; those
        // findings say nothing about the depth.
        std::erase_if(compiled.diagnostics.items, [](const auto& d) {
            return d.code == velmor::diagnostics::DiagCode::XSD1304 || d.code == velmor::diagnostics::DiagCode::XSD1309;
        });
        if (shape.finding.empty()) {
            EXPECT_TRUE(compiled.diagnostics.items.empty()) << compiled.diagnostics.render().substr(0, 500);
        } else {
            ASSERT_EQ(compiled.diagnostics.items.size(), 1u) << compiled.diagnostics.render().substr(0, 500);
            EXPECT_EQ(compiled.diagnostics.items[0].message, shape.finding);
        }
        EXPECT_EQ(compiled.schemas.documents.size(), 1u);
    }

    // One level deeper is refused before any reader descends.
    Compilation refused;
    const std::string deeper = nested(depth + 1, shapes[0].steps);
    on_small_stack(kStackBytes, [&] { refused = SchemaSetBuilder{}.text(deeper, "deep.xsd").compile(); });
    ASSERT_EQ(refused.diagnostics.items.size(), 1u);
    EXPECT_EQ(refused.diagnostics.items[0].message, "elements nest deeper than the limit of 256 levels");
}

// Documents included one inside another to the deepest accepted nesting, the last one holding
// elements nested as deep as the limit allows.
TEST(ReaderStack, DeepestDocumentNestingCompilesOnA256KbThread) {
    constexpr int kDocuments = 65;  // the root and 64 levels inside it
    MapResolver resolver;
    for (int i = 0; i + 1 < kDocuments; ++i) {
        resolver.add("d" + std::to_string(i), "d" + std::to_string(i),
                     kOpen + "<xs:include schemaLocation='d" + std::to_string(i + 1) + "'/><xs:element name='e" +
                         std::to_string(i) + "'/></xs:schema>");
    }
    const std::string last = "d" + std::to_string(kDocuments - 1);
    resolver.add(last, last,
                 nested(SchemaSetBuilder{}.max_depth, {{"<xs:element name='n#'>", "</xs:element>"},
                                                       {"<xs:complexType>", "</xs:complexType>"},
                                                       {"<xs:sequence>", "</xs:sequence>"}}));
    Compilation compiled;
    on_small_stack(kStackBytes, [&] {
        SchemaSetBuilder builder;
        builder.sources.push_back(Source{Source::Uri{"d0"}});
        compiled = std::move(builder).resolver(std::move(resolver)).compile();
    });
    EXPECT_TRUE(compiled.diagnostics.items.empty()) << compiled.diagnostics.render().substr(0, 500);
    EXPECT_EQ(compiled.schemas.documents.size(), static_cast<std::size_t>(kDocuments));
}

// Particles nested in particles are read without descending on the native stack: compositors
// in compositors, and local declarations whose anonymous types hold particles in turn. As deep
// as a document holds them, they read on a quarter of the stack above.
TEST(ReaderStack, DeepestParticleNestingCompilesOnA64KbThread) {
    const std::uint32_t depth = SchemaSetBuilder{}.max_depth;
    struct Shape {
        std::vector<std::pair<std::string, std::string>> steps;
        std::size_t repeat_from = 0;
    };
    const Shape shapes[] = {
        {{{"<xs:element name='r'>", "</xs:element>"}, {"<xs:complexType>", "</xs:complexType>"},
          {"<xs:sequence>", "</xs:sequence>"}},
         2},
        {{{"<xs:element name='r'>", "</xs:element>"}, {"<xs:complexType>", "</xs:complexType>"},
          {"<xs:sequence>", "</xs:sequence>"}, {"<xs:choice minOccurs='0'>", "</xs:choice>"}},
         2},
        {{{"<xs:group name='g'>", "</xs:group>"}, {"<xs:choice>", "</xs:choice>"},
          {"<xs:sequence maxOccurs='unbounded'>", "</xs:sequence>"}},
         1},
        {{{"<xs:element name='e#'>", "</xs:element>"}, {"<xs:complexType>", "</xs:complexType>"},
          {"<xs:sequence>", "</xs:sequence>"}}},
        {{{"<xs:element name='e#'>", "</xs:element>"}, {"<xs:complexType>", "</xs:complexType>"},
          {"<xs:complexContent>", "</xs:complexContent>"}, {"<xs:extension base='xs:anyType'>", "</xs:extension>"},
          {"<xs:choice>", "</xs:choice>"}}},
    };
    for (const Shape& shape : shapes) {
        const std::string text = nested(depth, shape.steps, shape.repeat_from);
        Compilation compiled;
        on_small_stack(kStackBytes / 4, [&] { compiled = SchemaSetBuilder{}.text(text, "deep.xsd").compile(); });
        // As in the test above: what an extension of anyType is found to be says nothing here.
        std::erase_if(compiled.diagnostics.items, [](const auto& d) {
            return d.code == velmor::diagnostics::DiagCode::XSD1304 || d.code == velmor::diagnostics::DiagCode::XSD1309;
        });
        EXPECT_TRUE(compiled.diagnostics.items.empty()) << compiled.diagnostics.render().substr(0, 500);
        EXPECT_EQ(compiled.schemas.documents.size(), 1u);
    }
}
