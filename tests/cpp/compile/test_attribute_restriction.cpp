// A complex type restricted from a complex base against the base's attribute uses and wildcard.
#include <gtest/gtest.h>

#include <string>

#include "compiled.hpp"

using velmor::testing::Compiled;
namespace load = velmor::load;

namespace {

struct Case {
    const char* name;
    const char* base;     // the body of complex type B
    const char* derived;  // the body of xs:restriction in complex type D
    const char* expected;  // the XSD1310 lines: what, after "... its base `{urn:t}B`: ", and the rule's help
};

std::string restriction_lines(const Compiled& c) {
    static const std::string prefix = "`{urn:t}D` does not restrict its base `{urn:t}B`: ";
    std::string out;
    for (const auto& d : c.c.diagnostics.items) {
        if (d.code != velmor::diagnostics::DiagCode::XSD1310) continue;
        const bool named = d.message.compare(0, prefix.size(), prefix) == 0;
        out += named ? d.message.substr(prefix.size()) : d.message;
        for (const auto& span : d.spans) out += " @" + std::to_string(span.line);
        static const std::string rule = "by Derivation Valid (Restriction, Complex), ";
        const std::string help = d.help.value_or("");
        out += " | " + (help.compare(0, rule.size(), rule) == 0 ? help.substr(rule.size()) : help) + "\n";
    }
    return out;
}

std::string body(const Case& k) {
    return std::string("<xs:attribute name='g' type='xs:string'/>\n<xs:complexType name='B'>") + k.base +
           "</xs:complexType>\n<xs:complexType name='D'><xs:complexContent><xs:restriction base='t:B'>" +
           k.derived + "</xs:restriction></xs:complexContent></xs:complexType>";
}

// Judged alike under XSD 1.0 and 1.1.
const Case kCases[] = {
    {"a required use made optional, another prohibited",
     "<xs:attribute name='a' use='required'/><xs:attribute name='b' use='required'/>",
     "<xs:attribute name='a'/><xs:attribute name='b' use='prohibited'/>",
     "attribute `a` is required there and optional here @3 | a restriction keeps every attribute its base "
     "requires\n"
     "attribute `b` is required there and prohibited here @3 | a restriction keeps every attribute its base "
     "requires\n"},
    {"a type not derived from the base's, and one that is",
     "<xs:attribute name='a' type='xs:integer'/><xs:attribute name='b' type='xs:string'/>",
     "<xs:attribute name='a' type='xs:string'/><xs:attribute name='b' type='xs:token'/>",
     "attribute `a` has type `{http://www.w3.org/2001/XMLSchema}string` here, not derived from its type there, "
     "`{http://www.w3.org/2001/XMLSchema}integer` @3 | an attribute of a restriction has a type derived from the "
     "one its base gives it\n"},
    {"fixed values: dropped, turned into a default, changed; kept in the value space",
     "<xs:attribute name='a' fixed='x'/><xs:attribute name='b' fixed='x'/>"
     "<xs:attribute name='c' type='xs:decimal' fixed='1.5'/><xs:attribute name='d' type='xs:decimal' fixed='1.0'/>"
     "<xs:attribute ref='t:g' fixed='y'/>",
     "<xs:attribute name='a'/><xs:attribute name='b' default='x'/>"
     "<xs:attribute name='c' type='xs:decimal' fixed='2'/><xs:attribute name='d' type='xs:integer' fixed='01'/>"
     "<xs:attribute ref='t:g' fixed='y'/>",
     "attribute `a` is fixed at `x` there and not fixed here @3 | an attribute its base fixes keeps that fixed "
     "value\n"
     "attribute `b` is fixed at `x` there and not fixed here @3 | an attribute its base fixes keeps that fixed "
     "value\n"
     "attribute `c` is fixed at `1.5` there and at `2` here @3 | an attribute its base fixes keeps that fixed "
     "value\n"},
    {"a new attribute without a base wildcard, and one the wildcard does not admit",
     "<xs:anyAttribute namespace='##other'/>", "<xs:attribute name='n'/><xs:attribute ref='t:g'/>",
     "attribute `n` is not declared there, and the attribute wildcard there does not admit it @3 | a restriction "
     "may only add an attribute its base's attribute wildcard admits\n"
     "attribute `{urn:t}g` is not declared there, and the attribute wildcard there does not admit it @3 | a "
     "restriction may only add an attribute its base's attribute wildcard admits\n"},
    {"no base wildcard at all",
     "", "<xs:attribute name='n'/>",
     "attribute `n` is not declared there, and there is no attribute wildcard there @3 | a restriction may only "
     "add an attribute its base's attribute wildcard admits\n"},
    {"a prohibited base use is no use to restrict",
     "<xs:attribute name='a'/>", "<xs:attribute name='a' use='prohibited'/>", ""},
    {"a wider wildcard",
     "<xs:anyAttribute namespace='urn:a urn:b' processContents='lax'/>",
     "<xs:anyAttribute namespace='urn:a ##local'/>",
     "its attribute wildcard admits namespaces its base's does not @3 | a restriction's attribute wildcard "
     "admits nothing its base's does not, and processes what it admits at least as strictly\n"},
    {"a weaker wildcard",
     "<xs:anyAttribute processContents='strict'/>", "<xs:anyAttribute namespace='##other' processContents='lax'/>",
     "its attribute wildcard's processContents `lax` is weaker than its base's `strict` @3 | a restriction's "
     "attribute wildcard admits nothing its base's does not, and processes what it admits at least as strictly\n"},
    {"a wildcard where the base has none",
     "<xs:attribute name='a'/>", "<xs:anyAttribute namespace='##local' processContents='skip'/>",
     "it has an attribute wildcard and its base has none @3 | a restriction's attribute wildcard admits nothing "
     "its base's does not, and processes what it admits at least as strictly\n"},
    // Controls.
    {"a valid restriction of every kind at once",
     "<xs:attribute name='a' use='required' type='xs:string'/><xs:attribute name='b' fixed='1' type='xs:int'/>"
     "<xs:attribute name='c' type='xs:decimal'/><xs:attribute ref='t:g'/>"
     "<xs:anyAttribute namespace='##other' processContents='lax'/>",
     "<xs:attribute name='a' use='required' type='xs:token'/><xs:attribute name='b' fixed=' 01 ' type='xs:short'/>"
     "<xs:attribute name='c' use='prohibited'/><xs:attribute ref='t:g' use='required' fixed='z'/>"
     "<xs:attribute ref='xml:lang'/>"
     "<xs:anyAttribute namespace='http://www.w3.org/XML/1998/namespace urn:o' processContents='strict'/>",
     ""},
    {"a member of a union the base's type is",
     "<xs:attribute name='a'><xs:simpleType><xs:union memberTypes='xs:date xs:int'/></xs:simpleType>"
     "</xs:attribute>",
     "<xs:attribute name='a' type='xs:short'/>", ""},
    {"a member of a member union, through a restriction without facets",
     "<xs:attribute name='a'><xs:simpleType><xs:restriction><xs:simpleType><xs:union>"
     "<xs:simpleType><xs:union memberTypes='xs:date xs:int'/></xs:simpleType>"
     "<xs:simpleType><xs:restriction base='xs:string'/></xs:simpleType>"
     "</xs:union></xs:simpleType></xs:restriction></xs:simpleType></xs:attribute>",
     "<xs:attribute name='a' type='xs:short'/>", ""},
    {"a member of a union narrowed by facets of its own stands for none of them",
     "<xs:attribute name='a'><xs:simpleType><xs:restriction><xs:simpleType><xs:union memberTypes='xs:int "
     "xs:date'/></xs:simpleType><xs:enumeration value='1'/></xs:restriction></xs:simpleType></xs:attribute>",
     "<xs:attribute name='a' type='xs:int'/>",
     "attribute `a` has type `{http://www.w3.org/2001/XMLSchema}int` here, not derived from its type there, an "
     "anonymous type @3 | an attribute of a restriction has a type derived from the one its base gives it\n"},
};

}  // namespace

