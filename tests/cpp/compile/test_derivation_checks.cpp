// Every derivation step against the `final` of the type it derives from.
#include <gtest/gtest.h>

#include <string>

#include "compiled.hpp"

using velmor::testing::Compiled;

namespace {

// Pairs one schema body with the exact XSD1309 text it must produce. An empty expected string
// means the body must raise no such diagnostic.
struct Case {
    const char* body;
    const char* expected;  // only the XSD1309 lines: message, span lines, help
};

// Keeps only XSD1309 diagnostics, so other findings in a body cannot upset the comparison. Each
// becomes its message, then " @" plus the line of every span, then " | " and the help (empty when
// absent), then a newline. For example, the first case gives "{urn:t}D cannot derive from {urn:t}B
// by extension @2 | its `final` forbids extension\n".
std::string derivation_lines(const Compiled& c) {
    std::string out;
    for (const auto& d : c.c.diagnostics.items) {
        if (d.code != velmor::diagnostics::DiagCode::XSD1309) continue;
        out += d.message;
        for (const auto& span : d.spans) out += " @" + std::to_string(span.line);
        out += " | " + d.help.value_or("") + "\n";
    }
    return out;
}

const Case kCases[] = {
    {"<xs:complexType name='B' final='extension'/>\n"
     "<xs:complexType name='D'><xs:complexContent><xs:extension base='t:B'/></xs:complexContent></xs:complexType>",
     "{urn:t}D cannot derive from {urn:t}B by extension @2 | its `final` forbids extension\n"},
    {"<xs:complexType name='B' final='restriction'/>\n"
     "<xs:complexType name='D'><xs:complexContent><xs:extension base='t:B'/></xs:complexContent></xs:complexType>",
     ""},
    {"<xs:complexType name='B' final='#all'/>\n"
     "<xs:complexType name='D'><xs:complexContent><xs:restriction base='t:B'/></xs:complexContent>"
     "</xs:complexType>",
     "{urn:t}D cannot derive from {urn:t}B by restriction @2 | its `final` forbids restriction\n"},
    {"<xs:simpleType name='I' final='list'><xs:restriction base='xs:int'/></xs:simpleType>\n"
     "<xs:simpleType name='L'><xs:list itemType='t:I'/></xs:simpleType>\n"
     "<xs:simpleType name='R'><xs:restriction base='t:I'/></xs:simpleType>",
     "{urn:t}L cannot derive from {urn:t}I by list @2 | its `final` forbids list\n"},
    {"<xs:simpleType name='A' final='union'><xs:restriction base='xs:int'/></xs:simpleType>"
     "<xs:simpleType name='B' final='union list'><xs:restriction base='xs:date'/></xs:simpleType>\n"
     "<xs:simpleType name='U'><xs:union memberTypes='t:A xs:string t:B'/></xs:simpleType>",
     "{urn:t}U cannot derive from {urn:t}A by union @2 | its `final` forbids union\n"
     "{urn:t}U cannot derive from {urn:t}B by union @2 | its `final` forbids union\n"},
    // The anonymous deriving type is named by the words messages use for it.
    {"<xs:simpleType name='S' final='restriction'><xs:restriction base='xs:string'/></xs:simpleType>\n"
     "<xs:element name='e'><xs:simpleType><xs:restriction base='t:S'/></xs:simpleType></xs:element>",
     "an anonymous type cannot derive from {urn:t}S by restriction @2 | its `final` forbids restriction\n"},
    // A union among its own members is not checked against itself.
    {"<xs:simpleType name='U' final='union'><xs:union memberTypes='t:U xs:int'/></xs:simpleType>", ""},
    // A restriction of a list is a restriction step, checked against its base.
    {"<xs:simpleType name='L' final='restriction'><xs:list itemType='xs:int'/></xs:simpleType>\n"
     "<xs:simpleType name='R'><xs:restriction base='t:L'/></xs:simpleType>",
     "{urn:t}R cannot derive from {urn:t}L by restriction @2 | its `final` forbids restriction\n"},
};

}  // namespace

TEST(DerivationChecks, FinalForbidsTheStep) {
    // Every case is compiled on its own, and the body is streamed on failure so the failing case
    // can be identified.
    for (const Case& k : kCases) {
        const Compiled c(k.body);
        EXPECT_EQ(derivation_lines(c), k.expected) << k.body;
    }
}
