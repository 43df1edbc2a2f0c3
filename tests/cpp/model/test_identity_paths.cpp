/*
 * Tests the parsing of identity-constraint paths and the two matchers that use them, mostly as
 * tables of input and expected text. TestNames stands in for the parser's name source: it binds
 * the prefixes `p` and `q` and interns names. `dump` turns parsed Paths back into text in which a
 * namespaced name reads `{uri}local`, and `parsed` joins parse and dump, turning a failure into
 * "error: " plus the message. Tables then check which attribute a field reaches at a given element
 * path, and which element paths a selector selects. The last test goes through the loader's name
 * reader, which resolves prefixes against the declarations in scope at an element.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/identity_paths.hpp"
#include "load/loader.hpp"
#include "load/readers/readers.hpp"
#include "map_resolver.hpp"

namespace identity = velmor::identity;
namespace names = velmor::names;

namespace {

// The parser asks this class for a prefix's namespace and for interned local names. Only `p` and
// `q` are bound, and any other prefix gets nullopt, which the table expects to surface as
// "undeclared prefix".
class TestNames final : public identity::PathNames {
public:
    names::Interner interner;
    // `std::less<>` makes the map transparent, so `find` can take the `string_view` prefix without
    // building a `std::string`.
    std::map<std::string, std::string, std::less<>> bindings{{"p", "urn:p"}, {"q", "urn:q"}};

    // Interns the bound URI, so the namespace id is the interner id of `urn:p`, and `dump_step`
    // can print it back through `interner.text`.
    std::optional<names::Namespace> namespace_(std::string_view prefix) override {
        auto it = bindings.find(prefix);
        if (it == bindings.end()) return std::nullopt;
        return names::Namespace{interner.intern(it->second)};
    }
    std::uint32_t intern(std::string_view local) override { return interner.intern(local); }

    // Builds names for the matcher tables through the same interner the parser fills, so their ids
    // compare equal to the names in parsed steps. A missing `ns` gives a name in no namespace.
    names::QName q(std::optional<std::string_view> ns, std::string_view local) {
        std::optional<names::Namespace> n;
        if (ns) n = names::Namespace{interner.intern(*ns)};
        return names::QName{n, interner.intern(local)};
    }
};

// A step is either a Name, whose empty value means any name and prints as `*`, or a Namespace,
// meaning any name in that namespace; an absent namespace prints as `{}*`.
std::string dump_step(const identity::Step& step, const names::Interner& interner) {
    if (const auto* name = std::get_if<identity::Step::Name>(&step.value)) {
        return name->name ? interner.display(*name->name) : "*";
    }
    const auto& ns = std::get<identity::Step::Namespace>(step.value).namespace_;
    return "{" + (ns ? std::string(interner.text(ns->id)) : std::string()) + "}*";
}

// ".//" for a descendant path, the steps joined by "/", then "@name" or "@*"; alternatives
// joined by " | "; "." for a path without steps or attribute.
std::string dump(const identity::Paths& paths, const names::Interner& interner) {
    std::string out;
    for (const identity::Path& path : paths) {
        if (!out.empty()) out += " | ";
        std::string text = path.descendant ? ".//" : "";
        for (std::size_t i = 0; i < path.steps.size(); ++i) {
            if (i) text += "/";
            text += dump_step(path.steps[i], interner);
        }
        if (path.attribute) {
            if (!path.steps.empty()) text += "/";
            // The attribute is a double optional: an empty outer one means the path has no
            // attribute step, and an empty inner one means `@*`.
            text += "@" + (*path.attribute ? interner.display(**path.attribute) : std::string("*"));
        }
        // A path with no steps and no attribute gives empty text, or `.//` alone when it is a
        // descendant path; both get a trailing `.`, so `.` parses back to `.` and `.//.` to
        // `.//.`.
        out += text.empty() || text == ".//" ? text + "." : text;
    }
    return out;
}

std::string parsed(std::string_view text, bool field) {
    TestNames names;
    auto result = identity::parse(text, field, names);
    // Parse returns either the error message or the Paths, never both.
    if (auto* error = std::get_if<std::string>(&result)) return "error: " + *error;
    return dump(std::get<identity::Paths>(result), names.interner);
}

}  // namespace

TEST(IdentityPaths, ParseTable) {
    struct Case {
        std::string_view text;
        bool field;
        std::string_view expected;
    };
    // The second field selects field syntax, which alone may end in an attribute. Self steps are
    // dropped (`./a/./b` gives `a/b`), white space may sit between tokens but not inside a
    // prefixed name (`p: a`), and each alternative is checked on its own, so one bad alternative
    // fails the whole text.
    const Case cases[] = {
        {"a | b/c", false, "a | b/c"},
        {".//x", false, ".//x"},
        {".", false, "."},
        {"./a/./b", false, "a/b"},
        {" child::a / child:: b ", false, "a/b"},
        {"*/p:*/p:x", false, "*/{urn:p}*/{urn:p}x"},
        {".//.", false, ".//."},
        {"@id", true, "@id"},
        {"@*", true, "@*"},
        // Any attribute in the namespace: kept as the name `*` there.
        {"@ p:*", true, "@{urn:p}*"},
        {"attribute::p:code", true, "@{urn:p}code"},
        {"a/@id | .//@code", true, "a/@id | .//@code"},
        {"a", true, "a"},
        {"", false, "error: empty path"},
        {"a | ", false, "error: empty path"},
        {" \xe2\x80\x83 ", false, "error: empty path"},
        {".//", false, "error: `.//` needs a step after it"},
        {"a//b", false, "error: an empty step"},
        {"a/", false, "error: an empty step"},
        {"/a", false, "error: an empty step"},
        {"@id", false, "error: a selector may not select an attribute"},
        {"attribute::id", false, "error: a selector may not select an attribute"},
        {"@id/a", true, "error: an attribute can only be the last step"},
        {"self::a", false, "error: `self::a` is not a name"},
        {"..", false, "error: `..` is not a name"},
        {"a[1]", false, "error: `a[1]` is not a name"},
        // Tokens, with white space allowed between any two.
        {"child ::a", false, "a"},
        {". //.", false, ".//."},
        {". // x", false, ".//x"},
        {"child ::p:iid", false, "{urn:p}iid"},
        {"attribute :: v", true, "@v"},
        {"@ x", true, "@x"},
        {"a / @ p:x", true, "a/@{urn:p}x"},
        {"child\t::\n*", false, "*"},
        {"child / attribute", false, "child/attribute"},
        {"child::", false, "error: `` is not a name"},
        {"attribute ::", true, "error: `` is not a name"},
        {". / / a", false, "error: an empty step"},
        {"a/.//b", false, "error: an empty step"},
        {"p: a", false, "error: `p: a` is not a name"},
        {"a b", false, "error: `a b` is not a name"},
        {"self :: a", false, "error: `self :: a` is not a name"},
        {"@", true, "error: `` is not a name"},
        {"r:item", false, "error: undeclared prefix `r`"},
        {"r:*", false, "error: undeclared prefix `r`"},
        {"@r:*", true, "error: undeclared prefix `r`"},
        {"p:a:b", false, "error: `p:a:b` is not a name"},
        {"1a", false, "error: `1a` is not a name"},
        {"a | b | @x", false, "error: a selector may not select an attribute"},
    };
    for (const Case& c : cases) {
        // Streaming the input into the failure message names the row that broke.
        EXPECT_EQ(parsed(c.text, c.field), c.expected) << c.text;
    }
}