TEST(AttributeRestriction, EachAttributeAndTheWildcardAgainstTheBase) {
    for (const Case& k : kCases) {
        for (const load::Version version : {load::Version::Xsd10, load::Version::Xsd11}) {
            for (const bool lax : {false, true}) {
                const Compiled c(body(k), lax, version);
                EXPECT_EQ(restriction_lines(c), k.expected) << k.name << (lax ? " (lax)" : "");
            }
        }
    }
}

TEST(AttributeRestriction, NamesTheWildcardExcludesStayExcluded) {
    // XSD 1.1: a name the base's wildcard excludes is neither added by name nor let in by the
    // restriction's own wildcard.
    const Case cases[] = {
        {"a name excluded by notQName",
         "<xs:anyAttribute namespace='##local' notQName='x'/>", "<xs:attribute name='x'/><xs:attribute name='y'/>",
         "attribute `x` is not declared there, and the attribute wildcard there does not admit it @3 | a "
         "restriction may only add an attribute its base's attribute wildcard admits\n"},
        {"a wildcard that lets the excluded name in",
         "<xs:anyAttribute namespace='##local' notQName='x'/>", "<xs:anyAttribute namespace='##local'/>",
         "its attribute wildcard admits `x`, which its base's excludes @3 | a restriction's attribute wildcard "
         "admits nothing its base's does not, and processes what it admits at least as strictly\n"},
        {"a wildcard that leaves the declared attributes in",
         "<xs:anyAttribute notQName='##defined'/>", "<xs:anyAttribute namespace='##local'/>",
         "its base's attribute wildcard excludes the declared attributes and its own does not @3 | a restriction's "
         "attribute wildcard admits nothing its base's does not, and processes what it admits at least as "
         "strictly\n"},
        {"excluding as much or more",
         "<xs:anyAttribute notQName='x ##defined'/>",
         "<xs:anyAttribute namespace='##local' notQName='x y ##defined'/><xs:attribute name='y'/>", ""},
    };
    for (const Case& k : cases) {
        const Compiled c(body(k), false, load::Version::Xsd11);
        EXPECT_EQ(restriction_lines(c), k.expected) << k.name;
    }
}

