/*
 * Tests the schema-document readers by loading schema text into a Loader and checking a textual
 * dump of its draft. Whole fixture files are compared against stored snapshots, and short
 * generated schemas against fragments of the dump and the diagnostics it lists. Each test builds a
 * fresh Fixture, whose read parses the text, reads the global components and returns the dump. The
 * version is set on the draft before reading, because 1.0 and 1.1 read some attributes
 * differently. The last test loads a main document with an include through a MapResolver and
 * checks the composed result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "load/loader.hpp"
#include "loader_probe.hpp"
#include "loader_dump.hpp"
#include "map_resolver.hpp"

using velmor::load::LoaderProbe;

using velmor::load::Loader;
using velmor::load::Version;
using velmor::testing::MapResolver;

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a missing
// snapshot shows up as a mismatch against the dump.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// One loader per case, so names, ids and diagnostics of one case never carry into the next.
// resolver must be declared before loader: members are built in declaration order, and the loader
// is built from the resolver.
struct Fixture {
    MapResolver resolver;
    Loader loader{resolver, false};

    // The version goes on the loader's draft before anything is read. The default is 1.0; cases
    // that need 1.1 constructs pass Version::Xsd11.
    explicit Fixture(Version version = Version::Xsd10) { LoaderProbe::draft(loader).version = version; }

    // Reads only the global components and returns the dump. Text that is not well-formed returns
    // a "parse error: " line instead, so such a case fails on a comparison that names the cause.
    std::string read(std::string_view text) {
        velmor::testing::ParsedSchema parsed = velmor::testing::parse_schema(loader, text);
        if (!parsed.tree) return "parse error: " + parsed.parse_error;
        velmor::testing::read_globals(loader, parsed);
        return velmor::testing::dump(loader);
    }
};

// The whole dump of one fixture schema against its snapshot next to it. With
// VELMOR_UPDATE_SNAPSHOTS set, the snapshot is rewritten instead (review the diff).
void expect_snapshot(const std::string& name, Version version) {
    // A snapshot is a pair: <data>/readers/<name>.xsd is read, and <name>.dump next to it holds
    // the expected dump.
    const std::string base = std::string(VELMOR_TEST_DATA) + "/readers/" + name;
    Fixture f(version);
    const std::string actual = f.read(read_file(base + ".xsd"));
    // Any value of the variable, even an empty one, switches to rewriting. The test then returns
    // without comparing, so it passes whatever the dump holds.
    if (std::getenv("VELMOR_UPDATE_SNAPSHOTS") != nullptr) {
        std::ofstream(base + ".dump", std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, read_file(base + ".dump")) << name;
}

std::string schema(const std::string& body, const std::string& attributes = "") {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' " + attributes + ">\n" + body +
           "\n</xs:schema>";
}

}  // namespace

// Each snapshot test reads one fixture file under the version given. complex_types is the one read
// under 1.1; the next test reads the same file under 1.0.
TEST(Readers, ElementDeclarationsSnapshot) { expect_snapshot("elements", Version::Xsd10); }
TEST(Readers, AttributesSnapshot) { expect_snapshot("attributes", Version::Xsd10); }
TEST(Readers, SimpleTypesSnapshot) { expect_snapshot("simple_types", Version::Xsd10); }
TEST(Readers, ComplexTypesUnder11Snapshot) { expect_snapshot("complex_types", Version::Xsd11); }
TEST(Readers, ParticlesSnapshot) { expect_snapshot("particles", Version::Xsd10); }
TEST(Readers, NoTargetNamespaceSnapshot) { expect_snapshot("no_namespace", Version::Xsd10); }

// Under 1.0 the same document gets no default attribute group and no open content at all;
// the two document defaults draw their errors (a strict build: warnings when lax).
TEST(Readers, ComplexTypesUnder10IgnoreTheDocumentDefaults) {
    Fixture f(Version::Xsd10);
    const std::string dump = f.read(read_file(std::string(VELMOR_TEST_DATA) + "/readers/complex_types.xsd"));
    EXPECT_EQ(dump.find("open="), std::string::npos) << dump;
    EXPECT_EQ(dump.find("AttributeGroupRef type 51"), std::string::npos) << dump;
    EXPECT_NE(dump.find("diag error XSD1104 `xs:defaultAttributes` is an XSD 1.1 construct and is ignored @1"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("diag error XSD1104 `xs:defaultOpenContent` is an XSD 1.1 construct and is ignored @3"),
              std::string::npos)
        << dump;
}

// "CODE message @line" for each diagnostic of a dump, joined by "\n".
std::string diagnostics_of(const std::string& dump) {
    // Takes every "diag " in the dump, wherever it appears, and keeps what follows it up to the
    // line's end. For "diag error XSD1005 … @1" it keeps "error XSD1005 … @1". On a last line
    // without "\n", end is npos, and substr clamps the length to the rest of the dump.
    std::string out;
    for (std::size_t at = dump.find("diag "); at != std::string::npos; at = dump.find("diag ", at + 1)) {
        const std::size_t end = dump.find('\n', at);
        if (!out.empty()) out += "\n";
        out += dump.substr(at + 5, end - at - 5);
    }
    return out;
}

// Occurrence attributes read as their types read them: white space collapsed, any number of
// digits (stored clamped to the largest count a particle holds), the same refusal for both.
TEST(Readers, OccurrenceValues) {
    // Each case holds the attributes written on the xs:any, the occurrence range as the dump shows
    // it, and the one expected diagnostic without its line (empty when none).
    struct Case {
        const char* attributes;
        const char* particle;
        const char* diagnostic;
    };
    // A refused value leaves the default of 1, so 'abc' still reads 1..1. Values past 4294967295
    // are stored clamped, but min and max are compared as written. minOccurs='4294967296' against
    // the default max of 1 stores 4294967295..1 and reports 4294967296. Leading zeros are dropped,
    // so '0007' reads 7 and '099999999999' is reported as 99999999999.
    const Case cases[] = {
        {"", "1..1", ""},
        {"minOccurs='abc'", "1..1", "error XSD1005 `minOccurs` is `abc`, expected a number"},
        {"minOccurs=''", "1..1", "error XSD1005 `minOccurs` is ``, expected a number"},
        {"minOccurs='-1'", "1..1", "error XSD1005 `minOccurs` is `-1`, expected a number"},
        {"minOccurs='1.1'", "1..1", "error XSD1005 `minOccurs` is `1.1`, expected a number"},
        {"minOccurs='unbounded'", "1..1", "error XSD1005 `minOccurs` is `unbounded`, expected a number"},
        {"minOccurs='+0'", "0..1", ""},
        {"minOccurs='-0'", "0..1", ""},
        {"minOccurs=' 0 '", "0..1", ""},
        {"minOccurs='0007' maxOccurs='unbounded'", "7..unbounded", ""},
        {"maxOccurs='abc'", "1..1", "error XSD1005 `maxOccurs` is `abc`, expected a number or `unbounded`"},
        {"maxOccurs=''", "1..1", "error XSD1005 `maxOccurs` is ``, expected a number or `unbounded`"},
        {"maxOccurs='-1'", "1..1", "error XSD1005 `maxOccurs` is `-1`, expected a number or `unbounded`"},
        {"maxOccurs=' 2'", "1..2", ""},
        {"maxOccurs='\t2\n '", "1..2", ""},
        {"maxOccurs=' unbounded '", "1..unbounded", ""},
        {"maxOccurs='+2'", "1..2", ""},
        {"maxOccurs='Unbounded'", "1..1", "error XSD1005 `maxOccurs` is `Unbounded`, expected a number or `unbounded`"},
        {"maxOccurs='2 3'", "1..1", "error XSD1005 `maxOccurs` is `2 3`, expected a number or `unbounded`"},
        // Only XML white space is collapsed.
        {"maxOccurs='\xc2\xa0" "2'", "1..1",
         "error XSD1005 `maxOccurs` is `\xc2\xa0" "2`, expected a number or `unbounded`"},
        {"maxOccurs='4294967295'", "1..4294967295", ""},
        {"maxOccurs='4294967296'", "1..4294967295", ""},
        {"maxOccurs='12678967543234'", "1..4294967295", ""},
        {"maxOccurs='79228162514264337593543950335'", "1..4294967295", ""},
        {"minOccurs='99999999999' maxOccurs='99999999999'", "4294967295..4294967295", ""},
        // The two are compared as written, not as stored.
        {"minOccurs='4294967296'", "4294967295..1", "error XSD1302 minOccurs (4294967296) exceeds maxOccurs (1)"},
        {"minOccurs='099999999999' maxOccurs='9999999999'", "4294967295..4294967295",
         "error XSD1302 minOccurs (99999999999) exceeds maxOccurs (9999999999)"},
        {"minOccurs='3' maxOccurs='2'", "3..2", "error XSD1302 minOccurs (3) exceeds maxOccurs (2)"},
        {"minOccurs='3' maxOccurs='unbounded'", "3..unbounded", ""},
        {"minOccurs='2' maxOccurs='0'", "2..0", "error XSD1302 minOccurs (2) exceeds maxOccurs (0)"},
    };
    // A fresh fixture per case, so the xs:any is particle 2 every time and no earlier case's
    // diagnostics remain.
    for (const Case& c : cases) {
        Fixture f;
        // The wildcard is placed in a sequence of a named group; its dump line reads "particle 2
        // <min>..<max> wildcard".
        const std::string dump = f.read(schema(std::string("<xs:group name='g'><xs:sequence><xs:any ") +
                                               c.attributes + "/></xs:sequence></xs:group>"));
        EXPECT_NE(dump.find(std::string("particle 2 ") + c.particle + " wildcard"), std::string::npos)
            << c.attributes << "\n" << dump;
        const std::string diagnostics = diagnostics_of(dump);
        // Cuts the trailing " @line" off. With no diagnostics, rfind gives npos and substr(0,
        // npos) keeps the empty string, which equals the case's "". Only the last " @" is cut,
        // which fits because every case has at most one diagnostic.
        EXPECT_EQ(diagnostics.substr(0, diagnostics.rfind(" @")), c.diagnostic) << c.attributes;
    }
}

// Boolean and enumerated attributes read as their types read them: white space collapsed, and
// a value outside the type refused, which then reads as if it were absent.
TEST(Readers, EnumeratedAndBooleanAttributes) {
    // Each case holds a body, a fragment the dump must contain, and the full diagnostic list with
    // lines removed.
    struct Case {
        const char* body;
        const char* expected;     // a fragment of the dump
        const char* diagnostics;  // every diagnostic, without its line
    };
    // A refused boolean reads as false: with nillable='yes' the word nillable is missing from the
    // dump. A refused use reads optional, a refused processContents reads strict, and a refused
    // form reads unqualified, so form='Qualified' gives "element 0 a" with no {urn:t}. Only XML
    // white space is trimmed, so a no-break space around '1' is refused.
    const Case cases[] = {
        {"<xs:element name='e' nillable=' true '/>", "element 0 {urn:t}e type=0 global nillable block", ""},
        {"<xs:element name='e' nillable='1' abstract='true'/>", "element 0 {urn:t}e type=0 global nillable abstract block",
         ""},
        {"<xs:element name='e' nillable='yes' abstract='TRUE'/>", "element 0 {urn:t}e type=0 global block",
         "error XSD1005 `nillable` is `yes`, expected `true`, `false`, `1` or `0`\n"
         "error XSD1005 `abstract` is `TRUE`, expected `true`, `false`, `1` or `0`"},
        {"<xs:element name='e' nillable='\xc2\xa0" "1\xe2\x80\x83'/>", "element 0 {urn:t}e type=0 global block",
         "error XSD1005 `nillable` is `\xc2\xa0" "1\xe2\x80\x83`, expected `true`, `false`, `1` or `0`"},
        {"<xs:complexType name='c' mixed='false'><xs:sequence/></xs:complexType>", "content=element-only(2)", ""},
        {"<xs:complexType name='c' mixed=' 1 '><xs:sequence/></xs:complexType>", "content=mixed(2)", ""},
        {"<xs:complexType name='c' abstract='0'/>", "content=empty uses=[] groups=[] wildcard=- block", ""},
        // Both `mixed` are read, so a bad one is reported whatever the other says.
        {"<xs:complexType name='c' mixed='true'><xs:complexContent mixed='no'/></xs:complexType>", "content=mixed(?)",
         "error XSD1005 `mixed` is `no`, expected `true`, `false`, `1` or `0`"},
        {"<xs:attributeGroup name='g'><xs:attribute name='a' use='required'/></xs:attributeGroup>", "uses=[8:required]",
         ""},
        {"<xs:attributeGroup name='g'><xs:attribute name='a' use='prohibited'/></xs:attributeGroup>",
         "uses=[8:prohibited]", ""},
        {"<xs:attributeGroup name='g'><xs:attribute name='a' use='optional'/></xs:attributeGroup>", "uses=[8:optional]",
         ""},
        {"<xs:attributeGroup name='g'><xs:attribute name='a' use=' required'/></xs:attributeGroup>",
         "uses=[8:required]", ""},
        {"<xs:attributeGroup name='g'><xs:attribute name='a' use='Required'/></xs:attributeGroup>", "uses=[8:optional]",
         "error XSD1005 `use` is `Required`, expected `optional`, `prohibited` or `required`"},
        {"<xs:attributeGroup name='g'><xs:attribute ref='t:a' use='default'/></xs:attributeGroup>", "uses=[?:optional]",
         "error XSD1005 `use` is `default`, expected `optional`, `prohibited` or `required`"},
        {"<xs:attributeGroup name='g'><xs:anyAttribute/></xs:attributeGroup>", "wildcard={any strict}", ""},
        {"<xs:attributeGroup name='g'><xs:anyAttribute processContents='strict'/></xs:attributeGroup>",
         "wildcard={any strict}", ""},
        {"<xs:attributeGroup name='g'><xs:anyAttribute processContents='skip'/></xs:attributeGroup>",
         "wildcard={any skip}", ""},
        {"<xs:attributeGroup name='g'><xs:anyAttribute processContents=' skip'/></xs:attributeGroup>",
         "wildcard={any skip}", ""},
        {"<xs:attributeGroup name='g'><xs:anyAttribute processContents='Strict'/></xs:attributeGroup>",
         "wildcard={any strict}", "error XSD1005 `processContents` is `Strict`, expected `skip`, `lax` or `strict`"},
        {"<xs:attribute name='a' form='qualified'/>", "attribute 8 {urn:t}a type=1 global", ""},
        {"<xs:complexType name='c'><xs:attribute name='a' form='qualified'/></xs:complexType>",
         "attribute 8 {urn:t}a type=1 local(51)", ""},
        {"<xs:complexType name='c'><xs:attribute name='a' form=' qualified'/></xs:complexType>",
         "attribute 8 {urn:t}a type=1 local(51)", ""},
        {"<xs:complexType name='c'><xs:attribute name='a' form='unqualified'/></xs:complexType>",
         "attribute 8 a type=1 local(51)", ""},
        {"<xs:complexType name='c'><xs:sequence><xs:element name='a' form='qualified'/></xs:sequence></xs:complexType>",
         "element 0 {urn:t}a type=0 local(51)", ""},
        {"<xs:complexType name='c'><xs:sequence><xs:element name='a' form='Qualified'/></xs:sequence></xs:complexType>",
         "element 0 a type=0 local(51)", "error XSD1005 `form` is `Qualified`, expected `qualified` or `unqualified`"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Target urn:t, bound to prefix t, makes a qualified declaration show as {urn:t}name and
        // gives ref='t:a' a bound prefix.
        const std::string dump = f.read(schema(c.body, "targetNamespace='urn:t' xmlns:t='urn:t'"));
        EXPECT_NE(dump.find(c.expected), std::string::npos) << c.body << "\n" << dump;
        std::string diagnostics = diagnostics_of(dump);
        // Erases each " @line" up to the next newline, or to the end for the last one. The search
        // resumes at the same position because the erased text is gone. "error A @2\nerror B @3"
        // becomes "error A\nerror B".
        for (std::size_t at = diagnostics.find(" @"); at != std::string::npos; at = diagnostics.find(" @", at)) {
            diagnostics.erase(at, diagnostics.find('\n', at) == std::string::npos ? std::string::npos
                                                                                  : diagnostics.find('\n', at) - at);
        }
        EXPECT_EQ(diagnostics, c.diagnostics) << c.body;
    }
}

// The attributes of `xs:schema` and of open content, read the same way.
TEST(Readers, DocumentDefaultsAndOpenContentModes) {
    // Each case adds attributes to the xs:schema tag itself, and diagnostics are compared with
    // their lines kept.
    struct Case {
        const char* schema_attributes;
        const char* body;
        const char* expected;
        const char* diagnostics;
    };
    const Case cases[] = {
        {"elementFormDefault=' qualified '",
         "<xs:complexType name='c'><xs:sequence><xs:element name='a'/></xs:sequence></xs:complexType>",
         "element 0 {urn:t}a type=0 local(51)", ""},
        {"elementFormDefault='Qualified'",
         "<xs:complexType name='c'><xs:sequence><xs:element name='a'/></xs:sequence></xs:complexType>",
         "element 0 a type=0 local(51)",
         "error XSD1005 `elementFormDefault` is `Qualified`, expected `qualified` or `unqualified` @1"},
        // A local declaration's own `form` takes back a qualified default, and a default with
        // nothing written keeps it.
        {"elementFormDefault='qualified'",
         "<xs:complexType name='c'><xs:sequence><xs:element name='a' form='unqualified'/></xs:sequence></xs:complexType>",
         "element 0 a type=0 local(51)", ""},
        {"attributeFormDefault='qualified'",
         "<xs:complexType name='c'><xs:attribute name='a' form='unqualified'/></xs:complexType>",
         "attribute 8 a type=1 local(51)", ""},
        {"attributeFormDefault='qualified'", "<xs:complexType name='c'><xs:attribute name='a'/></xs:complexType>",
         "attribute 8 {urn:t}a type=1 local(51)", ""},
        {"attributeFormDefault='yes'", "<xs:complexType name='c'><xs:attribute name='a'/></xs:complexType>",
         "attribute 8 a type=1 local(51)",
         "error XSD1005 `attributeFormDefault` is `yes`, expected `qualified` or `unqualified` @1"},
        {"", "<xs:complexType name='c'><xs:openContent mode=' suffix'><xs:any/></xs:openContent></xs:complexType>",
         "open=suffix{any strict}", ""},
        {"", "<xs:complexType name='c'><xs:openContent mode='none '><xs:any/></xs:openContent></xs:complexType>",
         "content=empty uses=[] groups=[] wildcard=- block", ""},
        {"", "<xs:complexType name='c'><xs:openContent\nmode='Suffix'><xs:any/></xs:openContent></xs:complexType>",
         "open=interleave{any strict}",
         "error XSD1005 `mode` is `Suffix`, expected `none`, `interleave` or `suffix` @3"},
        // The document's default is open content or nothing: `none` is not one of its modes.
        {"", "<xs:defaultOpenContent mode='none'><xs:any/></xs:defaultOpenContent>"
             "<xs:complexType name='c'><xs:sequence/></xs:complexType>",
         "open=interleave{any strict}", "error XSD1005 `mode` is `none`, expected `interleave` or `suffix` @2"},
        // Held for compilation, which drops it where the content is empty.
        {"", "<xs:defaultOpenContent appliesToEmpty='yes'><xs:any/></xs:defaultOpenContent><xs:complexType name='c'/>",
         "content=empty uses=[] groups=[] wildcard=- default open=interleave{any strict} block",
         "error XSD1005 `appliesToEmpty` is `yes`, expected `true`, `false`, `1` or `0` @2"},
        {"", "<xs:defaultOpenContent appliesToEmpty=' 1 '><xs:any/></xs:defaultOpenContent><xs:complexType name='c'/>",
         "open=interleave{any strict}", ""},
    };
    for (const Case& c : cases) {
        // Version 1.1, because 1.0 drops open content and document default open content with an
        // error, as the earlier test shows.
        Fixture f(Version::Xsd11);
        const std::string dump =
            f.read(schema(c.body, std::string("targetNamespace='urn:t' ") + c.schema_attributes));
        EXPECT_NE(dump.find(c.expected), std::string::npos) << c.body << "\n" << dump;
        EXPECT_EQ(diagnostics_of(dump), c.diagnostics) << c.body;
    }
}

// Derivation sets take `#all` alone or a list of the methods the attribute's own type lists;
// any other word is refused, and the whole value with it, so the document's default applies.
TEST(Readers, DerivationSets) {
    // These help texts end the diagnostics of an element and of a complex type. Each lists only
    // the methods that component's attribute accepts.
    const std::string element_help = " | expected `#all`, or a list of `extension`, `restriction` and `substitution`";
    const std::string type_help = " | expected `#all`, or a list of `extension` and `restriction`";
    struct Case {
        Version version;
        const char* schema_attributes;
        const char* body;
        const char* expected;
        std::string diagnostics;
    };
    // In the dump each method shows as its initial letter: 'substitution  extension' reads es, and
    // #all on an element reads erslu. A value with any refused word is dropped whole, so
    // blockDefault='restriction' applies and block='#all extension' reads r. Under 1.1, extension
    // is accepted in a simple type's final.
    const Case cases[] = {
        {Version::Xsd10, "", "<xs:element name='e' block=' #all\t'/>", "block=erslu final=-", ""},
        {Version::Xsd10, "", "<xs:element name='e' block='substitution  extension' final='restriction'/>",
         "block=es final=r", ""},
        {Version::Xsd10, "", "<xs:element name='e' block=''/>", "block=- final=-", ""},
        {Version::Xsd10, "blockDefault='restriction'", "<xs:element name='e' block='#all extension'/>",
         "block=r final=-",
         "XSD1005 `block` contains `#all`, which is not a derivation method | `#all` is the whole value or none of it"},
        {Version::Xsd10, "finalDefault='list'", "<xs:element name='e' final='extension foo union'/>",
         "block=- final=l",
         "XSD1005 `final` contains `foo`, which is not a derivation method" + type_help +
             "\nXSD1005 `final` contains `union`, which does not apply to `xs:element`" + type_help},
        {Version::Xsd10, "", "<xs:element name='e' block='list'/>", "block=- final=-",
         "XSD1005 `block` contains `list`, which does not apply to `xs:element`" + element_help},
        {Version::Xsd10, "", "<xs:complexType name='c' block='substitution' final='Extension'/>", "block=- final=-",
         "XSD1005 `block` contains `substitution`, which does not apply to `xs:complexType`" + type_help +
             "\nXSD1005 `final` contains `Extension`, which is not a derivation method" + type_help},
        {Version::Xsd10, "", "<xs:simpleType name='s' final='list union restriction'/>", "final=rlu", ""},
        {Version::Xsd10, "", "<xs:simpleType name='s' final='extension'/>", "final=-",
         "XSD1005 `final` contains `extension`, which does not apply to `xs:simpleType` | expected `#all`, or a "
         "list of `restriction`, `list` and `union`"},
        {Version::Xsd11, "", "<xs:simpleType name='s' final='extension'/>", "final=e", ""},
        {Version::Xsd10, "blockDefault=' substitution ' finalDefault='list union'", "<xs:element name='e'/>",
         "block=s final=lu", ""},
        {Version::Xsd10, "blockDefault='union' finalDefault='substitution'", "<xs:element name='e'/>", "block=- final=-",
         "XSD1005 `blockDefault` contains `union`, which does not apply to `xs:schema`" + element_help +
             "\nXSD1005 `finalDefault` contains `substitution`, which does not apply to `xs:schema` | expected `#all`, "
             "or a list of `extension`, `restriction`, `list` and `union`"},
    };
    for (const Case& c : cases) {
        Fixture f(c.version);
        // The dump that read returns is unused; the dump is taken again from the loader below.
        f.read(schema(c.body, c.schema_attributes));
        const std::string dump = velmor::testing::dump(f.loader);
        EXPECT_NE(dump.find(c.expected), std::string::npos) << c.body << "\n" << dump;
        std::string diagnostics;
        // Diagnostics are built straight from the draft's items so each help text, joined after "
        // | ", takes part in the comparison. No line or severity is included.
        for (const auto& d : f.loader.draft().diagnostics.items) {
            if (!diagnostics.empty()) diagnostics += "\n";
            diagnostics += std::string(velmor::diagnostics::code_text(d.code)) + " " + d.message;
            if (d.help) diagnostics += " | " + *d.help;
        }
        EXPECT_EQ(diagnostics, c.diagnostics) << c.body;
    }
}

// A refused value is reported on the line of the attribute itself, an error, or a warning when
// lax; the value then reads as absent either way.
TEST(Readers, RefusalsStandAtTheAttributeAndAreWarningsWhenLax) {
    const std::string body =
        "<xs:complexType name='c'\n"
        "    mixed='yes'>\n"
        "  <xs:sequence minOccurs='-1'\n"
        "      maxOccurs='x'>\n"
        "    <xs:element name='e'\n"
        "        block='foo'/>\n"
        "    <xs:any processContents='none'/>\n"
        "  </xs:sequence>\n"
        "  <xs:attribute name='a' use='x' form=\n"
        "    'y'/>\n"
        "</xs:complexType>\n"
        "<xs:simpleType name='s'><xs:restriction>\n"
        "<xs:length\n"
        "  value='x'/></xs:restriction></xs:simpleType>";
    const std::string expected =
        " XSD1005 `mixed` is `yes`, expected `true`, `false`, `1` or `0` @3\n"
        " XSD1005 `minOccurs` is `-1`, expected a number @4\n"
        " XSD1005 `maxOccurs` is `x`, expected a number or `unbounded` @5\n"
        " XSD1005 `block` contains `foo`, which is not a derivation method @7\n"
        " XSD1005 `processContents` is `none`, expected `skip`, `lax` or `strict` @8\n"
        " XSD1005 `use` is `x`, expected `optional`, `prohibited` or `required` @10\n"
        " XSD1005 `form` is `y`, expected `qualified` or `unqualified` @10\n"
        " XSD1005 `xs:length` has an invalid value `x` @15";
    // Strict and lax readings must give the same diagnostics apart from severity, and the same
    // dump.
    for (const bool lax : {false, true}) {
        Fixture f;
        // Lax is set on the loader's state before anything is read.
        LoaderProbe::state(f.loader).lax = lax;
        const std::string dump = f.read(schema(body));
        std::string diagnostics = diagnostics_of(dump);
        std::string wanted = expected;
        // Inserts the severity at the start and after each newline. The next search starts one
        // past the newline just handled, and the inserted word has no newline, so each line gets
        // exactly one prefix: " XSD1005 … @3" becomes "error XSD1005 … @3".
        for (std::size_t at = 0; at != std::string::npos; at = wanted.find('\n', at + 1)) {
            wanted.insert(at == 0 ? 0 : at + 1, lax ? "warning" : "error");
        }
        EXPECT_EQ(diagnostics, wanted) << lax;
        // The refused values read as absent: the sequence stays 1..1, block reads -, the wildcard
        // is strict, the use is optional, and mixed='yes' leaves element-only content.
        EXPECT_NE(dump.find("particle 4 1..1 sequence[2,3]"), std::string::npos) << dump;
        EXPECT_NE(dump.find("element 0 e type=0 local(51) block=- final=-"), std::string::npos) << dump;
        EXPECT_NE(dump.find("wildcard{any strict}"), std::string::npos) << dump;
        EXPECT_NE(dump.find("content=element-only(4) uses=[8:optional]"), std::string::npos) << dump;
    }
}

// Facet value forms: the value and the facet it becomes, or the diagnostic it draws.
TEST(Readers, FacetValueForms) {
    // Each case holds a facet element and a fragment the dump must contain: either the stored
    // facet or the diagnostic it draws.
    struct Case {
        const char* facet;
        const char* expected;
    };
    // Counts clamp at what their store holds: 18446744073709551615 for minLength and 4294967295
    // for the digit facets. Scales clamp at both ends of the 32-bit signed range, and a sign is
    // accepted on every numeric form. maxInclusive keeps its text with the spaces as written. An
    // assertion keeps its test and ignores value.
    const Case cases[] = {
        {"<xs:length value='+5'/>", " length=5 "},
        {"<xs:length value='5 '/>", " length=5 "},
        {"<xs:length value='-0'/>", " length=0 "},
        {"<xs:length value='5 6'/>", "diag error XSD1005 `xs:length` has an invalid value `5 6`"},
        {"<xs:length value='-1'/>", "diag error XSD1005 `xs:length` has an invalid value `-1`"},
        {"<xs:length value='\xc2\xa0" "5'/>", "diag error XSD1005 `xs:length` has an invalid value `\xc2\xa0" "5`"},
        {"<xs:length/>", "diag error XSD1005 `xs:length` has an invalid value ``"},
        {"<xs:minLength value='18446744073709551615'/>", " minLength=18446744073709551615 "},
        // Past what a facet stores, a number is stored clamped.
        {"<xs:minLength value='18446744073709551616'/>", " minLength=18446744073709551615 "},
        {"<xs:totalDigits value='4294967295'/>", " totalDigits=4294967295 "},
        {"<xs:fractionDigits value='4294967296'/>", " fractionDigits=4294967295 "},
        {"<xs:fractionDigits value='0'/>", " fractionDigits=0 "},
        {"<xs:totalDigits value='+01'/>", " totalDigits=1 "},
        {"<xs:totalDigits value='0'/>", " totalDigits=0 "},
        {"<xs:fractionDigits value='-1'/>", "XSD1005 `xs:fractionDigits` has an invalid value"},
        {"<xs:minScale value='-3'/>", " minScale=-3 "},
        {"<xs:minScale value='-2147483648'/>", " minScale=-2147483648 "},
        {"<xs:maxScale value='+2147483647'/>", " maxScale=2147483647 "},
        {"<xs:maxScale value='2147483648'/>", " maxScale=2147483647 "},
        {"<xs:minScale value='-2147483649'/>", " minScale=-2147483648 "},
        {"<xs:maxScale value=' -0 '/>", " maxScale=0 "},
        {"<xs:maxScale value='+-1'/>", "XSD1005 `xs:maxScale` has an invalid value `+-1`"},
        {"<xs:maxScale value='-'/>", "XSD1005 `xs:maxScale` has an invalid value `-`"},
        {"<xs:whiteSpace value='replace'/>", " whiteSpace=replace "},
        {"<xs:whiteSpace value='Collapse'/>", "XSD1005 `xs:whiteSpace` has an invalid value `Collapse`"},
        {"<xs:whiteSpace value='\tcollapse '/>", " whiteSpace=collapse "},
        {"<xs:explicitTimezone value='prohibited'/>", " explicitTimezone=prohibited "},
        {"<xs:explicitTimezone value='optional '/>", " explicitTimezone=optional "},
        {"<xs:explicitTimezone value='Optional'/>", "XSD1005 `xs:explicitTimezone` has an invalid value `Optional`"},
        {"<xs:maxInclusive value=' any text '/>", " maxInclusive=\" any text \" "},
        {"<xs:assertion test='. gt 0' value='ignored'/>", " assertion=\". gt 0\" "},
        {"<xs:maxLenght value='1'/>", "diag error XSD1003 ignoring unrecognised facet `xs:maxLenght` @4"},
        {"<xs:assert test='1'/><xs:attribute name='a'/><xs:anyAttribute/>", "type 51 simple {urn:t}s base=1 atomic final=- @2"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string dump = f.read(schema(
            std::string("<xs:simpleType name='s'>\n<xs:restriction>\n") + c.facet + "\n</xs:restriction></xs:simpleType>",
            "targetNamespace='urn:t'"));
        EXPECT_NE(dump.find(c.expected), std::string::npos) << c.facet << "\n" << dump;
    }
}

TEST(Readers, RepeatedFacetsAndBothBoundsOfOneSide) {
    Fixture f;
    const std::string dump = f.read(schema(
        "<xs:simpleType name='s'><xs:restriction base='xs:int'>"
        "<xs:length value='1'/><xs:length value='2'/><xs:length value='3'/>"
        "<xs:minInclusive value='1'/><xs:minExclusive value='0'/><xs:minInclusive value='2'/>"
        "<xs:maxExclusive value='9'/><xs:maxInclusive value='8'/>"
        "<xs:pattern value='1'/><xs:pattern value='2'/><xs:enumeration value='1'/><xs:enumeration value='2'/>"
        "<xs:assertion test='a'/><xs:assertion test='b'/>"
        "</xs:restriction></xs:simpleType>"));
    // Length keeps its last value, 3, with one error for each repeat after the first; minInclusive
    // likewise keeps its last, 2. Where an inclusive and an exclusive bound of one side both
    // appear, the inclusive one is kept, with one error per side. Patterns, enumerations and
    // assertions accumulate in order with no error.
    EXPECT_EQ(dump,
              "name 63 s\n"
              "type 51 simple s base=1 atomic length=3 patterns=\"1\"|\"2\" enumeration=\"1\",\"2\" "
              "maxInclusive=\"8\" minInclusive=\"2\" assertion=\"a\" assertion=\"b\" final=- @2\n"
              "fixup SimpleBase type 51 -> {http://www.w3.org/2001/XMLSchema}int @2\n"
              "diag error XSD1307 `xs:length` is declared more than once here @2\n"
              "diag error XSD1307 `xs:length` is declared more than once here @2\n"
              "diag error XSD1307 `xs:minInclusive` is declared more than once here @2\n"
              "diag error XSD1307 `xs:minInclusive` and `xs:minExclusive` cannot both be declared here @2\n"
              "diag error XSD1307 `xs:maxInclusive` and `xs:maxExclusive` cannot both be declared here @2\n");
}

// A `notQName` name the namespace constraint refuses anyway draws the pointless-exclusion
// error; one it admits does not. The name is listed either way.
TEST(Readers, NotQNameAgainstTheNamespaceConstraint) {
    // Each case holds the namespace constraint, the one notQName name, and whether the
    // pointless-exclusion error is expected.
    struct Case {
        const char* constraint;
        const char* name;
        bool pointless;
    };
    // With target urn:t, t:e is in urn:t, a:e is in urn:a, and unprefixed e has no namespace
    // because no default is declared. ##other here admits a:e but neither t:e nor e, so only a:e
    // draws no error. 'urn:a ##local' admits e. An empty notNamespace excludes nothing.
    const Case cases[] = {
        {"", "t:e", false},
        {"namespace='##any'", "t:e", false},
        {"namespace='urn:a urn:t'", "t:e", false},
        {"namespace='urn:a urn:b'", "t:e", true},
        {"namespace='urn:a'", "e", true},
        {"namespace='urn:a ##local'", "e", false},
        {"namespace='##other'", "t:e", true},
        {"namespace='##other'", "a:e", false},
        {"namespace='##other'", "e", true},
        {"notNamespace='urn:a'", "a:e", true},
        {"notNamespace='urn:a'", "t:e", false},
        {"notNamespace='##local'", "e", true},
        {"notNamespace='##local'", "a:e", false},
        {"notNamespace=''", "e", false},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Prefixes t and a are bound on xs:schema so notQName can name both namespaces.
        const std::string dump = f.read(schema(std::string("<xs:attributeGroup name='g'><xs:anyAttribute ") +
                                                   c.constraint + " notQName='" + c.name + "'/></xs:attributeGroup>",
                                               "targetNamespace='urn:t' xmlns:t='urn:t' xmlns:a='urn:a'"));
        EXPECT_EQ(dump.find("which this wildcard does not admit anyway") != std::string::npos, c.pointless)
            << c.constraint << " " << c.name << "\n" << dump;
        EXPECT_NE(dump.find("notQName="), std::string::npos) << dump;
    }
}

// Readers nest as deep as the document does; past the cap the nested component is refused
// with a diagnostic instead of taking the stack down with it.
TEST(Readers, DeepNestingIsCappedWithADiagnostic) {
    // Fifty levels past the cap, so both chains cross it.
    const std::size_t levels = velmor::load::kMaxReaderNesting + 50;
    std::string body = "<xs:simpleType name='deep'>";
    // Each level adds an anonymous xs:simpleType inside an xs:list, one nested reader per level.
    // The second chain nests bare xs:sequence particles.
    for (std::size_t i = 0; i < levels; ++i) body += "<xs:list><xs:simpleType>";
    for (std::size_t i = 0; i < levels; ++i) body += "</xs:simpleType></xs:list>";
    body += "</xs:simpleType><xs:group name='g'>";
    for (std::size_t i = 0; i < levels; ++i) body += "<xs:sequence>";
    for (std::size_t i = 0; i < levels; ++i) body += "</xs:sequence>";
    body += "</xs:group>";
    Fixture f;
    // Raised to ten times the levels, above the element depth of about twice the levels that the
    // list chain reaches, so this limit does not stop the read and the diagnostics come from the
    // reader cap.
    LoaderProbe::state(f.loader).max_depth = 10 * static_cast<std::uint32_t>(levels);
    f.read(schema(body));
    // Exactly two diagnostics, one per chain rather than one per level past the cap: a refused
    // component ends the descent.
    ASSERT_EQ(f.loader.draft().diagnostics.items.size(), 2u) << f.loader.draft().diagnostics.render();
    for (const auto& d : f.loader.draft().diagnostics.items) {
        EXPECT_EQ(d.message, "schema components nest deeper than the limit of 512 levels");
        EXPECT_EQ(velmor::diagnostics::code_text(d.code), "XSD1001");
    }
    // The draft's types count up from 51, as the other dumps number the first type read 51. The
    // list chain adds exactly the cap's worth. Particles likewise count the cap's worth on top of
    // the 2 held before.
    EXPECT_EQ(f.loader.draft().types.size(), 51u + velmor::load::kMaxReaderNesting);
    // The innermost list read takes anySimpleType for the item it could not read.
    EXPECT_EQ(f.loader.draft().types.items().back().simple().item_type, velmor::model::TypeId(1));
    EXPECT_EQ(f.loader.draft().particles.size(), 2u + velmor::load::kMaxReaderNesting);
}

// Local declarations with anonymous complex types, nested past the cap: the one refused is
// reported, and every level entered is left again, so a shallow declaration after them reads.
TEST(Readers, DeepLocalDeclarationsLeaveTheirLevels) {
    // Exactly the cap's worth of levels. Each level opens a sequence, a local element and its
    // anonymous complex type, so the nesting goes past the cap and one component is refused.
    const std::size_t levels = velmor::load::kMaxReaderNesting;
    std::string body = "<xs:group name='deep'>";
    for (std::size_t i = 0; i < levels; ++i) body += "<xs:sequence><xs:element name='e'><xs:complexType>";
    for (std::size_t i = 0; i < levels; ++i) body += "</xs:complexType></xs:element></xs:sequence>";
    body += "</xs:group><xs:element name='after'><xs:complexType><xs:sequence><xs:element name='x'/>"
            "</xs:sequence></xs:complexType></xs:element>";
    Fixture f;
    // Raised as in the previous test, so only the reader cap applies.
    LoaderProbe::state(f.loader).max_depth = 10 * static_cast<std::uint32_t>(levels);
    f.read(schema(body));
    // A single diagnostic: the refused level is reported once. The later 'after' declaration, with
    // its own complex type and local x, draws none, which it would if the levels entered before it
    // had not been left.
    ASSERT_EQ(f.loader.draft().diagnostics.items.size(), 1u) << f.loader.draft().diagnostics.render();
    EXPECT_EQ(f.loader.draft().diagnostics.items[0].message,
              "schema components nest deeper than the limit of 512 levels");
}

// A whole document through loading and composition: the included document's components come
// first, global ones are registered, local ones are not, and the chameleon's unqualified
// reference `ct` names the component it declares in its includer's namespace.
TEST(Readers, WholeDocumentsThroughComposition) {
    // part.xsd declares no targetNamespace, so included into urn:t its ct and its unqualified
    // type='ct' take urn:t.
    MapResolver resolver;
    resolver.add("part.xsd", "part.xsd",
                 "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>\n"
                 "<xs:complexType name='ct'><xs:sequence><xs:element name='local' type='ct'/></xs:sequence>"
                 "<xs:attribute name='a'/></xs:complexType>\n"
                 "</xs:schema>");
    Loader loader(resolver, false);
    // Loaded under the uri main.xsd; the include is fetched from the resolver by its
    // schemaLocation.
    loader.load_text("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>\n"
                     "<xs:include schemaLocation='part.xsd'/>\n"
                     "<xs:element name='root' type='t:ct'><xs:key name='k'><xs:selector xpath='t:local'/>"
                     "<xs:field xpath='@a'/></xs:key></xs:element>\n"
                     "<xs:attribute name='g'><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType></xs:attribute>\n"
                     "</xs:schema>",
                     "main.xsd", velmor::load::Expected{});
    // Names are numbered from 63 in first-seen order, part's first, since the include is read
    // before main's own declarations. Only the globals ct, root, g and k enter the tables; local
    // and a stay unqualified, local to type 51. References stay as fixups: both element types
    // point to {urn:t}ct, part's type='ct' included, and the anonymous list type 52 points to
    // xs:int.
    EXPECT_EQ(velmor::testing::dump(loader),
              "name 63 urn:t\n"
              "name 64 ct\n"
              "name 65 local\n"
              "name 66 a\n"
              "name 67 root\n"
              "name 68 k\n"
              "name 69 g\n"
              "type 51 complex {urn:t}ct base=0 restriction content=element-only(3) uses=[8:optional] groups=[] "
              "wildcard=- block=- final=- @2\n"
              "type 52 simple <anonymous> base=1 list final=- @4\n"
              "element 0 local type=? local(51) block=- final=- @2\n"
              "element 1 {urn:t}root type=? global block=- final=- idcs=[0] @3\n"
              "attribute 8 a type=1 local(51) @2\n"
              "attribute 9 {urn:t}g type=52 global @4\n"
              "particle 2 1..1 element(0) @2\n"
              "particle 3 1..1 sequence[2] @2\n"
              "idc 0 key {urn:t}k selector=\"t:local\" fields=[\"@a\"] paths=1/1 @3\n"
              "table types {urn:t}ct -> 51\n"
              "table elements {urn:t}root -> 1\n"
              "table attributes {urn:t}g -> 9\n"
              "table identity_constraints {urn:t}k -> 0\n"
              "fixup ElementType element 0 -> {urn:t}ct @2\n"
              "fixup ElementType element 1 -> {urn:t}ct @3\n"
              "fixup ListItemType type 52 -> {http://www.w3.org/2001/XMLSchema}int @4\n");
}
