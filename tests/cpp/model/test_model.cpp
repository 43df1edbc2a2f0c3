/*
 * Tests the schema model's queries and algebra on hand-built schema sets. Most tests start from
 * `fixture::builtin_set`, which puts the built-in types at ids equal to their Builtin ordinals.
 * Small helpers append types and elements to that set, and tests change block and abstract fields
 * in place between assertions, so the order of statements inside a test matters. The areas covered
 * are arena indexing, parsing of derivation sets, base chains and derivation checks under block
 * sets, substitution groups, name lookup and display, and the union and intersection of wildcards,
 * including lists long enough to expose costs that grow with the product of their lengths.
 */
#include <gtest/gtest.h>

#include "model/model.hpp"
#include "model_fixture.hpp"

namespace {

using namespace velmor;
using namespace velmor::model;
using datatypes::Builtin;

// Valid only because `builtin_set` pushes one type per Builtin in enum order starting at 0, so
// anyType is `TypeId(0)`.
TypeId builtin_id(Builtin b) { return TypeId(static_cast<std::uint32_t>(b)); }

// Each helper also appends a content entry, so `s.content` keeps one entry per type at the same
// index.
TypeId add_complex(Schemas& s, TypeId base, DerivationMethod derivation,
                   DerivationSet block = {}) {
    TypeDefinition::Complex c;
    c.base = base;
    c.derivation = derivation;
    c.block = block;
    const TypeId id = s.types.push(TypeDefinition{std::move(c)});
    s.content.push_back(content::Content{});
    return id;
}

TypeId add_simple(Schemas& s, TypeId base) {
    TypeDefinition::Simple st;
    st.base = base;
    const TypeId id = s.types.push(TypeDefinition{std::move(st)});
    s.content.emplace_back();
    return id;
}

ElementId add_element(Schemas& s, TypeId type, bool abstract = false, DerivationSet block = {}) {
    ElementDecl e;
    e.type = type;
    e.abstract = abstract;
    e.block = block;
    return s.elements.push(std::move(e));
}

// The arguments follow the DerivationSet field order used in its brace initialiser: extension,
// restriction, substitution, list, union.
DerivationSet flags(bool extension, bool restriction, bool substitution = false,
                    bool list = false, bool union_ = false) {
    return DerivationSet{extension, restriction, substitution, list, union_};
}

}  // namespace

// `push` returns the new element's index. The unresolved sentinel is never contained, and `at`
// past the end throws InternalError rather than reading out of range.
TEST(Arena, PushReturnsThePreviousLength) {
    Arena<int, TypeId> arena;
    EXPECT_EQ(arena.push(7), TypeId(0));
    EXPECT_EQ(arena.push(8), TypeId(1));
    EXPECT_EQ(arena[TypeId(1)], 8);
    EXPECT_FALSE(arena.contains(TypeId::unresolved()));
    EXPECT_THROW(arena.at(TypeId(2)), InternalError);
}

