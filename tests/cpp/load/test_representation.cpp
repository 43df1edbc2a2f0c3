#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "load/doc_ctx.hpp"
#include "load/loader.hpp"
#include "load/representation.hpp"

using velmor::load::Version;
namespace xmltree = velmor::xmltree;

namespace {

// "CODE@line message" per finding, with " | help" when it has one, joined by "\n".
std::string findings(const std::string& body, Version version = Version::Xsd10,
                     const std::string& schema_attributes = "targetNamespace='urn:t'") {
    const std::string text = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' "
                             "xmlns:vc='http://www.w3.org/2007/XMLSchema-versioning' " +
                             schema_attributes + ">" + body + "</xs:schema>";
    auto parsed = xmltree::parse(text, {});
    if (auto* error = std::get_if<xmltree::ParseError>(&parsed)) return "parse error: " + error->message;
    const auto& tree = std::get<xmltree::Document>(parsed);
    auto lines = std::make_shared<const velmor::load::LineIndex>(velmor::load::LineIndex::build(text));
    const auto ctx = velmor::load::schema_context(tree, tree.root(), "r.xsd", std::nullopt, lines, version);
    velmor::diagnostics::Diagnostics out;
    velmor::load::check_representation(tree.root(), ctx, out);
    std::string dump;
    for (const auto& d : out.items) {
        if (!dump.empty()) dump += "\n";
        dump += std::string(velmor::diagnostics::code_text(d.code)) + "@" + std::to_string(d.spans.at(0).line) +
                " " + d.message;
        if (d.help) dump += " | " + *d.help;
        EXPECT_EQ(d.spans.size(), 1u);
        EXPECT_TRUE(d.is_error());
    }
    return dump;
}

constexpr const char* kRefHelp = " | the referenced declaration already says this";

}  // namespace

