#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/interrupt.hpp"
#include "counting_poll.hpp"
#include "schema_builder.hpp"
#include "validate/prepared.hpp"
#include "validate/validate.hpp"

// The tables name only the facets a case sets; the others are meant to stay absent.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velmor::validate {
namespace {

using B = datatypes::Builtin;
using datatypes::FacetSet;
using model::TypeId;
using testing::SchemaBuilder;
using values::Value;

const values::NoNamespaces kNone;

TypeId builtin(B b) { return SchemaBuilder::builtin(b); }

// "kind text" of an accepted value, the error's text otherwise.
std::string outcome(const ValueValidator& v, TypeId type, std::string_view text,
                    const values::Namespaces& namespaces = kNone) {
    Validated r = v.validate_within(type, text, 0, namespaces);
    if (!r.ok()) return "error: " + r.error().text();
    static const char* const kKinds[] = {
        "String", "Boolean", "Decimal", "PrecisionDecimal", "Integer", "Float", "Double",
        "Duration", "YearMonthDuration", "DayTimeDuration", "DateTime", "Time", "Date",
        "GYearMonth", "GYear", "GMonthDay", "GDay", "GMonth", "HexBinary", "Base64Binary",
        "AnyUri", "QName", "List"};
    const Value& value = r.value();
    std::string out = kKinds[static_cast<int>(value.kind())];
    if (const auto* list = value.get_if<Value::List>()) {
        out += "[";
        for (const Value& item : list->items) out += std::string(kKinds[static_cast<int>(item.kind())]) + " ";
        out += "]";
    }
    return out + " " + value.text();
}

struct Case {
    TypeId type;
    std::string text;
    std::string expected;
};

void run_cases(const ValueValidator& v, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(v, c.type, c.text), c.expected) << "type " << c.type.value << " `" << c.text << "`";
    }
}

TEST(ValueValidator, AtomicTypesAndFacetOrder) {
    SchemaBuilder b;
    const TypeId short_word = b.restriction(
        builtin(B::String), {.max_length = 2,
                             .patterns = {{"[a-z]{1,3}"}},
                             .enumeration = std::vector<std::string>{"ab", "cd"}});
    const TypeId small = b.restriction(builtin(B::Int), {.max_inclusive = "10"});
    const TypeId smaller = b.restriction(small, {.min_exclusive = "0"});
    const TypeId complex = b.complex();
    const TypeId orphan = b.restriction(TypeId::unresolved(), {.max_length = 3});
    ValueValidator v = ValueValidator::new_(b.build());
    run_cases(v, {
        // Pattern before maxLength before enumeration.
        {short_word, "abcd", "error: pattern: `abcd` does not match " +
                                 v.prepared(short_word)->patterns.steps()[0]->written_text()},
        {short_word, "abc", "error: maxLength: length is 3, maximum is 2"},
        {short_word, "ba", "error: enumeration: `ba` is not one of the 2 permitted values"},
        {short_word, "cd", "String cd"},
        // Whitespace first, then the lexical space, then the facets of every step.
        {smaller, " 7 ", "Integer 7"},
        {smaller, "11", "error: maxInclusive: `11` violates maxInclusive `10`"},
        {smaller, "0", "error: minExclusive: `0` violates minExclusive `0`"},
        {smaller, " 1x ", "error: `1x` is not a valid xs:int: expected an integer"},
        {builtin(B::Token), "  a \t b ", "String a b"},
        // No built-in ancestor: read as a string with its own facets.
        {orphan, " a ", "String  a "},
        {orphan, "abcd", "error: maxLength: length is 4, maximum is 3"},
        // No value space.
        {builtin(B::AnyType), "x", "error: a complex type has no value space"},
        {complex, "x", "error: a complex type has no value space"},
        {TypeId(100000), "x", "error: a complex type has no value space"},
        {builtin(B::QName), "p:x", "error: `p:x` is not a valid xs:QName: prefix `p` is not bound to a namespace here"},
    });
    EXPECT_EQ(nearest_builtin(v.schemas(), smaller), B::Int);
    EXPECT_EQ(nearest_builtin(v.schemas(), orphan), std::nullopt);
    EXPECT_EQ(v.prepared(complex), nullptr);
}

TEST(ValueValidator, QNamesUseTheGivenNamespaces) {
    SchemaBuilder b;
    ValueValidator v = ValueValidator::new_(b.build());
    const std::vector<datatypes::NamespaceBinding> bindings = {{std::string("p"), "urn:p"}};
    const values::BindingList ns(bindings);
    EXPECT_EQ(outcome(v, builtin(B::QName), "p:x", ns), "QName {urn:p}x");
}

