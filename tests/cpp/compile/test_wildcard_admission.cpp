#include <gtest/gtest.h>

#include "compile/wildcard_admission.hpp"

namespace velmor::content {
namespace {

using NC = model::NamespaceConstraint;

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
    for (const Case& c : cases) EXPECT_EQ(namespace_admits(*c.constraint, c.ns), c.admitted);

    // A namespace text never interned is in no list.
    EXPECT_FALSE(namespace_admits_text(f.s.interner, only_a, "urn:other"));
    EXPECT_TRUE(namespace_admits_text(f.s.interner, not_a, "urn:other"));
    EXPECT_TRUE(namespace_admits_text(f.s.interner, only_none, ""));
}

TEST(WildcardAdmission, ExcludedNamesComparedAsText) {
    Fixture f;
    const std::vector<names::QName> not_qname{f.ax, f.nx};
    EXPECT_TRUE(excluded(f.s.interner, not_qname, "urn:a", "x"));
    EXPECT_TRUE(excluded(f.s.interner, not_qname, std::nullopt, "x"));
    EXPECT_TRUE(excluded(f.s.interner, not_qname, "", "x"));
    EXPECT_FALSE(excluded(f.s.interner, not_qname, "urn:a", "y"));
    EXPECT_FALSE(excluded(f.s.interner, not_qname, "urn:b", "x"));
    EXPECT_FALSE(excluded(f.s.interner, {f.ax}, std::nullopt, "x"));
}

TEST(WildcardAdmission, DefinedAndSiblingNames) {
    Fixture f;
    f.s.symbols.elements.emplace(f.ax, model::ElementId{0});
    model::Wildcard w;
    w.namespaces = NC{NC::Any{}};
    const names::QName ay{f.a, f.y};
    OrderedSet<names::QName> siblings;
    siblings.insert(ay);
    EXPECT_TRUE(admits(f.s, w, f.ax, siblings));
    w.not_defined = true;
    EXPECT_FALSE(admits(f.s, w, f.ax, siblings));
    EXPECT_TRUE(admits(f.s, w, ay, siblings));
    w.not_defined_sibling = true;
    EXPECT_FALSE(admits(f.s, w, ay, siblings));
    w.not_qname = {f.nx};
    EXPECT_FALSE(admits(f.s, w, f.nx, {}));
    EXPECT_FALSE(admits_foreign(f.s, w, "", "x"));
    EXPECT_TRUE(admits_foreign(f.s, w, "urn:new", "x"));
}

TEST(WildcardAdmission, AttributesDefinedAgainstGlobalAttributes) {
    Fixture f;
    f.s.symbols.elements.emplace(f.nx, model::ElementId{0});
    f.s.symbols.attributes.emplace(f.ax, model::AttributeId{0});
    model::Wildcard w;
    w.namespaces = NC{NC::Any{}};
    w.not_defined = true;
    w.not_defined_sibling = true;  // no meaning for attributes
    EXPECT_FALSE(admits_attribute(f.s, w, f.ax));
    EXPECT_TRUE(admits_attribute(f.s, w, f.nx));  // a global element of that name is no matter
    w.not_qname = {f.nx};
    EXPECT_FALSE(admits_attribute(f.s, w, f.nx));
    w.namespaces = NC{NC::Only{{f.a}}};
    EXPECT_FALSE(admits_attribute(f.s, w, names::QName{std::nullopt, f.y}));
}

}  // namespace
}  // namespace velmor::content
