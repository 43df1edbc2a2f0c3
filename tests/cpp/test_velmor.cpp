#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/interrupt.hpp"
#include "load/loader.hpp"
#include "counting_poll.hpp"
#include "map_resolver.hpp"
#include "velmor.hpp"

using velmor::Compilation;
using velmor::SchemaSetBuilder;
using velmor::Source;
using velmor::diagnostics::DiagCode;
using velmor::testing::MapResolver;

namespace {

std::string schema(const std::string& attributes = "", const std::string& body = "") {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' " + attributes + ">" + body +
           "</xs:schema>";
}

}  // namespace

TEST(SchemaSetBuilder, NoSourcesGiveTheBuiltInsOnly) {
    Compilation c = SchemaSetBuilder{}.compile();
    // The 51 built-in types, then the three of the built-in xml:lang and xml:space: the empty
    // string, a language tag or it, and default or preserve.
    EXPECT_EQ(c.schemas.types.size(), 54u);
    EXPECT_EQ(c.schemas.particles.size(), 2u);
    EXPECT_EQ(c.schemas.attributes.size(), 8u);
    EXPECT_TRUE(c.schemas.documents.empty());
    EXPECT_TRUE(c.diagnostics.items.empty());
    EXPECT_EQ(c.schemas.builtins.size(), 51u);
    ASSERT_EQ(c.schemas.content.size(), 54u);
    EXPECT_TRUE(c.schemas.content[0].has_value());
    EXPECT_FALSE(c.schemas.content[1].has_value());
    EXPECT_EQ(c.schemas.check(), std::nullopt);
}

TEST(SchemaSetBuilder, SourcesLoadInOrderAndFailuresDoNotStopTheBuild) {
    MapResolver resolver;
    resolver.add("a", "uri-a", schema("targetNamespace='urn:a'"));
    SchemaSetBuilder builder;
    builder.sources.push_back(Source{Source::Uri{"a"}});
    builder.sources.push_back(Source{Source::Uri{"missing"}});
    builder.sources.push_back(Source{Source::Uri{"a"}});  // the same document: read once
    Compilation c = std::move(builder)
                        .resolver(std::move(resolver))
                        .text("<xs:element xmlns:xs='http://www.w3.org/2001/XMLSchema'/>", "<string>")
                        .bytes(std::string("\xff\xfe<\0x\0/\0>\0", 10), "b.xsd")
                        .text(schema("targetNamespace='urn:t'"), "t.xsd")
                        .compile();
    ASSERT_EQ(c.diagnostics.items.size(), 3u) << c.diagnostics.render();
    EXPECT_EQ(c.diagnostics.items[0].code, DiagCode::XSD1101);
    EXPECT_EQ(c.diagnostics.items[1].render(),
              "error[XSD1002]: root element is `element`, expected `xs:schema`\n  --> <string>:1\n"
              "  help: a schema document's root is `schema` in the namespace `http://www.w3.org/2001/XMLSchema`");
    EXPECT_EQ(c.diagnostics.items[2].code, DiagCode::XSD1002);  // decoded from UTF-16LE, then parsed
    ASSERT_EQ(c.schemas.documents.size(), 2u);
    EXPECT_EQ(c.schemas.documents[0].uri, "uri-a");
    EXPECT_EQ(c.schemas.documents[1].uri, "t.xsd");
}

TEST(SchemaSetBuilder, LastResolverWins) {
    MapResolver first;
    first.add("s", "first.xsd", schema());
    MapResolver second;
    second.add("s", "second.xsd", schema());
    SchemaSetBuilder builder;
    builder.search_paths.push_back(VELMOR_TEST_DATA);
    builder.sources.push_back(Source{Source::Uri{"s"}});
    Compilation c = std::move(builder).resolver(std::move(first)).resolver(std::move(second)).compile();
    ASSERT_EQ(c.schemas.documents.size(), 1u);
    EXPECT_EQ(c.schemas.documents[0].uri, "second.xsd");
}

TEST(SchemaSetBuilder, FileResolverOverSearchPathsWhenNoResolverIsSet) {
    SchemaSetBuilder builder;
    builder.search_paths.push_back(std::string(VELMOR_TEST_DATA) + "/schemas");
    builder.sources.push_back(Source{Source::Uri{"minimal.xsd"}});
    Compilation c = std::move(builder).compile();
    EXPECT_TRUE(c.diagnostics.items.empty()) << c.diagnostics.render();
    ASSERT_EQ(c.schemas.documents.size(), 1u);
    EXPECT_EQ(c.schemas.documents[0].version, "1.2");
    EXPECT_NE(c.schemas.documents[0].uri.find("minimal.xsd"), std::string::npos);
}