TEST(ValueValidator, Unions) {
    SchemaBuilder b;
    const TypeId int_or_string = b.union_({builtin(B::Int), builtin(B::String)});
    const TypeId int_or_date = b.union_({builtin(B::Int), builtin(B::Date)});
    // The union's own facets judge the first member that accepts, and no other.
    const TypeId digits_only = b.restriction(int_or_string, {.patterns = {{"[0-9]+"}}});
    const TypeId one = b.restriction(b.union_({builtin(B::Int), builtin(B::Decimal)}),
                                     {.enumeration = std::vector<std::string>{"1.0"}});
    const TypeId nested = b.union_({int_or_date, int_or_string});
    // The union's pattern sees the text as the member that accepts it normalises it, however
    // deep that member sits.
    const TypeId collapsed = b.restriction(builtin(B::String), {.white_space = datatypes::WhiteSpace::Collapse});
    const TypeId greeting = b.restriction(b.union_({collapsed}), {.patterns = {{"Hello world"}}});
    const TypeId nested_greeting =
        b.restriction(b.union_({b.union_({builtin(B::Int), collapsed})}), {.patterns = {{"Hello world"}}});
    ValueValidator v = ValueValidator::new_(b.build());
    const std::string hello = v.prepared(greeting)->patterns.steps()[0]->written_text();
    run_cases(v, {
        {int_or_string, "12", "Integer 12"},
        {int_or_string, "abc", "String abc"},
        {int_or_date, "abc", "error: no member type accepts this value (2 tried)"},
        {int_or_date, "2020-02-02", "Date 2020-02-02"},
        {digits_only, "12", "Integer 12"},
        // Members get the text unchanged: int collapses it, and so the pattern sees 12; string
        // keeps it, and so the pattern sees the spaces.
        {int_or_string, " 12 ", "Integer 12"},
        {digits_only, " 12", "Integer 12"},
        {digits_only, "1 2", "error: pattern: `1 2` does not match " +
                                 v.prepared(digits_only)->patterns.steps()[0]->written_text()},
        {greeting, "  Hello    world ", "String Hello world"},
        {greeting, "Hello world", "String Hello world"},
        {greeting, "Hello  there", "error: pattern: `Hello there` does not match " + hello},
        {nested_greeting, "  Hello    world ", "String Hello world"},
        {nested_greeting, "Hello  there", "error: pattern: `Hello there` does not match " + hello},
        // int accepts 1 first and the literal reads as int nowhere, so decimal's equal 1 does
        // not count.
        {one, "1", "error: enumeration: `1` is not one of the permitted values"},
        {one, "1.00", "Decimal 1"},
        {nested, "abc", "String abc"},
    });
}

TEST(ValueValidator, Lists) {
    SchemaBuilder b;
    const TypeId ints = b.list(builtin(B::Int));
    const TypeId pair = b.restriction(ints, {.enumeration = std::vector<std::string>{"1 2"}});
    const TypeId short_list = b.restriction(ints, {.max_length = 2});
    // A pattern on a list sees the text collapsed, whatever the list's own chain says.
    const TypeId spaced = b.restriction(ints, {.patterns = {{"[0-9]+( [0-9]+)*"}}});
    const TypeId no_item = b.list(std::nullopt);
    const TypeId small_ints = b.list(b.restriction(builtin(B::Int), {.max_inclusive = "5"}));
    ValueValidator v = ValueValidator::new_(b.build());
    run_cases(v, {
        {ints, "1  2\t3", "List[Integer Integer Integer ] 1 2 3"},
        {ints, "", "List[] "},
        {ints, " \n ", "List[] "},
        {ints, "1 x", "error: `x` is not a valid xs:int: expected an integer"},
        {pair, "1 2", "List[Integer Integer ] 1 2"},
        {pair, " 1\n2 ", "List[Integer Integer ] 1 2"},
        {pair, "2 1", "error: enumeration: `2 1` is not one of the 1 permitted lists"},
        {pair, "1 2 3", "error: enumeration: `1 2 3` is not one of the 1 permitted lists"},
        {pair, "1", "error: enumeration: `1` is not one of the 1 permitted lists"},
        {short_list, "1 2 3", "error: maxLength: length is 3, maximum is 2"},
        {spaced, "1\n2\r\n3", "List[Integer Integer Integer ] 1 2 3"},
        {no_item, "1", "error: a complex type has no value space"},
        {small_ints, "1 6", "error: maxInclusive: `6` violates maxInclusive `5`"},
        {builtin(B::NmTokens), " a  b ", "List[String String ] a b"},
    });
    EXPECT_EQ(v.prepared(spaced)->white_space, datatypes::WhiteSpace::Collapse);
}

