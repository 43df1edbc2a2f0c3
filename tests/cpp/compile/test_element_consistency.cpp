// Element Declarations Consistent: elements of one name in one content model, written there,
// reached through groups and base types, or standing in for a head, share one top-level type.
#include <gtest/gtest.h>

#include <string>

#include "compile/checks/element_consistency.hpp"
#include "compiled.hpp"

using velmor::testing::Compiled;
namespace load = velmor::load;
using velmor::diagnostics::DiagCode;

namespace {

constexpr auto V10 = load::Version::Xsd10;
constexpr auto V11 = load::Version::Xsd11;

// The XSD1303 findings of the compile passes: message, labelled lines, help once at the end.
std::string consistency_lines(const velmor::Compilation& c) {
    std::string out;
    std::string help;
    for (const auto& d : c.diagnostics.items) {
        if (d.code != DiagCode::XSD1303) continue;
        out += std::string(d.is_error() ? "" : "warning: ") + d.message;
        for (const auto& span : d.spans) out += " @" + std::to_string(span.line) + (span.label ? "(" + *span.label + ")" : "");
        out += "\n";
        help = d.help.value_or("");
    }
    return out.empty() ? out : out + "| " + help + "\n";
}

const std::string kHelp =
    "| by Element Declarations Consistent, every element of one name in a content model has the same top-level "
    "type\n";

struct Case {
    const char* body;
    const char* expected;
    bool qualified = true;  // elementFormDefault
};

// The same verdicts under both versions.
const Case kCases[] = {
    // Directly, in one sequence: different named types, named and anonymous, two anonymous ones.
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='e' type='xs:int'/>\n"
     "<xs:element name='e' type='xs:string'/></xs:sequence></xs:complexType>",
     "`{urn:t}T` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}string` @1 @2(one declaration) @3(the other)\n"},
    {"<xs:complexType name='T'><xs:sequence><xs:element name='e' type='xs:int'/>"
     "<xs:element name='f'/><xs:element name='e' type='xs:int'/></xs:sequence></xs:complexType>",
     ""},
    {"<xs:simpleType name='S'><xs:restriction base='xs:int'/></xs:simpleType>\n"
     "<xs:element name='r'><xs:complexType><xs:choice><xs:element name='e' type='t:S'/>\n"
     "<xs:element name='e'><xs:simpleType><xs:restriction base='xs:int'/></xs:simpleType></xs:element>"
     "</xs:choice></xs:complexType></xs:element>",
     "an anonymous type holds two elements named `{urn:t}e` of different types, `{urn:t}S` and an anonymous "
     "type @2 @2(one declaration) @3(the other)\n"},
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='e'><xs:complexType/></xs:element>\n"
     "<xs:element name='e'><xs:complexType/></xs:element></xs:sequence></xs:complexType>",
     "`{urn:t}T` holds two elements named `{urn:t}e` of different anonymous types @1 @2(one declaration) "
     "@3(the other)\n"},
    // Indirectly: inside nested groups; a reference against a local declaration of its name.
    {"<xs:element name='e' type='xs:int'/>\n"
     "<xs:complexType name='T'><xs:sequence><xs:element ref='t:e'/><xs:choice><xs:sequence>\n"
     "<xs:element name='e' type='xs:string' maxOccurs='2'/></xs:sequence></xs:choice></xs:sequence>"
     "</xs:complexType>",
     "`{urn:t}T` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}string` @2 @1(one declaration) @3(the other)\n"},
    {"<xs:element name='e' type='xs:int'/>"
     "<xs:complexType name='T'><xs:sequence><xs:element ref='t:e'/><xs:element ref='t:e'/></xs:sequence>"
     "</xs:complexType>",
     ""},
    // One group referenced twice holds one declaration, met twice.
    {"<xs:group name='G'><xs:sequence><xs:element name='e'><xs:complexType/></xs:element></xs:sequence></xs:group>"
     "<xs:complexType name='T'><xs:sequence><xs:group ref='t:G'/><xs:group ref='t:G'/></xs:sequence>"
     "</xs:complexType>",
     ""},
    // A group that no type uses is checked; its users do not repeat what it reports.
    {"<xs:group name='G'>\n<xs:choice><xs:element name='e' type='xs:int'/>"
     "<xs:element name='e' type='xs:date'/></xs:choice></xs:group>\n"
     "<xs:complexType name='T'><xs:sequence><xs:group ref='t:G'/></xs:sequence></xs:complexType>"
     "<xs:complexType name='U'><xs:group ref='t:G'/></xs:complexType>",
     "group `{urn:t}G` holds two elements named `{urn:t}e` of different types, "
     "`{http://www.w3.org/2001/XMLSchema}int` and `{http://www.w3.org/2001/XMLSchema}date` @1 @2(one declaration) "
     "@2(the other)\n"},
    // Two groups that are fine alone clash where one content model holds both, and where a group
    // holds both.
    {"<xs:group name='A'><xs:sequence>\n<xs:element name='e' type='xs:int'/></xs:sequence></xs:group>"
     "<xs:group name='B'><xs:sequence>\n<xs:element name='e' type='xs:long'/></xs:sequence></xs:group>\n"
     "<xs:complexType name='T'><xs:sequence><xs:group ref='t:A'/><xs:group ref='t:B'/></xs:sequence>"
     "</xs:complexType>\n"
     "<xs:group name='AB'><xs:choice><xs:group ref='t:A'/><xs:group ref='t:B'/></xs:choice></xs:group>",
     "group `{urn:t}AB` holds two elements named `{urn:t}e` of different types, "
     "`{http://www.w3.org/2001/XMLSchema}int` and `{http://www.w3.org/2001/XMLSchema}long` @5 @2(one declaration) "
     "@3(the other)\n"
     "`{urn:t}T` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}long` @4 @2(one declaration) @3(the other)\n"},
    // An extension's content is its base's followed by its own: the extension that adds the
    // clash has it, the base does not, and the extensions below it do not repeat it unless they
    // add another element of the name.
    {"<xs:complexType name='B'><xs:sequence><xs:element name='e' type='xs:int'/></xs:sequence></xs:complexType>\n"
     "<xs:complexType name='D'><xs:complexContent><xs:extension base='t:B'><xs:sequence>"
     "<xs:element name='e' type='xs:string'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>\n"
     "<xs:complexType name='E'><xs:complexContent><xs:extension base='t:D'><xs:sequence>"
     "<xs:element name='f'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>\n"
     "<xs:complexType name='F'><xs:complexContent><xs:extension base='t:E'/></xs:complexContent>"
     "</xs:complexType>\n"
     "<xs:complexType name='G'><xs:complexContent><xs:extension base='t:F'><xs:sequence>"
     "<xs:element name='e' type='xs:int'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>\n"
     "<xs:complexType name='H'><xs:complexContent><xs:extension base='t:B'><xs:sequence>"
     "<xs:element name='e' type='xs:int'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>",
     "`{urn:t}D` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}string` @2 @1(one declaration) @2(the other)\n"
     "`{urn:t}G` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}string` @5 @1(one declaration) @2(the other)\n"},
    // A restriction's content stands alone.
    {"<xs:complexType name='B'><xs:choice><xs:element name='e' type='xs:int'/><xs:element name='f'/></xs:choice>"
     "</xs:complexType>"
     "<xs:complexType name='D'><xs:complexContent><xs:restriction base='t:B'><xs:choice>"
     "<xs:element name='f'/></xs:choice></xs:restriction></xs:complexContent></xs:complexType>",
     ""},
    // Implicitly: a member of a head in the model, however deep in the group, against a local
    // declaration of its name, whichever comes first and whether the base or the extension
    // holds it.
    {"<xs:element name='h' type='xs:string'/><xs:element name='m' type='xs:string' substitutionGroup='t:h'/>\n"
     "<xs:element name='e' type='xs:token' substitutionGroup='t:m'/>\n"
     "<xs:complexType name='T'><xs:sequence><xs:element name='e' type='xs:int'/><xs:element ref='t:h'/>"
     "</xs:sequence></xs:complexType>\n"
     "<xs:complexType name='B'><xs:sequence><xs:element ref='t:h'/></xs:sequence></xs:complexType>\n"
     "<xs:complexType name='D'><xs:complexContent><xs:extension base='t:B'><xs:sequence>"
     "<xs:element name='e' type='xs:int'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>\n"
     "<xs:complexType name='C'><xs:sequence><xs:element name='e' type='xs:int'/></xs:sequence></xs:complexType>\n"
     "<xs:complexType name='X'><xs:complexContent><xs:extension base='t:C'><xs:sequence>"
     "<xs:element ref='t:m'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>",
     "`{urn:t}T` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}token`, the second through the substitution group of `{urn:t}h` @3 "
     "@3(one declaration) @2(the other)\n"
     "`{urn:t}D` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}token`, the second through the substitution group of `{urn:t}h` @5 "
     "@5(one declaration) @2(the other)\n"
     "`{urn:t}X` holds two elements named `{urn:t}e` of different types, `{http://www.w3.org/2001/XMLSchema}int` "
     "and `{http://www.w3.org/2001/XMLSchema}token`, the second through the substitution group of `{urn:t}m` @7 "
     "@6(one declaration) @2(the other)\n"},
    // A member of the type the local declaration has is no clash, nor is a local declaration of
    // no namespace beside a member of the target namespace.
    {"<xs:element name='h' type='xs:int'/><xs:element name='e' type='xs:int' substitutionGroup='t:h'/>"
     "<xs:complexType name='T'><xs:sequence><xs:element name='e' type='xs:int'/><xs:element ref='t:h'/>"
     "</xs:sequence></xs:complexType>",
     ""},
    {"<xs:element name='h' type='xs:int'/><xs:element name='g' type='xs:int' substitutionGroup='t:h'/>"
     "<xs:complexType name='U'><xs:sequence><xs:element name='g' type='xs:string'/><xs:element ref='t:h'/>"
     "</xs:sequence></xs:complexType>",
     "", false},
};

}  // namespace

