// Simple content settled from the base chain, derivation cycles, list and union cycles, and
// substitution groups closed.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "compiled.hpp"

using velmor::testing::Compiled;
namespace model = velmor::model;
namespace datatypes = velmor::datatypes;

namespace {

// Builds a built-in type's id straight from its enum value, so a resolved id can be compared with
// a built-in without a lookup.
model::TypeId builtin(datatypes::Builtin b) { return model::TypeId(static_cast<std::uint32_t>(b)); }

// Returns the simple type that a complex type's content settled on. std::get throws if the content
// is not Simple, which fails the test instead of reading another alternative.
model::TypeId simple_content(const Compiled& c, std::string_view type) {
    return std::get<model::ContentType::Simple>(c.complex(type).content_type.value).type;
}

// Each call emits one type ending in a newline, so the n-th call in a body sits on line n. This is
// why the chain case expects F at @6 and G at @7.
std::string extension(const std::string& name, const std::string& base) {
    return "<xs:complexType name='" + name + "'><xs:complexContent><xs:extension base='t:" + base +
           "'/></xs:complexContent></xs:complexType>\n";
}

}  // namespace

TEST(SimpleContent, InheritedThroughAChain) {
    // D comes before C, B and A, so D's base is met before it is settled. L restricts ListBase,
    // which is declared after it, and Bare has an empty xs:simpleContent.
    const Compiled c(
        "<xs:complexType name='D'><xs:simpleContent><xs:extension base='t:C'/></xs:simpleContent></xs:complexType>"
        "<xs:complexType name='A'><xs:simpleContent><xs:extension base='xs:decimal'/></xs:simpleContent>"
        "</xs:complexType>"
        "<xs:complexType name='B'><xs:simpleContent><xs:restriction base='t:A'><xs:maxInclusive value='9'/>"
        "</xs:restriction></xs:simpleContent></xs:complexType>"
        "<xs:complexType name='C'><xs:simpleContent><xs:restriction base='t:B'><xs:minInclusive value='1'/>"
        "</xs:restriction></xs:simpleContent></xs:complexType>"
        "<xs:complexType name='L'><xs:simpleContent><xs:restriction base='t:ListBase'><xs:length value='2'/>"
        "</xs:restriction></xs:simpleContent></xs:complexType>"
        "<xs:complexType name='ListBase'><xs:simpleContent><xs:extension base='xs:NMTOKENS'/></xs:simpleContent>"
        "</xs:complexType>"
        "<xs:complexType name='Bare'><xs:simpleContent/></xs:complexType>");
    // Bare alone yields both errors: first the missing derivation element, then the failed
    // restriction check against anyType, its default base.
    EXPECT_EQ(c.diagnostics(),
              "error XSD1009 @1 `xs:simpleContent` lacks `xs:restriction` or `xs:extension`\n"
              "error XSD1310 @1 `{urn:t}Bare` does not restrict its base `{http://www.w3.org/2001/XMLSchema}anyType`: "
              "simple content restricting mixed content needs an `xs:simpleType`\n");
    // A extends xs:decimal without facets, so its content is decimal itself rather than a new
    // type.
    EXPECT_EQ(simple_content(c, "A"), builtin(datatypes::Builtin::Decimal));
    // The anonymous type of a restriction with facets: its base is where the walk ends.
    const model::TypeId b = simple_content(c, "B");
    // The facet on B's restriction makes a fresh unnamed simple type whose base is decimal.
    EXPECT_EQ(c.simple(b).name, std::nullopt);
    EXPECT_EQ(c.simple(b).base, builtin(datatypes::Builtin::Decimal));
    EXPECT_EQ(c.simple(b).variety, model::Variety::Atomic);
    EXPECT_EQ(c.simple(b).primitive, datatypes::Builtin::Decimal);
    const model::TypeId cc = simple_content(c, "C");
    // C's facet builds on B's anonymous type rather than on decimal, while the primitive stays
    // Decimal through both links.
    EXPECT_EQ(c.simple(cc).base, b);
    EXPECT_EQ(c.simple(cc).primitive, datatypes::Builtin::Decimal);
    // Read before its base, an extension still ends at the type its base settled on.
    EXPECT_EQ(simple_content(c, "D"), cc);
    // L restricts content that is NMTOKENS with a length facet. Its anonymous type is therefore a
    // list whose item type is NMTOKEN.
    const model::TypeId l = simple_content(c, "L");
    EXPECT_EQ(c.simple(l).variety, model::Variety::List);
    EXPECT_EQ(c.simple(l).item_type, builtin(datatypes::Builtin::NmToken));
    // No derivation element: the base stays anyType, where the walk ends.
    EXPECT_EQ(c.complex("Bare").base, model::TypeId(0));
    // Bare's content settles on the same id, 0, as its base.
    EXPECT_EQ(simple_content(c, "Bare"), model::TypeId(0));
}

