#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance/reader.hpp"
#include "reader_util.hpp"

using namespace velmor::instance;
using velmor::testing::render_events;

namespace {

const std::string kXml = "http://www.w3.org/XML/1998/namespace";
const std::string kXmlns = "http://www.w3.org/2000/xmlns/";

struct EventCase {
    std::string document;
    std::vector<std::string> events;
};

void expect_events(const std::vector<EventCase>& cases) {
    for (const EventCase& c : cases) EXPECT_EQ(render_events(c.document), c.events) << c.document;
}

}  // namespace

TEST(Reader, EventsOfMarkupAndText) {
    expect_events({
        {"<a x=\"1\" y='2'>t&lt;<b/></a>", {"<a x=1 y=2>", "T:t", "&lt;", "<b/>", "</a>", "EOF"}},
        // A byte-order mark at the very start is passed over.
        {"\xEF\xBB\xBF<a/>", {"<a/>", "EOF"}},
        {"<?xml version=\"1.0\" encoding='UTF-8' standalone=\"yes\"?>\n"
         "<!DOCTYPE a SYSTEM \"a.dtd\" [<!ENTITY % p \"]>\"><!-- ]> --><?pi ]>?>]>\n"
         "<!--c--><?p d?><a/>",
         {"X", "T:\n", "D: a SYSTEM \"a.dtd\" [<!ENTITY % p \"]>\"><!-- ]> --><?pi ]>?>]",
          "T:\n", "C:c", "?:p d", "<a/>", "EOF"}},
        // Text as written: untrimmed, line ends untouched, every reference an event of its own.
        {"<a> x\r\n y </a>", {"<a>", "T: x\r\n y ", "</a>", "EOF"}},
        {"<a>1&amp;2&#x41;&#65;3&e;</a>",
         {"<a>", "T:1", "&amp;", "T:2", "&#x41;", "&#65;", "T:3", "&e;", "</a>", "EOF"}},
        // Malformed character references are events too; resolving them is asked separately.
        {"<a>&#0;&#xD800;&#x110000;&#xZ;</a>",
         {"<a>", "&#0;", "&#xD800;", "&#x110000;", "&#xZ;", "</a>", "EOF"}},
        {"<a><![CDATA[<&]]]></a>", {"<a>", "CD:<&]", "</a>", "EOF"}},
        {"<a x=\"1>2\">3>4]>]]</a>", {"<a x=1>2>", "T:3>4]>]]", "</a>", "EOF"}},
        {"<a\n  x = \"1\"\n/>", {"<a x=1/>", "EOF"}},
        {"<!-- a -- b --><!----><a/>", {"C: a -- b ", "C:", "<a/>", "EOF"}},
        {"<a/>\n<!--x-->\n", {"<a/>", "T:\n", "C:x", "T:\n", "EOF"}},
        {"<\xC3\xA9:\xC3\xBC xmlns:\xC3\xA9='u'>\xC3\xB6</\xC3\xA9:\xC3\xBC>",
         {"<{u}\xC3\xA9:\xC3\xBC {" + kXmlns + "}xmlns:\xC3\xA9=u>", "T:\xC3\xB6",
          "</\xC3\xA9:\xC3\xBC>", "EOF"}},
        // What the loop judges, not the reader: text, CDATA and references around the root, a
        // second root, and elements still open at the end.
        {" x <a/> &amp; <![CDATA[y]]> <b/>",
         {"T: x ", "<a/>", "T: ", "&amp;", "T: ", "CD:y", "T: ", "<b/>", "EOF"}},
        {"<a><b>text", {"<a>", "<b>", "T:text", "EOF"}},
        {"", {"EOF"}},
        // Bytes that are not UTF-8 in text are the loop's to report.
        {"<a>\xFF</a>", {"<a>", "T:\xFF", "</a>", "EOF"}},
    });
}

