// Where an `xs:all` may stand and how often it and its members may occur, under both versions.
#include <gtest/gtest.h>

#include <string>

#include "compiled.hpp"

using velmor::testing::Compiled;
namespace load = velmor::load;

namespace {

struct Case {
    const char* body;
    load::Version version;
    const char* expected;  // only the XSD1302 lines
};

std::string group_lines(const Compiled& c) {
    std::string out;
    for (const auto& d : c.c.diagnostics.items) {
        // The build's warnings about approximate models have their own tests.
        if (d.code != velmor::diagnostics::DiagCode::XSD1302 || !d.is_error()) continue;
        out += d.message;
        for (const auto& span : d.spans) out += " @" + std::to_string(span.line) + (span.label ? "(" + *span.label + ")" : "");
        out += " | " + d.help.value_or("") + "\n";
    }
    return out;
}

constexpr auto V10 = load::Version::Xsd10;
constexpr auto V11 = load::Version::Xsd11;

const Case kCases[] = {
    {"<xs:complexType name='T'><xs:all><xs:element name='a' maxOccurs='2'/></xs:all></xs:complexType>", V10,
     "a member of an `xs:all` may not have `maxOccurs` greater than 1 @1 | XSD 1.1 lifted this; in 1.0 an `xs:all` "
     "member occurs at most once\n"},
    {"<xs:complexType name='T'><xs:all><xs:element name='a' maxOccurs='2'/></xs:all></xs:complexType>", V11, ""},
    {"<xs:complexType name='T'><xs:all maxOccurs='unbounded'><xs:element name='a'/></xs:all></xs:complexType>", V11,
     "an `xs:all` group may not have `maxOccurs` greater than 1 @1 | an `xs:all` matches its members in any order, "
     "which cannot be repeated\n"},
    {"<xs:complexType name='T'><xs:all minOccurs='0' maxOccurs='0'><xs:element name='a'/></xs:all></xs:complexType>", V10,
     "an `xs:all` group must have `maxOccurs` 1 in XSD 1.0 @1 | an `xs:all` occurs once; XSD 1.1 also allows 0, "
     "leaving the content empty\n"},
    {"<xs:complexType name='T'><xs:all minOccurs='0' maxOccurs='0'><xs:element name='a'/></xs:all></xs:complexType>", V11,
     ""},
    {"<xs:group name='G'><xs:all><xs:element name='a'/></xs:all></xs:group>"
     "<xs:complexType name='T'><xs:group ref='t:G' maxOccurs='2'/></xs:complexType>",
     V10, ""},
    {"<xs:complexType name='T'><xs:sequence><xs:all><xs:element name='a'/></xs:all></xs:sequence></xs:complexType>",
     V11,
     "an `xs:all` group may only be a complex type's whole content model, or a named group definition @1 | an "
     "`xs:all` cannot sit inside an `xs:sequence` or an `xs:choice`\n"},
    {"<xs:complexType name='T'><xs:all><xs:all><xs:element name='a'/></xs:all></xs:all></xs:complexType>", V10,
     "an `xs:all` group may not appear inside another `xs:all` in XSD 1.0 @1 | nesting an `xs:all` needs XSD 1.1\n"},
    {"<xs:complexType name='T'><xs:all><xs:all><xs:element name='a'/></xs:all></xs:all></xs:complexType>", V11, ""},
    {"<xs:complexType name='T'><xs:all><xs:all minOccurs='0'><xs:element name='a'/></xs:all></xs:all>"
     "</xs:complexType>",
     V11,
     "an `xs:all` group nested in another `xs:all` must have `minOccurs` and `maxOccurs` of 1 @1 | XSD 1.1 allows "
     "the nesting, but only for exactly one occurrence\n"},
    {"<xs:group name='S'>\n<xs:sequence><xs:element name='b'/></xs:sequence></xs:group>\n"
     "<xs:complexType name='T'><xs:all><xs:group ref='t:S'/></xs:all></xs:complexType>",
     V11,
     "`{urn:t}S` is referenced inside an `xs:all`, but it is not an `xs:all` group @3 @1(defined here) | only an "
     "`xs:all` group may be referenced from inside an `xs:all`\n"},
    {"<xs:group name='A'><xs:all><xs:element name='b'/></xs:all></xs:group>"
     "<xs:complexType name='T'><xs:all><xs:group ref='t:A' minOccurs='0'/></xs:all></xs:complexType>",
     V11,
     "`{urn:t}A` is referenced inside an `xs:all`, so it must occur exactly once @1 | `minOccurs` and `maxOccurs` "
     "must both be 1 on the reference\n"},
    {"<xs:group name='S'><xs:sequence><xs:element name='b'/></xs:sequence></xs:group>"
     "<xs:complexType name='T'><xs:all><xs:group ref='t:S'/></xs:all></xs:complexType>",
     V10, ""},
    // An unused definition is still walked; its diagnostics come before the types'.
    {"<xs:complexType name='T'><xs:all><xs:element name='a' maxOccurs='2'/></xs:all></xs:complexType>\n"
     "<xs:group name='G'><xs:all><xs:element name='b' maxOccurs='3'/></xs:all></xs:group>",
     V10,
     "a member of an `xs:all` may not have `maxOccurs` greater than 1 @2 | XSD 1.1 lifted this; in 1.0 an `xs:all` "
     "member occurs at most once\n"
     "a member of an `xs:all` may not have `maxOccurs` greater than 1 @1 | XSD 1.1 lifted this; in 1.0 an `xs:all` "
     "member occurs at most once\n"},
    // Depth first: the sequence's own finding, then what lies inside the misplaced group.
    {"<xs:complexType name='T'><xs:choice><xs:sequence><xs:all>\n<xs:all><xs:element name='a'/></xs:all>"
     "</xs:all></xs:sequence><xs:element name='z'/></xs:choice></xs:complexType>",
     V10,
     "an `xs:all` group may only be a complex type's whole content model, or a named group definition @1 | an "
     "`xs:all` cannot sit inside an `xs:sequence` or an `xs:choice`\n"
     "an `xs:all` group may not appear inside another `xs:all` in XSD 1.0 @2 | nesting an `xs:all` needs XSD 1.1\n"},
};

}  // namespace

TEST(GroupChecks, AllGroupPlacementAndOccurrence) {
    for (const Case& k : kCases) {
        const Compiled c(k.body, false, k.version);
        EXPECT_EQ(group_lines(c), k.expected) << k.body;
    }
}

TEST(GroupChecks, DeeplyNestedGroupsNeedNoDeepStack) {
    std::string body = "<xs:complexType name='T'>";
    for (int i = 0; i < 200; ++i) body += "<xs:sequence>";
    body += "<xs:all><xs:element name='a'/></xs:all>";
    for (int i = 0; i < 200; ++i) body += "</xs:sequence>";
    body += "</xs:complexType>";
    const Compiled c(body);
    EXPECT_EQ(group_lines(c),
              "an `xs:all` group may only be a complex type's whole content model, or a named group definition @1 | "
              "an `xs:all` cannot sit inside an `xs:sequence` or an `xs:choice`\n");
}