TEST(IdentityPaths, AttributeForTable) {
    TestNames names;
    const names::QName a = names.q(std::nullopt, "a");
    const names::QName b = names.q(std::nullopt, "b");
    const names::QName pa = names.q("urn:p", "a");
    struct Case {
        std::string_view field;
        std::vector<names::QName> path;
        std::string_view expected;  // "none", "@*" or the attribute's name
    };
    const Case cases[] = {
        {"@id", {}, "id"},
        {"@id", {a}, "none"},
        {".//@code", {}, "code"},
        {".//@code", {a, b, a}, "code"},
        {"a/@x", {a}, "x"},
        {"a/@x", {b}, "none"},
        {"a/@x", {a, a}, "none"},
        {".//a/@x", {b, b, a}, "x"},
        {".//a/@x", {a, b}, "none"},
        {"p:*/@x", {pa}, "x"},
        {"p:*/@x", {a}, "none"},
        {"*/@*", {pa}, "@*"},
        {"a | b/@y | */@z", {b}, "y"},
        {"a | a/@y | */@z", {b}, "z"},
        {"b | ./@y", {}, "y"},
        {"p:a/@x", {pa}, "x"},
        {"p:a/@x", {a}, "none"},
    };
    for (const Case& c : cases) {
        // `std::get` throws `bad_variant_access` if a row's field fails to parse, failing the test
        // instead of going on with no paths.
        auto paths = std::get<identity::Paths>(identity::parse(c.field, true, names));
        const auto found = identity::attribute_for(paths, c.path);
        std::string got = !found ? "none" : !*found ? "@*" : names.interner.display(**found);
        EXPECT_EQ(got, c.expected) << c.field << " at depth " << c.path.size();
    }
}

