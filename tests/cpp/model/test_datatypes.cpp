/*
 * Tests the built-in XSD datatype table and its helpers: lookups by index and by name, base and
 * primitive chains, which facets each built-in accepts, the FacetSet::restrict merge, and
 * whitespace normalization. Each test calls the free functions directly with fixed cases, so
 * reordering the Builtin enumeration or changing a table row shows up as a failing expectation
 * here. FacetSet::restrict is checked as a step that returns a new set, and normalize is checked
 * both for its text and for whether it returns a view of its input or an owned copy.
 */
#include <gtest/gtest.h>

#include "model/datatypes.hpp"

using namespace velmor::datatypes;
using B = Builtin;
using FK = FacetKind;

// Pins the numeric positions of chosen members so the enumeration order cannot drift; name lookup
// is case-sensitive, so the lowercase spelling finds nothing.
TEST(Builtin, TableRows) {
    EXPECT_EQ(static_cast<int>(B::Id), 29);
    EXPECT_EQ(static_cast<int>(B::Int), 38);
    EXPECT_EQ(static_cast<int>(B::PrecisionDecimal), 50);
    EXPECT_EQ(text(B::DateTimeStamp), "xs:dateTimeStamp");
    EXPECT_EQ(debug_name(B::DateTime), "DateTime");
    EXPECT_EQ(xsd_name(B::NmTokens), "NMTOKENS");
    EXPECT_EQ(builtin_from_name("NOTATION"), B::Notation);
    EXPECT_FALSE(builtin_from_name("notation").has_value());
    EXPECT_FALSE(base(B::AnyType).has_value());
    EXPECT_EQ(base(B::NmTokens), B::AnySimpleType);
    EXPECT_EQ(list_item(B::IdRefs), B::IdRef);
    EXPECT_FALSE(list_item(B::IdRef).has_value());
    EXPECT_EQ(variety(B::AnyType), Variety::Complex);
    EXPECT_EQ(variety(B::AnySimpleType), Variety::AnySimple);
    EXPECT_EQ(variety(B::Entities), Variety::List);
    EXPECT_EQ(white_space(B::String), WhiteSpace::Preserve);
    EXPECT_EQ(white_space(B::NormalizedString), WhiteSpace::Replace);
    EXPECT_EQ(white_space(B::AnyAtomicType), WhiteSpace::Preserve);
    EXPECT_EQ(white_space(B::Token), WhiteSpace::Collapse);
    // Every name is unique and maps back to its member.
    for (std::uint8_t i = 0; i < kBuiltinCount; ++i) {
        // Round trip from index to member to XSD name and back must land on the same member, which
        // fails if two members share a name.
        EXPECT_EQ(builtin_from_name(xsd_name(*builtin_from_index(i))), builtin_from_index(i));
    }
    // PrecisionDecimal sits at 50, so 51 is past the last row and must yield no member.
    EXPECT_FALSE(builtin_from_index(51).has_value());
}

TEST(Builtin, Primitives) {
    // A primitive maps to itself, derived atomics map to the primitive at the top of their chain,
    // and the abstract roots and list types have no primitive.
    const std::pair<B, std::optional<B>> cases[] = {
        {B::UnsignedByte, B::Decimal}, {B::DateTimeStamp, B::DateTime}, {B::Id, B::String},
        {B::DayTimeDuration, B::Duration}, {B::PrecisionDecimal, B::PrecisionDecimal},
        {B::QName, B::QName}, {B::AnyAtomicType, std::nullopt}, {B::IdRefs, std::nullopt},
        {B::AnyType, std::nullopt}, {B::AnySimpleType, std::nullopt},
    };
    for (auto [b, expected] : cases) EXPECT_EQ(primitive(b), expected) << debug_name(b);
    int count = 0;
    // is_primitive returns a bool, which adds here as 0 or 1.
    for (std::uint8_t i = 0; i < kBuiltinCount; ++i) count += is_primitive(*builtin_from_index(i));
    EXPECT_EQ(count, 20);
}