TEST(AttributeRestriction, InheritedUsesAndAnyTypeNeedNothing) {
    // Uses and wildcards a restriction does not mention come from its base, and anyType admits
    // every attribute.
    const Compiled c(
        "<xs:complexType name='B'><xs:attribute name='a' use='required' fixed='1'/>"
        "<xs:anyAttribute processContents='skip'/></xs:complexType>"
        "<xs:complexType name='D'><xs:complexContent><xs:restriction base='t:B'><xs:sequence/>"
        "</xs:restriction></xs:complexContent></xs:complexType>"
        "<xs:complexType name='E'><xs:complexContent><xs:extension base='t:D'><xs:attribute name='b'/>"
        "</xs:extension></xs:complexContent></xs:complexType>"
        "<xs:complexType name='F'><xs:complexContent><xs:restriction base='t:E'>"
        "<xs:attribute name='b' use='required'/></xs:restriction></xs:complexContent></xs:complexType>"
        "<xs:complexType name='Top'><xs:attribute name='n' use='required'/>"
        "<xs:anyAttribute namespace='##other' processContents='skip'/></xs:complexType>");
    EXPECT_EQ(c.diagnostics(), "");
}

TEST(AttributeRestriction, AnAnonymousRestrictionIsNamedAsSuch) {
    const Compiled c(
        "<xs:complexType name='B'><xs:attribute name='a' use='required'/></xs:complexType>\n"
        "<xs:element name='e'><xs:complexType><xs:complexContent><xs:restriction base='t:B'>"
        "<xs:attribute name='a' use='prohibited'/></xs:restriction></xs:complexContent></xs:complexType>"
        "</xs:element>");
    EXPECT_EQ(c.diagnostics(),
              "error XSD1310 @2 an anonymous type does not restrict its base `{urn:t}B`: attribute `a` is required "
              "there and prohibited here\n");
}