// A child path matches only at its exact depth: `a/b` matches `{a, b}` but not `{a, a, b}`. A
// descendant path matches its steps at the end of any longer name list, but not the empty one. `.`
// matches only the empty list, and an empty Paths matches nothing.
TEST(IdentityPaths, SelectorsMatchByDepthAndDescendant) {
    TestNames names;
    const names::QName a = names.q(std::nullopt, "a");
    const names::QName b = names.q(std::nullopt, "b");
    auto child = std::get<identity::Paths>(identity::parse("a/b", false, names));
    auto descendant = std::get<identity::Paths>(identity::parse(".//b", false, names));
    auto self = std::get<identity::Paths>(identity::parse(".", false, names));
    const std::vector<names::QName> ab{a, b}, aab{a, a, b}, none{};
    EXPECT_TRUE(identity::selects(child, ab));
    EXPECT_FALSE(identity::selects(child, aab));
    EXPECT_TRUE(identity::selects(descendant, aab));
    EXPECT_FALSE(identity::selects(descendant, none));
    EXPECT_TRUE(identity::selects(self, none));
    EXPECT_FALSE(identity::selects(self, ab));
    EXPECT_FALSE(identity::selects(identity::Paths{}, none));
}

// The inner `xmlns:p` on `k` shadows the outer one on `s`, so at `f` the prefix `p` means
// `urn:inner`. The `xml` prefix resolves without any declaration. The default namespace on `s`
// does not apply to the unprefixed `a`, which the expected text keeps in no namespace.
TEST(IdentityPaths, LoaderResolvesPrefixesAtTheElementAndReportsErrors) {
    velmor::testing::MapResolver resolver;
    velmor::load::Loader loader(resolver, false);
    const std::string text =
        "<s xmlns='urn:default' xmlns:p='urn:outer'><k xmlns:p='urn:inner'><f/></k></s>";
    auto document = std::get<velmor::xmltree::Document>(velmor::xmltree::parse(text, {}));
    const auto k = document.first_element_child(document.root());
    const auto f = document.first_element_child(k);
    // This span's file and line reappear as `doc.xsd:4` in the rendered diagnostics below.
    const velmor::diagnostics::Span span{"doc.xsd", 4, std::nullopt};
    velmor::load::DocCtx ctx;
    // Gives the reader the tree that `f` belongs to, where the namespace declarations in scope at
    // `f` are looked up.
    ctx.tree = &document;

    auto paths = loader.readers().names().read_xpath(ctx, "a/p:b/@xml:lang", true, f, span);
    EXPECT_EQ(dump(paths, loader.draft().interner),
              "a/{urn:inner}b/@{http://www.w3.org/XML/1998/namespace}lang");
    // A path that parses leaves no diagnostic behind.
    EXPECT_TRUE(loader.draft().diagnostics.items.empty());

    // A failed read returns empty Paths and adds one XSD1005 error each. The help line differs
    // between a field and a selector, and `:a` is reported as the empty prefix.
    paths = loader.readers().names().read_xpath(ctx, " a/@id/b ", true, f, span);
    EXPECT_TRUE(paths.empty());
    paths = loader.readers().names().read_xpath(ctx, ":a", false, f, span);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(loader.draft().diagnostics.render(),
              "error[XSD1005]: ` a/@id/b ` is not a valid identity-constraint path: an attribute can "
              "only be the last step\n  --> doc.xsd:4\n"
              "  help: a field is a path of element steps that may end in an attribute, such as `@id`, `a/b` or "
              "`.//c/@d`, with `|` between alternatives\n"
              "error[XSD1005]: `:a` is not a valid identity-constraint path: undeclared prefix ``\n"
              "  --> doc.xsd:4\n"
              "  help: a selector is a path of element steps, such as `.`, `a/b` or `.//c`, with `|` between "
              "alternatives");
}