TEST(SimpleContent, EveryLinkOfALongChainIsSettled) {
    // T0 extends T1 extends ... T69 extends xs:string, each read before its base.
    std::string body;
    // T69 extends xs:string, and every other T_k names T_{k+1}, so each type is read before its
    // base. All 70 must still end at String.
    for (int k = 0; k < 70; ++k) {
        const std::string base = k == 69 ? "xs:string" : "t:T" + std::to_string(k + 1);
        body += "<xs:complexType name='T" + std::to_string(k) + "'><xs:simpleContent><xs:extension base='" + base +
                "'/></xs:simpleContent></xs:complexType>";
    }
    const Compiled c(body);
    EXPECT_EQ(c.diagnostics(), "");
    // Checks the first two links and the last two; every one must resolve to String with no
    // diagnostics.
    for (const char* name : {"T0", "T1", "T68", "T69"}) {
        EXPECT_EQ(simple_content(c, name), builtin(datatypes::Builtin::String)) << name;
    }
}

TEST(Cycles, EveryTypeOnADerivationCycleIsReportedOnceUnderItsOwnName) {
    struct Case {
        const char* name;
        std::string body;
        const char* diagnostics;
    };
    // Cases give the expected diagnostic order, not just the set. In the chain case the searches
    // report F and G first, then the rest of the cycle, C, D and E, in line order. A and B, which
    // only lead into the cycle, are never reported.
    const std::vector<Case> cases = {
        {"two types extending each other", extension("A", "B") + extension("B", "A"),
         "error XSD1203 @1 type `{urn:t}A` is derived from itself\n"
         "error XSD1203 @2 type `{urn:t}B` is derived from itself\n"},
        {"a type that is its own base", extension("A", "A"),
         "error XSD1203 @1 type `{urn:t}A` is derived from itself\n"},
        // A and B lead into the cycle C D E F G; the search from A meets at F, from B at G.
        {"a chain leading into a cycle",
         extension("A", "B") + extension("B", "C") + extension("C", "D") + extension("D", "E") +
             extension("E", "F") + extension("F", "G") + extension("G", "C"),
         "error XSD1203 @6 type `{urn:t}F` is derived from itself\n"
         "error XSD1203 @7 type `{urn:t}G` is derived from itself\n"
         "error XSD1203 @3 type `{urn:t}C` is derived from itself\n"
         "error XSD1203 @4 type `{urn:t}D` is derived from itself\n"
         "error XSD1203 @5 type `{urn:t}E` is derived from itself\n"},
        {"simple types restricting each other",
         "<xs:simpleType name='S'><xs:restriction base='t:R'/></xs:simpleType>\n"
         "<xs:simpleType name='R'><xs:restriction base='t:S'/></xs:simpleType>",
         "error XSD1203 @1 type `{urn:t}S` is derived from itself\n"
         "error XSD1203 @2 type `{urn:t}R` is derived from itself\n"},
    };
    for (const Case& c : cases) {
        // Each body is compiled both without and with the second constructor argument set, and
        // must give identical diagnostics both times.
        for (const bool lax : {false, true}) {
            const Compiled compiled(c.body, lax);
            EXPECT_EQ(compiled.diagnostics(), c.diagnostics) << c.name;
        }
    }
}

TEST(Cycles, AListOrUnionThatContainsItselfIsReportedOnce) {
    struct Case {
        const char* name;
        const char* body;
        const char* diagnostics;
    };
    const char* help = "a list cannot have itself as its item type, nor a union as a member";
    // In the third case Outer is a list of V but lies outside the cycle, so only V, where the
    // search entered, is reported. V naming U twice still gives one report. In the last case the
    // U/L cycle and the self-list M are found separately.
    const std::vector<Case> cases = {
        {"a list of itself", "<xs:simpleType name='L'><xs:list itemType='t:L'/></xs:simpleType>",
         "error XSD1203 @1 simple type `{urn:t}L` contains itself\n"},
        {"two unions that are members of each other, named where the search entered",
         "<xs:simpleType name='U'><xs:union memberTypes='xs:int t:V'/></xs:simpleType>\n"
         "<xs:simpleType name='V'><xs:union memberTypes='t:U'/></xs:simpleType>",
         "error XSD1203 @1 simple type `{urn:t}U` contains itself\n"},
        {"entered from outside the cycle",
         "<xs:simpleType name='Outer'><xs:list itemType='t:V'/></xs:simpleType>\n"
         "<xs:simpleType name='U'><xs:union memberTypes='t:V'/></xs:simpleType>\n"
         "<xs:simpleType name='V'><xs:union memberTypes='t:U t:U'/></xs:simpleType>",
         "error XSD1203 @3 simple type `{urn:t}V` contains itself\n"},
        {"a union with a list of it, and a list of itself beside them",
         "<xs:simpleType name='U'><xs:union memberTypes='t:L'/></xs:simpleType>\n"
         "<xs:simpleType name='L'><xs:list itemType='t:U'/></xs:simpleType>\n"
         "<xs:simpleType name='M'><xs:list itemType='t:M'/></xs:simpleType>",
         "error XSD1203 @1 simple type `{urn:t}U` contains itself\n"
         "error XSD1203 @3 simple type `{urn:t}M` contains itself\n"},
    };
    for (const Case& c : cases) {
        const Compiled compiled(c.body);
        EXPECT_EQ(compiled.diagnostics(), c.diagnostics) << c.name;
        for (const auto& d : compiled.c.diagnostics.items) EXPECT_EQ(d.help, help);
    }
}

