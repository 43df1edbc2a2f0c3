#include <gtest/gtest.h>

#include <string>

#include "load/loader.hpp"
#include "load/schema_rules.hpp"
#include "map_resolver.hpp"

using velmor::load::Expected;
using velmor::load::Loader;
using velmor::load::LoadSettings;
using velmor::load::Version;
using velmor::testing::MapResolver;
namespace rules = velmor::load::rules;

namespace {

// Every diagnostic of loading one document whose schema element stands on line 1 and `body` from
// line 2 on: "CODE@line message | help", a "warning " before a warning, joined by "\n".
std::string load(const std::string& body, Version version = Version::Xsd10, bool lax = false) {
    MapResolver resolver;
    Loader loader(resolver, LoadSettings{.lax = lax, .version = version});
    loader.load_text("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' "
                     "targetNamespace='urn:t'>\n" +
                         body + "\n</xs:schema>",
                     "s.xsd", Expected{});
    std::string dump;
    for (const auto& d : loader.draft().diagnostics.items) {
        if (!dump.empty()) dump += "\n";
        if (!d.is_error()) dump += "warning ";
        dump += std::string(velmor::diagnostics::code_text(d.code)) + "@" + std::to_string(d.spans.at(0).line) +
                " " + d.message;
        if (d.help) dump += " | " + *d.help;
    }
    return dump;
}

struct Case {
    const char* body;
    std::string expected;
};

const Case kMistakes[] = {
    // The mistakes a new user makes, each once.
    {"<xs:complexType name='c'><xs:sequence>\n<xs:element name='a' minOccur='2'/>\n</xs:sequence></xs:complexType>",
     "XSD1005@3 a local `xs:element` may not carry `minOccur` | did you mean `minOccurs`?"},
    {"<xs:simpleType name='s'>\n<xs:maxLength value='3'/><xs:restriction base='xs:string'/></xs:simpleType>",
     "XSD1003@3 `xs:maxLength` is not allowed in a top-level `xs:simpleType` | allowed in a top-level "
     "`xs:simpleType`: `xs:restriction`, `xs:list` or `xs:union`"},
    {"<xs:complexType name='c'><xs:sequence/>\n<xs:choice/></xs:complexType>",
     "XSD1003@3 `xs:choice` is not allowed at this point in a top-level `xs:complexType` | expected here: "
     "`xs:attribute`, `xs:attributeGroup` or `xs:anyAttribute`"},
    {"<xs:complexType name='c'><xs:attribute name='x'/>\n<xs:sequence/></xs:complexType>",
     "XSD1003@3 `xs:sequence` is not allowed at this point in a top-level `xs:complexType` | expected here: "
     "`xs:attribute`, `xs:attributeGroup` or `xs:anyAttribute`"},
    {"<xs:element name='a b'/>", "XSD1005@2 `name` is `a b`, which is not an NCName | `name` takes an NCName: an XML name without a colon, such as `price`"},
    {"<xs:element name='a' minOccurs='0'/>",
     "XSD1005@2 a top-level `xs:element` may not carry `minOccurs` | allowed here: `id`, `name`, `type`, "
     "`default`, `fixed`, `nillable`, `abstract`, `final`, `block` or `substitutionGroup`"},
    {"<xs:complexType name='c'><xs:simpleContent><xs:restriction base='t:b'>\n<xs:attribute name='x'/>\n"
     "<xs:maxLength value='3'/></xs:restriction></xs:simpleContent></xs:complexType>",
     "XSD1003@4 `xs:maxLength` is not allowed at this point in `xs:restriction` | expected here: `xs:attribute`, "
     "`xs:attributeGroup` or `xs:anyAttribute`"},
    // Common ones: forms of the top level and of references.
    {"<xs:attribute name='a' use='required'/>",
     "XSD1005@2 a top-level `xs:attribute` may not carry `use` | allowed here: `id`, `name`, `type`, `default` "
     "or `fixed`"},
    {"<xs:group ref='t:g'/>",
     "XSD1005@2 a top-level `xs:group` may not carry `ref` | allowed here: `id` or `name`\n"
     "XSD1004@2 a top-level `xs:group` needs `name` | add `name`: a top-level `xs:group` always carries it"},
    {"<xs:group name='g'><xs:sequence maxOccurs='2'/></xs:group>",
     "XSD1005@2 a named group's `xs:sequence` may not carry `maxOccurs` | allowed here: `id`"},
    {"<xs:complexType name='c'><xs:sequence><xs:element name='a' abstract='true'/></xs:sequence></xs:complexType>",
     "XSD1005@2 a local `xs:element` may not carry `abstract` | allowed here: `id`, `name`, `ref`, `type`, "
     "`minOccurs`, `maxOccurs`, `default`, `fixed`, `nillable`, `block` or `form`"},
    {"<xs:complexType name='c'>\n<xs:simpleType name='s'/></xs:complexType>",
     "XSD1003@3 `xs:simpleType` is not allowed in a top-level `xs:complexType` | allowed in a top-level "
     "`xs:complexType`: `xs:attribute`, `xs:group`, `xs:attributeGroup`, `xs:sequence`, `xs:choice`, `xs:all`, "
     "`xs:anyAttribute`, `xs:simpleContent` or `xs:complexContent`"},
    {"<xs:simpleType>\n<xs:restriction base='xs:string'/></xs:simpleType>",
     "XSD1004@2 a top-level `xs:simpleType` needs `name` | add `name`: a top-level `xs:simpleType` always carries it"},
    // Children in order and count.
    {"<xs:simpleType name='s'><xs:annotation/></xs:simpleType>",
     "XSD1009@2 a top-level `xs:simpleType` lacks `xs:restriction`, `xs:list` or `xs:union` | add `xs:restriction`, `xs:list` or `xs:union` inside it, in the place the schema for schemas gives it"},
    {"<xs:element name='e'><xs:complexType/>\n<xs:key name='k'><xs:selector xpath='.'/></xs:key></xs:element>",
     "XSD1009@3 `xs:key` lacks `xs:field` | add `xs:field` inside it, in the place the schema for schemas gives it"},
    {"<xs:element name='e'><xs:complexType/>\n<xs:key name='k'><xs:field xpath='.'/><xs:selector xpath='.'/>"
     "</xs:key></xs:element>",
     "XSD1003@3 `xs:field` is not allowed at this point in `xs:key` | expected here: `xs:selector`"},
    {"<xs:attributeGroup name='g'><xs:anyAttribute/>\n<xs:anyAttribute/></xs:attributeGroup>",
     "XSD1003@3 `xs:anyAttribute` is not allowed at this point in a top-level `xs:attributeGroup` | nothing more "
     "may follow here"},
    {"<xs:complexType name='c'><xs:complexContent><xs:extension base='t:b'/></xs:complexContent>\n"
     "<xs:attribute name='x'/></xs:complexType>",
     "XSD1003@3 `xs:attribute` is not allowed at this point in a top-level `xs:complexType` | nothing more may "
     "follow here"},
    {"<xs:notation name='n' public='p'>\ntext</xs:notation>",
     "XSD1003@2 `xs:notation` may not contain text | only elements and white space may stand here"},
    {"<xs:annotation><xs:appinfo><xs:annotation/></xs:appinfo>\n<xs:annotation/></xs:annotation>",
     "XSD1003@3 `xs:annotation` is not allowed in `xs:annotation` | allowed in `xs:annotation`: `xs:appinfo` or "
     "`xs:documentation`"},
    // A child out of place is reported, and what it holds is not looked into.
    {"<xs:attributeGroup name='g'>\n<xs:element name='a b' foo='1'/></xs:attributeGroup>",
     "XSD1003@3 `xs:element` is not allowed in a top-level `xs:attributeGroup` | allowed in a top-level "
     "`xs:attributeGroup`: `xs:attribute`, `xs:attributeGroup` or `xs:anyAttribute`"},
    // Elements of other namespaces, or none, belong in documentation and application information.
    {"<xs:notation name='n' public='p'>\n<x/>\n<t:y/></xs:notation><xs:annotation><xs:appinfo><x/></xs:appinfo>"
     "</xs:annotation>",
     "XSD1003@3 `x` is not allowed in `xs:notation` | elements of other namespaces belong in `xs:appinfo` or "
     "`xs:documentation`\n"
     "XSD1003@4 `{urn:t}y` is not allowed in `xs:notation` | elements of other namespaces belong in `xs:appinfo` "
     "or `xs:documentation`"},
    // Values of the types the readers do not read.
    {"<xs:complexType name='c'><xs:anyAttribute namespace='##target'/></xs:complexType>",
     "XSD1005@2 `namespace` contains `##target`, which is not `##any`, `##other`, `##targetNamespace`, `##local` "
     "or a namespace name | `namespace` takes `##any`, `##other`, or a list of namespace names, "
     "`##targetNamespace` and `##local`"},
    {"<xs:complexType name='c'><xs:anyAttribute namespace='##other ##local'/></xs:complexType>",
     "XSD1005@2 `namespace` contains `##other`, which stands only alone | `namespace` takes `##any`, `##other`, or a list of namespace names, `##targetNamespace` and `##local`"},
    {"<xs:simpleType name='s'><xs:union memberTypes='xs:int 1a'/></xs:simpleType>",
     "XSD1005@2 `memberTypes` contains `1a`, which is not a QName | `memberTypes` takes QNames separated by white space, such as `xs:int xs:string`"},
    {"<xs:element name='e' type='a b'/>",
     "XSD1005@2 `type` is `a b`, which is not a QName | `type` takes a QName: a name with an optional declared prefix, such as `xs:string`"},
    {"<xs:simpleType name='s'><xs:restriction base='xs:string'><xs:length value='1' fixed='yes'/></xs:restriction>"
     "</xs:simpleType>",
     "XSD1005@2 `fixed` is `yes`, expected `true`, `false`, `1` or `0` | `fixed` takes `true` or `false` (or `1` or `0`)"},
    {"<xs:element name='e' xs:type='t:x'/>",
     "XSD1005@2 a top-level `xs:element` may not carry `type` in the XML Schema namespace | its own attributes "
     "are unqualified; only other namespaces may add attributes"},
    // One of two ways to say a thing, and for some not both.
    {"<xs:simpleType name='s'>\n<xs:restriction base='xs:string'><xs:simpleType><xs:list itemType='xs:int'/>"
     "</xs:simpleType></xs:restriction></xs:simpleType>",
     "XSD1005@3 `xs:restriction` has both `base` and an inline `xs:simpleType` | one of the two says it; both may "
     "not"},
    {"<xs:simpleType name='s'>\n<xs:list/></xs:simpleType>",
     "XSD1004@3 `xs:list` needs `itemType` or an inline `xs:simpleType` | give it exactly one of `itemType` and an inline `xs:simpleType`"},
    {"<xs:simpleType name='s'>\n<xs:union memberTypes=' '/></xs:simpleType>",
     "XSD1004@3 `xs:union` needs `memberTypes` or an inline `xs:simpleType` | give it `memberTypes`, an inline `xs:simpleType` or both"},
    {"<xs:notation name='n'/>", "XSD1004@2 `xs:notation` needs `public` or `system` | give it `public`, `system` or both"},
    // XSD 1.1 constructs under 1.0, but for those the readers take under 1.0 too.
    {"<xs:complexType name='c'>\n<xs:assert test='true()'/></xs:complexType>",
     "XSD1003@3 `xs:assert` is not allowed in a top-level `xs:complexType` under XSD 1.0 | it is an XSD 1.1 "
     "construct; build with `version=\"1.1\"` to use it"},
    {"<xs:attribute name='a' inheritable='true'/>",
     "XSD1005@2 a top-level `xs:attribute` may not carry `inheritable` under XSD 1.0 | it is an XSD 1.1 "
     "construct; build with `version=\"1.1\"` to use it"},
};

// Findings another check makes already stay single.
const Case kReportedOnce[] = {
    {"<xs:element name=''/>", "XSD1004@2 `xs:element` needs a name or a ref | a declaration has a `name`; a reference to a global declaration has a `ref`"},
    {"<xs:element name='e' targetNamespace='urn:t'/>",
     "XSD1005@2 `xs:element` may not carry `targetNamespace` here | a top-level declaration is already in the "
     "document's namespace"},
    {"<xs:complexType name='c' mixed='yes'/>", "XSD1005@2 `mixed` is `yes`, expected `true`, `false`, `1` or `0` | `mixed` takes `true` or `false` (or `1` or `0`)"},
    {"<xs:element name='a'><xs:complexType/>\n<xs:annotation/></xs:element>",
     "XSD1008@3 `xs:annotation` must be the first child of `xs:element` | move the `xs:annotation` before the other children"},
    {"<xs:simpleType name='s'><xs:restriction base='xs:string'/>\n<xs:list itemType='xs:int'/></xs:simpleType>",
     "XSD1301@2 `xs:simpleType` declares more than one of restriction/list/union | a simple type is derived one way: keep one `xs:restriction`, `xs:list` or `xs:union`"},
    {"<xs:simpleType name='s'><xs:restriction base='xs:string'>\n<xs:foo/></xs:restriction></xs:simpleType>",
     "XSD1003@3 ignoring unrecognised facet `xs:foo` | a restriction holds facets, such as `xs:enumeration`, `xs:pattern` or `xs:maxLength`"},
    {"\n<xs:sequence/>", "XSD1003@3 ignoring unrecognised top-level element `xs:sequence` | a schema holds declarations and definitions, and the `xs:include`, `xs:import`, `xs:redefine` and `xs:override` that compose it"},
    {"<xs:group name='g'/>",
     "XSD1303@2 `xs:group` must contain exactly one of `xs:all`, `xs:choice` or `xs:sequence`, found 0 | a named group holds one `xs:sequence`, `xs:choice` or `xs:all`, and its particles inside that"},
};

}  // namespace

