#include <gtest/gtest.h>

#include <string>

#include "load/loader.hpp"
#include "loader_probe.hpp"
#include "map_resolver.hpp"
#include "load/parse_memo.hpp"

using velmor::load::LoaderProbe;

using velmor::load::Expected;
using velmor::load::Loader;
using velmor::load::ParseMemo;
using velmor::testing::MapResolver;

namespace {

std::string schema(const std::string& body, const std::string& attributes = "") {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' " + attributes + ">" + body + "</xs:schema>";
}

std::string imports(int times, const std::string& location) {
    std::string body;
    for (int i = 0; i < times; ++i) body += "<xs:import namespace='urn:s' schemaLocation='" + location + "'/>";
    return body;
}

}  // namespace

TEST(ParseMemo, SameUriKindAndExactInputShareOneEntry) {
    ParseMemo memo;
    const auto a = memo.get("u", "text", true);
    EXPECT_EQ(memo.get("u", "text", true), a);
    EXPECT_NE(memo.get("u", "text", false), a);
    EXPECT_NE(memo.get("v", "text", true), a);
    EXPECT_NE(memo.get("u", "text ", true), a);

    // Past the budget an entry serves one load only.
    const std::string big(velmor::load::kParseMemoBudget, 'x');
    const auto first = memo.get("big", big, true);
    EXPECT_NE(memo.get("big", big, true), first);
    EXPECT_EQ(memo.get("u", "text", true), a);
}

// Every load of a document that is read many times gives the diagnostics and resolver calls of
// a load that prepares the document afresh.
TEST(ParseMemo, RepeatedLoadsRepeatEveryFinding) {
    struct Case {
        std::string shared;
        std::string first_message;
    };
    const Case cases[] = {
        {schema("", "targetNamespace='urn:s'") + "<", "XSD1001"},       // malformed
        {"\xff\xfe<\x00" + std::string("x", 1), "XSD100"},             // undecodable UTF-16
        {"<other xmlns='urn:s'/>", "XSD1002"},                          // not a schema
        {schema("", "targetNamespace='urn:other'"), "XSD1103"},         // namespace mismatch
    };
    for (const Case& c : cases) {
        MapResolver resolver;
        resolver.add("shared.xsd", "shared.xsd", c.shared);
        resolver.add("main.xsd", "main.xsd", schema(imports(3, "shared.xsd")));
        Loader loader(resolver, false);
        loader.load_uri("main.xsd", std::nullopt);
        EXPECT_EQ(resolver.calls.size(), 4u);
        ASSERT_EQ(loader.draft().diagnostics.items.size(), 3u) << loader.draft().diagnostics.render();
        EXPECT_EQ(loader.draft().diagnostics.items[0], loader.draft().diagnostics.items[1]);
        EXPECT_EQ(loader.draft().diagnostics.items[1], loader.draft().diagnostics.items[2]);
        EXPECT_TRUE(velmor::diagnostics::code_text(loader.draft().diagnostics.items[0].code).starts_with(c.first_message))
            << loader.draft().diagnostics.render();
    }
}

TEST(ParseMemo, LimitsChangedBetweenLoadsApplyToTheNextLoad) {
    MapResolver resolver;
    Loader loader(resolver, false);
    const std::string deep = schema("<xs:annotation><xs:documentation/></xs:annotation>");
    LoaderProbe::state(loader).max_depth = 2;
    loader.load_text(deep, "d.xsd", Expected{});
    LoaderProbe::state(loader).max_depth = 3;
    loader.load_text(deep, "d.xsd", Expected{});
    EXPECT_EQ(loader.draft().diagnostics.render(),
              "error[XSD1001]: elements nest deeper than the limit of 2 levels\n  --> d.xsd\n"
              "  help: a trusted schema that needs more can raise `max_depth`");
    EXPECT_EQ(loader.draft().documents.size(), 1u);

    Loader nodes(resolver, false);
    const std::string text = schema("<xs:element name='a'/><xs:element name='b'/>", "targetNamespace='urn:n'");
    nodes.load_text(text, "n.xsd", Expected{Expected::Include{{"i.xsd", 1, std::nullopt}, std::nullopt}});
    LoaderProbe::state(nodes).nodes_limit = 2;
    nodes.load_text(text, "n.xsd", Expected{});
    ASSERT_EQ(nodes.draft().diagnostics.items.size(), 2u) << nodes.draft().diagnostics.render();
    EXPECT_EQ(nodes.draft().diagnostics.items[0].code, velmor::diagnostics::DiagCode::XSD1102);
    EXPECT_EQ(nodes.draft().diagnostics.items[1].code, velmor::diagnostics::DiagCode::XSD1001);
}
