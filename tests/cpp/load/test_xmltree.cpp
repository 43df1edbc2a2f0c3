/*
 * Tests the XML tree parser: parse and parse_in_place turn text into either a Document or a
 * ParseError carrying a line and column. A Document is then walked by node id through its
 * children, siblings, attributes, namespace declarations and source offsets. The helpers at the
 * top wrap parse so that a test gets either a Document or an error message as a string.
 * dump_children flattens a node's children into tokens so a whole level can be compared in one
 * line. The tests cover namespace scoping, text joining, node and depth limits, entity hazards,
 * keeping a parser per thread, line and column reporting, and whether copying and in-place trees
 * match.
 */
#include <gtest/gtest.h>

#include <string>

#include "load/xmltree.hpp"

using velmor::xmltree::Document;
using velmor::xmltree::kNoName;
using velmor::xmltree::kNoNode;
using velmor::xmltree::Limits;
using velmor::xmltree::NodeId;
using velmor::xmltree::NodeKind;
using velmor::xmltree::parse;
using velmor::xmltree::ParseError;

namespace {

// On an error the test is marked failed but keeps running. A tiny valid document is returned
// instead of calling std::get on the error alternative, which would throw.
Document parse_ok(std::string_view text, Limits limits = {}) {
    auto result = parse(text, limits);
    if (auto* error = std::get_if<ParseError>(&result)) {
        ADD_FAILURE() << "unexpected parse error: " << error->message;
        return std::get<Document>(parse("<empty/>", {}));
    }
    return std::move(std::get<Document>(result));
}

// Returns the error message, or the sentinel "<parsed>" when the text parsed. Tests can therefore
// compare against a string either way, or check for any failure with EXPECT_NE.
std::string parse_error(std::string_view text, Limits limits = {}) {
    auto result = parse(text, limits);
    if (auto* error = std::get_if<ParseError>(&result)) return error->message;
    return "<parsed>";
}

// A compact dump of the children of `node`, one token per node.
std::string dump_children(const Document& doc, NodeId node) {
    std::string out;
    // Only direct children are visited, linked by next_sibling and ended by kNoNode. A node
    // without children dumps as the empty string.
    for (NodeId c = doc.first_child(node); c != kNoNode; c = doc.next_sibling(c)) {
        if (!out.empty()) out += ' ';
        switch (doc.kind(c)) {
            case NodeKind::Element: out += "E(" + std::string(doc.local_name(c)) + ")"; break;
            case NodeKind::Text: out += "T(" + std::string(doc.text(c)) + ")"; break;
            case NodeKind::Comment: out += "C(" + std::string(doc.text(c)) + ")"; break;
            case NodeKind::ProcessingInstruction:
                // The data keeps its trailing white space, as the "P(p|q r )" expectation below
                // shows.
                out += "P(" + std::string(doc.pi_target(c)) + "|" + std::string(doc.text(c)) + ")";
                break;
            case NodeKind::Document: out += "D"; break;
        }
    }
    return out;
}

// Builds depth empty <a> elements nested in one another. For example, nested(3) is
// "<a><a><a></a></a></a>": three nodes and three levels.
std::string nested(std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<a>";
    for (std::size_t i = 0; i < depth; ++i) s += "</a>";
    return s;
}

}  // namespace