TEST(Reader, NamespacesOfElementsAndAttributes) {
    expect_events({
        {"<a xmlns=\"u\" xmlns:p='v' p:x=\"1\" q:y=\"2\" z=\"3\"><p:b/></a>",
         {"<{u}a xmlns=u {" + kXmlns + "}xmlns:p=v {v}p:x=1 q:y=2 z=3>", "<{v}p:b/>", "</a>", "EOF"}},
        // An empty default declaration undeclares it below, and only there.
        {"<a xmlns=\"u\"><b xmlns=\"\"><c/></b><d/></a>",
         {"<{u}a xmlns=u>", "<b xmlns=>", "<c/>", "</b>", "<{u}d/>", "</a>", "EOF"}},
        // A redeclared prefix is restored when the inner element ends, empty-element tags too.
        {"<p:a xmlns:p=\"u1\"><p:b xmlns:p=\"u2\"/><p:c xmlns:p='u3'></p:c><p:d/></p:a>",
         {"<{u1}p:a {" + kXmlns + "}xmlns:p=u1>", "<{u2}p:b {" + kXmlns + "}xmlns:p=u2/>",
          "<{u3}p:c {" + kXmlns + "}xmlns:p=u3>", "</p:c>", "<{u1}p:d/>", "</p:a>", "EOF"}},
        // `xml` is always bound; unbound prefixes give no namespace and no error.
        {"<xml:a xml:lang=\"en\" xmlns:xml=\"" + kXml + "\"/>",
         {"<{" + kXml + "}xml:a {" + kXml + "}xml:lang=en {" + kXmlns + "}xmlns:xml=" + kXml + "/>",
          "EOF"}},
        {"<p:a q:x=\"1\"/>", {"<p:a q:x=1/>", "EOF"}},
        // Declarations later in the tag bind the name and attributes before them.
        {"<p:a p:x=\"1\" xmlns:p=\"u\"/>", {"<{u}p:a {u}p:x=1 {" + kXmlns + "}xmlns:p=u/>", "EOF"}},
        // A declaration's value is normalised before it binds.
        {"<p:a xmlns:p=\"a&amp;b&#x9;c\"/>",
         {"<{a&b\tc}p:a {" + kXmlns + "}xmlns:p=a&amp;b&#x9;c/>", "EOF"}},
    });
}

TEST(Reader, RefusedAttributesStayInTheListWithTheirFault) {
    struct Case {
        std::string tag;
        std::vector<std::pair<std::string, AttributeFault>> attributes;  // name, fault
    };
    using F = AttributeFault;
    const std::vector<Case> cases = {
        {"<a x=\"1\" x=\"2\" y='3'>", {{"x", F::None}, {"x", F::Repeated}, {"y", F::None}}},
        {"<a x=1 y=\"2\">", {{"x", F::NoQuote}, {"y", F::None}}},
        {"<a x='1 2' z=1'2 3' y=\"2\">", {{"x", F::None}, {"z", F::NoQuote}, {"y", F::None}}},
        {"<a x y=\"2\">", {{"x", F::NoEquals}, {"y", F::None}}},
        {"<a x=\"1\"y=\"2\">", {{"x", F::None}, {"y", F::NoSpace}}},
        {"<a x=\"a<b\" y=\"2\">", {{"x", F::LessThan}, {"y", F::None}}},
        {"<a x=\"\x01\" y=\"\xFF\" z=\"\xEF\xBF\xBE\" w=\"\xC3\xA9\">",
         {{"x", F::Character}, {"y", F::Character}, {"z", F::Character}, {"w", F::None}}},
        {"<a 1x=\"1\" y=\"2\">", {{"1x=\"1\"", F::Name}, {"y", F::None}}},
        {"<a x:y:z=\"1\" y=\"2\">", {{"x:y:z=\"1\"", F::Name}, {"y", F::None}}},
        {"<a x=\"1\" / >", {{"x", F::None}, {"/", F::Name}}},
        {"<a x=\"a/>b\" y='\"'/>", {{"x", F::None}, {"y", F::None}}},
        // A refused first attribute does not make a later one of the same name repeated.
        {"<a x=1 x=\"2\">", {{"x", F::NoQuote}, {"x", F::None}}},
    };
    for (const Case& c : cases) {
        const std::string document = c.tag + "t";
        Reader reader(document);
        const ReaderEvent first = reader.next();
        ASSERT_TRUE(first == ReaderEvent::Start || first == ReaderEvent::Empty) << c.tag << reader.error();
        std::vector<std::pair<std::string, AttributeFault>> got;
        for (const ReaderAttribute& a : reader.attributes()) got.emplace_back(std::string(a.name), a.fault);
        EXPECT_EQ(got, c.attributes) << c.tag;
        // The tag ends where it should, whatever its attributes.
        EXPECT_EQ(reader.position(), c.tag.size()) << c.tag;
    }
    EXPECT_EQ(attribute_fault_text(AttributeFault::Repeated, "x"), "attribute `x` is repeated");
    EXPECT_EQ(attribute_fault_text(AttributeFault::NoQuote, "x"),
              "the value of attribute `x` must be in quotes");
}