// Words are split on white space, including the non-ASCII spaces in these rows. Matching is
// case-sensitive, so `Extension` sets nothing. `#all` counts only when it stands alone: `#all
// extension` gives just extension. Empty or blank text gives the empty set.
TEST(DerivationSet, Parse) {
    struct Case {
        const char* text;
        DerivationSet expected;
    };
    const Case cases[] = {
        {" \t#all\n ", flags(true, true, true, true, true)},
        {"#all extension", flags(true, false)},
        {"restriction list", flags(false, true, false, true)},
        {"restriction\xC2\xA0union", flags(false, true, false, false, true)},  // U+00A0 splits
        {"\xE3\x80\x80#all\xE2\x80\xA8", flags(true, true, true, true, true)},
        {"substitution", flags(false, false, true)},
        {"Extension", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DerivationSet::parse(c.text), c.expected) << c.text;
}

TEST(Texts, WordsForThePythonLayerAndMessages) {
    EXPECT_EQ(variety_text(Variety::Union), "union");
    EXPECT_EQ(derivation_method_text(DerivationMethod::Extension), "extension");
    EXPECT_EQ(attribute_use_kind_text(AttributeUseKind::Prohibited), "prohibited");
    EXPECT_EQ(content_type_text(ContentType{ContentType::ElementOnly{ParticleId(1)}}),
              "element-only");
    EXPECT_EQ(symbol_space_word(SymbolSpace::ModelGroup), "model group");
    EXPECT_EQ(symbol_space_word(SymbolSpace::IdentityConstraint), "identity constraint");
}

// A chain starts at the type itself and ends at anyType, whose base is itself but which appears
// only once: Byte gives nine entries up to anyType. Every type derives from itself and from
// anyType, and anyType derives from nothing else.
TEST(Queries, BaseChainsOfBuiltins) {
    const Schemas s = fixture::builtin_set();
    EXPECT_EQ(s.base_chain(builtin_id(Builtin::AnyType)), std::vector{TypeId(0)});
    std::vector<TypeId> expected;
    for (Builtin b : {Builtin::Byte, Builtin::Short, Builtin::Int, Builtin::Long, Builtin::Integer,
                      Builtin::Decimal, Builtin::AnyAtomicType, Builtin::AnySimpleType,
                      Builtin::AnyType}) {
        expected.push_back(builtin_id(b));
    }
    EXPECT_EQ(s.base_chain(builtin_id(Builtin::Byte)), expected);
    for (std::uint32_t t = 0; t < s.types.size(); ++t) {
        EXPECT_TRUE(s.derives_from(TypeId(t), TypeId(t)));
        if (t != 0) {
            EXPECT_FALSE(s.derives_from(TypeId(0), TypeId(t)));
        }
        EXPECT_TRUE(s.derives_from(TypeId(t), TypeId(0)));
    }
    EXPECT_TRUE(s.derives_from(builtin_id(Builtin::Byte), builtin_id(Builtin::Integer)));
    EXPECT_FALSE(s.derives_from(builtin_id(Builtin::Integer), builtin_id(Builtin::Byte)));
}

// The walks stop at the first base they cannot follow. An unresolved base leaves a chain of one,
// and an id outside the arena is kept as the last entry without being followed.
TEST(Queries, WalksEndAtBrokenLinksAndTerminateOnCycles) {
    Schemas s = fixture::builtin_set();
    const TypeId unresolved_base = add_simple(s, TypeId::unresolved());
    EXPECT_EQ(s.base_chain(unresolved_base), std::vector{unresolved_base});
    EXPECT_FALSE(s.derives_from(unresolved_base, TypeId::unresolved()));
    EXPECT_TRUE(s.derives_from(TypeId::unresolved(), TypeId::unresolved()));

    // A base outside the arena is the last entry of the chain.
    const TypeId dangling = add_simple(s, TypeId(100000));
    EXPECT_EQ(s.base_chain(dangling), (std::vector{dangling, TypeId(100000)}));
    EXPECT_EQ(s.base_chain(TypeId(100000)), std::vector{TypeId(100000)});
    EXPECT_FALSE(s.derives_from_unblocked(dangling, TypeId(0), {}));

    // a -> b -> a: every walk is bounded by the number of types.
    const TypeId a = add_complex(s, TypeId(0), DerivationMethod::Restriction);
    const TypeId b = add_complex(s, a, DerivationMethod::Extension);
    // Turning `a`'s base into `b` closes the cycle. The chain is then cut off at `types.size() +
    // 2` entries, and since anyType is never reached, `a` does not derive from `TypeId(0)`.
    s.types[a].complex().base = b;
    const std::vector<TypeId> chain = s.base_chain(a);
    EXPECT_EQ(chain.size(), s.types.size() + 2);
    EXPECT_FALSE(s.derives_from(a, TypeId(0)));
    EXPECT_TRUE(s.derives_from(a, b));
    EXPECT_FALSE(s.derives_from_unblocked(a, TypeId(0), {}));
    EXPECT_FALSE(s.derives_from_unblocked(a, TypeId(0), flags(false, true)));
    EXPECT_TRUE(s.derives_from_unblocked(a, b, {}));
}

// Each step from derived to ancestor is checked against the blocked set by its method. A simple
// type's step counts as a restriction, so `simple` to `str` fails when restriction is blocked.
// Zero steps pass even with everything blocked, and the step from `base` to anyType is itself a
// restriction.
TEST(Queries, DerivesFromUnblocked) {
    Schemas s = fixture::builtin_set();
    const TypeId base = add_complex(s, TypeId(0), DerivationMethod::Restriction);
    const TypeId extended = add_complex(s, base, DerivationMethod::Extension);
    const TypeId restricted = add_complex(s, base, DerivationMethod::Restriction);
    const TypeId simple = add_simple(s, builtin_id(Builtin::String));
    const TypeId str = builtin_id(Builtin::String);
    struct Case {
        TypeId derived, ancestor;
        DerivationSet blocked;
        bool expected;
    };
    const Case cases[] = {
        {extended, base, {}, true},
        {extended, base, flags(true, false), false},
        {extended, base, flags(false, true), true},
        {extended, base, flags(true, true), false},
        {restricted, base, flags(true, false), true},
        {restricted, base, flags(false, true), false},
        {simple, str, flags(true, false), true},
        {simple, str, flags(false, true), false},
        {simple, simple, flags(true, true), true},
        {extended, extended, flags(true, true), true},
        // Only extension and restriction are consulted.
        {simple, str, flags(false, false, true, true, true), true},
        {extended, TypeId(0), flags(false, true), false},  // base->anyType is a restriction
        {TypeId::unresolved(), TypeId(0), {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.derives_from_unblocked(c.derived, c.ancestor, c.blocked), c.expected)
            << c.derived.value << " -> " << c.ancestor.value;
    }
}

// The group is the head followed by its members in insertion order. An element with no entry in
// `substitution_groups` gets an empty group. `permitted_substitutes` then drops members by the
// head's block and by the block of the head's type.
TEST(Queries, SubstitutionGroups) {
    Schemas s = fixture::builtin_set();
    const TypeId base = add_complex(s, TypeId(0), DerivationMethod::Restriction);
    const TypeId extended = add_complex(s, base, DerivationMethod::Extension);
    const TypeId restricted = add_complex(s, base, DerivationMethod::Restriction);
    const ElementId head = add_element(s, base);
    const ElementId by_extension = add_element(s, extended);
    const ElementId by_restriction = add_element(s, restricted);
    const ElementId same_type = add_element(s, base);
    s.substitution_groups.insert({head, {by_extension, by_restriction, same_type}});
    const ElementId lone_abstract = add_element(s, base, true);

    EXPECT_EQ(s.substitution_group(head),
              (std::vector{head, by_extension, by_restriction, same_type}));
    EXPECT_EQ(s.permitted_substitutes(head), s.substitution_group(head));
    EXPECT_TRUE(s.substitution_group(lone_abstract).empty());
    s.elements[lone_abstract].block = flags(false, false, true);
    EXPECT_TRUE(s.permitted_substitutes(lone_abstract).empty());

    struct Case {
        DerivationSet element_block, type_block;
        std::vector<ElementId> expected;
    };
    // Blocking substitution on the head leaves only the head. Extension blocked on the element or
    // restriction blocked on the type drops the member derived that way. `same_type` survives
    // every row because its type needs no derivation step, and list or union flags change nothing.
    const std::vector<Case> cases = {
        {flags(false, false, true), {}, {head}},
        {flags(true, false), {}, {head, by_restriction, same_type}},
        {{}, flags(false, true), {head, by_extension, same_type}},
        {flags(true, false), flags(false, true), {head, same_type}},
        {flags(false, false, false, true, true), {}, {head, by_extension, by_restriction, same_type}},
    };
    for (const Case& c : cases) {
        // Both blocks are overwritten in every row, so no row inherits the previous row's
        // settings.
        s.elements[head].block = c.element_block;
        s.types[base].complex().block = c.type_block;
        EXPECT_EQ(s.permitted_substitutes(head), c.expected);
    }

    // An abstract head is left out of its own group.
    s.elements[head].abstract = true;
    s.elements[head].block = {};
    s.types[base].complex().block = {};
    EXPECT_EQ(s.substitution_group(head), (std::vector{by_extension, by_restriction, same_type}));
}

// `qname` only looks names up and never interns. An empty namespace string means the same as no
// namespace, and a namespace or local name never interned gives nullopt. The interner size check
// proves nothing was added.
TEST(Queries, QNameLooksUpWithoutInterning) {
    const Schemas s = fixture::builtin_set();
    const std::size_t before = s.interner.size();
    const auto string = s.qname(std::string(fixture::kXsd), "string");
    ASSERT_TRUE(string.has_value());
    EXPECT_EQ(s.symbols.types.at(*string), builtin_id(Builtin::String));
    EXPECT_EQ(s.qname("", "string"), s.qname(std::nullopt, "string"));
    EXPECT_FALSE(s.qname(std::nullopt, "string")->namespace_.has_value());
    EXPECT_FALSE(s.qname(std::nullopt, "never-mentioned").has_value());
    EXPECT_FALSE(s.qname("urn:never", "string").has_value());
    EXPECT_EQ(s.interner.size(), before);
}

// A Foreign name, held as text rather than ids, prints in the same `{ns}local` form. An absent
// namespace drops the braces, while an empty one keeps `{}`.
TEST(Queries, DisplayPsviName) {
    Schemas s = fixture::builtin_set();
    const auto q = s.qname(std::string(fixture::kXsd), "int");
    using P = names::PsviName;
    EXPECT_EQ(s.display_psvi_name(P{P::Interned{*q}}), "{http://www.w3.org/2001/XMLSchema}int");
    EXPECT_EQ(s.display_psvi_name(P{P::Foreign{"urn:x", "a"}}), "{urn:x}a");
    EXPECT_EQ(s.display_psvi_name(P{P::Foreign{std::nullopt, "a"}}), "a");
    EXPECT_EQ(s.display_psvi_name(P{P::Foreign{"", "a"}}), "{}a");
}

namespace {

using NsList = NamespaceConstraint::List;
// `kNone` is the absent namespace, a member of namespace lists like any other. `kA`, `kB` and `kT`
// are raw ids 1 to 3, used without an interner.
const std::optional<names::Namespace> kNone;
const std::optional<names::Namespace> kA = names::Namespace{1};
const std::optional<names::Namespace> kB = names::Namespace{2};
const std::optional<names::Namespace> kT = names::Namespace{3};

NamespaceConstraint any() { return {NamespaceConstraint::Any{}}; }
NamespaceConstraint not_(NsList l) { return {NamespaceConstraint::Not{std::move(l)}}; }
NamespaceConstraint only(NsList l) { return {NamespaceConstraint::Only{std::move(l)}}; }

Wildcard wildcard(NamespaceConstraint c, ProcessContents pc = ProcessContents::Strict) {
    Wildcard w;
    w.namespaces = std::move(c);
    w.process_contents = pc;
    return w;
}

}  // namespace

// Each row gives two constraints and their expected union and intersection. Mixed rows are checked
// in both orders: Not{A,B} with Only{B,T} gives Not{A} as union and Only{T} as intersection. Two
// disjoint Only lists intersect to an empty Only list rather than failing.
TEST(WildcardAlgebra, NamespaceTables) {
    struct Case {
        NamespaceConstraint a, b, union_, intersect;
    };
    const std::vector<Case> cases = {
        {any(), any(), any(), any()},
        {any(), not_({kA}), any(), not_({kA})},
        {any(), only({kA}), any(), only({kA})},
        {not_({kA}), any(), any(), not_({kA})},
        {only({kA}), any(), any(), only({kA})},
        {not_({kT, kNone}), not_({kNone}), not_({kNone}), not_({kT, kNone})},
        {not_({kA, kB}), only({kB, kT}), not_({kA}), only({kT})},
        {only({kB, kT}), not_({kA, kB}), not_({kA}), only({kT})},
        {only({kNone, kA}), only({kB, kNone}), only({kNone, kA, kB}), only({kNone})},
        {only({kA}), only({kB}), only({kA, kB}), only({})},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Wildcard::union_(wildcard(c.a), wildcard(c.b)).namespaces, c.union_) << i;
        EXPECT_EQ(Wildcard::intersect(wildcard(c.a), wildcard(c.b)).namespaces, c.intersect) << i;
    }
}

// With a Lax and b Skip, this order's union and intersection both come out Lax. Intersection takes
// its first operand's value, as the reversed call below shows.
TEST(WildcardAlgebra, ProcessContentsNamesAndFlags) {
    const names::QName x{std::nullopt, 5}, y{std::nullopt, 6}, z{kA, 7};
    Wildcard a = wildcard(any(), ProcessContents::Lax);
    a.not_qname = {x, y};
    a.not_defined = true;
    Wildcard b = wildcard(only({kB}), ProcessContents::Skip);
    b.not_qname = {z, y};
    b.not_defined_sibling = true;

    const Wildcard u = Wildcard::union_(a, b);
    EXPECT_EQ(u.namespaces, any());
    EXPECT_EQ(u.process_contents, ProcessContents::Lax);
    // x stays out: b admits no name of its namespace. z goes: a admits it.
    EXPECT_EQ(u.not_qname, (std::vector{x, y}));
    EXPECT_FALSE(u.not_defined);
    EXPECT_FALSE(u.not_defined_sibling);

    const Wildcard i = Wildcard::intersect(a, b);
    EXPECT_EQ(i.namespaces, only({kB}));
    EXPECT_EQ(i.process_contents, ProcessContents::Lax);
    // The intersection keeps a's names, then adds b's that are not already listed; with the
    // operands swapped the order becomes z, y, x. Either operand's `not_defined` flags carry into
    // the intersection but not into the union.
    EXPECT_EQ(i.not_qname, (std::vector{x, y, z}));
    EXPECT_TRUE(i.not_defined);
    EXPECT_TRUE(i.not_defined_sibling);

    EXPECT_EQ(Wildcard::intersect(b, a).process_contents, ProcessContents::Skip);
    EXPECT_EQ(Wildcard::intersect(b, a).not_qname, (std::vector{z, y, x}));
}

// A namespace list or notQName list is as long as the schema text makes it; combining two long
// ones must cost their lengths, not their product.
TEST(WildcardAlgebra, LongListsCombineInLinearTime) {
    // `odd` and `even_and_none` are disjoint, so their union has 2n + 1 entries: a's n, then b's
    // n, then `kNone`, which puts `Namespace{0}` at index n.
    constexpr std::uint32_t n = 200000;
    NsList odd, even_and_none;  // odd ids 1, 3, ...; even ids 0, 2, ... then no namespace
    Wildcard a = wildcard(any()), b = wildcard(any());
    for (std::uint32_t i = 0; i < n; ++i) {
        odd.push_back(names::Namespace{2 * i + 1});
        even_and_none.push_back(names::Namespace{2 * i});
        a.not_qname.push_back(names::QName{std::nullopt, 2 * i + 1});
        b.not_qname.push_back(names::QName{names::Namespace{1}, 2 * i});
    }
    even_and_none.push_back(kNone);
    a.not_qname.push_back(names::QName{std::nullopt, 0});
    b.not_qname.push_back(names::QName{std::nullopt, 0});

    a.namespaces = only(odd);
    b.namespaces = only(even_and_none);
    const Wildcard u = Wildcard::union_(a, b);
    const auto& joined = std::get<NamespaceConstraint::Only>(u.namespaces.value).namespaces;
    ASSERT_EQ(joined.size(), 2 * n + 1);
    EXPECT_EQ(joined[n], names::Namespace{0});
    EXPECT_EQ(joined.back(), kNone);
    // Every name in a's list has no namespace, and b admits those names, while a's Only(odd)
    // admits b's namespace-1 names. Only the shared `{none, 0}` stays excluded.
    EXPECT_EQ(u.not_qname, (std::vector{names::QName{std::nullopt, 0}}));
    const Wildcard i = Wildcard::intersect(a, b);
    EXPECT_EQ(i.namespaces, only({}));
    EXPECT_EQ(i.not_qname.size(), 2 * n + 1);
    // a's n + 1 names come first and b's n namespaced names follow, with the shared name not
    // repeated, so index n + 1 holds b's first name.
    EXPECT_EQ(i.not_qname[n + 1], (names::QName{names::Namespace{1}, 0}));

    a.namespaces = not_(odd);
    b.namespaces = not_(even_and_none);
    // A Not list takes the common part of the lists in a union, and these have none. Not(odd) with
    // Only(even and none) subtracts nothing in the union and keeps the whole Only list in the
    // intersection.
    EXPECT_EQ(Wildcard::union_(a, b).namespaces, not_({}));
    b.namespaces = only(even_and_none);
    EXPECT_EQ(Wildcard::union_(a, b).namespaces, not_(odd));
    EXPECT_EQ(Wildcard::intersect(a, b).namespaces, only(even_and_none));
}

TEST(Schemas, BuiltinFixtureIsConsistent) {
    const Schemas s = fixture::builtin_set();
    // `check()` returns nullopt when the set is consistent, and the 51 types match the 51 type
    // symbols.
    EXPECT_EQ(s.check(), std::nullopt);
    EXPECT_EQ(s.types.size(), 51u);
    EXPECT_EQ(s.symbols.types.size(), 51u);
    EXPECT_EQ(s.types[builtin_id(Builtin::AnyType)].base(), TypeId(0));
    EXPECT_EQ(s.builtins.at(Builtin::Int), builtin_id(Builtin::Int));
}