TEST(XmlTree, NamesAttributesAndNamespaceDeclarationsApart) {
    Document doc = parse_ok(
        "<xs:schema xmlns:xs='urn:xs' xmlns='urn:d' b='2' a='1' xs:c='3' xml:lang='en'>"
        "<child/><xs:inner xmlns:xs='urn:other' xmlns=''><leaf/></xs:inner></xs:schema>");
    const NodeId root = doc.root();
    EXPECT_EQ(doc.namespace_uri(root), "urn:xs");
    EXPECT_EQ(doc.local_name(root), "schema");
    auto attrs = doc.attributes(root);
    ASSERT_EQ(attrs.size(), 4u);  // document order, declarations not among them
    EXPECT_EQ(doc.name(attrs[0].local), "b");
    // An attribute without a prefix gets no namespace, not the default one: it reports kNoName.
    EXPECT_EQ(attrs[0].namespace_, kNoName);
    EXPECT_EQ(doc.name(attrs[1].local), "a");
    EXPECT_EQ(doc.name(attrs[2].namespace_), "urn:xs");
    EXPECT_EQ(attrs[2].value, "3");
    // The xml prefix is bound without any declaration in the text.
    EXPECT_EQ(doc.name(attrs[3].namespace_), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(doc.attribute(root, "a"), "1");
    // The one-argument form matches only attributes without a namespace, so xs:c is found only by
    // naming its URI.
    EXPECT_EQ(doc.attribute(root, "c"), std::nullopt);
    EXPECT_EQ(doc.attribute(root, "urn:xs", "c"), "3");
    // Both xmlns declarations are kept apart from the attributes, in document order, with the
    // prefixed one first.
    ASSERT_EQ(doc.namespace_declarations(root).size(), 2u);
    EXPECT_EQ(doc.name(doc.namespace_declarations(root)[0].prefix), "xs");

    const NodeId child = doc.first_element_child(root);
    EXPECT_EQ(doc.namespace_uri(child), "urn:d");  // default namespace applies to elements
    // A lookup on the child reaches the declarations of its ancestors.
    EXPECT_EQ(doc.lookup_namespace(child, "xs"), "urn:xs");
    EXPECT_EQ(doc.lookup_namespace(child, std::nullopt), "urn:d");
    EXPECT_EQ(doc.lookup_namespace(child, "nope"), std::nullopt);
    EXPECT_EQ(doc.lookup_namespace(child, "xml"), std::nullopt);  // only declarations count

    const NodeId inner = doc.next_element_sibling(child);
    const NodeId leaf = doc.first_element_child(inner);
    EXPECT_EQ(doc.namespace_uri(inner), "urn:other");
    // The inner redeclaration of xs shadows the root's for everything beneath it.
    EXPECT_EQ(doc.lookup_namespace(leaf, "xs"), "urn:other");
    EXPECT_EQ(doc.lookup_namespace(leaf, std::nullopt), "");  // xmlns="" in scope
    // Because xmlns='' undeclares the default, the leaf has no namespace, while lookup_namespace
    // returns an empty string rather than nullopt.
    EXPECT_EQ(doc.namespace_uri(leaf), std::nullopt);
    EXPECT_EQ(doc.parent(leaf), inner);
    // The root's parent is the document node, not kNoNode.
    EXPECT_EQ(doc.parent(root), Document::kDocumentNode);
}

TEST(XmlTree, LookupAmongManyDeclarations) {
    // Every lookup below passes all the declarations of the root: it must not scan them.
    const std::size_t n = 20000;
    // Root r carries 20,000 prefix declarations, and 20,000 elements below s each ask for
    // prefixes. A scan per lookup would come to 20,000 × 20,000 = 400 million comparisons.
    std::string text = "<r";
    for (std::size_t i = 0; i < n; ++i) {
        text += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
    }
    text += "><s xmlns:p7='urn:inner' xmlns=''>";
    for (std::size_t i = 0; i < n; ++i) text += "<a/>";
    text += "</s></r>";
    Document doc = parse_ok(text);
    const NodeId s = doc.first_element_child(doc.root());
    std::size_t undeclared = 0;
    for (NodeId a = doc.first_element_child(s); a != kNoNode; a = doc.next_element_sibling(a)) {
        // "a" is an element name but never a prefix, so every lookup must come back empty.
        undeclared += doc.lookup_namespace(a, "a").has_value() ? 0 : 1;  // a name, no prefix
    }
    EXPECT_EQ(undeclared, n);
    const NodeId a = doc.first_element_child(s);
    EXPECT_EQ(doc.lookup_namespace(a, "p0"), "urn:0");
    EXPECT_EQ(doc.lookup_namespace(a, "p19999"), "urn:19999");
    // The p7 declared on s shadows the root's p7 of the same name.
    EXPECT_EQ(doc.lookup_namespace(a, "p7"), "urn:inner");
    EXPECT_EQ(doc.lookup_namespace(a, std::nullopt), "");
    // The root has no default declaration at all, so it reports nullopt, unlike the children of s,
    // which see xmlns=''.
    EXPECT_EQ(doc.lookup_namespace(doc.root(), std::nullopt), std::nullopt);
}

TEST(XmlTree, TextIsJoinedCommentsAndInstructionsAreKept) {
    Document doc = parse_ok(
        "<?xml version='1.0' encoding='ISO-8859-1'?><!--top--><?top data?>"
        "<!DOCTYPE r [<!-- in the subset --><?in subset?><!ENTITY e 'E&#38;#38;'>]>"
        "<r>a<![CDATA[<b>]]>c&amp;&e;<!--x-->d<?p q r ?><e/>\xc3\xa9</r><!--after-->");
    // The XML declaration, the DOCTYPE, and the comment and instruction inside its subset produce
    // no nodes.
    EXPECT_EQ(dump_children(doc, Document::kDocumentNode), "C(top) P(top|data) E(r) C(after)");
    // The entity literal E&#38;#38; becomes E&#38; when declared and E& when expanded. The CDATA,
    // &amp; and the entity join "a" and "c" into one text node, which ends at the comment.
    EXPECT_EQ(dump_children(doc, doc.root()), "T(a<b>c&E&) C(x) T(d) P(p|q r ) E(e) T(\xc3\xa9)");
    // Four children of the document plus six of r gives 10, so the document node itself is not
    // counted.
    EXPECT_EQ(doc.node_count(), 10u);
}

TEST(XmlTree, OffsetsAreWhereStartTagsBegin) {
    const std::string text = "<r>\r\n  <a\n   x='1'\n/>\r<b/>&e;</r>";
    const std::string with_dtd = "<!DOCTYPE r [<!ENTITY e '<c/>'>]>" + text;
    Document doc = parse_ok(with_dtd);
    // Offsets count from the start of with_dtd, so every expectation is shifted by the length of
    // the DOCTYPE.
    const std::size_t shift = with_dtd.size() - text.size();
    const NodeId a = doc.first_element_child(doc.root());
    const NodeId b = doc.next_element_sibling(a);
    const NodeId c = doc.next_element_sibling(b);
    EXPECT_EQ(doc.offset(doc.root()), shift);
    // Offsets are raw byte positions: the \r\n before <a stays two bytes, not one normalised line
    // end.
    EXPECT_EQ(doc.offset(a), shift + text.find("<a"));
    EXPECT_EQ(doc.offset(b), shift + text.find("<b"));
    EXPECT_EQ(doc.offset(c), shift + text.find("&e;"));  // from an entity: where it is referenced
}

// A thread keeps its parser after a small document, but not after one whose entities expanded
// it: the parser's pools would hold what it expanded to for as long as the thread lives.
TEST(XmlTree, AParserIsKeptOnlyAfterDocumentsThatDidNotExpand) {
    const std::string plain = "<r a='1'><c>text</c></r>";
    // Entity a is 1,000 bytes and b holds 100 references to it (100,000 bytes). The attribute's 20
    // references to b therefore expand to 2,000,000 bytes from a text of a few kilobytes.
    std::string expanding = "<!DOCTYPE r [<!ENTITY a '" + std::string(1000, 'x') + "'><!ENTITY b '";
    for (int i = 0; i < 100; ++i) expanding += "&a;";
    expanding += "'>]><r a='";
    for (int i = 0; i < 20; ++i) expanding += "&b;";
    expanding += "'/>";
    struct Step {
        const std::string* text;
        bool kept;
    } steps[] = {{&plain, true}, {&expanding, false}, {&plain, true}, {&expanding, false}};
    for (const Step& step : steps) {
        // Makes sure each step parsed, so the flag checked next refers to a finished parse.
        ASSERT_EQ(parse_ok(*step.text).root() == kNoNode, false);
        // Alternating the two texts shows that the flag is decided afresh by every parse, in both
        // directions.
        EXPECT_EQ(velmor::xmltree::thread_keeps_parser(), step.kept) << step.text->size();
    }
    // What it expanded to, in the parser's pools and in the tree's, was held in blocks that went
    // back to the system with the parser and the tree.
    const std::uint64_t before = velmor::xmltree::mapped_block_bytes();
    {
        const Document tree = parse_ok(expanding);
        // The 2,000,000 expanded bytes of the attribute must sit in mapped blocks while the tree
        // is alive.
        EXPECT_GE(velmor::xmltree::mapped_block_bytes(), before + 2'000'000);
    }
    // Back to the exact earlier count. This needs the tree's blocks to be freed and the expanding
    // parse's parser not to be kept.
    EXPECT_EQ(velmor::xmltree::mapped_block_bytes(), before);
}

TEST(XmlTree, NodeLimitCountsEveryKindExactly) {
    const std::string text = "<r>t<!--c--><?p?><e/></r>";  // 5 nodes
    // Limits take the node limit first, then the depth. Exactly five nodes are allowed here.
    EXPECT_EQ(parse_ok(text, Limits{5, 256}).node_count(), 5u);
    // Column 18 is where <e/> begins: the fifth node, after r, the text, the comment and the
    // instruction.
    EXPECT_EQ(parse_error(text, Limits{4, 256}),
              "document exceeds the limit of 4 nodes at line 1, column 18");
    // A limit of zero rejects even the root, at its first column.
    EXPECT_EQ(parse_error("<r/>", Limits{0, 256}),
              "document exceeds the limit of 0 nodes at line 1, column 1");
}

TEST(XmlTree, DepthLimitIsExact) {
    // nested(5) has five elements and five levels, exactly at the limit.
    EXPECT_EQ(parse_ok(nested(5), Limits{100, 5}).node_count(), 5u);
    // The sixth <a> starts at column 16, that is 5 × 3 + 1.
    EXPECT_EQ(parse_error(nested(6), Limits{100, 5}),
              "elements nest deeper than the limit of 5 levels at line 1, column 16");
}

TEST(XmlTree, DepthLimitHoldsForMarkupMadeByCharacterReferences) {
    // The entity's literal holds no '<', so a scan of the raw text sees one level only.
    std::string value;
    // &#60; and &#62; become < and > when the entity is declared. Its replacement is therefore 20
    // nested a elements, made as markup.
    for (int i = 0; i < 20; ++i) value += "&#60;a&#62;";
    for (int i = 0; i < 20; ++i) value += "&#60;/a&#62;";
    const std::string text = "<!DOCTYPE r [<!ENTITY e '" + value + "'>]><r>&e;</r>";
    EXPECT_EQ(parse_error(text, Limits{1000, 10}).rfind("elements nest deeper than the limit of 10 levels", 0),
              0u);
    // r plus 20 a elements gives 21 levels and 21 nodes.
    EXPECT_EQ(parse_ok(text, Limits{1000, 21}).node_count(), 21u);
}

TEST(XmlTree, EntityHazards) {
    struct Case {
        const char* name;
        std::string text;
        const char* message_start;
    };
    // l0 is 30 bytes, and each later level repeats the one below ten times, so l9 stands for 30 ×
    // 10^9 bytes.
    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 'lollollollollollollollollollol'>";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><r>&l9;</r>";
    // 2,000 elements that each receive a default value of 10,000 bytes from one declaration.
    std::string defaults = "<!DOCTYPE r [<!ATTLIST a x CDATA '" + std::string(10000, 'v') + "'>]><r>";
    // 2,000 × 10,000 bytes gives 20,000,000 bytes of defaults from about 18 kB of text, far past
    // 100 times its size.
    for (int i = 0; i < 2000; ++i) defaults += "<a/>";
    defaults += "</r>";
    const Case cases[] = {
        {"system", "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>",
         "reference to an external entity (`file:///etc/passwd`); external entities are never loaded"},
        {"public", "<!DOCTYPE r [<!ENTITY x PUBLIC '-//x//y' 'ext.xml'>]><r>&x;</r>",
         "reference to an external entity (`ext.xml`)"},
        {"external in attribute", "<!DOCTYPE r [<!ENTITY x SYSTEM 'ext.xml'>]><r a='&x;'/>",
         "reference to external entity in attribute"},
        {"undeclared after external subset", "<!DOCTYPE r SYSTEM 'r.dtd'><r>&x;</r>",
         "entity `x` is not declared in the internal subset"},
        {"undeclared", "<r>&x;</r>", "undefined entity"},
        {"declared by a parameter entity, which is never expanded",
         "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY x 'v'>\"> %p;]><r>&x;</r>",
         "entity `x` is not declared in the internal subset"},
        {"billion laughs", laughs, "limit on input amplification factor"},
        {"default attribute values repeated", defaults, "document expands to more than 100 times its size"},
        // Where expat cannot report a skipped entity (attribute values), it drops it silently.
        {"undeclared in an attribute after an external subset",
         "<!DOCTYPE r SYSTEM 'r.dtd'><r a='x&u;y'/>", "entity `u` is not declared in the internal subset"},
        {"undeclared in an attribute after a parameter entity",
         "<!DOCTYPE r [<!ENTITY % p 'x'> %p;]><r><c a='&amp;&u;'/></r>",
         "entity `u` is not declared in the internal subset"},
        {"undeclared behind a declared entity in an attribute",
         "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e 'q&u;q'><!ENTITY f '&e;'>]><r a='x&f;y'/>",
         "entity `u` is not declared in the internal subset"},
        {"undeclared in a default attribute value",
         "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e 'q&u;q'>"
         "<!ATTLIST r b CDATA '&amp;' a CDATA \"x&e;'\">]><r/>",
         "entity `u` is not declared in the internal subset"},
        {"undeclared in an attribute of an element an entity makes",
         "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e \"<c a='&u;'/>\"><!ENTITY f '<d>&e;</d>'>]><r>&f;</r>",
         "entity `u` is not declared in the internal subset"},
    };
    for (const Case& c : cases) {
        const std::string message = parse_error(c.text);
        // rfind with position 0 tests a prefix only, so text after the expected start is allowed.
        EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << c.name << ": " << message;
    }
}

TEST(XmlTree, ExternalSubsetIsNeverReadButAllowed) {
    Document doc = parse_ok("<!DOCTYPE r PUBLIC '-//x//y' 'r.dtd' [<!ENTITY e 'v'>]><r a='&e;'>&e;</r>");
    // The external subset is named but never fetched, yet the internal entity still expands both
    // in an attribute and in content.
    EXPECT_EQ(doc.attribute(doc.root(), "a"), "v");
    EXPECT_EQ(doc.text(doc.first_child(doc.root())), "v");

    // Declared, predefined and character references pass, so do references that are text.
    Document made = parse_ok(
        "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY f 'v'><!ENTITY r 'w'>"
        "<!ENTITY e \"<c a='&#38;amp;&f;&#38;#38;'><![CDATA[&u;]]><!--&u;--></c>\">"
        "<!ENTITY g '&g;'><!ATTLIST c d CDATA '&f;&amp;'>]><r b='&lt;&r;'>&e;&e;</r>");
    // &lt; is predefined, and the entity r is distinct from the element r, giving "<w".
    EXPECT_EQ(made.attribute(made.root(), "b"), "<w");
    const NodeId c = made.first_element_child(made.root());
    // &#38;amp; and &#38;#38; turn into references when the entity is declared and into & when it
    // is expanded, giving "&v&".
    EXPECT_EQ(made.attribute(c, "a"), "&v&");
    // The ATTLIST default applies to c, with &f; expanded.
    EXPECT_EQ(made.attribute(c, "d"), "v&");
    // Inside CDATA, &u; stays text, and the comment holding it is no concern. The self-referencing
    // g is never used, so it raises nothing.
    EXPECT_EQ(made.text(made.first_child(c)), "&u;");
}

TEST(XmlTree, LongEntityChainExpands) {
    // Declares 100,000 entities, each referencing the one before. One reference to the last
    // expands through every level down to "x".
    std::string text = "<!DOCTYPE r [<!ENTITY e0 'x'>";
    const int n = 100000;
    for (int i = 1; i < n; ++i) {
        text += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";'>";
    }
    text += "]><r>&e" + std::to_string(n - 1) + ";</r>";
    Document doc = parse_ok(text);
    EXPECT_EQ(doc.text(doc.first_child(doc.root())), "x");

    // Behind an external subset, the references an element made by the chain can reach are
    // walked all the way down.
    std::string made = "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e0 \"<x a='&amp;'/>\">";
    for (int i = 1; i < n; ++i) {
        made += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";'>";
    }
    made += "]><r>&e" + std::to_string(n - 1) + ";</r>";
    Document chain = parse_ok(made);
    // The attribute of the element made at the bottom of the chain still gets its &amp; resolved.
    EXPECT_EQ(chain.attribute(chain.first_element_child(chain.root()), "a"), "&");
}

TEST(XmlTree, ErrorsGiveLinesByLineFeedsOnly) {
    EXPECT_EQ(parse_error("<r>\n<a>\n</r>"),
              "mismatched tag at line 3, column 3");
    // CR LF counts as one line end, giving the same position as a bare line feed.
    EXPECT_EQ(parse_error("<r>\r\n<a>\r\n</r>"), "mismatched tag at line 3, column 3");
    EXPECT_EQ(parse_error("<r>\r<a>\r</r>"), "mismatched tag at line 1, column 11");
    // Columns count characters: the four bytes between > and the stray < count as two columns,
    // giving 6 rather than 8.
    EXPECT_EQ(parse_error("<r>\xc3\xa9\xc3\xa9<"), "unclosed token at line 1, column 6");
    EXPECT_EQ(parse_error(""), "no element found at line 1, column 1");
}

TEST(XmlTree, VeryDeepDocumentBuildsWalksAndDropsWithoutRecursion) {
    const std::size_t depth = 200000;
    std::string text = "<a xmlns:p='urn:p'>";
    for (std::size_t i = 1; i < depth; ++i) text += "<a>";
    for (std::size_t i = 0; i < depth; ++i) text += "</a>";
    // The depth limit is raised to the largest 32-bit value, so 200,000 levels fit and only the
    // node limit remains.
    Document doc = parse_ok(text, Limits{10'000'000, 0xFFFF'FFFFu});
    NodeId deepest = doc.root();
    while (doc.first_child(deepest) != kNoNode) deepest = doc.first_child(deepest);
    // A lookup 200,000 levels down still reaches the root's declaration.
    EXPECT_EQ(doc.lookup_namespace(deepest, "p"), "urn:p");
    EXPECT_EQ(doc.lookup_namespace(deepest, "q"), std::nullopt);
    // No text lies between the tags, so the node count equals the depth.
    EXPECT_EQ(doc.node_count(), depth);
}

// A tree that views its text holds what a copying parse holds, whatever expat did to each text
// (references, normalised white space, line ends, defaulted attributes, CDATA), and views the
// text for what stands in it unchanged.
TEST(XmlTree, InPlaceTreesEqualCopiedOnesAndViewTheirText) {
    // The DTD adds an entity that makes markup, an entity with a space, and a default attribute d
    // for r.
    const std::string dtd = "<!DOCTYPE r [<!ENTITY e 'E<i a=\"v\"/>'><!ENTITY t 'T v'><!ATTLIST r d CDATA 'dv'>]>";
    const std::string cases[] = {
        "<r a='plain' b=\"x&amp;y\" c='t\tab' xmlns:p='urn:p' p:q='qv' xmlns='urn:d'>long text</r>",
        "<r>a\r\nb<![CDATA[c]]>d&amp;e<!--x-->f<?p i?>g</r>",
        dtd + "<r a='1'>x&e;y<s b='&t;' c='t'/></r>",
        "<r a='\n  spread\n'><s xmlns:q='urn:q' q:z='1' z='2'/>\xc3\xa9</r>",
    };
    const auto dump = [](const Document& doc) {
        std::string out;
        // The bound is inclusive, so node_count + 1 ids are dumped.
        for (NodeId n = 0; n <= doc.node_count(); ++n) {
            out += dump_children(doc, n) + "|";
            // Only elements have attributes to print.
            if (!doc.is_element(n)) continue;
            for (const auto& a : doc.attributes(n)) out += std::string(doc.name(a.local)) + "=" + std::string(a.value) + ";";
        }
        return out;
    };
    for (const std::string& text : cases) {
        auto copied = parse(text, {});
        // The viewing tree points into text, which must outlive it.
        auto viewing = velmor::xmltree::parse_in_place(text, {});
        ASSERT_TRUE(std::holds_alternative<Document>(copied)) << text;
        ASSERT_TRUE(std::holds_alternative<Document>(viewing)) << text;
        EXPECT_EQ(dump(std::get<Document>(viewing)), dump(std::get<Document>(copied))) << text;
    }

    const std::string value(1000, 'v');
    const std::string body(1000, '\n');
    // A 1,000-byte attribute value and 1,000 line feeds: neither needs normalising, so both can be
    // viewed where they stand.
    const std::string text = "<r a='" + value + "'>" + body + "</r>";
    auto parsed = velmor::xmltree::parse_in_place(text, {});
    const Document& doc = std::get<Document>(parsed);
    // True when the view's bytes lie wholly inside text's buffer.
    const auto inside = [&](std::string_view view) {
        return view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size();
    };
    EXPECT_TRUE(inside(*doc.attribute(doc.root(), "a")));
    EXPECT_TRUE(inside(doc.text(doc.first_child(doc.root()))));
    // The line feeds come back unchanged as one text node.
    EXPECT_EQ(doc.text(doc.first_child(doc.root())), body);
    // Less than the texts it views: neither is held twice.
    EXPECT_LT(doc.held_bytes(), value.size() + body.size());
}

// expat would take a NUL among the first two bytes for UTF-16, whatever it is told: the text is
// UTF-8, and there a NUL is no character.
TEST(XmlTree, NulBytesNeverSwitchTheEncoding) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"<\0r\0/\0>\0"s, "not well-formed (invalid token) at line 1, column 2"},
        {"\0<\0r\0/\0>"s, "not well-formed (invalid token) at line 1, column 1"},
        {"<r/>\0"s, "not well-formed (invalid token) at line 1, column 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message);
}

// An attribute asked for by its text is found among a few attributes by comparing names and
// among many through the name table: either way only an attribute without a namespace answers,
// and a name the document never uses finds nothing.
TEST(XmlTree, AttributesByTextAmongFewAndMany) {
    // The counts run from a single attribute up to 30, so both kinds of lookup are exercised.
    for (const int count : {1, 2, 8, 9, 30}) {
        std::string attributes;
        for (int i = 0; i < count; ++i) attributes += " a" + std::to_string(i) + "='v" + std::to_string(i) + "'";
        // The namespaced one shares the local name of the last plain one.
        const Document doc = parse_ok("<e xmlns:p='urn:p'" + attributes + " p:a" + std::to_string(count - 1) + "='ns'/>");
        const NodeId e = doc.root();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(doc.attribute(e, "a" + std::to_string(i)), "v" + std::to_string(i)) << count;
        }
        EXPECT_EQ(doc.attribute(e, "urn:p", "a" + std::to_string(count - 1)), "ns") << count;
        // A name that no attribute uses.
        EXPECT_EQ(doc.attribute(e, "a" + std::to_string(count)), std::nullopt) << count;
        EXPECT_EQ(doc.attribute(e, "e"), std::nullopt) << count;  // interned, but no attribute
        // p is used only as a prefix.
        EXPECT_EQ(doc.attribute(e, "p"), std::nullopt) << count;
    }
}

// One thread parses document after document with a parser it keeps: nothing of one document
// may reach the next, whether it parsed whole, failed or was stopped by a limit.
TEST(XmlTree, NothingOfOneDocumentReachesTheNext) {
    // Declares an entity and a default attribute; the documents that follow must see neither.
    const std::string declares = "<!DOCTYPE r [<!ENTITY e 'declared'><!ATTLIST a x CDATA 'default'>]><r>&e;<a/></r>";
    const std::string uses = "<r>&e;<a/></r>";
    for (int round = 0; round < 3; ++round) {
        Document doc = parse_ok(declares);
        EXPECT_EQ(dump_children(doc, doc.root()), "T(declared) E(a)");
        EXPECT_EQ(doc.attribute(doc.first_element_child(doc.root()), "x"), "default");
        // The next document uses &e; without declaring it and must fail, so declarations do not
        // carry over.
        EXPECT_EQ(parse_error(uses).rfind("undefined entity", 0), 0u) << parse_error(uses);
        Document plain = parse_ok("<r><a/></r>");
        // The default attribute from the earlier DTD is gone too.
        EXPECT_FALSE(plain.attribute(plain.first_element_child(plain.root()), "x").has_value());
        EXPECT_EQ(parse_error("<r><a></r>").rfind("mismatched tag", 0), 0u);
        // A parse stopped by the depth limit; the parses after it in the same round must still
        // succeed.
        EXPECT_NE(parse_error(nested(20), Limits{.max_depth = 5}), "<parsed>");
        Document prefixed = parse_ok("<p:r xmlns:p='urn:p'/>");
        EXPECT_EQ(prefixed.namespace_uri(prefixed.root()), "urn:p");
        // The p binding from the previous document is not kept, so the prefix is unbound.
        EXPECT_EQ(parse_error("<p:r/>").rfind("unbound prefix", 0), 0u);
    }
}