TEST(ValueValidator, ALongListAsksThePollAndStopsWhenTold) {
    SchemaBuilder b;
    const TypeId ints = b.list(builtin(B::Int));
    ValueValidator v = ValueValidator::new_(b.build());
    std::string items;
    for (int i = 0; i < 100'000; ++i) items += "7 ";
    {
        velmor::testing::CountingPoll asked;
        interrupt::Scope scope(asked);
        EXPECT_TRUE(v.validate_within(ints, items, 0, kNone).ok());
        // Each item counts, not only the pattern matches a list may have.
        EXPECT_GE(asked.asked, 10u);
    }
    velmor::testing::CountingPoll stopping(1);
    interrupt::Scope scope(stopping);
    EXPECT_FALSE(v.validate_within(ints, items, 0, kNone).ok());
    EXPECT_EQ(stopping.asked, 1u);
}

TEST(ValueValidator, TypesThatReferToThemselves) {
    SchemaBuilder b;
    const TypeId self_list = b.list(std::nullopt);
    b.simple(self_list).item_type = self_list;
    const TypeId twice = b.union_({});
    b.simple(twice).member_types = {twice, twice};
    // A wide union repeated through itself: without a bound on the path this is 8^64 tries.
    const TypeId wide = b.union_({});
    b.simple(wide).member_types = std::vector<TypeId>(8, wide);
    // A cycle through a list and a union, with a way out through int.
    const TypeId inner_list = b.list(std::nullopt);
    const TypeId looping = b.union_({inner_list, builtin(B::Int)});
    b.simple(inner_list).item_type = looping;
    ValueValidator v = ValueValidator::new_(b.build());
    run_cases(v, {
        {self_list, "1", "error: the type refers to itself, so it admits no value"},
        {self_list, "", "List[] "},
        {twice, "x", "error: no member type accepts this value (2 tried)"},
        {wide, "x", "error: no member type accepts this value (8 tried)"},
        {looping, "5", "Integer 5"},
    });
}

TEST(ValueValidator, ChainsIntoDerivationRingsTakeEveryStepOfTheRing) {
    SchemaBuilder b;
    // `length` restrictions leading into a ring of `length` types, one of which caps the length:
    // a short chain, and one long enough that its repeat is not found by looking at each type.
    const auto chain_into_ring = [&](int length) {
        std::vector<TypeId> ring;
        for (int k = 0; k < length; ++k) ring.push_back(b.restriction(builtin(B::String)));
        for (int k = 0; k < length; ++k) b.simple(ring[k]).base = ring[(k + 1) % length];
        b.simple(ring[length / 2]).facets.max_length = 2;
        TypeId head = ring[0];
        for (int k = 0; k < length; ++k) head = b.restriction(head);
        return std::pair{head, ring[length - 1]};
    };
    const auto [short_head, short_member] = chain_into_ring(3);
    const auto [long_head, long_member] = chain_into_ring(40);
    ValueValidator v = ValueValidator::new_(b.build());
    for (const TypeId t : {short_head, short_member, long_head, long_member}) {
        run_cases(v, {
            {t, "ab", "String ab"},
            {t, "abc", "error: maxLength: length is 3, maximum is 2"},
        });
    }
}

TEST(ValueValidator, SharedMembersAreTriedOncePerText) {
    SchemaBuilder b;
    // Two unions per level, both of the two below: 2^60 routes to the bottom.
    TypeId x = b.union_({builtin(B::Int), builtin(B::Date)});
    TypeId y = b.union_({builtin(B::Date), builtin(B::Int)});
    for (int level = 0; level < 60; ++level) {
        const TypeId nx = b.union_({x, y});
        const TypeId ny = b.union_({y, x});
        x = nx;
        y = ny;
    }
    // The same through one-item lists, and through a list enumeration read by such unions.
    TypeId lx = b.union_({builtin(B::Int)});
    TypeId ly = b.union_({builtin(B::Int)});
    for (int level = 0; level < 30; ++level) {
        const TypeId nx = b.union_({b.list(lx), b.list(ly)});
        const TypeId ny = b.union_({b.list(ly), b.list(lx)});
        lx = nx;
        ly = ny;
    }
    const TypeId listed = b.restriction(b.list(x), {.enumeration = std::vector<std::string>{"a b", "1 2"}});
    ValueValidator v = ValueValidator::new_(b.build());
    run_cases(v, {
        {x, "abc", "error: no member type accepts this value (2 tried)"},
        {x, "2020-01-01", "Date 2020-01-01"},
        {lx, "abc", "error: no member type accepts this value (2 tried)"},
        {lx, "  abc ", "error: no member type accepts this value (2 tried)"},
        {lx, " 5\t", "List[List ] 5"},
        {listed, "1 2", "List[Integer Integer ] 1 2"},
        {listed, "2 1", "error: enumeration: `2 1` is not one of the 2 permitted lists"},
    });
}

TEST(ValueValidator, CyclesThatBranchEndSoon) {
    SchemaBuilder b;
    // Twelve unions, each of all twelve: 12! routes that never repeat a type.
    std::vector<TypeId> all;
    for (int k = 0; k < 12; ++k) all.push_back(b.union_({}));
    for (TypeId u : all) b.simple(u).member_types = all;
    b.simple(all.back()).member_types.push_back(builtin(B::Int));
    ValueValidator v = ValueValidator::new_(b.build());
    EXPECT_EQ(outcome(v, all[0], "abc"), "error: no member type accepts this value (12 tried)");
    EXPECT_EQ(outcome(v, all.back(), "5"), "Integer 5");
}

TEST(ValueValidator, DepthLimit) {
    SchemaBuilder b;
    // 66 lists, each the item type of the next.
    std::vector<TypeId> lists{builtin(B::Int)};
    for (int k = 0; k < 66; ++k) lists.push_back(b.list(lists.back()));
    ValueValidator v = ValueValidator::new_(b.build());
    // Nesting depth 0 to 64 is accepted, one level more is not.
    EXPECT_EQ(outcome(v, lists[64], "7"), std::string("List[List ] 7"));
    EXPECT_EQ(outcome(v, lists[65], "7"), "error: the type refers to itself, so it admits no value");
    EXPECT_TRUE(v.validate_within(builtin(B::Int), "1", kMaxDepth, kNone).ok());
    EXPECT_FALSE(v.validate_within(builtin(B::Int), "1", kMaxDepth + 1, kNone).ok());
}

// The verdict alone, for every built-in and for types of each kind: the same refusal as the
// value's, and none where the value is given.
TEST(ValueValidator, CheckingAgreesWithValidating) {
    for (load::Version version : {load::Version::Xsd10, load::Version::Xsd11}) {
        SchemaBuilder b(version);
        std::vector<TypeId> types;
        for (std::uint8_t i = 0; i < datatypes::kBuiltinCount; ++i) {
            types.push_back(builtin(*datatypes::builtin_from_index(i)));
        }
        types.push_back(b.restriction(builtin(B::String), {.patterns = {{"[a-z ]+"}}}));
        types.push_back(b.restriction(builtin(B::Token), {.max_length = 3}));
        types.push_back(b.restriction(builtin(B::NcName), {.enumeration = std::vector<std::string>{"ab"}}));
        types.push_back(b.restriction(builtin(B::String), {.white_space = datatypes::WhiteSpace::Collapse}));
        types.push_back(b.restriction(builtin(B::Int), {.patterns = {{"[0-9]"}}}));
        // A rule weaker than the built-in's, which only a broken schema declares: read as before.
        types.push_back(b.restriction(builtin(B::Int), {.white_space = datatypes::WhiteSpace::Preserve}));
        types.push_back(b.restriction(TypeId::unresolved(), {}));
        types.push_back(b.list(builtin(B::Int)));
        types.push_back(b.union_({builtin(B::Int), builtin(B::NcName)}));
        types.push_back(b.complex());
        types.push_back(TypeId(100000));
        ValueValidator v = ValueValidator::new_(b.build());
        const std::vector<datatypes::NamespaceBinding> bindings = {{std::string("p"), "urn:p"}};
        const values::BindingList ns(bindings);
        const char* const texts[] = {"", "x", "ab", " a  b ", "a\tb", "12", " 12 ", "1x", "p:x", "q:x",
                                     "2020-01-01", " true", "0000-01-01", "+INF", "a:b"};
        std::string scratch;
        for (const TypeId type : types) {
            for (const char* text : texts) {
                const Validated validated = v.validate_within(type, text, 0, ns);
                const std::optional<ValidationError> checked = v.check_within(type, text, 0, ns, scratch);
                const std::optional<ValidationError> expected =
                    validated.ok() ? std::nullopt : std::optional<ValidationError>(validated.error());
                EXPECT_EQ(checked, expected) << "type " << type.value << " `" << text << "`";
            }
            EXPECT_EQ(v.check_within(type, "1", kMaxDepth + 1, ns, scratch).has_value(),
                      !v.validate_within(type, "1", kMaxDepth + 1, ns).ok());
        }
    }
}

// A text already in normal form is read where it lies; only one that normalisation changes is
// written out, into the caller's buffer.
TEST(ValueValidator, CheckingCopiesOnlyTextsThatNormalisationChanges) {
    SchemaBuilder b;
    ValueValidator v = ValueValidator::new_(b.build());
    std::string scratch;
    EXPECT_FALSE(v.check_within(builtin(B::Token), "a b", 0, kNone, scratch));
    EXPECT_TRUE(scratch.empty());
    EXPECT_FALSE(v.check_within(builtin(B::String), " a\t b ", 0, kNone, scratch));
    EXPECT_TRUE(scratch.empty());
    EXPECT_FALSE(v.check_within(builtin(B::Token), " a  b ", 0, kNone, scratch));
    EXPECT_EQ(scratch, "a b");
    EXPECT_FALSE(v.check_within(builtin(B::NormalizedString), "a\tb", 0, kNone, scratch));
    EXPECT_EQ(scratch, "a b");
}

TEST(ValueValidator, PatternsThatDoNotCompile) {
    SchemaBuilder b;
    const TypeId broken = b.restriction(builtin(B::String), {.max_length = 3,
                                                            .patterns = {{"[a-z]+"}, {"(("}}});
    const TypeId fine = b.restriction(builtin(B::String), {.patterns = {{"a"}}});
    ValueValidator v = ValueValidator::new_(b.build());
    run_cases(v, {
        {broken, "12", "String 12"},
        {broken, "1234", "error: maxLength: length is 4, maximum is 3"},
        {fine, "b", "error: pattern: `b` does not match " + v.prepared(fine)->patterns.steps()[0]->written_text()},
    });
    ASSERT_EQ(v.pattern_errors().size(), 1u);
    EXPECT_EQ(v.pattern_errors()[0].first, broken);
    EXPECT_EQ(v.pattern_errors()[0].second.pattern, "((");
    EXPECT_TRUE(v.prepared(broken)->patterns.empty());
}

// A few pattern rules differ between the versions; the set's version decides.
TEST(ValueValidator, PatternsFollowTheSetsVersion) {
    for (load::Version version : {load::Version::Xsd10, load::Version::Xsd11}) {
        SchemaBuilder b(version);
        const TypeId base = b.restriction(builtin(B::String), {.patterns = {{"[a-c-e]+"}}});
        const TypeId derived = b.restriction(base, {.patterns = {{"\\p{IsKlingon}*"}}});
        ValueValidator v = ValueValidator::new_(b.build());
        if (version == load::Version::Xsd10) {
            EXPECT_EQ(v.pattern_errors().size(), 2u);
            continue;
        }
        EXPECT_TRUE(v.pattern_errors().empty());
        run_cases(v, {{derived, "a-e", "String a-e"}});
    }
}

TEST(EffectiveFacets, ComposedAlongTheChain) {
    SchemaBuilder b;
    const TypeId base = b.restriction(
        builtin(B::Int), {.patterns = {{"1.*"}},
                          .enumeration = std::vector<std::string>{"1", "10"},
                          .namespaces = {{std::nullopt, "urn:base"}},
                          .max_inclusive = "10",
                          .min_inclusive = "0",
                          .assertions = {"$value > 0"}});
    const TypeId derived = b.restriction(base, {.patterns = {{"[0-9]+"}},
                                                .enumeration = std::vector<std::string>{"5"},
                                                .max_exclusive = "5",
                                                .assertions = {"$value < 9"}});
    const TypeId keeps = b.restriction(derived, {.total_digits = 1});
    auto schemas = b.build();
    const FacetSet f = effective_facets(*schemas, keeps);
    EXPECT_EQ(f.max_exclusive, "5");
    EXPECT_EQ(f.max_inclusive, std::nullopt);
    EXPECT_EQ(f.min_inclusive, "0");
    EXPECT_EQ(f.enumeration, std::vector<std::string>{"5"});
    EXPECT_TRUE(f.namespaces.empty());
    EXPECT_EQ(f.patterns, (std::vector<std::vector<std::string>>{{"1.*"}, {"[0-9]+"}}));
    EXPECT_EQ(f.assertions, (std::vector<std::string>{"$value > 0", "$value < 9"}));
    EXPECT_EQ(f.total_digits, 1u);
    EXPECT_EQ(effective_facets(*schemas, base).namespaces.size(), 1u);
    EXPECT_EQ(effective_facets(*schemas, builtin(B::AnyType)), FacetSet{});
}

TEST(SimpleChain, StopsAtComplexTypesUnresolvedIdsAndRepeats) {
    SchemaBuilder b;
    const TypeId a = b.restriction(builtin(B::Int), {.patterns = {{"a"}}});
    const TypeId c = b.restriction(a, {.patterns = {{"c"}}});
    b.simple(a).base = c;  // a derivation cycle
    const TypeId list = b.list(builtin(B::Int));
    const TypeId pair = b.restriction(list);
    auto schemas = b.build();
    EXPECT_EQ(simple_chain(*schemas, builtin(B::Short)),
              (std::vector<TypeId>{builtin(B::Short), builtin(B::Int), builtin(B::Long),
                                   builtin(B::Integer), builtin(B::Decimal),
                                   builtin(B::AnyAtomicType), builtin(B::AnySimpleType)}));
    EXPECT_EQ(simple_chain(*schemas, builtin(B::AnyType)), std::vector<TypeId>{});
    EXPECT_EQ(simple_chain(*schemas, a), (std::vector<TypeId>{a, c}));
    EXPECT_EQ(effective_facets(*schemas, a).patterns,
              (std::vector<std::vector<std::string>>{{"c"}, {"a"}}));
    EXPECT_EQ(effective_variety(*schemas, pair),
              EffectiveVariety{EffectiveVariety::List{builtin(B::Int)}});
    EXPECT_EQ(effective_variety(*schemas, builtin(B::IdRefs)),
              EffectiveVariety{EffectiveVariety::List{builtin(B::IdRef)}});
    EXPECT_EQ(effective_variety(*schemas, a), EffectiveVariety{EffectiveVariety::Atomic{}});
}

TEST(SimpleChain, LongChainsAreWalkedOnce) {
    SchemaBuilder b;
    TypeId last = builtin(B::String);
    for (int k = 0; k < 2000; ++k) last = b.restriction(last);
    const TypeId first = TypeId(last.value - 1999);
    b.simple(first).base = last;  // close the ring
    auto schemas = b.build();
    EXPECT_EQ(simple_chain(*schemas, last).size(), 2000u);
    EXPECT_EQ(nearest_builtin(*schemas, last), std::nullopt);
}

// The facets a prepared type borrows, copied into a set of their own to compare with
// effective_facets (patterns and assertions aside: the prepared type keeps those compiled or not
// at all).
FacetSet copied(const values::FacetsInForce& f) {
    FacetSet out;
    out.length = f.length;
    out.min_length = f.min_length;
    out.max_length = f.max_length;
    out.white_space = f.white_space;
    out.total_digits = f.total_digits;
    out.fraction_digits = f.fraction_digits;
    out.explicit_timezone = f.explicit_timezone;
    out.min_scale = f.min_scale;
    out.max_scale = f.max_scale;
    if (f.enumeration != nullptr) out.enumeration = *f.enumeration;
    out.namespaces.assign(f.namespaces.begin(), f.namespaces.end());
    auto bound = [](const values::FacetsInForce::Bound& b) {
        return b.text != nullptr ? std::optional<std::string>(*b.text) : std::nullopt;
    };
    out.min_inclusive = bound(f.min_inclusive);
    out.min_exclusive = bound(f.min_exclusive);
    out.max_inclusive = bound(f.max_inclusive);
    out.max_exclusive = bound(f.max_exclusive);
    return out;
}

FacetSet without_patterns_and_assertions(FacetSet f) {
    f.patterns.clear();
    f.assertions.clear();
    return f;
}

std::vector<std::string> sources(const PatternChain& chain) {
    std::vector<std::string> out;
    for (const regex::PatternStep* step : chain.steps()) out.push_back(step->source());
    return out;
}

std::vector<std::string> sources(const std::vector<std::vector<std::string>>& steps) {
    auto compiled = regex::Patterns::compile(steps);
    std::vector<std::string> out;
    for (const regex::PatternStep& step : std::get<regex::Patterns>(compiled).steps()) {
        out.push_back(step.source());
    }
    return out;
}

// A set of many shapes: chains with patterns (one that does not compile), bounds and
// enumerations, derivation cycles with tails leading into them, restricted lists and unions.
std::shared_ptr<const model::Schemas> many_shapes() {
    SchemaBuilder b;
    TypeId t = builtin(B::Int);
    for (int k = 0; k < 40; ++k) {
        FacetSet f;
        if (k % 3 == 0) f.patterns = {{k == 21 ? "(" : "[0-9]+", "x"}};
        if (k % 4 == 0) f.max_inclusive = std::to_string(1000 - k);
        if (k % 5 == 0) f.max_exclusive = std::to_string(2000 - k);
        if (k % 7 == 0) f.enumeration = std::vector<std::string>{std::to_string(k)};
        t = b.restriction(t, f);
    }
    // A ring of five with a tail of three leading into it.
    std::vector<TypeId> ring;
    for (int k = 0; k < 5; ++k) ring.push_back(b.restriction(builtin(B::String), {.patterns = {{"r" + std::to_string(k)}}}));
    for (int k = 0; k < 5; ++k) b.simple(ring[k]).base = ring[(k + 1) % 5];
    TypeId tail = ring[2];
    for (int k = 0; k < 3; ++k) tail = b.restriction(tail, {.max_length = 10u - k});
    const TypeId list = b.list(t);
    b.restriction(b.restriction(list, {.patterns = {{"[0-9 ]*"}}}), {.max_length = 3});
    const TypeId u = b.union_({t, list});
    b.restriction(b.restriction(u, {.enumeration = std::vector<std::string>{"1"}}), {.patterns = {{"1"}}});
    // A ring of six whose members declare bounds of both kinds, an enumeration, white space, two
    // pattern steps at once and a built-in, with a tail of two, the first declaring a built-in
    // of its own.
    std::vector<TypeId> mixed = {
        b.restriction(builtin(B::String), {.patterns = {{"[0-9]+"}, {"1.*", "x"}}, .max_inclusive = "50"}),
        b.restriction(builtin(B::String), {.enumeration = std::vector<std::string>{"1", "12"}, .min_exclusive = "0"}),
        b.restriction(builtin(B::String), {.white_space = datatypes::WhiteSpace::Collapse, .max_exclusive = "40"}),
        b.restriction(builtin(B::String), {.patterns = {{"[0-9]{1,2}"}}, .min_inclusive = "1"}),
        b.restriction(builtin(B::String), {.max_length = 3}),
        b.restriction(builtin(B::String)),
    };
    b.simple(mixed[4]).builtin = B::Decimal;
    for (std::size_t k = 0; k < mixed.size(); ++k) b.simple(mixed[k]).base = mixed[(k + 1) % mixed.size()];
    const TypeId narrower = b.restriction(mixed[3], {.max_inclusive = "20"});
    b.simple(narrower).builtin = B::Int;
    b.restriction(narrower, {.patterns = {{"1[0-9]"}}});
    // A ring of three, two of whose patterns do not compile: each member reports the base-most.
    std::vector<TypeId> broken = {
        b.restriction(builtin(B::String), {.patterns = {{"(("}}}),
        b.restriction(builtin(B::String), {.patterns = {{"a"}}}),
        b.restriction(builtin(B::String), {.patterns = {{"[z-a]"}}}),
    };
    for (std::size_t k = 0; k < broken.size(); ++k) b.simple(broken[k]).base = broken[(k + 1) % broken.size()];
    return b.build();
}

TEST(ValueValidator, PreparedFactsEqualTheChainWalk) {
    // The same set prepared in three orders: by id, leaves first, every third id first.
    for (int order = 0; order < 3; ++order) {
        auto schemas = many_shapes();
        const std::size_t n = schemas->types.size();
        std::vector<TypeId> ids;
        for (std::size_t k = 0; k < n; ++k) ids.push_back(TypeId(static_cast<std::uint32_t>(k)));
        if (order == 1) std::reverse(ids.begin(), ids.end());
        if (order == 2) std::stable_partition(ids.begin(), ids.end(), [](TypeId t) { return t.value % 3 == 0; });
        ValueValidator v = ValueValidator::new_(schemas);
        for (TypeId t : ids) {
            const Prepared* p = v.prepared(t);
            if (schemas->types[t].is_complex()) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            const FacetSet facets = effective_facets(*schemas, t);
            EXPECT_EQ(copied(p->facets), without_patterns_and_assertions(facets)) << t.value;
            EXPECT_EQ(p->builtin, nearest_builtin(*schemas, t)) << t.value;
            EXPECT_EQ(*p->variety, effective_variety(*schemas, t)) << t.value;
            auto compiled = regex::Patterns::compile(facets.patterns);
            if (auto* error = std::get_if<regex::PatternError>(&compiled)) {
                ASSERT_NE(p->pattern_error, nullptr) << t.value;
                EXPECT_EQ(*p->pattern_error, *error) << t.value;
                EXPECT_TRUE(p->patterns.empty());
            } else {
                EXPECT_EQ(p->pattern_error, nullptr) << t.value;
                EXPECT_EQ(sources(p->patterns), sources(facets.patterns)) << t.value;
            }
        }
        // The restrictions from the 22nd on and the ring of three.
        EXPECT_EQ(v.pattern_errors().size(), 22u);
    }
}

TEST(ValueValidator, LiteralsAreReadAsEachTypesBuiltin) {
    // The same enumeration and bound, borrowed from one step, read as decimal and then as int
    // below a step that names a built-in of its own.
    SchemaBuilder b;
    const TypeId decimals = b.restriction(
        builtin(B::Decimal),
        {.enumeration = std::vector<std::string>{"1.0", "2"}, .max_inclusive = "1.5"});
    const TypeId ints = b.restriction(decimals);
    b.simple(ints).builtin = B::Int;
    ValueValidator v = ValueValidator::new_(b.build());
    run_cases(v, {
        {decimals, "1", "Decimal 1"},
        {decimals, "2", "error: maxInclusive: `2` violates maxInclusive `1.5`"},
        {ints, "1", "error: enumeration: `1` is not one of the 2 permitted values"},
        {ints, "2", "Integer 2"},
    });
}

TEST(ValueValidator, ChainsHoldEachStepOnce) {
    // What a prepared chain holds grows with the number of steps: the compiled patterns and the
    // literals of a step are held once, whichever of the types below borrow them. Holding a
    // copy per type would make it grow with the square.
    struct Shape {
        const char* name;
        bool ring;
        int steps;
    };
    for (const Shape& shape : {Shape{"chain", false, 300}, Shape{"chain", false, 600},
                               Shape{"ring", true, 300}, Shape{"ring", true, 600}}) {
        SchemaBuilder b;
        const TypeId top = b.restriction(
            builtin(B::Token),
            {.enumeration = std::vector<std::string>{"a", "ab", "abc"}, .min_inclusive = "a"});
        TypeId t = top;
        for (int k = 0; k < shape.steps; ++k) {
            FacetSet f;
            f.patterns = {{"[a-c]{" + std::to_string(k % 3 + 1) + ",4}"}};
            if (k % 10 == 0) f.max_length = 100u - static_cast<unsigned>(k % 7);
            t = b.restriction(t, f);
        }
        if (shape.ring) b.simple(TypeId(top.value + 1)).base = t;
        auto schemas = b.build();
        ValueValidator v = ValueValidator::new_(schemas);
        EXPECT_EQ(outcome(v, t, "abc"), "String abc") << shape.name;
        EXPECT_EQ(outcome(v, t, "ab"), "error: pattern: `ab` does not match [a-c]{3,4}")
            << shape.name;
        EXPECT_EQ(outcome(v, t, "abcc"),
                  shape.ring ? "String abcc"
                             : "error: enumeration: `abcc` is not one of the 3 permitted values")
            << shape.name;
        const PreparedSet::Held held = PreparedSet::for_schemas(schemas)->held();
        EXPECT_EQ(held.pattern_links, static_cast<std::size_t>(shape.steps)) << shape.name;
        // One enumeration and one bound, read as token, however long the chain.
        EXPECT_EQ(held.literal_records, shape.ring ? 0u : 2u) << shape.name;
    }
}

TEST(ValueValidator, SharesPreparedTypesPerSetAcrossThreads) {
    SchemaBuilder b;
    const TypeId word = b.restriction(builtin(B::Token), {.patterns = {{"[a-z]+"}}});
    auto schemas = b.build();
    ValueValidator first = ValueValidator::new_(schemas);
    std::vector<std::thread> threads;
    std::vector<int> accepted(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ValueValidator mine = ValueValidator::new_(schemas);
            for (int k = 0; k < 200; ++k) {
                accepted[t] += mine.validate_within(word, k % 2 ? " abc " : "ab1", 0, kNone).ok();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int n : accepted) EXPECT_EQ(n, 100);
    EXPECT_EQ(ValueValidator::new_(schemas).prepared(word), first.prepared(word));
    // Another set, even an equal one, has its own.
    SchemaBuilder other;
    other.restriction(builtin(B::Token), {.patterns = {{"[a-z]+"}}});
    EXPECT_NE(ValueValidator::new_(other.build()).prepared(word), first.prepared(word));
}

TEST(ValueValidator, PreparedTypesDieWithTheirSet) {
    SchemaBuilder b;
    const TypeId word = b.restriction(builtin(B::Token), {.patterns = {{"[a-z]+"}}});
    auto schemas = b.build();
    const std::weak_ptr<const model::Schemas> alive = schemas;
    const std::weak_ptr<const PreparedSet> prepared = PreparedSet::for_schemas(schemas);
    std::optional<ValueValidator> v = ValueValidator::new_(std::move(schemas));
    EXPECT_TRUE(v->validate_within(word, "abc", 0, kNone).ok());
    // Nothing but the validator keeps the set or what was prepared from it.
    v.reset();
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(prepared.expired());
}

TEST(ValueValidator, RingsPreparedFromSeveralThreadsKeepTheirChains) {
    // Threads that enter one derivation ring at different members race to prepare it; each
    // member's facets must still be its own chain's, whichever thread got there first.
    for (int round = 0; round < 300; ++round) {
        SchemaBuilder b;
        std::vector<TypeId> ring;
        for (int k = 0; k < 8; ++k) {
            ring.push_back(b.restriction(builtin(B::String), {.patterns = {{"r" + std::to_string(k)}}}));
        }
        for (int k = 0; k < 8; ++k) b.simple(ring[k]).base = ring[(k + 1) % 8];
        auto schemas = b.build();
        ValueValidator v = ValueValidator::new_(schemas);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < 4) {
                }
                v.prepared(ring[static_cast<std::size_t>(2 * t)]);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (TypeId t : ring) {
            ASSERT_EQ(sources(v.prepared(t)->patterns), sources(effective_facets(*schemas, t).patterns))
                << "round " << round << " type " << t.value;
        }
    }
}

}  // namespace
}  // namespace velmor::validate