TEST(Representation, Annotations) {
    struct Case {
        const char* body;
        std::string expected;
    };
    const Case cases[] = {
        {"<xs:element name='a'>\n<xs:complexType/>\n<xs:annotation/></xs:element>",
         "XSD1008@3 `xs:annotation` must be the first child of `xs:element` | move the `xs:annotation` before the other children"},
        {"<xs:element name='a'><xs:annotation/>\n<xs:annotation/></xs:element>",
         "XSD1008@2 `xs:element` may have only one `xs:annotation` | merge the annotations into one: it may hold several `xs:documentation` and `xs:appinfo`"},
        {"<xs:element name='a'><xs:complexType/>\n<xs:annotation/>\n<xs:annotation/></xs:element>",
         "XSD1008@2 `xs:annotation` must be the first child of `xs:element` | move the `xs:annotation` before the other children\n"
         "XSD1008@3 `xs:element` may have only one `xs:annotation` | merge the annotations into one: it may hold several `xs:documentation` and `xs:appinfo`"},
        // Foreign elements and excluded ones are not children that count.
        {"<xs:element name='a'><t:x/><xs:complexType vc:minVersion='1.1'/><xs:annotation/></xs:element>", ""},
        {"<xs:annotation/><xs:element name='a'/><xs:annotation/>", ""},
        {"<xs:redefine schemaLocation='x'><xs:simpleType name='s'/><xs:annotation/></xs:redefine>", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(findings(c.body), c.expected) << c.body;
}

TEST(Representation, ElementFindings) {
    struct Case {
        const char* body;
        std::string expected;
    };
    const Case cases[] = {
        {"<xs:element name='a' id='x'/>\n<xs:element name='b' id='x'/>",
         "XSD1202@2 `id` `x` is used more than once in this document | an `xs:ID` is unique within the "
         "document that carries it"},
        {"<xs:element name='a' id='1a'/>", "XSD1005@1 `id` is `1a`, which is not an NCName | `id` takes an NCName: an XML name without a colon, unique in the document"},
        {"<xs:element name='a' id=' x'/>", "XSD1005@1 `id` is ` x`, which is not an NCName | `id` takes an NCName: an XML name without a colon, unique in the document"},
        // Derivation sets are read, and refused, by the readers alone (Readers.DerivationSets).
        {"<xs:element name='a' block=' #all '/>", ""},
        {"<xs:element name='a' block='#all extension'/>", ""},
        {"<xs:element name='a' final='extension foo union bar'/>", ""},
        {"<xs:complexType name='c'><xs:anyAttribute namespace='##any' notNamespace='urn:x'/></xs:complexType>",
         "XSD1005@1 `xs:anyAttribute` has both `namespace` and `notNamespace` | they are alternatives: one "
         "admits namespaces, the other refuses them"},
        {"<xs:group name='g'><xs:sequence/><xs:choice/></xs:group>",
         "XSD1303@1 `xs:group` must contain exactly one of `xs:all`, `xs:choice` or `xs:sequence`, found 2 | a named group holds one `xs:sequence`, `xs:choice` or `xs:all`, and its particles inside that"},
        {"<xs:group name='g'><xs:annotation/></xs:group>",
         "XSD1303@1 `xs:group` must contain exactly one of `xs:all`, `xs:choice` or `xs:sequence`, found 0 | a named group holds one `xs:sequence`, `xs:choice` or `xs:all`, and its particles inside that"},
        {"<xs:group name='g'><xs:sequence/><xs:choice vc:minVersion='1.1'/></xs:group>", ""},
        {"<xs:complexType name='c'><xs:sequence><xs:group ref='t:g'/></xs:sequence></xs:complexType>", ""},
        {"<xs:attribute name='a' default='1' fixed='1'/>",
         "XSD1308@1 `xs:attribute` has both `default` and `fixed` | `default` may be overridden and `fixed` "
         "may not, so only one applies"},
        {"<xs:complexType name='c'><xs:sequence><xs:element ref='t:e' name='e' type='t:T'>\n"
         "<xs:complexType/></xs:element></xs:sequence></xs:complexType>",
         "XSD1005@1 `xs:element` has both `name` and `ref` | `ref` points at a global declaration; `name` "
         "makes a new one\nXSD1005@1 `xs:element` may not carry `type` beside `ref`" + std::string(kRefHelp) +
             "\nXSD1005@2 `xs:element` may not contain `xs:complexType` beside `ref`" + kRefHelp},
        {"<xs:complexType name='c'><xs:sequence><xs:element ref='t:e' nillable='1' default='a' fixed='b' "
         "form='qualified' block='' type='t:T'><xs:key/><xs:unique/><xs:annotation/></xs:element>"
         "</xs:sequence></xs:complexType>",
         "XSD1008@1 `xs:annotation` must be the first child of `xs:element` | move the `xs:annotation` before the other children\n"
         "XSD1308@1 `xs:element` has both `default` and `fixed` | `default` may be overridden and `fixed` may "
         "not, so only one applies\n"
         "XSD1005@1 `xs:element` may not carry `nillable` beside `ref`" + std::string(kRefHelp) +
             "\nXSD1005@1 `xs:element` may not carry `default` beside `ref`" + kRefHelp +
             "\nXSD1005@1 `xs:element` may not carry `fixed` beside `ref`" + kRefHelp +
             "\nXSD1005@1 `xs:element` may not carry `form` beside `ref`" + kRefHelp +
             "\nXSD1005@1 `xs:element` may not carry `block` beside `ref`" + kRefHelp +
             "\nXSD1005@1 `xs:element` may not carry `type` beside `ref`" + kRefHelp +
             "\nXSD1005@1 `xs:element` may not contain `xs:key` beside `ref`" + kRefHelp +
             "\nXSD1005@1 `xs:element` may not contain `xs:unique` beside `ref`" + kRefHelp},
        {"<xs:attributeGroup name='g'><xs:attribute ref='t:a' default='x'/></xs:attributeGroup>", ""},
        {"<xs:attributeGroup name='g'><xs:attribute ref='t:a' form='qualified' type='xs:int'>"
         "<xs:simpleType/></xs:attribute></xs:attributeGroup>",
         "XSD1005@1 `xs:attribute` may not carry `form` beside `ref`" + std::string(kRefHelp) +
             "\nXSD1005@1 `xs:attribute` may not carry `type` beside `ref`" + kRefHelp +
             "\nXSD1005@1 `xs:attribute` may not contain `xs:simpleType` beside `ref`" + kRefHelp},
        {"<xs:openContent/>",
         "XSD1009@1 `xs:openContent` with `mode=\"interleave\"` needs an `xs:any` | only `mode=\"none\"` may "
         "leave the wildcard out"},
        {"<xs:defaultOpenContent mode=' suffix '/>",
         "XSD1009@1 `xs:defaultOpenContent` with `mode=\"suffix\"` needs an `xs:any` | only `mode=\"none\"` may "
         "leave the wildcard out"},
        {"<xs:complexType name='c'><xs:openContent mode='none'><xs:any/></xs:openContent></xs:complexType>",
         "XSD1005@1 `xs:openContent` with `mode=\"none\"` may not carry an `xs:any` | `none` says the content is "
         "not open, so there is nothing to open it with"},
        {"<xs:complexType name='c'><xs:openContent mode='none'/></xs:complexType>", ""},
        {"<xs:complexType name='c' mixed='true'><xs:complexContent mixed=' 0 '/></xs:complexType>",
         "XSD1005@1 `mixed` on `xs:complexType` contradicts the one on `xs:complexContent` | say `mixed` once, or give both the same value"},
        {"<xs:complexType name='c' mixed='yes'><xs:complexContent mixed='0'/></xs:complexType>", ""},
        {"<xs:complexType name='c' mixed='1'><xs:complexContent mixed='1'/>"
         "<xs:complexContent mixed='0'/></xs:complexType>",
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(findings(c.body), c.expected) << c.body;
}

TEST(Representation, TargetNamespaceOnDeclarations) {
    const std::string top = " | a top-level declaration is already in the document's namespace";
    const std::string form = " | `form` already decides the namespace";
    const std::string restriction =
        " | naming another namespace needs an `xs:restriction` of a type other than `xs:anyType`";
    const std::string message = "XSD1005@1 `xs:element` may not carry `targetNamespace` here";
    auto local = [](const std::string& base, const std::string& attributes) {
        return "<xs:complexType name='c'><xs:complexContent><xs:restriction" + base +
               "><xs:sequence><xs:choice><xs:element name='e' " + attributes +
               "/></xs:choice></xs:sequence></xs:restriction></xs:complexContent></xs:complexType>";
    };
    struct Case {
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"<xs:element name='e' targetNamespace='urn:t'/>", message + top},
        {local(" base='t:T'", "targetNamespace='urn:o' form='qualified'"), message + form},
        {local(" base='xs:anyType'", "targetNamespace='urn:t'"), ""},
        {local(" base='xs:anyType'", "targetNamespace='urn:o'"), message + restriction},
        {local(" base='anyType'", "targetNamespace='urn:o'"), message + restriction},
        {local("", "targetNamespace='urn:o'"), message + restriction},
        {local(" base=''", "targetNamespace='urn:o'"), message + restriction},
        {local(" base='t:T'", "targetNamespace='urn:o'"), ""},
        {"<xs:complexType name='c'><xs:sequence><xs:element name='e' targetNamespace='urn:o'/>"
         "</xs:sequence></xs:complexType>",
         message + restriction},
        {"<xs:attributeGroup name='g'><xs:attribute name='a' targetNamespace='urn:o'/></xs:attributeGroup>",
         "XSD1005@1 `xs:attribute` may not carry `targetNamespace` here" + restriction},
    };
    for (const Case& c : cases) EXPECT_EQ(findings(c.body), c.expected) << c.body;
    // Without a target namespace on xs:schema no value equals it.
    EXPECT_EQ(findings(local(" base='xs:anyType'", "targetNamespace=''"), Version::Xsd10, ""), message + restriction);
}

TEST(Representation, AnnotationFindingsComeFirstAndExcludedSubtreesAreNotExamined) {
    EXPECT_EQ(findings("<xs:element name='a' id='1'/>\n<xs:element name='b'><xs:complexType/>"
                       "<xs:annotation/></xs:element>"),
              "XSD1008@2 `xs:annotation` must be the first child of `xs:element` | move the `xs:annotation` before the other children\n"
              "XSD1005@1 `id` is `1`, which is not an NCName | `id` takes an NCName: an XML name without a colon, unique in the document");
    const std::string excluded =
        "<xs:element name='a' vc:minVersion='1.1' id='1' block='foo'><xs:complexType/><xs:annotation/>"
        "</xs:element>";
    EXPECT_EQ(findings(excluded, Version::Xsd10), "");
    EXPECT_NE(findings(excluded, Version::Xsd11), "");
    // Content of documentation and application information is not schema.
    EXPECT_EQ(findings("<xs:element name='a' id='x'><xs:annotation><xs:appinfo><xs:element id='x' "
                       "default='1' fixed='1'/></xs:appinfo><xs:documentation><xs:group name='g'/>"
                       "</xs:documentation></xs:annotation></xs:element>"),
              "");
}

TEST(Representation, DeepDocumentsAreWalkedWithoutRecursion) {
    constexpr int kDepth = 100'000;
    std::string body;
    for (int i = 0; i < kDepth; ++i) body += "<xs:sequence><xs:element name='e' targetNamespace='urn:o'/>";
    for (int i = 0; i < kDepth; ++i) body += "</xs:sequence>";
    const std::string text = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:complexType "
                             "name='c'><xs:complexContent><xs:restriction base='T'>" +
                             body + "</xs:restriction></xs:complexContent></xs:complexType></xs:schema>";
    auto parsed = xmltree::parse(text, xmltree::Limits{10'000'000, kDepth + 10});
    const auto& tree = std::get<xmltree::Document>(parsed);
    auto lines = std::make_shared<const velmor::load::LineIndex>(velmor::load::LineIndex::build(text));
    const auto ctx = velmor::load::schema_context(tree, tree.root(), "r.xsd", std::nullopt, lines, Version::Xsd10);
    velmor::diagnostics::Diagnostics out;
    velmor::load::check_representation(tree.root(), ctx, out);
    EXPECT_TRUE(out.items.empty());
}

TEST(Representation, NotAFacet) {
    for (const char* name : {"annotation", "simpleType", "attribute", "attributeGroup", "anyAttribute", "assert"}) {
        EXPECT_TRUE(velmor::load::not_a_facet(name)) << name;
    }
    for (const char* name : {"assertion", "enumeration", "pattern", "", "Annotation"}) {
        EXPECT_FALSE(velmor::load::not_a_facet(name)) << name;
    }
}
