#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "instance/attributes.hpp"
#include "instance/entities.hpp"
#include "instance/reader.hpp"
#include "instance/scopes.hpp"

using namespace velmor::instance;
using velmor::names::PsviName;
using velmor::names::QName;

namespace {

using Opt = std::optional<std::string_view>;

using Seen = std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>;

// The attributes of the one tag of `tag` as (local, value, namespace), with the declarations
// among them.
Seen attributes_of(const std::string& tag, std::vector<Declaration>* declarations = nullptr) {
    Reader reader(tag);
    const ReaderEvent event = reader.next();
    EXPECT_TRUE(event == ReaderEvent::Start || event == ReaderEvent::Empty) << tag;
    std::vector<RawAttr> attributes;
    std::string scratch;
    read_attributes(reader, attributes, scratch);
    Seen seen;
    for (const RawAttr& a : attributes) {
        seen.emplace_back(std::string(a.local), std::string(a.value),
                          a.namespace_ ? std::optional<std::string>(*a.namespace_) : std::nullopt);
    }
    if (declarations) {
        std::vector<Declaration> found;
        declared_namespaces(attributes, found);
        // Copy out of the document's views before the reader goes.
        for (const Declaration& d : found) declarations->push_back(d);
    }
    return seen;
}

}  // namespace

TEST(InstanceScopes, InnermostDeclarationWinsAndClosingRestores) {
    NamespaceStack stack;
    EXPECT_EQ(stack.find("p"), std::nullopt);
    stack.open();
    stack.declare("p", "u1");
    stack.declare(std::nullopt, "d1");
    stack.open();
    stack.declare("p", "u2");
    stack.declare(std::nullopt, "");
    EXPECT_EQ(stack.find("p"), Opt("u2"));
    EXPECT_EQ(stack.find(std::nullopt), Opt(""));  // an undeclaration is returned as it is
    EXPECT_EQ(stack.find(""), std::nullopt);       // an empty prefix is not the default
    stack.close();
    EXPECT_EQ(stack.find("p"), Opt("u1"));
    EXPECT_EQ(stack.find(std::nullopt), Opt("d1"));
    stack.close();
    stack.close();  // nothing left to close
    EXPECT_EQ(stack.find("p"), std::nullopt);
    EXPECT_EQ(stack.depth(), 0u);
}

TEST(InstanceScopes, ManyDeclarationsInScope) {
    // Past a handful of declarations lookups go through the index; shadowing and restoring
    // must agree with the walk, also after many scopes opened and closed.
    NamespaceStack stack;
    stack.open();
    for (int i = 0; i < 1000; ++i) stack.declare("p" + std::to_string(i), "u" + std::to_string(i));
    for (int round = 0; round < 50; ++round) {
        stack.open();
        stack.declare("p" + std::to_string(round * 7), "inner");
        stack.declare("new" + std::to_string(round), "fresh");
        EXPECT_EQ(stack.find("p" + std::to_string(round * 7)), Opt("inner"));
        EXPECT_EQ(stack.find("new" + std::to_string(round)), Opt("fresh"));
        stack.close();
        EXPECT_EQ(stack.find("new" + std::to_string(round)), std::nullopt);
    }
    for (int i = 0; i < 1000; ++i) {
        const std::string uri = "u" + std::to_string(i);
        EXPECT_EQ(stack.find("p" + std::to_string(i)), Opt(uri)) << i;
    }
    EXPECT_EQ(stack.find(std::nullopt), std::nullopt);
    stack.close();
    EXPECT_EQ(stack.find("p1"), std::nullopt);
    EXPECT_EQ(stack.declarations(), 0u);
}

TEST(InstanceScopes, ValuesResolveAgainstTheOpenElements) {
    NamespaceStack stack;
    Scopes scopes(stack);
    // `xml` is bound even where nothing is declared, and cannot be rebound for values.
    EXPECT_EQ(scopes.resolve("xml"), Opt(kXmlNamespace));
    EXPECT_EQ(scopes.resolve(std::nullopt), std::nullopt);
    stack.open();
    stack.declare(std::nullopt, "urn:parent");
    stack.declare("p", "urn:p");
    stack.declare("xml", "urn:elsewhere");
    EXPECT_EQ(scopes.resolve(std::nullopt), Opt("urn:parent"));
    EXPECT_EQ(scopes.resolve("xml"), Opt(kXmlNamespace));
    stack.open();
    // An empty default in the child leaves unprefixed values without a namespace, although
    // the parent declares one.
    stack.declare(std::nullopt, "");
    stack.declare("p", "");
    EXPECT_EQ(scopes.resolve(std::nullopt), std::nullopt);
    EXPECT_EQ(scopes.resolve("p"), std::nullopt);
    EXPECT_EQ(scopes.resolve("q"), std::nullopt);
}

TEST(InstanceAttributes, ReadAsTheValidatorSeesThem) {
    struct Case {
        std::string tag;
        Seen attributes;
    };
    const std::string xmlns(kXmlnsNamespace);
    const std::string xml(kXmlNamespace);
    const std::vector<Case> cases = {
        {"<a x=\"a\tb\nc\r\nd\" y=\"\t\n\r\n\"/>", {{"x", "a b c d", std::nullopt}, {"y", "   ", std::nullopt}}},
        {"<a z=\"&lt;&#65;&amp;&quot;&apos;&gt;\"/>", {{"z", "<A&\"'>", std::nullopt}}},
        {"<a xmlns:p=\"u\" p:x=\"1\" xml:lang=\"en\" xmlns=\"d\" y=\"2\"/>",
         {{"p", "u", xmlns}, {"x", "1", "u"}, {"lang", "en", xml}, {"xmlns", "d", std::nullopt},
          {"y", "2", std::nullopt}}},
    };
    for (const Case& c : cases) EXPECT_EQ(attributes_of(c.tag), c.attributes) << c.tag;
}

