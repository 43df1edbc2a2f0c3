/*
 * Tests the loader's annotation reading, node serialization and notation handling. The local
 * helpers parse XML with xmltree and build a minimal loader context, so `read_annotation` can run
 * directly on an `xs:element` wrapper. One test checks `serialize_node` output against a table of
 * expected strings, and another serializes a 200,000-deep tree. Other tests check which
 * documentation and appinfo content is kept, and load a schema with notations to verify ids,
 * symbol entries and rendered diagnostics.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/annotations.hpp"
#include "loader_probe.hpp"
#include "load/loader.hpp"
#include "map_resolver.hpp"

using velmor::load::LoaderProbe;

using velmor::load::Expected;
using velmor::load::Loader;
using velmor::testing::MapResolver;
namespace model = velmor::model;
namespace xmltree = velmor::xmltree;

namespace {

constexpr std::string_view kXs = "http://www.w3.org/2001/XMLSchema";

xmltree::Document parse(const std::string& text) {
    auto parsed = xmltree::parse(text, {});
    // A parse error is reported as a non-fatal failure together with the input; the `std::get`
    // below then throws `std::bad_variant_access`, which ends the test.
    if (auto* error = std::get_if<xmltree::ParseError>(&parsed)) ADD_FAILURE() << error->message << "\n" << text;
    return std::get<xmltree::Document>(std::move(parsed));
}

// The annotation read from the `xs:element` root of `body`'s document, or none.
std::optional<model::Annotation> annotation_of(const std::string& children, bool xsd11 = false) {
    // The wrapper binds the `xs`, `vc` and `n` prefixes, so the `children` snippets can use them
    // without declaring them.
    const std::string text = "<xs:element xmlns:xs='http://www.w3.org/2001/XMLSchema' "
                             "xmlns:vc='http://www.w3.org/2007/XMLSchema-versioning' "
                             "xmlns:n='urn:n'>" + children + "</xs:element>";
    const xmltree::Document document = parse(text);
    MapResolver resolver;
    Loader loader(resolver, false);
    velmor::load::DocCtx ctx;
    ctx.tree = &document;
    // The version decides whether content marked `vc:minVersion='1.1'` is kept; the conditional
    // cases below depend on it.
    ctx.version = xsd11 ? velmor::load::Version::Xsd11 : velmor::load::Version::Xsd10;
    // `read_annotation` stores into the loader's draft annotation table through the probe and
    // returns an id, or nothing when there is nothing to keep. The stored annotation is read back
    // by that id.
    const auto id = velmor::load::read_annotation(LoaderProbe::draft(loader).annotations, document.root(), ctx);
    if (!id) return std::nullopt;
    return loader.draft().annotations[*id];
}

}  // namespace

TEST(Annotations, SerializeNodeTable) {
    struct Case {
        const char* content;  // children of the wrapper; the first child node is written
        const char* expected;
    };
    // Names are written in `{uri}local` form. Comments and processing instructions are dropped.
    // Attribute values escape `"`, `<` and `&` but leave `>` as is, and CDATA text is written
    // unescaped.
    const Case cases[] = {
        {"<n:note>a &amp; b</n:note>", "<{urn:n}note>a & b</{urn:n}note>"},
        {"<plain/>", "<plain/>"},
        {"<plain><!-- c --></plain>", "<plain></plain>"},
        {"<plain><?pi x?></plain>", "<plain></plain>"},
        {"<p a='x\"y' b='1&lt;2' c='&amp;&gt;'/>", "<p a=\"x&quot;y\" b=\"1&lt;2\" c=\"&amp;>\"/>"},
        {"<p n:a='v' xmlns:m='urn:m' m:b='w'/>", "<p {urn:n}a=\"v\" {urn:m}b=\"w\"/>"},
        {"<d xmlns='urn:d'><e>t<![CDATA[<u>]]></e><f/></d>", "<{urn:d}d><{urn:d}e>t<u></{urn:d}e><{urn:d}f/></{urn:d}d>"},
        {"text &lt; here", "text < here"},
        {"<!-- only a comment -->", ""},
        {"<a><b><c/></b>x<b/></a>", "<a><b><c/></b>x<b/></a>"},
    };
    for (const Case& c : cases) {
        const xmltree::Document document =
            parse(std::string("<w xmlns:n='urn:n'>") + c.content + "</w>");
        // Starting with `[` checks that `serialize_node` appends to `out` rather than replacing
        // it.
        std::string out = "[";
        velmor::load::serialize_node(document, document.first_child(document.root()), out);
        EXPECT_EQ(out, std::string("[") + c.expected) << c.content;
    }
}

TEST(Annotations, SerializeNodeOfADeepTreeNeedsNoRecursion) {
    constexpr int kDepth = 200'000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "<a>";
    for (int i = 0; i < kDepth; ++i) text += "</a>";
    // The parser limits are raised so the 200,000-level input is accepted at all.
    auto parsed = xmltree::parse(text, xmltree::Limits{10'000'000, kDepth});
    const auto& document = std::get<xmltree::Document>(parsed);
    std::string out;
    velmor::load::serialize_node(document, document.root(), out);
    // Each of the kDepth-1 outer elements writes `<a>` and `</a>` (7 chars) and the innermost
    // writes `<a/>` (4). For depth 2 this gives `<a><a/></a>`, 7+4 = 11 chars.
    EXPECT_EQ(out.size(), (kDepth - 1) * 7u + 4u);
    // The innermost element begins after kDepth-1 opening tags of 3 chars each.
    EXPECT_EQ(out.find("<a/>"), (kDepth - 1) * 3u);
}

TEST(Annotations, ReadAnnotation) {
    auto a = annotation_of(
        "<xs:annotation><xs:documentation>  first text  </xs:documentation>"
        "<xs:appinfo source='s'> <n:x k='v'/> tail </xs:appinfo>"
        "<xs:documentation>one<b>two</b>three</xs:documentation>"
        "<xs:documentation><b>elem</b>after</xs:documentation>"
        "<xs:documentation><!-- c -->after comment</xs:documentation>"
        "<xs:documentation>   </xs:documentation>"
        "<xs:appinfo/>"
        "<n:other>ignored</n:other>"
        "<xs:documentation vc:minVersion='1.1'>only under 1.1</xs:documentation>"
        "</xs:annotation>"
        "<xs:annotation><xs:documentation>second annotation</xs:documentation></xs:annotation>");
    ASSERT_TRUE(a);
    // A documentation entry is kept only when it starts with text, and only that trimmed leading
    // text is kept (`one`, not `two` or `three`). Entries that start with an element or a comment,
    // blank entries, and 1.1-only entries under 1.0 are all dropped.
    EXPECT_EQ(a->documentation, (std::vector<std::string>{"first text", "one"}));
    ASSERT_EQ(a->appinfo.size(), 2u);
    EXPECT_EQ(a->appinfo[0].source, "s");
    // Appinfo keeps its children serialized, with the outer whitespace trimmed.
    EXPECT_EQ(a->appinfo[0].xml, "<{urn:n}x k=\"v\"/> tail");
    EXPECT_EQ(a->appinfo[1].source, std::nullopt);
    EXPECT_EQ(a->appinfo[1].xml, "");

    // Nothing to keep: absent. Later annotations are never read.
    EXPECT_FALSE(annotation_of("<xs:annotation><xs:documentation><b/>x</xs:documentation></xs:annotation>"
                               "<xs:annotation><xs:documentation>late</xs:documentation></xs:annotation>"));
    // With no `xs:annotation` child, nothing is returned.
    EXPECT_FALSE(annotation_of("<xs:complexType/>"));
    // An `annotation` element outside the XSD namespace is not treated as one.
    EXPECT_FALSE(annotation_of("<n:annotation><xs:documentation>x</xs:documentation></n:annotation>"));
    // An annotation left out by conditional inclusion does not count; the next one is read.
    const std::string conditional =
        "<xs:annotation vc:minVersion='1.1'><xs:documentation>new</xs:documentation></xs:annotation>"
        "<xs:annotation><xs:documentation>old</xs:documentation></xs:annotation>";
    EXPECT_EQ(annotation_of(conditional, false)->documentation, std::vector<std::string>{"old"});
    EXPECT_EQ(annotation_of(conditional, true)->documentation, std::vector<std::string>{"new"});
}

TEST(Annotations, Notations) {
    MapResolver resolver;
    Loader loader(resolver, false);
    loader.load_text(
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t'>\n"
        "<xs:notation name='gif' public='image/gif'/>\n"
        "<xs:notation name='bare'/>\n"
        "<xs:notation name='gif' system='g.exe'>"
        "<xs:annotation><xs:documentation>again</xs:documentation></xs:annotation></xs:notation>\n"
        "</xs:schema>",
        "n.xsd", Expected{});
    // The duplicate `gif` and the notation with no attributes are still stored, which gives three
    // entries.
    ASSERT_EQ(loader.draft().notations.size(), 3u);
    const model::NotationDecl& bare = loader.draft().notations[model::NotationId(1)];
    EXPECT_EQ(bare.public_, std::nullopt);
    EXPECT_EQ(bare.system, std::nullopt);
    // The line is 3 because the text breaks after the `xs:schema` start tag.
    EXPECT_EQ(bare.span.line, 3u);
    const model::NotationDecl& second = loader.draft().notations[model::NotationId(2)];
    EXPECT_EQ(second.system, "g.exe");
    ASSERT_TRUE(second.annotation);
    EXPECT_EQ(loader.draft().annotations[*second.annotation].documentation, std::vector<std::string>{"again"});
    EXPECT_EQ(loader.draft().notations[model::NotationId(0)].public_, "image/gif");

    const velmor::names::QName gif{velmor::names::Namespace{LoaderProbe::draft(loader).interner.intern("urn:t")},
                                   LoaderProbe::draft(loader).interner.intern("gif")};
    // The symbol table maps `gif` to the later duplicate, id 2.
    EXPECT_EQ(loader.draft().symbols.notations.at(gif), model::NotationId(2));
    // Diagnostics come out in document order: the missing-attribute error first, then the
    // duplicate error.
    EXPECT_EQ(loader.draft().diagnostics.render(),
              "error[XSD1004]: `xs:notation` needs `public` or `system`\n  --> n.xsd:3\n"
              "  help: give it `public`, `system` or both\n"
              "error[XSD1202]: duplicate global notation `{urn:t}gif`\n  --> n.xsd:4\n"
              "  help: names collide only within one symbol space and namespace");
}
