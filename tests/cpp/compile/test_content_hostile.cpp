// Content models shaped to make construction or attribution explode: thousands of competing
// particles inside loops, ranges over empty groups, named groups that double at every level,
// huge occurrence bounds and nesting thousands deep. Each compiles with bounded work.
#include <gtest/gtest.h>

#include <string>

#include "compile/content/upa.hpp"
#include "compiled.hpp"

using velmor::testing::Compiled;
namespace content = velmor::content;
namespace model = velmor::model;
using velmor::diagnostics::DiagCode;

namespace {

std::string repeat(int n, const std::string& item) {
    std::string out;
    for (int i = 0; i < n; ++i) out += item;
    return out;
}

const content::Automaton& automaton(const Compiled& c, std::string_view type) {
    return std::get<content::Automaton>(c.s().content.at(c.type(type).value)->model.value);
}

std::size_t count(const Compiled& c, DiagCode code) {
    std::size_t n = 0;
    for (const auto& d : c.c.diagnostics.items) n += d.code == code;
    return n;
}

}  // namespace

TEST(ContentHostile, ThousandsOfCompetitors) {
    // 4096 same-named particles in one choice, and a thousand of them, of wildcards and of
    // optional elements in loops, where every follow list holds every pair again.
    const std::string body =
        "<xs:complexType name='Choice'><xs:choice>" + repeat(4096, "<xs:element name='a'/>") +
        "</xs:choice></xs:complexType>"
        "<xs:complexType name='Same'><xs:choice maxOccurs='unbounded'>" + repeat(1000, "<xs:element name='a'/>") +
        "</xs:choice></xs:complexType>"
        "<xs:complexType name='Wild'><xs:choice maxOccurs='unbounded'>" + repeat(1000, "<xs:any/>") +
        "</xs:choice></xs:complexType>"
        "<xs:complexType name='Optional'><xs:sequence>" + repeat(1000, "<xs:element name='a' minOccurs='0'/>") +
        "</xs:sequence></xs:complexType>";
    const Compiled c(body);
    EXPECT_EQ(automaton(c, "Choice").positions.size(), 4096u);
    EXPECT_EQ(automaton(c, "Same").follow[0].size(), 1000u);
    // Each type's findings stop at the cap; the last one counts the other pairs.
    ASSERT_EQ(count(c, DiagCode::XSD1304), 4 * content::kMaxFindingsPerType);
    const std::size_t pairs[] = {4096 * 4095 / 2, 1000 * 999 / 2, 1000 * 999 / 2, 1000 * 999 / 2};
    for (std::size_t t = 0; t < 4; ++t) {
        const auto& last = c.c.diagnostics.items.at((t + 1) * content::kMaxFindingsPerType - 1);
        const std::string more = "; " + std::to_string(pairs[t] - 100) + " more ambiguous pairs";
        EXPECT_NE(last.help.value_or("").find(more), std::string::npos) << last.help.value_or("");
    }
}

TEST(ContentHostile, RangesOverEmptyGroups) {
    // Six levels of 64 copies each would be 64^6 walks.
    std::string nested = "<xs:sequence/>";
    for (int i = 0; i < 6; ++i) nested = "<xs:sequence minOccurs='0' maxOccurs='1000'>" + nested + "</xs:sequence>";
    // Each group refers to the one below it twice: 2^40 walks, no position ever made.
    std::string groups = "<xs:group name='G0'><xs:sequence/></xs:group>";
    for (int i = 1; i <= 40; ++i) {
        const std::string below = "<xs:group ref='t:G" + std::to_string(i - 1) + "'/>";
        groups += "<xs:group name='G" + std::to_string(i) + "'><xs:sequence>" + below + below + "</xs:sequence></xs:group>";
    }
    const Compiled c("<xs:complexType name='Nested'>" + nested + "</xs:complexType>" + groups +
                     "<xs:complexType name='Doubled'><xs:group ref='t:G40'/></xs:complexType>");
    EXPECT_TRUE(automaton(c, "Nested").positions.empty());
    EXPECT_TRUE(automaton(c, "Nested").nullable);
    // The walk stops at its budget and says the model is inexact.
    EXPECT_TRUE(automaton(c, "Doubled").positions.empty());
    EXPECT_TRUE(automaton(c, "Doubled").approximate);
    ASSERT_EQ(count(c, DiagCode::XSD1302), 1u);
    EXPECT_NE(c.c.diagnostics.items[0].message.find("`{urn:t}Doubled` is approximate"), std::string::npos);
}