TEST(ElementConsistency, OneTypePerNameInAContentModel) {
    for (const Case& k : kCases) {
        for (const load::Version version : {V10, V11}) {
            const Compiled c(k.body, false, version, k.qualified ? "elementFormDefault='qualified'" : "");
            const std::string expected = *k.expected ? k.expected + kHelp : "";
            EXPECT_EQ(consistency_lines(c.c), expected) << k.body;
        }
    }
}

TEST(ElementConsistency, AbstractMembersCountFromXsd11) {
    // Under 1.0 an abstract element is left out of its head's group; under 1.1 it belongs to it.
    const char* body =
        "<xs:element name='h' type='xs:string'/>\n"
        "<xs:element name='e' type='xs:string' abstract='true' substitutionGroup='t:h'/>\n"
        "<xs:complexType name='T'><xs:sequence><xs:element ref='t:h'/><xs:element name='e' type='xs:int'/>"
        "</xs:sequence></xs:complexType>";
    EXPECT_EQ(consistency_lines(Compiled(body, false, V10, "elementFormDefault='qualified'").c), "");
    EXPECT_EQ(consistency_lines(Compiled(body, false, V11, "elementFormDefault='qualified'").c),
              "`{urn:t}T` holds two elements named `{urn:t}e` of different types, "
              "`{http://www.w3.org/2001/XMLSchema}int` and `{http://www.w3.org/2001/XMLSchema}string`, the second "
              "through the substitution group of `{urn:t}h` @3 @3(one declaration) @2(the other)\n" +
                  kHelp);
}

