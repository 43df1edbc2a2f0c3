/*
 * Tests the wildcard admission functions against a small Fixture schema set. A namespace
 * constraint is asked directly, then through a model::Wildcard whose namespace and not-QName lists
 * are either short or padded long enough to get an index, and by interned id and by text. Element
 * admission is then checked as notDefined and notDefinedSibling are switched on one after another,
 * and attribute admission against global attribute ids. Each test builds its own Fixture, so no
 * state passes between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "compile/content/wildcard_admission.hpp"
#include "load/builtin_ids.hpp"

namespace velmor::content {
namespace {

using NC = model::NamespaceConstraint;

// Members initialise in declaration order, so `s` must stay first: every later member interns into
// `s.interner`. `ax` is x in urn:a and `nx` is x in no namespace.
struct Fixture {
    model::Schemas s;
    names::Namespace a{s.interner.intern("urn:a")};
    names::Namespace empty{s.interner.intern("")};
    std::uint32_t x = s.interner.intern("x");
    std::uint32_t y = s.interner.intern("y");
    names::QName ax{a, x};
    names::QName nx{std::nullopt, x};
};

TEST(WildcardAdmission, NamespaceConstraints) {
    Fixture f;
    const NC any{NC::Any{}};
    const NC only_a{NC::Only{{f.a}}};
    const NC only_none{NC::Only{{std::nullopt}}};
    const NC not_a{NC::Not{{f.a}}};
    const NC nothing{NC::Only{{}}};
    struct Case {
        const NC* constraint;
        std::optional<names::Namespace> ns;
        bool admitted;
    } cases[] = {{&any, f.a, true},          {&any, std::nullopt, true},  {&only_a, f.a, true},
                 {&only_a, std::nullopt, false}, {&only_none, std::nullopt, true}, {&not_a, f.a, false},
                 {&not_a, std::nullopt, true},   {&nothing, f.a, false}};
    // `nothing` is an Only with an empty list, so it admits no namespace at all, not even the
    // absent one passed as nullopt.
    for (const Case& c : cases) EXPECT_EQ(namespace_admits(*c.constraint, c.ns), c.admitted);

    // The same questions of the wildcard's lists, short enough to scan and long enough to be
    // hashed, by interned namespace and as text.
    for (const std::size_t padding : {std::size_t{0}, model::NamespaceListIndex::kScanLimit + 1}) {
        // With padding 0 the lists keep their one entry. With kScanLimit + 1 extra entries the
        // index is expected to exist. The padding names never equal `a`, so each answer must stay
        // as in the table.
        for (const Case& c : cases) {
            model::Wildcard w;
            w.namespaces = *c.constraint;
            // `list` points into whichever of Only or Not the variant holds, and stays null for
            // Any, which skips the padding.
            NC::List* list = nullptr;
            if (auto* only = std::get_if<NC::Only>(&w.namespaces.value)) list = &only->namespaces;
            if (auto* excluded = std::get_if<NC::Not>(&w.namespaces.value)) list = &excluded->namespaces;
            for (std::size_t k = 0; list && k < padding; ++k) {
                list->push_back(names::Namespace{f.s.interner.intern("urn:pad" + std::to_string(k))});
            }
            // `of` gives an index only for a list past the scan limit; a short list is scanned
            // instead.
            EXPECT_EQ(list && w.namespaces_index.of(*list, f.s.interner) != nullptr, list && padding > 0);
            EXPECT_EQ(namespace_admits(f.s.interner, w, c.ns), c.admitted);
            // An absent namespace goes in as nullopt, not as the empty text.
            const std::optional<std::string_view> text =
                c.ns ? std::optional<std::string_view>(f.s.interner.text(c.ns->id)) : std::nullopt;
            EXPECT_EQ(namespace_admits_text(f.s.interner, w, text), c.admitted);
            // A namespace text never interned is in no list, nor one longer than any listed.
            const bool excluding = std::holds_alternative<NC::Not>(w.namespaces.value);
            const bool any = std::holds_alternative<NC::Any>(w.namespaces.value);
            EXPECT_EQ(namespace_admits_text(f.s.interner, w, "urn:other"), any || excluding);
            EXPECT_EQ(namespace_admits_text(f.s.interner, w, std::string(300, 'u')), any || excluding);
        }
    }
    // Only with the absent namespace still admits the empty text, so "" and nullopt are read alike
    // here.
    model::Wildcard none_listed;
    none_listed.namespaces = only_none;
    EXPECT_TRUE(namespace_admits_text(f.s.interner, none_listed, ""));
}

TEST(WildcardAdmission, ExcludedNamesComparedAsText) {
    Fixture f;
    // The same questions of a list short enough to scan and of one long enough to be hashed.
    for (const std::size_t padding : {std::size_t{0}, model::NotQNameIndex::kScanLimit}) {
        // With padding kScanLimit the list holds kScanLimit + 2 names, enough for the index that
        // 438 expects.
        model::Wildcard w;
        w.not_qname = {f.ax, f.nx};
        for (std::size_t k = 0; k < padding; ++k) {
            w.not_qname.push_back(names::QName{f.a, f.s.interner.intern("pad" + std::to_string(k))});
        }
        EXPECT_EQ(w.not_qname_index.of(w.not_qname) != nullptr, padding > 0);
        // Both nullopt and "" match `nx`, so an empty namespace text is compared as no namespace.
        EXPECT_TRUE(excluded(f.s.interner, w, "urn:a", "x"));
        EXPECT_TRUE(excluded(f.s.interner, w, std::nullopt, "x"));
        EXPECT_TRUE(excluded(f.s.interner, w, "", "x"));
        EXPECT_FALSE(excluded(f.s.interner, w, "urn:a", "y"));
        EXPECT_FALSE(excluded(f.s.interner, w, "urn:b", "x"));
        EXPECT_FALSE(excluded(f.s.interner, w, "urn:a", "never-interned"));
        EXPECT_TRUE(w.excludes(f.ax));
        EXPECT_FALSE(w.excludes(names::QName{f.a, f.y}));
        // Entries 2 + k are the padding only, which skips `ax` and `nx`. The list therefore lacks
        // `nx`, and x with no namespace must not be excluded.
        model::Wildcard only_ax;
        only_ax.not_qname = {f.ax};
        for (std::size_t k = 0; k < padding; ++k) only_ax.not_qname.push_back(w.not_qname[2 + k]);
        EXPECT_FALSE(excluded(f.s.interner, only_ax, std::nullopt, "x"));
        // A copy is asked afresh: it never shares the sets of the list it came from.
        const model::Wildcard copy = w;
        EXPECT_TRUE(copy.excludes(f.nx));
        EXPECT_EQ(copy, w);
    }
}

TEST(WildcardAdmission, DefinedAndSiblingNames) {
    Fixture f;
    // Registers `ax` as a global element, which is what notDefined tests against.
    f.s.symbols.elements.emplace(f.ax, model::ElementId{0});
    model::Wildcard w;
    w.namespaces = NC{NC::Any{}};
    const names::QName ay{f.a, f.y};
    OrderedSet<names::QName> siblings;
    siblings.insert(ay);
    EXPECT_TRUE(admits(f.s, w, f.ax, siblings));
    // `ax` is now refused as a defined global, while `ay`, which is not in symbols, still passes.
    w.not_defined = true;
    EXPECT_FALSE(admits(f.s, w, f.ax, siblings));
    EXPECT_TRUE(admits(f.s, w, ay, siblings));
    // `ay` is refused because it is in the sibling set passed in.
    w.not_defined_sibling = true;
    EXPECT_FALSE(admits(f.s, w, ay, siblings));
    w.not_qname = {f.nx};
    EXPECT_FALSE(admits(f.s, w, f.nx, {}));
    // "" and x match `nx` in not_qname. "urn:new" was never interned, so no list or symbol can
    // name it.
    EXPECT_FALSE(admits_foreign(f.s, w, "", "x"));
    EXPECT_TRUE(admits_foreign(f.s, w, "urn:new", "x"));
}

TEST(WildcardAdmission, AttributesDefinedAgainstGlobalAttributes) {
    Fixture f;
    f.s.symbols.elements.emplace(f.nx, model::ElementId{0});
    // A built-in XML namespace attribute is no declaration read; one past the built-ins is.
    f.s.symbols.attributes.emplace(f.ax, model::AttributeId{0});
    model::Wildcard w;
    w.namespaces = NC{NC::Any{}};
    w.not_defined = true;
    w.not_defined_sibling = true;  // no meaning for attributes
    // Id 0 counts as built-in, so notDefined does not refuse `ax` yet.
    EXPECT_TRUE(admits_attribute(f.s, w, f.ax));
    // The same name is now given the first id past the built-ins, which makes it a defined global
    // attribute.
    f.s.symbols.attributes.insert_or_assign(f.ax, model::AttributeId{load::kBuiltinAttributeCount});
    EXPECT_FALSE(admits_attribute(f.s, w, f.ax));
    EXPECT_TRUE(admits_attribute(f.s, w, f.nx));  // a global element of that name is no matter
    w.not_qname = {f.nx};
    EXPECT_FALSE(admits_attribute(f.s, w, f.nx));
    // Only urn:a leaves out the absent namespace, so y with no namespace is refused.
    w.namespaces = NC{NC::Only{{f.a}}};
    EXPECT_FALSE(admits_attribute(f.s, w, names::QName{std::nullopt, f.y}));
}

}  // namespace
}  // namespace velmor::content