TEST(ContentHostile, HugeBoundsStayWithinThePositionCap) {
    std::string nested = "<xs:element name='a'/><xs:element name='b' minOccurs='0'/>";
    for (int i = 0; i < 6; ++i) {
        nested = "<xs:sequence minOccurs='3' maxOccurs='4294967295'>" + nested + "</xs:sequence>";
    }
    const Compiled c("<xs:complexType name='T'>" + nested + "</xs:complexType>");
    const content::Automaton& a = automaton(c, "T");
    EXPECT_LE(a.positions.size(), content::kMaxPositions);
    EXPECT_GT(a.positions.size(), 0u);
    EXPECT_TRUE(a.approximate);
    EXPECT_EQ(count(c, DiagCode::XSD1304), 0u);
}

TEST(ContentHostile, RestartsOfACountedTermAreRecordedOnce) {
    // Every level of repetition around a counted choice links its end to its start again.
    std::string nested = "<xs:choice minOccurs='100' maxOccurs='100'>" +
                         repeat(60, "<xs:element name='a'/>") + "</xs:choice>";
    for (int i = 0; i < 200; ++i) nested = "<xs:sequence maxOccurs='unbounded'>" + nested + "</xs:sequence>";
    const Compiled c("<xs:complexType name='T'>" + nested + "</xs:complexType>");
    const content::Automaton& a = automaton(c, "T");
    EXPECT_EQ(a.positions.size(), 60u);
    // Each member's 60 entries, all with the same steps, are one run.
    ASSERT_EQ(a.counted_edges.size(), 60u);
    EXPECT_EQ(a.counted_edges[0].end - a.counted_edges[0].begin, 60u);
    EXPECT_EQ(a.counted_edges[0].steps, content::kStepAgain | content::kStepRestart);
    EXPECT_FALSE(a.approximate);
}

TEST(ContentHostile, NestingTenThousandDeep) {
    // Named groups nest without a limit on the document's depth: each refers to the next.
    constexpr int kDepth = 10'000;
    std::string body;
    for (int i = 0; i < kDepth; ++i) {
        const std::string inner = i + 1 < kDepth ? "<xs:group ref='t:G" + std::to_string(i + 1) + "'/>"
                                                 : "<xs:element name='a'/><xs:element name='a'/>";
        const char* compositor = i % 2 ? "choice" : "sequence";
        body += "<xs:group name='G" + std::to_string(i) + "'><xs:" + compositor + ">" + inner + "</xs:" + compositor +
                "></xs:group>";
    }
    body += "<xs:complexType name='Chain'><xs:group ref='t:G0'/></xs:complexType>";
    // And groups written inside each other as deep as the readers go.
    constexpr int kWritten = 500;
    std::string written;
    for (int i = 0; i < kWritten; ++i) written += i % 2 ? "<xs:choice>" : "<xs:sequence>";
    written += "<xs:element name='b'/>";
    for (int i = kWritten - 1; i >= 0; --i) written += i % 2 ? "</xs:choice>" : "</xs:sequence>";
    body += "<xs:complexType name='Written'>" + written + "</xs:complexType>";

    velmor::SchemaSetBuilder builder;
    builder.max_depth = kWritten + 10;
    const velmor::Compilation c = std::move(builder).text(velmor::testing::schema_text(body), "t.xsd").compile();
    const auto model_of = [&](std::string_view name) -> const content::Automaton& {
        const auto type = c.schemas.symbols.types.at(*c.schemas.qname("urn:t", name));
        return std::get<content::Automaton>(c.schemas.content.at(type.value)->model.value);
    };
    EXPECT_EQ(model_of("Chain").positions.size(), 2u);
    EXPECT_EQ(model_of("Written").positions.size(), 1u);
    // The innermost group is a choice of two a: found through all the levels.
    ASSERT_EQ(c.diagnostics.items.size(), 1u) << c.diagnostics.render().substr(0, 400);
    EXPECT_EQ(c.diagnostics.items[0].message, "the content model of `{urn:t}Chain` is ambiguous: `a` could match either particle");
}