TEST(ElementConsistency, LaxBuildsReportItAsAnError) {
    const Compiled c("<xs:complexType name='T'><xs:sequence><xs:element name='e' type='xs:int'/>"
                     "<xs:element name='e' type='xs:string'/></xs:sequence></xs:complexType>",
                     true);
    EXPECT_EQ(c.c.diagnostics.error_count(), 1u) << c.diagnostics();
}

TEST(ElementConsistency, EachExtensionReportsTheClashItAdds) {
    // 300 extensions, each adding one element of the name the first one declares with another
    // type: every link clashes with the first, and each is reported once, by itself.
    constexpr int kLinks = 300;
    std::string chain = "<xs:complexType name='T0'><xs:sequence><xs:element name='e' type='xs:int'/>"
                        "</xs:sequence></xs:complexType>";
    for (int k = 1; k < kLinks; ++k) {
        chain += "<xs:complexType name='T" + std::to_string(k) + "'><xs:complexContent><xs:extension base='t:T" +
                 std::to_string(k - 1) + "'><xs:sequence><xs:element name='e' type='xs:string'/></xs:sequence>" +
                 "</xs:extension></xs:complexContent></xs:complexType>";
    }
    const Compiled long_chain(chain);
    std::size_t clashes = 0;
    for (const auto& d : long_chain.c.diagnostics.items) clashes += d.code == DiagCode::XSD1303 ? 1 : 0;
    EXPECT_EQ(clashes, static_cast<std::size_t>(kLinks - 1));
}