TEST(Cycles, DiagnosticsComeInPassOrder) {
    // Diagnostics follow pass order, not line order: the prefix error (@6), the missing type (@5),
    // the attribute group (@4), then the derivation cycle (@1, @2), then the list (@3).
    const Compiled c(
        extension("A", "B") + extension("B", "A") +
        "<xs:simpleType name='L'><xs:list itemType='t:L'/></xs:simpleType>\n"
        "<xs:attributeGroup name='G'><xs:attributeGroup ref='t:G'/></xs:attributeGroup>\n"
        "<xs:element name='e' type='t:Missing'/>\n"
        "<xs:element name='p' type='p:x'/>");
    EXPECT_EQ(c.diagnostics(),
              "error XSD1005 @6 undeclared namespace prefix `p` in `p:x`\n"
              "error XSD1201 @5 no type named `{urn:t}Missing`\n"
              "error XSD1203 @4 attribute group `{urn:t}G` references itself\n"
              "error XSD1203 @1 type `{urn:t}A` is derived from itself\n"
              "error XSD1203 @2 type `{urn:t}B` is derived from itself\n"
              "error XSD1203 @3 simple type `{urn:t}L` contains itself\n");
}

TEST(SubstitutionGroups, MembersAreFoundThroughOtherMembersAndAbstractOnesLeftOut) {
    struct Case {
        const char* name;
        const char* body;
        // Members are one space-separated string. "none" marks an element that heads no group, and
        // "" marks a head whose only members are abstract.
        std::vector<std::pair<const char*, const char*>> members;  // head, members
    };
    // In the first case abstract A is left out of H's list, but its member C appears. In the third
    // case B1 comes before A1 because B, found last, is searched first.
    const std::vector<Case> cases = {
        {"an abstract member's own members stand in for it",
         "<xs:element name='H'/><xs:element name='A' abstract='true' substitutionGroup='t:H'/>"
         "<xs:element name='B' substitutionGroup='t:H'/><xs:element name='C' substitutionGroup='t:A'/>",
         {{"H", "B C"}, {"A", "C"}, {"B", "none"}, {"C", "none"}}},
        {"an abstract head with only abstract members",
         "<xs:element name='H' abstract='true'/><xs:element name='A' abstract='true' substitutionGroup='t:H'/>",
         {{"H", ""}}},
        {"depth first, the last member found searched first",
         "<xs:element name='H'/><xs:element name='A' substitutionGroup='t:H'/>"
         "<xs:element name='B' substitutionGroup='t:H'/><xs:element name='A1' substitutionGroup='t:A'/>"
         "<xs:element name='B1' substitutionGroup='t:B'/>",
         {{"H", "A B B1 A1"}}},
        // The ring is refused; the members are still closed, so nothing after it loops.
        {"a cycle back to the head lists the head",
         "<xs:element name='H' substitutionGroup='t:X'/><xs:element name='X' substitutionGroup='t:H'/>",
         {{"H", "X H"}, {"X", "H X"}}},
    };
    for (const Case& c : cases) {
        const Compiled compiled(c.body);
        // Only the ring case expects a diagnostic, chosen by its name prefix, so renaming that
        // case changes what is expected.
        const bool ring = std::string(c.name).starts_with("a cycle");
        EXPECT_EQ(compiled.diagnostics(),
                  ring ? "error XSD1203 @1 element `{urn:t}X` is in a circular substitution group through `{urn:t}H`\n"
                       : "")
            << c.name;
        // Each head's closed member list is checked, and the case and head are named on failure.
        for (const auto& [head, members] : c.members) {
            EXPECT_EQ(compiled.members(head), members) << c.name << " " << head;
        }
    }
    // Heads enter the map in the order elements first name them.
    const Compiled order("<xs:element name='a' substitutionGroup='t:y'/><xs:element name='b' substitutionGroup='t:x'/>"
                         "<xs:element name='x'/><xs:element name='y'/>");
    // x is declared before y, but a names y first, so y must be the first head the map yields.
    ASSERT_EQ(order.s().substitution_groups.size(), 2u);
    EXPECT_EQ(order.s().substitution_groups.begin()->first, order.element("y"));
    // A schema with no substitutionGroup attribute leaves the map empty.
    EXPECT_TRUE(Compiled("<xs:element name='e'/>").s().substitution_groups.empty());
}