TEST(Builtin, AllowsFacet) {
    const std::tuple<B, FK, bool> cases[] = {
        {B::Boolean, FK::Enumeration, false},     {B::Integer, FK::FractionDigits, true},
        {B::PrecisionDecimal, FK::FractionDigits, false},
        {B::AnyAtomicType, FK::ExplicitTimezone, true},
        {B::IdRefs, FK::MaxInclusive, false},     {B::IdRefs, FK::Length, true},
        {B::Token, FK::MaxLength, true},          {B::Token, FK::MinInclusive, false},
        {B::Double, FK::TotalDigits, false},      {B::Duration, FK::MaxExclusive, true},
        {B::GDay, FK::ExplicitTimezone, true},    {B::DateTimeStamp, FK::ExplicitTimezone, true},
        {B::Float, FK::ExplicitTimezone, false},  {B::PrecisionDecimal, FK::MaxScale, true},
        {B::Decimal, FK::MinScale, false},        {B::HexBinary, FK::Length, true},
    };
    // The streamed names identify which case failed.
    for (auto [b, kind, expected] : cases) {
        EXPECT_EQ(allows_facet(b, kind), expected) << debug_name(b) << " " << facet_kind_text(kind);
    }
    // Pattern, whiteSpace and assertion are accepted by every built-in, including the complex and
    // list ones, so the loop checks all rows rather than a sample.
    for (std::uint8_t i = 0; i < kBuiltinCount; ++i) {
        for (FK kind : {FK::Pattern, FK::WhiteSpace, FK::Assertion}) {
            EXPECT_TRUE(allows_facet(*builtin_from_index(i), kind));
        }
    }
}

TEST(FacetKind, Texts) {
    EXPECT_EQ(facet_kind_text(FK::Length), "length");
    EXPECT_EQ(facet_kind_text(FK::FractionDigits), "fractionDigits");
    EXPECT_EQ(facet_kind_text(FK::Assertion), "assertion");
    EXPECT_EQ(white_space_text(WhiteSpace::Collapse), "collapse");
    EXPECT_EQ(explicit_timezone_text(ExplicitTimezone::Prohibited), "prohibited");
}

// Setting one bound on a side replaces the other bound on that side: maxExclusive 5 drops
// maxInclusive 10 while minExclusive 0 stays, then minInclusive 1 drops minExclusive 0.
TEST(FacetSet, RestrictClearsTheOtherBoundOfTheSameSide) {
    FacetSet base = FacetSet{}.restrict(std::vector<Facet>{
        Facet::text(FK::MaxInclusive, "10"), Facet::text(FK::MinExclusive, "0")});
    FacetSet step = base.restrict(std::vector<Facet>{Facet::text(FK::MaxExclusive, "5")});
    EXPECT_EQ(step.max_exclusive, "5");
    EXPECT_FALSE(step.max_inclusive.has_value());
    EXPECT_EQ(step.min_exclusive, "0");
    FacetSet again = step.restrict(std::vector<Facet>{Facet::text(FK::MinInclusive, "1")});
    EXPECT_EQ(again.min_inclusive, "1");
    EXPECT_FALSE(again.min_exclusive.has_value());
}