TEST(InstanceAttributes, DeclaredNamespacesInOrder) {
    // The views of the declarations point into the document, which must outlive them.
    const std::string tag = "<a xmlns:p=\"u\" p:x=\"1\" xmlns=\"\" xmlns:q='v' y='2'/>";
    std::vector<Declaration> declarations;
    attributes_of(tag, &declarations);
    const std::vector<Declaration> expected = {{"p", "u"}, {std::nullopt, ""}, {"q", "v"}};
    EXPECT_EQ(declarations, expected);
}

TEST(InstanceAttributes, EventNames) {
    const QName interned{velmor::names::Namespace{3}, 7};
    EXPECT_EQ(psvi_name(interned, "urn:x", "a"), PsviName{PsviName::Interned{interned}});
    EXPECT_EQ(psvi_name(std::nullopt, "urn:x", "a"), (PsviName{PsviName::Foreign{"urn:x", "a"}}));
    EXPECT_EQ(psvi_name(std::nullopt, std::nullopt, "a"), (PsviName{PsviName::Foreign{std::nullopt, "a"}}));
    // Written over an earlier name, every variant comes out the same.
    PsviName name = psvi_name(std::nullopt, "urn:long-namespace-name-of-some-length", "b");
    assign_psvi_name(name, std::nullopt, std::nullopt, "c");
    EXPECT_EQ(name, (PsviName{PsviName::Foreign{std::nullopt, "c"}}));
    assign_psvi_name(name, interned, std::nullopt, "c");
    EXPECT_EQ(name, PsviName{PsviName::Interned{interned}});
    assign_psvi_name(name, std::nullopt, "urn:y", "d");
    EXPECT_EQ(name, (PsviName{PsviName::Foreign{"urn:y", "d"}}));
}

TEST(InstanceEntities, PredefinedEntities) {
    const std::vector<std::pair<std::string, std::optional<char>>> cases = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'},
        {"LT", std::nullopt}, {"nbsp", std::nullopt}, {"", std::nullopt}, {"amp ", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(predefined_entity(name), expected) << name;
}

namespace {

// The unparsed entities the reader names for a document beginning with `prolog`.
std::vector<std::string> unparsed_entities_of(const std::string& prolog) {
    const std::string document = prolog + "<a/>";
    Reader reader(document);
    for (ReaderEvent event = reader.next(); event != ReaderEvent::Eof; event = reader.next()) {
        if (event == ReaderEvent::Error) return {"ERR:" + reader.error()};
        if (event == ReaderEvent::Doctype) break;
    }
    return {reader.unparsed_entities().begin(), reader.unparsed_entities().end()};
}

}  // namespace

TEST(InstanceEntities, UnparsedEntitiesOfADoctype) {
    struct Case {
        std::string prolog;
        std::vector<std::string> names;
    };
    const std::string n = "<!NOTATION n SYSTEM 'n'>";
    const std::string standalone = "<?xml version='1.0' standalone='yes'?>";
    const std::vector<Case> cases = {
        // An external entity with a notation, a parameter entity and an internal text entity.
        {"<!DOCTYPE a [<!ENTITY pic SYSTEM \"pic.png\" NDATA png><!ENTITY % p SYSTEM \"p.ent\">"
         "<!ENTITY t \"text\">]>",
         {"pic"}},
        {"<!DOCTYPE a [<!ENTITY\tone SYSTEM 'a' NDATA n>\n<!ENTITY two PUBLIC 'p' 's' NDATA n>]>", {"one", "two"}},
        // Declarations are read, not scanned for words: a '>' in a literal ends nothing, and
        // neither a comment nor a parsed entity's value declares anything.
        {"<!DOCTYPE a [" + n + "<!ENTITY e SYSTEM 'a>b.gif' NDATA n>]>", {"e"}},
        {"<!DOCTYPE a [" + n + "<!-- <!ENTITY e SYSTEM 'e.gif' NDATA n> -->]>", {}},
        {"<!DOCTYPE a [<!ENTITY e 'x NDATA y'>]>", {}},
        // The first declaration of a name binds; a parameter entity's name is another name.
        {"<!DOCTYPE a [" + n + "<!ENTITY e 'text'><!ENTITY e SYSTEM 'e.gif' NDATA n>]>", {}},
        {"<!DOCTYPE a [" + n + "<!ENTITY e SYSTEM 'e.gif' NDATA n><!ENTITY e 'text'>]>", {"e"}},
        {"<!DOCTYPE a [" + n + "<!ENTITY % e 'text'><!ENTITY e SYSTEM 'e.gif' NDATA n>]>", {"e"}},
        // After a parameter-entity reference nothing reads, no declaration counts, unless the
        // document is standalone.
        {"<!DOCTYPE a [" + n + "<!ENTITY % x SYSTEM 'x.ent'>%x;<!ENTITY e SYSTEM 'e.gif' NDATA n>]>", {}},
        {"<!DOCTYPE a [" + n + "<!ENTITY e SYSTEM 'e.gif' NDATA n><!ENTITY % x SYSTEM 'x.ent'>%x;]>", {"e"}},
        {standalone + "<!DOCTYPE a [" + n + "<!ENTITY % x SYSTEM 'x.ent'>%x;<!ENTITY e SYSTEM 'e.gif' NDATA n>]>",
         {"e"}},
        {"<?xml version='1.0' standalone='no'?><!DOCTYPE a [<!ENTITY % x SYSTEM 'x.ent'>%x;"
         "<!ENTITY e SYSTEM 'e.gif' NDATA n>]>",
         {}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'>", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(unparsed_entities_of(c.prolog), c.names) << c.prolog;
}