TEST(SchemaSetBuilder, OptionsReachTheLoader) {
    const std::string deep = schema("defaultAttributes='ag'", "<xs:annotation><xs:documentation/></xs:annotation>");
    SchemaSetBuilder builder;
    builder.max_depth = 2;
    Compilation shallow = std::move(builder).text(deep, "d.xsd").compile();
    ASSERT_EQ(shallow.diagnostics.items.size(), 1u);
    EXPECT_EQ(shallow.diagnostics.items[0].message, "elements nest deeper than the limit of 2 levels");

    SchemaSetBuilder eleven;
    eleven.version = velmor::load::Version::Xsd11;
    eleven.nodes_limit = 3;
    Compilation c = std::move(eleven).text(deep, "d.xsd").compile();
    EXPECT_TRUE(c.diagnostics.items.empty()) << c.diagnostics.render();  // no 1.1 warning
    EXPECT_EQ(c.schemas.version, velmor::load::Version::Xsd11);

    SchemaSetBuilder small;
    small.nodes_limit = 2;
    Compilation refused = std::move(small).text(deep, "d.xsd").compile();
    ASSERT_EQ(refused.diagnostics.items.size(), 1u);
    EXPECT_EQ(refused.diagnostics.items[0].code, DiagCode::XSD1001);
}

TEST(SchemaSetBuilder, AStopMeantForTheRunAroundItDoesNotCutTheBuildShort) {
    // The outer run has been told to stop: its counter says stop at every tick from now on.
    velmor::testing::CountingPoll stopping(1);
    velmor::interrupt::Scope run(stopping);
    EXPECT_TRUE(velmor::interrupt::counter().tick(velmor::interrupt::kUnitsPerPoll));
    // A default value is matched against its pattern while the set is built; a matcher told to
    // stop answers "no match", which would refuse this valid schema.
    Compilation c = SchemaSetBuilder{}
                        .text(schema("", "<xs:simpleType name='t'><xs:restriction base='xs:string'>"
                                         "<xs:pattern value='(a|b)*c'/></xs:restriction></xs:simpleType>"
                                         "<xs:element name='e' type='t' default='" +
                                             std::string(5000, 'a') + "c'/>"),
                              "s.xsd")
                        .compile();
    EXPECT_TRUE(c.diagnostics.items.empty()) << c.diagnostics.render();
    EXPECT_TRUE(velmor::interrupt::counter().stopped());
}

