// The content matcher over automata with counters, made by hand as the build makes them: the
// counted term is built once, and a step is taken only where the count of its occurrences
// allows. "a*100" in a list of children stands for a hundred a's, and runs of one answer read
// back the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compile/content/index.hpp"
#include "compile/content/matcher.hpp"
#include "compile/content/type_ref.hpp"
#include "compiled.hpp"
#include "matcher_trace.hpp"

namespace velmor::content {
namespace {

constexpr std::uint32_t kWithin = kStepWithin;
constexpr std::uint32_t kAgain = kStepAgain;
constexpr std::uint32_t kRestart = kStepRestart;
constexpr std::uint32_t kNone = kNoCounter;

// The labels the hand-made automata use: the elements a and b of type Src, and its lax wildcard.
struct Source : testing::Compiled {
    explicit Source(load::Version version)
        : testing::Compiled(R"(<xs:complexType name="Src"><xs:sequence>
                                 <xs:element name="a"/><xs:element name="b"/><xs:any processContents="lax"/>
                               </xs:sequence></xs:complexType>
                               <xs:complexType name="UpTo3"><xs:sequence>
                                 <xs:element name="a" maxOccurs="3"/>
                               </xs:sequence></xs:complexType>
                               <xs:complexType name="ThreeThenB"><xs:sequence>
                                 <xs:element name="a" minOccurs="3" maxOccurs="3"/><xs:element name="b"/>
                               </xs:sequence></xs:complexType>
                               <xs:complexType name="PairsThrice"><xs:sequence minOccurs="3" maxOccurs="3">
                                 <xs:element name="a"/><xs:element name="b"/>
                               </xs:sequence></xs:complexType>)",
                            false, version, "elementFormDefault='qualified'") {}
    const Content& src() const { return *s().content.at(type("Src").value); }
};

const Source& source(load::Version version) {
    static const Source v10(load::Version::Xsd10);
    static const Source v11(load::Version::Xsd11);
    return version == load::Version::Xsd11 ? v11 : v10;
}

// A follow-list entry: its target and, between positions of one counter, its steps.
struct Entry {
    std::uint32_t target;
    std::uint32_t steps = 0;
};

struct Model {
    std::string labels;  // one position per character: a, b, or * for the wildcard
    std::vector<std::uint32_t> initial;
    std::vector<std::vector<Entry>> follow;
    std::vector<std::uint32_t> finals;
    bool nullable;
    // Each counter's min and max (none: unbounded).
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> counters;
    std::vector<std::uint32_t> counter_of;
};

// Src's content with its automaton replaced by the model's.
Content made(const Source& c, const Model& model) {
    Content content = c.src();
    const auto& src = std::get<Automaton>(content.model.value);
    const auto position_of = [&](char label) {
        for (const Position& p : src.positions) {
            const bool wildcard = std::holds_alternative<Label::Wildcard>(p.label.value);
            const std::string_view name =
                wildcard ? "*" : c.s().interner.text(c.s().elements[p.elements.front()].name.local);
            if (name == std::string_view(&label, 1)) return p;
        }
        ADD_FAILURE() << "no position " << label;
        return src.positions.front();
    };
    Automaton a;
    for (char label : model.labels) a.positions.push_back(position_of(label));
    a.initial = model.initial;
    a.finals = model.finals;
    a.nullable = model.nullable;
    std::vector<std::vector<std::uint32_t>> follow(a.positions.size());
    for (std::uint32_t p = 0; p < model.follow.size(); ++p) {
        for (const Entry& e : model.follow[p]) {
            follow[p].push_back(e.target);
            if (e.steps != 0) a.counted_edges.push_back(CountedEdge{p, e.target, e.target + 1, e.steps});
        }
    }
    a.follow = FollowLists::of(follow);
    for (const auto& [min, max] : model.counters) {
        const std::uint32_t first = static_cast<std::uint32_t>(
            std::find(model.counter_of.begin(), model.counter_of.end(), a.counters.size()) - model.counter_of.begin());
        a.counters.push_back(Counter{a.positions[first].particle, min,
                                     max ? model::MaxOccurs::bounded(*max) : model::MaxOccurs::unbounded()});
    }
    a.counter_of = model.counter_of;
    content.model.value = std::move(a);
    return content;
}

// "a*3 b" -> "a a a b".
std::string expanded(const std::string& children) {
    std::istringstream in(children);
    std::string out;
    for (std::string token; in >> token;) {
        const std::size_t star = token.find('*', 1);
        const int times = star == std::string::npos ? 1 : std::stoi(token.substr(star + 1));
        for (int i = 0; i < times; ++i) out += token.substr(0, star) + " ";
    }
    return out;
}

// "a a a b $" -> "a*3 b $".
std::string collapsed(const std::string& answers) {
    std::istringstream in(answers);
    std::vector<std::pair<std::string, int>> runs;
    for (std::string token; in >> token;) {
        if (!runs.empty() && runs.back().first == token) {
            ++runs.back().second;
        } else {
            runs.emplace_back(token, 1);
        }
    }
    std::string out;
    for (const auto& [token, n] : runs) out += (out.empty() ? "" : " ") + token + (n > 1 ? "*" + std::to_string(n) : "");
    return out;
}

std::string trace(const Source& c, const Model& model, const std::string& children, bool skip = false) {
    return collapsed(testing::trace(c.s(), made(c, model), expanded(children), skip));
}

// a{1,100}
const Model kUpTo100{"a", {0}, {{{0, kAgain}}}, {0}, false, {{1, 100}}, {0}};
// a{100,100}
const Model kExactly100{"a", {0}, {{{0, kAgain}}}, {0}, false, {{100, 100}}, {0}};
// a{70,unbounded}: past 70 the count saturates.
const Model kAtLeast70{"a", {0}, {{{0, kAgain}}}, {0}, false, {{70, std::nullopt}}, {0}};
// sequence(a, b){3,3}
const Model kPairsThrice{"ab", {0}, {{{1, kWithin}}, {{0, kAgain}}}, {1}, false, {{3, 3}}, {0, 0}};
// (a*){1,3}: a's own loop stays within one occurrence, the counter's loop starts the next.
const Model kStarThrice{"a", {0}, {{{0, kWithin | kAgain}}}, {0}, true, {{1, 3}}, {0}};
// (a{2,2})*: the enclosing repetition leaves the term and enters it afresh.
const Model kEvenPairs{"a", {0}, {{{0, kAgain | kRestart}}}, {0}, true, {{2, 2}}, {0}};
// sequence(a{100,100}, b)
const Model kHundredThenB{"ab", {0}, {{{0, kAgain}, {1}}, {}}, {1}, false, {{100, 100}}, {0, kNone}};
// sequence(any?, a{1,100})
const Model kWildcardThenA{"*a", {0, 1}, {{{1}}, {{1, kAgain}}}, {1}, false, {{1, 100}}, {kNone, 0}};
// sequence(a{1,100}, any)
const Model kAThenWildcard{"a*", {0}, {{{0, kAgain}, {1}}, {}}, {1}, false, {{1, 100}}, {0, kNone}};

struct Case {
    const Model* model;
    std::string children;
    std::string expected;
};

void run_cases(load::Version version, const std::vector<Case>& cases, bool skip = false) {
    const Source& c = source(version);
    ASSERT_EQ(c.diagnostics(), "");
    for (const Case& k : cases) {
        EXPECT_EQ(trace(c, *k.model, k.children, skip), k.expected) << k.model->labels << ": " << k.children;
    }
}

TEST(CountedContent, StepsWhereTheCountAllows) {
    run_cases(load::Version::Xsd10, {
        {&kUpTo100, "", "-"},
        {&kUpTo100, "a", "a $"},
        {&kUpTo100, "a*100", "a*100 $"},
        {&kUpTo100, "a*101", "a*100 ! $"},
        {&kUpTo100, "a*50 b", "a*50 ! $"},
        {&kExactly100, "a*99", "a*99 -"},
        {&kExactly100, "a*100", "a*100 $"},
        {&kExactly100, "a*101", "a*100 ! $"},
        {&kAtLeast70, "a*69", "a*69 -"},
        {&kAtLeast70, "a*70", "a*70 $"},
        {&kAtLeast70, "a*10000", "a*10000 $"},
        {&kPairsThrice, "a b a b a b", "a b a b a b $"},
        {&kPairsThrice, "a b a b", "a b a b -"},
        {&kPairsThrice, "a b a b a", "a b a b a -"},
        {&kPairsThrice, "a b a b a b a", "a b a b a b ! $"},
        // The within and again steps of one entry merge: one to three a's each time round.
        {&kStarThrice, "", "$"},
        {&kStarThrice, "a*7", "a*7 $"},
        {&kEvenPairs, "", "$"},
        {&kEvenPairs, "a", "a -"},
        {&kEvenPairs, "a*4", "a*4 $"},
        {&kEvenPairs, "a*5", "a*5 -"},
        // Leaving the term needs its minimum.
        {&kHundredThenB, "a*99 b", "a*99 ! -"},
        {&kHundredThenB, "a*100 b", "a*100 b $"},
        {&kHundredThenB, "a*101 b", "a*100 ! b $"},
        // Under 1.0 the wildcard keeps a way of its own (the model breaks unique attribution, a
        // case made by hand only): the counts of both ways merge, never stricter than either.
        {&kWildcardThenA, "a*101", "a*101 $"},
    });
}

TEST(CountedContent, UnderXsd11AnElementTakesAChildAloneWithItsCount) {
    run_cases(load::Version::Xsd11, {
        // The wildcard's way drops with its range, so the element's count alone goes on.
        {&kWildcardThenA, "a*100", "a*100 $"},
        {&kWildcardThenA, "a*101", "a*100 ! $"},
        {&kWildcardThenA, "x a*100", "*lax a*100 $"},
        {&kWildcardThenA, "x a*101", "*lax a*100 ! $"},
        // Where the count refuses the element, the wildcard after the term takes the child.
        {&kAThenWildcard, "a*4", "a*4 -"},
        {&kAThenWildcard, "a*101", "a*100 *lax $"},
        {&kAThenWildcard, "a*100 x a", "a*100 *lax ! $"},
    });
}

TEST(CountedContent, ARefusedChildIsLookedForFurtherOnAsInTheUnrolledModel) {
    // Each counted case beside its small unrolled analogue, which the build makes exactly: the
    // same answers, a skip where it skips and a refusal where it refuses.
    const Source& c = source(load::Version::Xsd10);
    struct Row {
        const Model* model;
        std::string children;
        std::string expected;
        std::string small;
        std::string small_children;
        std::string small_expected;
    };
    const std::vector<Row> rows = {
        // Refused for its count alone: nothing further on takes it, and nothing is "missing".
        {&kUpTo100, "a*101", "a*100 ! $", "UpTo3", "a*4", "a*3 ! $"},
        {&kHundredThenB, "a*101 b", "a*100 ! b $", "ThreeThenB", "a*4 b", "a*3 ! b $"},
        {&kPairsThrice, "a b a b a b a", "a b a b a b ! $", "PairsThrice", "a b a b a b a", "a b a b a b ! $"},
        {&kPairsThrice, "a b a b a b b", "a b a b a b ! $", "PairsThrice", "a b a b a b b", "a b a b a b ! $"},
        // Short of the minimum: the search goes round the counted term to the child.
        {&kHundredThenB, "a*50 b", "a*50 (a)b $", "ThreeThenB", "a b", "a (a)b $"},
        {&kPairsThrice, "a b a a b", "a b a (b)a b $", "PairsThrice", "a b a a b", "a b a (b)a b $"},
        // A skip in the term stands for an occurrence, as a skipped copy does: the count goes on
        // from there, so occurrences past the bound are still refused after it.
        {&kPairsThrice, "a b b", "a b (a)b -", "PairsThrice", "a b b", "a b (a)b -"},
        {&kPairsThrice, "a b b a b a b", "a b (a)b a b !*2 $", "PairsThrice", "a b b a b a b", "a b (a)b a b !*2 $"},
        {&kPairsThrice, "a a b a b a b", "a (b)a b a b !*2 $", "PairsThrice", "a a b a b a b", "a (b)a b a b !*2 $"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(trace(c, *row.model, row.children, true), row.expected) << row.children;
        const Content& small = *c.s().content.at(c.type(row.small).value);
        EXPECT_EQ(collapsed(testing::trace(c.s(), small, expanded(row.small_children), true)),
                  row.small_expected)
            << row.small_children;
    }
}

TEST(CountedContent, AChildBeforeTheSkipGetsTheCountFromBeforeIt) {
    const Source& c = source(load::Version::Xsd10);
    const Content content = made(c, kHundredThenB);
    const ContentIndex index(c.s(), content);
    for (const ContentIndex* used : {static_cast<const ContentIndex*>(nullptr), &index}) {
        ContentMatcher m(c.s(), content, used);
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(m.step(c.q("a")));
        std::size_t budget = SIZE_MAX;
        // b comes early: the search takes it past the 50 a's left out...
        ASSERT_FALSE(m.step(c.q("b")));
        ASSERT_TRUE(m.skip_to(c.q("b"), budget));
        // ...but the a after it shows that b was the one out of place: the count is 51.
        ASSERT_FALSE(m.step(c.q("a")));
        ASSERT_TRUE(m.step_before_skip(c.q("a")));
        ASSERT_EQ(m.ranges().size(), 1u);
        EXPECT_EQ(m.ranges()[0], (CountRange{51, 51}));
        // A copy counts on its own.
        ContentMatcher copy = m;
        for (int i = 0; i < 49; ++i) ASSERT_TRUE(copy.step(c.q("a")));
        EXPECT_FALSE(copy.step(c.q("a")));
        EXPECT_TRUE(copy.step(c.q("b")));
        EXPECT_TRUE(copy.model_accepts_end());
        EXPECT_TRUE(m.step(c.q("a")));
        EXPECT_FALSE(m.step(c.q("b")));
        EXPECT_FALSE(m.model_accepts_end());
    }
}

TEST(CountedContent, ACopyMidwayCountsOnItsOwn) {
    const Source& c = source(load::Version::Xsd10);
    const Content content = made(c, kUpTo100);
    ContentMatcher m(c.s(), content);
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(m.step(c.q("a")));
    ContentMatcher copy = m;
    for (ContentMatcher* each : {&copy, &m}) {
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(each->step(c.q("a")));
        EXPECT_FALSE(each->step(c.q("a")));
        EXPECT_TRUE(each->model_accepts_end());
    }
}

TEST(CountedContent, TypeAccepts) {
    // The type's own content replaced by a counted one, in a copy of the set.
    struct Row {
        load::Version version;
        const Model* model;
        std::string children;
        bool accepted;
    } rows[] = {
        {load::Version::Xsd10, &kUpTo100, "a*100", true},
        {load::Version::Xsd10, &kUpTo100, "a*101", false},
        {load::Version::Xsd10, &kExactly100, "a*99", false},
        {load::Version::Xsd11, &kExactly100, "a*100", true},
        {load::Version::Xsd11, &kAThenWildcard, "a*100", false},
        {load::Version::Xsd11, &kAThenWildcard, "a*101", true},
    };
    for (const Row& row : rows) {
        const Source& c = source(row.version);
        model::Schemas s = c.s();
        s.content.at(c.type("Src").value) = made(c, *row.model);
        std::vector<names::QName> children;
        std::istringstream in(expanded(row.children));
        for (std::string token; in >> token;) children.push_back(c.q(token));
        EXPECT_EQ((refs::TypeRef{s, c.type("Src")}.accepts(children)), row.accepted) << row.children;
    }
}


TEST(CountedContent, CountsKeepTheirGapsUpToAFewSpans) {
    // What the spans hold after adding spans in turn, written lo-hi and apart by spaces.
    const auto spans_of = [](std::vector<CountRange::Span> added) {
        CountRange range(added[0].lo, added[0].hi);
        for (std::size_t i = 1; i < added.size(); ++i) range.add(added[i]);
        std::string out;
        for (std::size_t i = 0; i < range.size(); ++i) {
            out += (i ? " " : "") + std::to_string(range[i].lo) + "-" + std::to_string(range[i].hi);
        }
        return out;
    };
    EXPECT_EQ(spans_of({{150, 150}, {1, 1}}), "1-1 150-150");
    EXPECT_EQ(spans_of({{3, 5}, {6, 9}}), "3-9");           // touching spans are one
    EXPECT_EQ(spans_of({{3, 5}, {1, 1}, {4, 20}}), "1-1 3-20");
    EXPECT_EQ(spans_of({{1, 1}, {10, 10}, {20, 20}, {30, 30}, {1, 40}}), "1-40");
    // A fifth span apart: the two closest merge, which only adds counts.
    EXPECT_EQ(spans_of({{1, 1}, {10, 10}, {20, 20}, {40, 40}, {42, 42}}), "1-1 10-10 20-20 40-42");
    EXPECT_EQ(spans_of({{5, 5}, {5, 5}}), "5-5");
}

}  // namespace
}  // namespace velmor::content