TEST(FacetSet, RestrictPatternsEnumerationAndScalars) {
    FacetSet base;
    base.patterns = {{"a"}, {"b"}};
    base.enumeration = std::vector<std::string>{"x", "y"};
    base.namespaces = {NamespaceBinding{std::string("p"), "urn:p"}};
    base.assertions = {"$value > 0"};
    base.length = 3;

    // A restriction that names only maxLength carries every other field of the base over
    // unchanged.
    FacetSet kept = base.restrict(std::vector<Facet>{Facet::length(FK::MaxLength, 9)});
    EXPECT_EQ(kept.patterns.size(), 2u);
    EXPECT_EQ(kept.enumeration, base.enumeration);
    EXPECT_EQ(kept.max_length, 9u);
    EXPECT_EQ(kept.length, 3u);

    // Patterns given in one step form a single new group appended after the base's groups, so c
    // and d land together as group 2. A new enumeration replaces the old list rather than merging
    // with it, while assertions accumulate.
    FacetSet narrowed = base.restrict(std::vector<Facet>{
        Facet::text(FK::Pattern, "c"), Facet::length(FK::Length, 4), Facet::text(FK::Pattern, "d"),
        Facet::text(FK::Enumeration, "z"), Facet::length(FK::Length, 5),
        Facet::text(FK::Assertion, "$value < 9"), Facet::white_space(WhiteSpace::Collapse)});
    ASSERT_EQ(narrowed.patterns.size(), 3u);
    EXPECT_EQ(narrowed.patterns[2], (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(narrowed.enumeration, (std::vector<std::string>{"z"}));
    EXPECT_EQ(narrowed.namespaces, base.namespaces);
    EXPECT_EQ(narrowed.length, 5u);  // a later facet of one kind replaces an earlier one
    EXPECT_EQ(narrowed.assertions, (std::vector<std::string>{"$value > 0", "$value < 9"}));
    EXPECT_EQ(narrowed.white_space, WhiteSpace::Collapse);
    // The base is left untouched.
    EXPECT_EQ(base.patterns.size(), 2u);
    EXPECT_EQ(base.length, 3u);
}

// Each case states whether normalize should return a view into the input (borrowed) or its own
// copy, which it needs only when the text changes.
TEST(WhiteSpace, Normalize) {
    struct Case {
        WhiteSpace rule;
        std::string input;
        std::string expected;
        bool borrowed;
    };
    // The 100-character inputs place the change at offset 40, at offset 70 or at the end, so a
    // needed rewrite must be found anywhere in a longer string.
    const std::string long_clean(100, 'x');
    std::string long_double = long_clean;
    long_double[70] = ' ';
    long_double[71] = ' ';
    std::string long_tab = long_clean;
    long_tab[40] = '\t';
    // Collapse trims the ends and squeezes runs of tab, CR, LF and space into one space. Replace
    // only turns each such character into a space and keeps runs. Preserve leaves the text
    // unchanged.
    const Case cases[] = {
        {WhiteSpace::Collapse, "  a\t\nb ", "a b", false},
        {WhiteSpace::Collapse, " \t\r\n ", "", false},
        {WhiteSpace::Collapse, "a b", "a b", true},
        {WhiteSpace::Collapse, "", "", true},
        {WhiteSpace::Collapse, "a\xc2\xa0 b", "a\xc2\xa0 b", true},  // no-break space stays
        {WhiteSpace::Collapse, long_clean, long_clean, true},
        {WhiteSpace::Collapse, long_double, long_clean.substr(0, 70) + " " + long_clean.substr(72), false},
        {WhiteSpace::Collapse, long_clean + "  ", long_clean, false},
        {WhiteSpace::Collapse, long_tab, long_clean.substr(0, 40) + " " + long_clean.substr(41), false},
        {WhiteSpace::Replace, "\ta  b\n", " a  b ", false},
        {WhiteSpace::Replace, " a  b ", " a  b ", true},
        {WhiteSpace::Replace, long_tab, long_clean.substr(0, 40) + " " + long_clean.substr(41), false},
        {WhiteSpace::Preserve, "\t a \n", "\t a \n", true},
    };
    for (const Case& c : cases) {
        NormalizedText out = normalize(c.rule, c.input);
        EXPECT_EQ(out.view(), c.expected) << white_space_text(c.rule) << " [" << c.input << "]";
        EXPECT_EQ(!out.is_owned(), c.borrowed) << white_space_text(c.rule) << " [" << c.input << "]";
        if (c.borrowed) {
            // Equal data pointers prove that a borrowed view points at the caller's buffer rather
            // than at a copy, so the input must outlive out.
            EXPECT_EQ(out.view().data(), c.input.data());
        }
    }
}