TEST(SchemaSetBuilder, KeepsMaxDiagnosticsAndCountsTheRest) {
    // Each top-level element of another namespace is an error of its own; so is each reference
    // to a missing type, found by compilation once loading is done.
    std::string body;
    for (int k = 0; k < 20'000; ++k) body += "<f:x/>";
    body += "<xs:element name='a' type='missing'/>";
    const std::string text = schema("xmlns:f='urn:f'", body);
    struct Row {
        std::uint32_t limit;
        std::size_t kept;  // the count of the rest included
    };
    for (const Row& row : {Row{1, 2}, Row{10, 11}, Row{1'000, 1'001}, Row{20'001, 20'001}, Row{20'000, 20'001}}) {
        SchemaSetBuilder builder;
        builder.max_diagnostics = row.limit;
        const Compilation c = std::move(builder).text(text, "f.xsd").compile();
        ASSERT_EQ(c.diagnostics.items.size(), row.kept) << row.limit;
        EXPECT_EQ(c.diagnostics.error_count(), 20'001u) << row.limit;
        EXPECT_EQ(c.diagnostics.items.front().code, DiagCode::XSD1003);
        // The last found is the missing type: kept whole when it is the only one past the limit.
        EXPECT_EQ(c.diagnostics.items.back().code, DiagCode::XSD1201) << row.limit;
    }
    EXPECT_EQ(SchemaSetBuilder{}.max_diagnostics, 1'000u);
}

TEST(SchemaSetBuilder, TheChecksAfterLoadingKeepToTheSameLimit) {
    // Each default is checked against its type once the set is complete, one error apiece.
    std::string body;
    for (int k = 0; k < 5'000; ++k) body += "<xs:element name='e" + std::to_string(k) + "' type='xs:int' default='x'/>";
    SchemaSetBuilder builder;
    builder.max_diagnostics = 10;
    const Compilation c = std::move(builder).text(schema("", body), "d.xsd").compile();
    ASSERT_EQ(c.diagnostics.items.size(), 11u);
    EXPECT_EQ(c.diagnostics.error_count(), 5'000u);
    // Nothing past the limit was ever stored in the build's list.
    EXPECT_LE(c.diagnostics.items.capacity(), 16u);
    EXPECT_EQ(c.diagnostics.items.back().message,
              "4990 more problems were found and not kept; a build keeps 10 diagnostics");
}

namespace {

std::string many_elements(int count) {
    std::string body;
    for (int i = 0; i < count; ++i) body += "<xs:element name='e" + std::to_string(i) + "' type='xs:string'/>";
    return schema("", body);
}

}  // namespace

TEST(SchemaSetBuilder, ABuildAsksItsPollAsItGoesAndEndsWhereItIsToldToStop) {
    const std::string text = many_elements(4000);
    velmor::testing::CountingPoll asked;
    SchemaSetBuilder counted;
    counted.poll = &asked;
    const Compilation whole = std::move(counted).text(text, "s.xsd").compile();
    EXPECT_FALSE(whole.interrupted);
    EXPECT_TRUE(whole.diagnostics.items.empty()) << whole.diagnostics.render();
    EXPECT_EQ(whole.schemas.elements.size(), 4000u);
    // Every component read counts: the poll is asked many times over, not once at the end.
    EXPECT_GE(asked.asked, 50u);

    // Told to stop at the first question, or the last, the build asks no more and says so.
    for (const std::uint64_t stop_at : {std::uint64_t{1}, asked.asked / 2, asked.asked}) {
        velmor::testing::CountingPoll stopping(stop_at);
        SchemaSetBuilder builder;
        builder.poll = &stopping;
        const Compilation cut = std::move(builder).text(text, "s.xsd").compile();
        EXPECT_TRUE(cut.interrupted) << stop_at;
        EXPECT_EQ(stopping.asked, stop_at);
    }
}

TEST(SchemaSetBuilder, ALongContentModelAsksThePollWhileItIsBuilt) {
    // Few components, one large model: the asking happens inside content building.
    std::string choice;
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        choice += "<xs:sequence><xs:element name='a" + n + "'/><xs:element name='b" + n + "' minOccurs='0'/></xs:sequence>";
    }
    const std::string text = schema("", "<xs:complexType name='t'><xs:choice maxOccurs='unbounded'>" + choice +
                                            "</xs:choice></xs:complexType>");
    velmor::testing::CountingPoll long_model;
    SchemaSetBuilder built;
    built.poll = &long_model;
    const Compilation whole = std::move(built).text(text, "s.xsd").compile();
    EXPECT_FALSE(whole.interrupted);
    velmor::testing::CountingPoll short_model;
    SchemaSetBuilder small;
    small.poll = &short_model;
    (void)std::move(small).text(schema("", "<xs:complexType name='t'/>"), "s.xsd").compile();
    // Each of the 3,000 positions that may end the choice is linked to the 1,500 that may start
    // it again, a row at a time: many more questions than the passes ask alone.
    EXPECT_GE(long_model.asked, short_model.asked + 50);

    velmor::testing::CountingPoll stopping(short_model.asked + 25);
    SchemaSetBuilder cut;
    cut.poll = &stopping;
    EXPECT_TRUE(std::move(cut).text(text, "s.xsd").compile().interrupted);
}

// Every build starts from one set of built-in components made once per process. Builds on
// several threads at once, of schemas with names of their own, leave it as it was and give
// the sets, byte for byte, that the same builds give one at a time.
TEST(SchemaSetBuilder, BuildsShareTheBuiltInsWithoutChangingThem) {
    const velmor::load::Draft& builtins = velmor::load::builtin_set();
    const velmor::model::Schemas before = builtins;
    ASSERT_EQ(builtins.types.size(), 51u);
    ASSERT_EQ(builtins.interner.size(), 63u);
    const auto build = [](int k) {
        std::string body;
        for (int i = 0; i < 40; ++i) {
            body += "<xs:complexType name='t" + std::to_string(k) + "_" + std::to_string(i) +
                    "'><xs:sequence><xs:element name='e' type='xs:int'/></xs:sequence>"
                    "<xs:attribute name='a' type='xs:string'/></xs:complexType>";
        }
        body += "<xs:simpleType name='xs_like'><xs:list itemType='xs:decimal'/></xs:simpleType>";
        std::string bytes;
        Compilation c = SchemaSetBuilder{}.text(schema("", body), "s" + std::to_string(k) + ".xsd").compile();
        EXPECT_TRUE(c.diagnostics.items.empty()) << c.diagnostics.render();
        c.schemas.serialize(bytes);
        return bytes;
    };
    std::vector<std::string> alone;
    for (int k = 0; k < 4; ++k) alone.push_back(build(k));
    std::vector<std::string> together(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) threads.emplace_back([&, k] { together[k] = build(k); });
    for (std::thread& thread : threads) thread.join();
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(together[k] == alone[k]) << k;

    EXPECT_TRUE(static_cast<const velmor::model::Schemas&>(builtins) == before);
    EXPECT_EQ(builtins.interner.size(), 63u);
    EXPECT_EQ(builtins.symbols.elements.size(), 0u);
}