TEST(Reader, RepeatedNamesAmongManyAttributes) {
    // Past a handful of attributes the check goes through a hash set; the outcome is the same.
    std::string tag = "<a";
    for (int i = 0; i < 40; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
    tag += " a7=\"again\" a39='again' b='new'/>";
    Reader reader(tag);
    ASSERT_EQ(reader.next(), ReaderEvent::Empty);
    const auto attributes = reader.attributes();
    ASSERT_EQ(attributes.size(), 43u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(attributes[i].fault, AttributeFault::None) << i;
    EXPECT_EQ(attributes[40].fault, AttributeFault::Repeated);
    EXPECT_EQ(attributes[41].fault, AttributeFault::Repeated);
    EXPECT_EQ(attributes[42].fault, AttributeFault::None);
}

TEST(Reader, WellFormednessErrors) {
    struct Case {
        std::string document;
        std::string error;
    };
    const std::vector<Case> cases = {
        // Tags.
        {"<a></b>", "the end tag `</b>` does not match the start tag `<a>`"},
        {"<a><b></a>", "the end tag `</a>` does not match the start tag `<b>`"},
        {"</a>", "the end tag `</a>` has no start tag"},
        {"<a/></a>", "the end tag `</a>` has no start tag"},
        {"<1a/>", "`1a` is not a valid element name"},
        {"<a:b:c/>", "`a:b:c` is not a valid element name"},
        {"<:a/>", "`:a` is not a valid element name"},
        {"<a$b/>", "`a$b` is not a valid element name"},
        {"< a/>", "expected an element name after `<`"},
        {"<a x='1' <b/>", "`<` is not allowed inside the start tag `<a`"},
        {"<a x=1<b/>", "`<` is not allowed inside the start tag `<a`"},
        {"<a", "the document ends inside the start tag `<a`"},
        {"<a x='1", "the document ends inside the start tag `<a`"},
        {"<a x", "the document ends inside the start tag `<a`"},
        {"<", "the document ends inside a tag"},
        {"<a></a", "the document ends inside the end tag `</a`"},
        {"<a></", "the document ends inside an end tag"},
        {"<a></ a>", "expected an element name after `</`"},
        {"<a></a x>", "expected `>` to close the end tag `</a`"},
        // Characters and references.
        {"<a>]]></a>", "`]]>` is not allowed in character data"},
        {"<a>\x01</a>", "the character U+0001 is not allowed in XML"},
        {"<a>\xEF\xBF\xBF</a>", "the character U+FFFF is not allowed in XML"},
        {"<a><![CDATA[\x02]]></a>", "the character U+0002 is not allowed in XML"},
        {"\x0C<a/>", "the character U+000C is not allowed in XML"},
        {"<a>AT&T</a>", "an `&` that begins no reference; write `&amp;` for an ampersand"},
        {"<a>&;</a>", "an `&` that begins no reference; write `&amp;` for an ampersand"},
        {"<a>&lt</a>", "an `&` that begins no reference; write `&amp;` for an ampersand"},
        {"<a>&1x;</a>", "`&1x;` is not a well-formed entity reference"},
        {"<a>&a:b;</a>", "`&a:b;` is not a well-formed entity reference"},
        // Comments, CDATA, processing instructions, declarations.
        {"<a><!-- x</a>", "the document ends inside a comment"},
        {"<a><![CDATA[x</a>", "the document ends inside a CDATA section"},
        {"<a><!ELEMENT x></a>", "`<!` must begin a comment, a CDATA section or a DOCTYPE"},
        {"<a><!-", "the document ends inside markup"},
        {"<a><![CDA", "the document ends inside markup"},
        {"<a><?pi x", "the document ends inside a processing instruction"},
        {"<?1 x?>", "expected a processing-instruction target after `<?`"},
        {"<?pi?x?>", "expected white space or `?>` after `<?pi`"},
        {"<?a:b x?>", "expected a processing-instruction target after `<?`"},
        {"<a><?xml version='1.0'?></a>",
         "an XML declaration is allowed only at the very start of the document"},
        {" <?xml version='1.0'?><a/>",
         "an XML declaration is allowed only at the very start of the document"},
        {"<?XmL version='1.0'?><a/>", "the processing-instruction target `XmL` is reserved"},
        {"<?xml?><a/>", "the XML declaration must begin with the version"},
        {"<?xml encoding='UTF-8' version='1.0'?>", "the XML declaration must begin with the version"},
        {"<?xml version='2.0'?><a/>", "the XML version `2.0` is not 1.x"},
        {"<?xml version='1.'?><a/>", "the XML version `1.` is not 1.x"},
        {"<?xml version='1.0' encoding='8bit'?><a/>",
         "the encoding name `8bit` of the XML declaration is malformed"},
        {"<?xml version='1.0' standalone='maybe'?><a/>",
         "standalone in the XML declaration must be `yes` or `no`"},
        {"<?xml version='1.0' foo='x'?><a/>",
         "the XML declaration holds something besides version, encoding and standalone"},
        {"<?xml version='1.0' standalone='no' encoding='UTF-8'?><a/>",
         "the XML declaration holds something besides version, encoding and standalone"},
        {"<a/><!DOCTYPE a>", "a DOCTYPE is allowed only before the root element"},
        {"<a><!DOCTYPE a></a>", "a DOCTYPE is allowed only before the root element"},
        {"<!DOCTYPE a><!DOCTYPE a><a/>", "a document has only one DOCTYPE"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>", "the document ends inside the DOCTYPE"},
        {"<!DOCTYPE a [<!ENTITY e 'x>]>", "the document ends inside the DOCTYPE"},
        {"<!DOCTYPE a [<!-- ]>", "the document ends inside the DOCTYPE"},
        {"<!DOCTYPEa><a/>", "expected white space and the root element's name after `<!DOCTYPE`"},
        {"<!DOCTYPE 1><a/>", "expected the root element's name after `<!DOCTYPE`"},
        {"<!DOCTYPE a [] x><a/>", "expected `>` after the internal subset of the DOCTYPE"},
        {"<!DOCTYPE a <a/>", "the DOCTYPE is malformed"},
        // Namespace declarations the reader refuses.
        {"<a xmlns:xmlns=\"u\"/>", "the prefix `xmlns` cannot be declared"},
        {"<a xmlns:xml=\"u\"/>", "the prefix `xml` cannot be bound to any namespace but `" + kXml + "`"},
        {"<a xmlns:p=\"" + kXml + "\"/>", "only the prefix `xml` can be bound to `" + kXml + "`"},
        {"<a xmlns=\"" + kXml + "\"/>", "only the prefix `xml` can be bound to `" + kXml + "`"},
        {"<a xmlns=\"" + kXmlns + "\"/>", "nothing can be bound to `" + kXmlns + "`"},
        {"<a xmlns:p=\"" + kXmlns + "\"/>", "nothing can be bound to `" + kXmlns + "`"},
        {"<a xmlns:p=\"\"/>", "the prefix `p` cannot be declared with an empty namespace"},
        {"<a xmlns:p=\"&bogus;\"/>", "the prefix `p` cannot be declared with an empty namespace"},
        {"<xmlns:a/>", "the prefix `xmlns` cannot qualify an element name"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> events = render_events(c.document);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "ERR:" + c.error) << c.document;
    }
}

TEST(Reader, AnErrorOrTheEndIsFinal) {
    Reader reader("<a></b><c/>");
    EXPECT_EQ(reader.next(), ReaderEvent::Start);
    EXPECT_EQ(reader.next(), ReaderEvent::Error);
    EXPECT_EQ(reader.next(), ReaderEvent::Error);
    Reader done("<a/>");
    EXPECT_EQ(done.next(), ReaderEvent::Empty);
    EXPECT_EQ(done.next(), ReaderEvent::Eof);
    EXPECT_EQ(done.next(), ReaderEvent::Eof);
}

TEST(Reader, PositionAfterEachEvent) {
    struct Case {
        std::string document;
        std::vector<std::size_t> positions;
    };
    const std::vector<Case> cases = {
        {"<a>x&lt;</a>", {3, 4, 8, 12, 12}},
        {"\xEF\xBB\xBF<a/>", {7, 7}},
        {"<?xml version='1.0'?>\n<a\n/>\n", {21, 22, 27, 28, 28}},
        {"<a><![CDATA[x]]><!--y--></a>", {3, 16, 24, 28, 28}},
    };
    for (const Case& c : cases) {
        Reader reader(c.document);
        std::vector<std::size_t> got;
        while (true) {
            const ReaderEvent event = reader.next();
            got.push_back(reader.position());
            if (event == ReaderEvent::Eof || event == ReaderEvent::Error) break;
        }
        EXPECT_EQ(got, c.positions) << c.document;
    }
}

TEST(Reader, CharacterReferences) {
    using K = CharReference::Kind;
    struct Case {
        std::string body;
        K kind;
        char32_t code_point;
    };
    const std::vector<Case> cases = {
        {"#65", K::Character, 65},       {"#x41", K::Character, 65},
        {"#x9", K::Character, 9},        {"#x10FFFF", K::Character, 0x10FFFF},
        {"#xe9", K::Character, 0xE9},    {"#0000065", K::Character, 65},
        {"#0", K::Malformed, 0},         {"#xD800", K::Malformed, 0},
        {"#x110000", K::Malformed, 0},   {"#xFFFE", K::Malformed, 0},
        {"#1", K::Malformed, 0},         {"#x", K::Malformed, 0},
        {"#", K::Malformed, 0},          {"#X41", K::Malformed, 0},
        {"#12a", K::Malformed, 0},       {"#99999999999999999999999", K::Malformed, 0},
        {"lt", K::NotCharacter, 0},      {"x#1", K::NotCharacter, 0},
    };
    for (const Case& c : cases) {
        const CharReference ref = resolve_char_reference(c.body);
        EXPECT_EQ(ref.kind, c.kind) << c.body;
        if (c.kind == K::Character) {
            EXPECT_EQ(ref.code_point, c.code_point) << c.body;
        }
    }
    EXPECT_EQ(char_reference_error("#0"),
              "the character reference `&#0;` names a character that is not allowed in XML");
    EXPECT_EQ(char_reference_error("#x110000"),
              "the character reference `&#x110000;` names a character that is not allowed in XML");
    EXPECT_EQ(char_reference_error("#xZ"), "`&#xZ;` is not a well-formed character reference");
    EXPECT_EQ(char_reference_error("#"), "`&#;` is not a well-formed character reference");
}

TEST(Reader, AttributeValueNormalisation) {
    struct Case {
        std::string raw;
        bool ok;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"a\tb\nc\r\nd\re", true, "a b c d e"},
        {"\r\n\r\n", true, "  "},
        {"&lt;&gt;&amp;&apos;&quot;", true, "<>&'\""},
        {"&#65;&#x42;&#xE9;", true, "AB\xC3\xA9"},
        {"&#xD;&#xA;&#x9;", true, "\r\n\t"},  // written as references, they stay
        {"  keep  ", true, "  keep  "},
        {"x&foo;y", false, ""},
        {"x&#0;", false, ""},
        {"x&#xD800;", false, ""},
        {"x&amp", false, ""},
        {"&LT;", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(normalize_attribute_value(c.raw, out), c.ok) << c.raw;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.raw;
        }
        EXPECT_LE(out.size(), c.raw.size()) << c.raw;
    }
}