TEST(SchemaForm, MistakesAreErrorsAtTheirLineWithHelp) {
    for (const Case& c : kMistakes) EXPECT_EQ(load(c.body), c.expected) << c.body;
}

TEST(SchemaForm, WhatAnotherCheckReportsIsReportedOnce) {
    for (const Case& c : kReportedOnce) EXPECT_EQ(load(c.body), c.expected) << c.body;
}

// Under lax conformance each finding is the same text as a warning, and nothing else changes.
TEST(SchemaForm, LaxTurnsEachFindingIntoAWarning) {
    for (const Case& c : kMistakes) {
        std::string expected;
        std::size_t start = 0;
        while (start <= c.expected.size()) {
            const std::size_t end = std::min(c.expected.find('\n', start), c.expected.size());
            const std::string line = c.expected.substr(start, end - start);
            if (!expected.empty()) expected += "\n";
            expected += "warning " + line;
            start = end + 1;
        }
        EXPECT_EQ(load(c.body, Version::Xsd10, true), expected) << c.body;
    }
}

TEST(SchemaForm, Xsd11FormsAndWhatIsReadButNotApplied) {
    const Case cases[] = {
        {"<xs:complexType name='c'><xs:sequence><xs:element name='a' targetNamespace='urn:t'/></xs:sequence>"
         "</xs:complexType>",
         ""},
        {"<xs:complexType name='c'>\n<xs:assert test='true()'/>\n<xs:assert test='false()'/></xs:complexType>",
         "warning XSD1003@3 `xs:assert` is read but not evaluated | validation does not check assertions: a valid "
         "result says nothing about them"},
        {"<xs:simpleType name='s'><xs:restriction base='xs:int'>\n<xs:assertion test='$value gt 0'/>"
         "</xs:restriction></xs:simpleType>",
         "warning XSD1003@3 the `xs:assertion` facet is read but not evaluated | validation does not check "
         "assertions: a valid result says nothing about them"},
        {"<xs:element name='e'>\n<xs:alternative test='@a' type='xs:int'/><xs:alternative type='xs:string'/>"
         "</xs:element>",
         "warning XSD1003@3 `xs:alternative` is read but not applied | elements are validated against their "
         "declared type"},
        {"<xs:element name='e'><xs:complexType/>\n<xs:key ref='t:k'/></xs:element>", ""},
        // Items that are no QName are the wildcard reader's, the other `##` words are ours.
        {"<xs:complexType name='c'><xs:sequence><xs:any notQName='##foo 1a'/></xs:sequence></xs:complexType>",
         "XSD1005@2 `notQName` contains `##foo`, which is not `##defined`, `##definedSibling` or a QName | `notQName` takes a list of QNames, `##defined` and `##definedSibling`\n"
         "XSD1005@2 `notQName` contains `1a`, which is not a QName | `notQName` takes a list of QNames and `##defined`, and on `xs:any` also `##definedSibling`"},
        {"<xs:element name='e'><xs:complexType/>\n<xs:key name='k'><xs:selector xpath='.'/></xs:key></xs:element>",
         "XSD1009@3 `xs:key` lacks `xs:field` | add `xs:field` inside it, in the place the schema for schemas gives it"},
        {"<xs:complexType name='c'><xs:sequence/>\n<xs:openContent mode='none'/></xs:complexType>",
         "XSD1003@3 `xs:openContent` is not allowed at this point in a top-level `xs:complexType` | expected here: "
         "`xs:attribute`, `xs:attributeGroup`, `xs:anyAttribute` or `xs:assert`"},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.body, Version::Xsd11), c.expected) << c.body;
}

TEST(SchemaForm, EveryKindHasARule) {
    for (std::size_t k = 0; k < rules::kKindCount; ++k) {
        const auto kind = static_cast<rules::Kind>(k);
        bool found = false;
        for (const rules::Rule& rule : rules::all_rules()) found = found || rule.kind == kind;
        EXPECT_TRUE(found) << rules::kind_name(kind);
    }
    EXPECT_EQ(rules::kind_named("minOccurs"), rules::Kind::Other);
    EXPECT_EQ(rules::attribute_named("minOccur"), rules::kNoAttribute);
}