TEST(ElementConsistency, PastItsWorkLimitTheCheckStopsWithAWarning) {
    // Named groups each holding the one before: group k's check walks 2 * (k + 1) particles, the
    // first k + 1 groups (k + 1) * (k + 2) in all, past 1,000 at G31. The check stops there with one
    // warning; the finding of G0 before it is kept.
    std::string groups = "<xs:group name='G0'><xs:sequence><xs:element name='a' type='xs:int'/>"
                         "<xs:element name='a' type='xs:date'/></xs:sequence></xs:group>";
    for (int k = 1; k < 200; ++k) {
        groups += "<xs:group name='G" + std::to_string(k) + "'><xs:sequence><xs:group ref='t:G" +
                  std::to_string(k - 1) + "'/><xs:element name='e" + std::to_string(k) + "'/></xs:sequence></xs:group>";
    }
    const Compiled nested(groups);
    const auto found = velmor::consistency::check_all(nested.s(), 1'000);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].is_error());
    EXPECT_EQ(found[1].severity, velmor::diagnostics::Severity::Warning);
    EXPECT_EQ(found[1].message,
              "the check of Element Declarations Consistent stopped at its limit of 1000 steps, at group `{urn:t}G31`; "
              "the content models after it were not compared");
    EXPECT_EQ(velmor::consistency::check_all(nested.s()).size(), 1u);

    // The limit can run out before any content model, while the heads of the members are found.
    const Compiled members("<xs:element name='h'/><xs:element name='m' substitutionGroup='t:h'/>"
                           "<xs:complexType name='T'><xs:sequence><xs:element name='m' type='xs:int'/>"
                           "</xs:sequence></xs:complexType>",
                           false, V10, "elementFormDefault='qualified'");
    const auto early = velmor::consistency::check_all(members.s(), 0);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].message,
              "the check of Element Declarations Consistent stopped at its limit of 0 steps, at the heads of "
              "`{urn:t}m`; the content models after it were not compared");
}

TEST(ElementConsistency, AnyTypeTakesItsStepsBeforeTheTypesBelowIt) {
    // anyType is checked first, its content (a sequence holding a wildcard) costing two steps; an
    // extension of it is checked below it, its own sequence and two elements costing three more.
    const Compiled below("<xs:complexType name='T'><xs:complexContent><xs:extension base='xs:anyType'>"
                         "<xs:sequence><xs:element name='e' type='xs:int'/><xs:element name='e' type='xs:date'/>"
                         "</xs:sequence></xs:extension></xs:complexContent></xs:complexType>");
    const auto last = [&](std::uint64_t limit) {
        const auto found = velmor::consistency::check_all(below.s(), limit);
        return found.empty() ? std::string() : found.back().message;
    };
    const std::string stopped = "the check of Element Declarations Consistent stopped at its limit of ";
    const std::string after = "; the content models after it were not compared";
    EXPECT_EQ(last(1), stopped + "1 steps, at `{http://www.w3.org/2001/XMLSchema}anyType`" + after);
    EXPECT_EQ(last(2), stopped + "2 steps, at `{urn:t}T`" + after);
    EXPECT_EQ(last(4), stopped + "4 steps, at `{urn:t}T`" + after);
    EXPECT_EQ(last(5), "`{urn:t}T` holds two elements named `e` of different types, "
                       "`{http://www.w3.org/2001/XMLSchema}int` and `{http://www.w3.org/2001/XMLSchema}date`");
}
