// Content models as compiled: positions, initial, follow and final lists of small models, the
// copy and position bounds with the counters and the approximate flag, all models, and what every
// content keeps beside its model.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "compile/content/build.hpp"
#include "compiled.hpp"

using velmor::testing::Compiled;
namespace content = velmor::content;
namespace load = velmor::load;
namespace model = velmor::model;

namespace {

constexpr auto V10 = load::Version::Xsd10;
constexpr auto V11 = load::Version::Xsd11;

template <class List>
std::string numbers(const List& list) {
    std::string out;
    for (std::uint32_t n : list) out += (out.empty() ? "" : " ") + std::to_string(n);
    return out;
}

std::string local(const Compiled& c, model::ElementId e) {
    return std::string(c.s().interner.text(c.s().elements[e].name.local));
}

std::string occurs(std::uint32_t min, const model::MaxOccurs& max) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&max.value);
    return std::to_string(min) + ".." + (bounded ? std::to_string(bounded->value) : "n");
}

// The counters and counted edges: "; counter 1..100 at 0 1; edges 0>1 W, 1>0 AR".
std::string counters(const content::Automaton& a) {
    std::string out;
    for (std::uint32_t k = 0; k < a.counters.size(); ++k) {
        out += "; counter " + occurs(a.counters[k].min, a.counters[k].max) + " at";
        for (std::uint32_t p = 0; p < a.counter_of.size(); ++p) {
            if (a.counter_of[p] == k) out += " " + std::to_string(p);
        }
    }
    for (std::size_t i = 0; i < a.counted_edges.size(); ++i) {
        const content::CountedEdge& e = a.counted_edges[i];
        for (std::uint32_t target = e.begin; target < e.end; ++target) {
            out += std::string(out.find("; edges ") == std::string::npos ? "; edges " : ", ") +
                   std::to_string(e.source) + ">" + std::to_string(target) + " ";
            if (e.steps & content::kStepWithin) out += "W";
            if (e.steps & content::kStepAgain) out += "A";
            if (e.steps & content::kStepRestart) out += "R";
        }
    }
    return out;
}

// "pos a a; init 0; follow [1] [1]; final 1; nullable; approximate", with the counters after
// it, "all a:1..1 *:0..1 of 1..1" or "empty".
std::string render(const Compiled& c, const content::Content& content) {
    if (std::holds_alternative<content::ContentModel::Empty>(content.model.value)) return "empty";
    if (const auto* all = std::get_if<content::ContentModel::All>(&content.model.value)) {
        std::string out = "all";
        for (const content::AllMember& m : all->members) {
            const auto* e = std::get_if<content::Label::Element>(&m.label.value);
            out += " " + (e ? local(c, e->element) : "*") + ":" + occurs(m.min, m.max);
        }
        return out + " of " + occurs(all->min, all->max);
    }
    const auto& a = std::get<content::Automaton>(content.model.value);
    std::string out = "pos";
    for (const content::Position& p : a.positions) {
        const auto* e = std::get_if<content::Label::Element>(&p.label.value);
        out += " " + (e ? local(c, e->element) : "*");
    }
    out += "; init " + numbers(a.initial) + "; follow";
    for (const auto& f : a.follow) out += " [" + numbers(f) + "]";
    out += "; final " + numbers(a.finals);
    if (a.nullable) out += "; nullable";
    if (a.approximate) out += "; approximate";
    return out + counters(a);
}

const content::Content& of(const Compiled& c, std::string_view type) {
    const auto& entry = c.s().content.at(c.type(type).value);
    if (!entry) throw std::logic_error("no content");
    return *entry;
}

std::string model_of(const Compiled& c, std::string_view type = "T") { return render(c, of(c, type)); }

struct Case {
    const char* content;  // the body of complex type T
    const char* expected;
    load::Version version = V10;
};

const Case kCases[] = {
    {"<xs:sequence><xs:element name='a'/><xs:element name='b'/><xs:element name='c'/></xs:sequence>",
     "pos a b c; init 0; follow [1] [2] []; final 2"},
    {"<xs:choice><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:choice>",
     "pos a b; init 0 1; follow [] []; final 0 1; nullable"},
    {"<xs:sequence><xs:element name='a' minOccurs='2' maxOccurs='unbounded'/></xs:sequence>",
     "pos a a; init 0; follow [1] [1]; final 1"},
    // Each copy follows the one before it alone.
    {"<xs:sequence><xs:element name='a' minOccurs='0' maxOccurs='3'/></xs:sequence>",
     "pos a a a; init 0; follow [1] [2] []; final 2 1 0; nullable"},
    {"<xs:sequence minOccurs='0' maxOccurs='3'><xs:element name='a'/><xs:element name='b' minOccurs='0'/>"
     "</xs:sequence>",
     "pos a b a b a b; init 0; follow [1 2] [2] [3 4] [4] [5] []; final 5 4 3 2 1 0; nullable"},
    // Copies of a term that can be empty too: a copy taken empty is a copy not taken.
    {"<xs:sequence minOccurs='2' maxOccurs='3'><xs:element name='a' minOccurs='0'/></xs:sequence>",
     "pos a a a; init 0; follow [1] [2] []; final 2 1 0; nullable"},
    {"<xs:sequence maxOccurs='unbounded'><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:sequence>",
     "pos a b; init 0; follow [1 0] [0]; final 1 0"},
    // An empty choice accepts nothing, an empty sequence only the empty content.
    {"<xs:sequence><xs:element name='a' minOccurs='0'/><xs:choice/></xs:sequence>", "pos a; init 0; follow []; final "},
    {"<xs:choice/>", "pos; init ; follow; final "},
    {"<xs:sequence><xs:element name='a' minOccurs='0'/><xs:sequence/></xs:sequence>",
     "pos a; init 0; follow []; final 0; nullable"},
    // No positions for maxOccurs 0, and no copies of what made none.
    {"<xs:sequence><xs:element name='a' maxOccurs='0' minOccurs='0'/><xs:element name='b'/></xs:sequence>",
     "pos b; init 0; follow []; final 0"},
    {"<xs:sequence maxOccurs='100'><xs:sequence maxOccurs='unbounded'/></xs:sequence>",
     "pos; init ; follow; final ; nullable"},
    // Wildcards are positions too.
    {"<xs:sequence><xs:any namespace='##other' maxOccurs='2'/></xs:sequence>",
     "pos * *; init 0; follow [1] []; final 1 0"},
    // A top-level all group; the same group inside a sequence becomes a repeated choice.
    {"<xs:all><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:all>", "all a:1..1 b:0..1 of 1..1"},
    {"<xs:all minOccurs='0'><xs:element name='a'/></xs:all>", "all a:1..1 of 0..1"},
    {"<xs:all minOccurs='0' maxOccurs='0'><xs:element name='a'/></xs:all>", "all a:1..1 of 0..0"},
    {"<xs:sequence><xs:all><xs:element name='a'/><xs:element name='b'/></xs:all></xs:sequence>",
     "pos a b; init 0 1; follow [0 1] [0 1]; final 0 1; approximate", V11},
    {"<xs:sequence><xs:element name='a'/><xs:all/></xs:sequence>", "pos a; init 0; follow []; final 0; approximate",
     V11},
    // Past 64 copies the term is built once and counted: its end leads back to its start.
    {"<xs:sequence><xs:element name='a' maxOccurs='100'/></xs:sequence>",
     "pos a; init 0; follow [0]; final 0; counter 1..100 at 0; edges 0>0 A"},
    {"<xs:sequence><xs:element name='a' minOccurs='0' maxOccurs='4294967295'/></xs:sequence>",
     "pos a; init 0; follow [0]; final 0; nullable; counter 1..4294967295 at 0; edges 0>0 A"},
    {"<xs:sequence><xs:element name='a' minOccurs='100' maxOccurs='unbounded'/><xs:element name='b'/></xs:sequence>",
     "pos a b; init 0; follow [0 1] []; final 1; counter 100..n at 0; edges 0>0 A"},
    {"<xs:sequence minOccurs='0' maxOccurs='1000'><xs:element name='a'/><xs:element name='b' minOccurs='0'/>"
     "</xs:sequence>",
     "pos a b; init 0; follow [1 0] [0]; final 1 0; nullable; counter 1..1000 at 0 1; edges 0>0 A, 0>1 W, 1>0 A"},
    // An emptiable term makes up any shortfall with empty occurrences: its minimum is 1.
    {"<xs:sequence minOccurs='100' maxOccurs='100'><xs:element name='a' minOccurs='0'/></xs:sequence>",
     "pos a; init 0; follow [0]; final 0; nullable; counter 1..100 at 0; edges 0>0 A"},
    // An enclosing repetition enters the counted term afresh, past its minimum.
    {"<xs:sequence maxOccurs='unbounded'><xs:element name='a' minOccurs='100' maxOccurs='100'/>"
     "<xs:element name='b' minOccurs='0'/></xs:sequence>",
     "pos a b; init 0; follow [0 1] [0]; final 1 0; counter 100..100 at 0; edges 0>0 AR"},
};

}  // namespace

TEST(ContentBuild, SmallModels) {
    for (const Case& k : kCases) {
        const Compiled c(std::string("<xs:complexType name='T'>") + k.content + "</xs:complexType>", false,
                         k.version);
        EXPECT_EQ(model_of(c), k.expected) << k.content;
    }
}

TEST(ContentBuild, NamedGroupsAndDerivation) {
    const Compiled c(
        "<xs:group name='G'><xs:sequence><xs:element name='g'/></xs:sequence></xs:group>"
        "<xs:group name='R'><xs:sequence><xs:element name='r'/><xs:group ref='t:R' minOccurs='0'/></xs:sequence>"
        "</xs:group>"
        "<xs:complexType name='Twice'><xs:sequence><xs:group ref='t:G'/><xs:group ref='t:G'/></xs:sequence>"
        "</xs:complexType>"
        "<xs:complexType name='Self'><xs:group ref='t:R'/></xs:complexType>"
        "<xs:complexType name='Base'><xs:sequence><xs:element name='a'/><xs:element name='b'/></xs:sequence>"
        "</xs:complexType>"
        "<xs:complexType name='Ext'><xs:complexContent><xs:extension base='t:Base'><xs:sequence>"
        "<xs:element name='c'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>"
        "<xs:complexType name='Empty'><xs:complexContent><xs:extension base='t:Ext'/></xs:complexContent>"
        "</xs:complexType>"
        "<xs:complexType name='Ext2'><xs:complexContent><xs:extension base='t:Empty'><xs:sequence>"
        "<xs:element name='d'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>"
        "<xs:complexType name='Res'><xs:complexContent><xs:restriction base='t:Base'><xs:sequence>"
        "<xs:element name='a'/><xs:element name='b'/></xs:sequence></xs:restriction></xs:complexContent>"
        "</xs:complexType>"
        "<xs:complexType name='Simple'><xs:simpleContent><xs:extension base='xs:int'/></xs:simpleContent>"
        "</xs:complexType>");
    EXPECT_EQ(model_of(c, "Twice"), "pos g g; init 0; follow [1] []; final 1");
    // The inner reference to a group being expanded is left out, without approximation.
    EXPECT_EQ(model_of(c, "Self"), "pos r; init 0; follow []; final 0");
    EXPECT_EQ(model_of(c, "Ext"), "pos a b c; init 0; follow [1] [2] []; final 2");
    EXPECT_EQ(model_of(c, "Ext2"), "pos a b c d; init 0; follow [1] [2] [3] []; final 3");
    EXPECT_EQ(model_of(c, "Res"), "pos a b; init 0; follow [1] []; final 1");
    EXPECT_EQ(model_of(c, "Simple"), "empty");
    EXPECT_EQ(content::effective_particles(c.s(), c.type("Ext2")).size(), 3u);
    const model::TypeId any_type = c.s().builtins.at(velmor::datatypes::Builtin::AnyType);
    EXPECT_EQ(render(c, *c.s().content.at(any_type.value)), "pos *; init 0; follow [0]; final 0; nullable");
    const model::TypeId string_type = c.s().builtins.at(velmor::datatypes::Builtin::String);
    EXPECT_FALSE(c.s().content.at(string_type.value).has_value());
    // The group that contains itself is refused, though its model is still built.
    EXPECT_EQ(c.diagnostics(), "error XSD1203 @1 model group `{urn:t}R` contains itself\n");
}

TEST(ContentBuild, WideningsAreWarnedOnce) {
    // Each widened model gets one warning: the first particle widened, its bound and what is not
    // enforced; an exact model gets none and is not marked approximate. A counted particle is
    // exact; one over a counted particle is not.
    struct Warned {
        const char* content;
        const char* warning;  // empty: the model is exact
    };
    const Warned cases[] = {
        {"<xs:sequence><xs:element name='a' maxOccurs='64'/></xs:sequence>", ""},
        {"<xs:sequence><xs:element name='a' maxOccurs='100'/></xs:sequence>", ""},
        {"<xs:sequence><xs:element name='a' minOccurs='100' maxOccurs='100'/><xs:element name='b' "
         "maxOccurs='200'/></xs:sequence>",
         ""},
        {"<xs:sequence maxOccurs='1000'><xs:element name='a'/><xs:element name='b'/></xs:sequence>", ""},
        {"<xs:sequence maxOccurs='100'><xs:element name='a' maxOccurs='100'/></xs:sequence>",
         "the content model of type `{urn:t}T` is approximate: an `xs:sequence` group: maxOccurs 100 is not "
         "enforced past 64 copies"},
    };
    for (const Warned& k : cases) {
        const Compiled c(std::string("<xs:complexType name='T'>") + k.content + "</xs:complexType>", false, V11);
        const auto& a = std::get<content::Automaton>(of(c, "T").model.value);
        std::string warnings;
        for (const auto& d : c.c.diagnostics.items) {
            if (d.code == velmor::diagnostics::DiagCode::XSD1302 && !d.is_error()) warnings += d.message;
        }
        EXPECT_EQ(warnings, k.warning) << k.content;
        EXPECT_EQ(a.approximate, *k.warning != 0) << k.content;
    }
    // An all group inside another group: written there, it is an error of its own and the model
    // is approximate without a word more; referenced by name, the warning says so.
    const std::string all_group = "<xs:group name='G'><xs:all><xs:element name='a'/></xs:all></xs:group>";
    for (const bool by_name : {false, true}) {
        const std::string inner = by_name ? "<xs:group ref='t:G'/>" : "<xs:all><xs:element name='a'/></xs:all>";
        const Compiled c(all_group + "<xs:complexType name='T'><xs:sequence>" + inner + "</xs:sequence></xs:complexType>",
                         false, V11);
        std::string warnings;
        for (const auto& d : c.c.diagnostics.items) {
            if (d.code == velmor::diagnostics::DiagCode::XSD1302 && !d.is_error()) warnings += d.message;
        }
        EXPECT_EQ(warnings, by_name ? "the content model of type `{urn:t}T` is approximate: group `{urn:t}G`: an "
                                      "`xs:all` group inside another group is matched as a repeated choice: how "
                                      "often each member occurs is not enforced"
                                    : "");
        EXPECT_TRUE(std::get<content::Automaton>(of(c, "T").model.value).approximate);
    }
}

TEST(ContentBuild, CopyAndPositionBounds) {
    // However large the bound, a counted particle's term is built once.
    const Compiled huge("<xs:complexType name='T'><xs:sequence><xs:element name='a' maxOccurs='100000'/>"
                        "</xs:sequence></xs:complexType>");
    EXPECT_EQ(model_of(huge), "pos a; init 0; follow [0]; final 0; counter 1..100000 at 0; edges 0>0 A");

    // A group of 100 positions after 900: the remaining positions allow 31 copies of 50, so the
    // group is counted instead.
    std::string body = "<xs:complexType name='T'><xs:sequence>";
    for (int i = 0; i < 900; ++i) body += "<xs:element name='x" + std::to_string(i) + "'/>";
    body += "<xs:sequence maxOccurs='50'>";
    for (int i = 0; i < 100; ++i) body += "<xs:element name='y" + std::to_string(i) + "'/>";
    body += "</xs:sequence></xs:sequence></xs:complexType>";
    const Compiled group(body);
    const auto& a = std::get<content::Automaton>(of(group, "T").model.value);
    EXPECT_EQ(a.positions.size(), 1000u);
    EXPECT_FALSE(a.approximate);
    ASSERT_EQ(a.counters.size(), 1u);
    EXPECT_EQ(occurs(a.counters[0].min, a.counters[0].max), "1..50");
    EXPECT_EQ(a.counter_of[899], content::kNoCounter);
    EXPECT_EQ(a.counter_of[900], 0u);
    EXPECT_EQ(numbers(a.follow[999]), "900");  // the group's end leads back to its start
    ASSERT_EQ(a.counted_edges.size(), 100u);   // 99 within one occurrence, one to the next
    EXPECT_EQ(a.counted_edges.back().steps, content::kStepAgain);

    // Beyond 4096 positions the rest is left out, and one more position takes its elements
    // anywhere.
    std::string choice;
    for (int i = 0; i < 5000; ++i) choice += "<xs:element name='e" + std::to_string(i) + "'/>";
    const Compiled capped("<xs:complexType name='T'><xs:choice>" + choice + "</xs:choice></xs:complexType>");
    const auto& w = std::get<content::Automaton>(of(capped, "T").model.value);
    ASSERT_EQ(w.positions.size(), content::kMaxPositions + 1);
    EXPECT_EQ(w.initial.size(), content::kMaxPositions + 1);
    EXPECT_EQ(w.positions.back().elements.size(), 5000u - content::kMaxPositions);
    EXPECT_EQ(w.follow.back().size(), content::kMaxPositions + 1);
    EXPECT_EQ(numbers(w.follow[0]), "4096");
    EXPECT_TRUE(w.approximate);
    EXPECT_EQ(of(capped, "T").named_elements.size(), 5000u);

    // A term that lost particles to the cap is not counted: it keeps its one copy, repeating,
    // and the overflow position is counted by nobody.
    const Compiled lost("<xs:complexType name='T'><xs:choice maxOccurs='100'>" + choice +
                        "</xs:choice></xs:complexType>");
    const auto& l = std::get<content::Automaton>(of(lost, "T").model.value);
    EXPECT_EQ(l.positions.size(), content::kMaxPositions + 1);
    EXPECT_TRUE(l.counters.empty());
    EXPECT_TRUE(l.counter_of.empty());
    EXPECT_TRUE(l.approximate);

    // Counted positions before the cap keep their counter; the overflow has none.
    const Compiled before("<xs:complexType name='T'><xs:sequence><xs:element name='a' maxOccurs='100'/>"
                          "<xs:choice>" + choice + "</xs:choice></xs:sequence></xs:complexType>");
    const auto& b = std::get<content::Automaton>(of(before, "T").model.value);
    ASSERT_EQ(b.counter_of.size(), content::kMaxPositions + 1);
    EXPECT_EQ(b.counter_of.front(), 0u);
    EXPECT_EQ(b.counter_of.back(), content::kNoCounter);
    EXPECT_TRUE(b.approximate);
}

TEST(ContentBuild, CountersDoNotNest) {
    // The outer particle keeps 64 copies, the last repeating, each over its own counted inner
    // one; the repetition enters the last inner term afresh.
    const Compiled c("<xs:complexType name='T'><xs:sequence maxOccurs='100'><xs:element name='a' maxOccurs='100'/>"
                     "</xs:sequence></xs:complexType>");
    const auto& a = std::get<content::Automaton>(of(c, "T").model.value);
    EXPECT_EQ(a.positions.size(), 64u);
    EXPECT_EQ(a.counters.size(), 64u);
    EXPECT_TRUE(a.approximate);
    EXPECT_EQ(numbers(a.follow[62]), "62 63");
    ASSERT_EQ(a.counted_edges.size(), 64u);
    EXPECT_EQ(a.counted_edges[62].steps, content::kStepAgain);
    EXPECT_EQ(a.counted_edges[63].steps, content::kStepAgain | content::kStepRestart);

    // Nor is a particle counted inside an all group matched as a repeated choice.
    const Compiled all("<xs:complexType name='T'><xs:sequence><xs:all><xs:element name='a' maxOccurs='65'/>"
                       "</xs:all></xs:sequence></xs:complexType>",
                       false, V11);
    const auto& b = std::get<content::Automaton>(of(all, "T").model.value);
    EXPECT_EQ(b.positions.size(), 64u);
    EXPECT_TRUE(b.counters.empty());
    EXPECT_TRUE(b.approximate);
}

TEST(ContentBuild, ASmallerCopyCapCountsWhatItWouldUnroll) {
    struct Capped {
        const char* content;
        std::uint32_t max_copies;
        const char* expected;
    };
    const Capped cases[] = {
        {"<xs:sequence><xs:element name='a' minOccurs='2' maxOccurs='5'/></xs:sequence>", 64,
         "pos a a a a a; init 0; follow [1] [2] [3] [4] []; final 4 3 2 1"},
        {"<xs:sequence><xs:element name='a' minOccurs='2' maxOccurs='5'/></xs:sequence>", 1,
         "pos a; init 0; follow [0]; final 0; counter 2..5 at 0; edges 0>0 A"},
        {"<xs:sequence minOccurs='3' maxOccurs='3'><xs:element name='a'/><xs:element name='b'/></xs:sequence>", 64,
         "pos a b a b a b; init 0; follow [1] [2] [3] [4] [5] []; final 5"},
        {"<xs:sequence minOccurs='3' maxOccurs='3'><xs:element name='a'/><xs:element name='b'/></xs:sequence>", 1,
         "pos a b; init 0; follow [1] [0]; final 1; counter 3..3 at 0 1; edges 0>1 W, 1>0 A"},
        {"<xs:sequence><xs:element name='a' minOccurs='0' maxOccurs='5'/></xs:sequence>", 2,
         "pos a; init 0; follow [0]; final 0; nullable; counter 1..5 at 0; edges 0>0 A"},
        // Within the cap nothing changes.
        {"<xs:sequence><xs:element name='a' maxOccurs='2'/></xs:sequence>", 2,
         "pos a a; init 0; follow [1] []; final 1 0"},
    };
    for (const Capped& k : cases) {
        const Compiled c(std::string("<xs:complexType name='T'>") + k.content + "</xs:complexType>");
        const content::Content built = content::build_content_of(c.s(), c.type("T"), V10, k.max_copies);
        EXPECT_EQ(render(c, built), k.expected) << k.content << " " << k.max_copies;
    }
}

TEST(ContentBuild, AllGroupMembers) {
    const std::string groups =
        "<xs:group name='A'><xs:all><xs:element name='b'/><xs:group ref='t:B'/></xs:all></xs:group>"
        "<xs:group name='B'><xs:all><xs:element name='c' minOccurs='0'/></xs:all></xs:group>"
        "<xs:complexType name='T'><xs:all><xs:element name='a'/><xs:group ref='t:A'/><xs:any/>"
        "</xs:all></xs:complexType>"
        "<xs:complexType name='Ref'><xs:group ref='t:A'/></xs:complexType>"
        "<xs:complexType name='Inline'><xs:all><xs:element name='a'/><xs:all><xs:element name='d'/></xs:all>"
        "</xs:all></xs:complexType>";
    // XSD 1.1 takes the referenced all groups' members in place of the reference.
    const Compiled v11(groups, false, V11);
    EXPECT_EQ(model_of(v11, "T"), "all a:1..1 b:1..1 c:0..1 *:1..1 of 1..1");
    EXPECT_EQ(model_of(v11, "Ref"), "all b:1..1 c:0..1 of 1..1");
    EXPECT_EQ(model_of(v11, "Inline"), "all a:1..1 d:1..1 of 1..1");
    EXPECT_EQ(of(v11, "T").named_elements.size(), 3u);
    // XSD 1.0 refuses the references (reported elsewhere) and the model leaves them out.
    const Compiled v10(groups, false, V10);
    EXPECT_EQ(model_of(v10, "T"), "all a:1..1 *:1..1 of 1..1");
    EXPECT_EQ(model_of(v10, "Inline"), "all a:1..1 of 1..1");
}

TEST(ContentBuild, NamesDeclarationsAndOpenContent) {
    const Compiled c(
        "<xs:element name='g' type='xs:int'/>"
        "<xs:complexType name='T'><xs:sequence><xs:element name='a' type='xs:string'/>"
        "<xs:element name='zero' maxOccurs='0'/><xs:choice><xs:element name='a' type='xs:int'/>"
        "<xs:element ref='t:g'/></xs:choice></xs:sequence></xs:complexType>"
        "<xs:complexType name='O'><xs:openContent mode='suffix'><xs:any namespace='##other'/></xs:openContent>"
        "</xs:complexType>",
        false, V11);
    const content::Content& t = of(c, "T");
    EXPECT_EQ(model_of(c, "T"), "pos a a g; init 0; follow [1 2] [] []; final 1 2");
    EXPECT_EQ(t.named_elements.size(), 3u);
    // Local declarations are unqualified here.
    EXPECT_TRUE(t.named_elements.contains(*c.s().qname(std::nullopt, "zero")));
    const model::ElementId first_a = t.sibling_declarations.at(*c.s().qname(std::nullopt, "a"));
    EXPECT_EQ(c.s().elements[first_a].type, c.s().builtins.at(velmor::datatypes::Builtin::String));
    EXPECT_EQ(t.sibling_declarations.at(c.q("g")), c.element("g"));
    const content::Content& o = of(c, "O");
    EXPECT_EQ(model_of(c, "O"), "empty");
    ASSERT_TRUE(o.open_content.has_value());
    EXPECT_EQ(o.open_content->mode, model::OpenContentMode::Suffix);
}

// Every built table survives the byte form and its check, the all model's own occurrence and
// the counters included.
TEST(ContentBuild, ByteFormKeepsTheModels) {
    std::string choice;
    for (int i = 0; i < 4100; ++i) choice += "<xs:element name='e" + std::to_string(i) + "'/>";
    const Compiled c(
        "<xs:complexType name='T'><xs:all minOccurs='0'><xs:element name='a'/></xs:all></xs:complexType>"
        "<xs:complexType name='N'><xs:all minOccurs='0' maxOccurs='0'><xs:element name='a'/></xs:all>"
        "</xs:complexType>"
        "<xs:complexType name='S'><xs:sequence maxOccurs='70'><xs:element name='b'/></xs:sequence>"
        "</xs:complexType>"
        "<xs:complexType name='Nested'><xs:sequence maxOccurs='unbounded'><xs:sequence maxOccurs='100'>"
        "<xs:element name='a' maxOccurs='100'/><xs:element name='b' minOccurs='0'/></xs:sequence></xs:sequence>"
        "</xs:complexType>"
        "<xs:complexType name='Overflow'><xs:sequence><xs:element name='a' maxOccurs='100'/><xs:choice>" +
        choice + "</xs:choice></xs:sequence></xs:complexType>");
    for (const char* counted : {"S", "Nested", "Overflow"}) {
        EXPECT_FALSE(std::get<content::Automaton>(of(c, counted).model.value).counters.empty()) << counted;
    }
    std::string bytes;
    c.s().serialize(bytes);
    auto read = model::Schemas::deserialize(bytes);
    ASSERT_TRUE(std::holds_alternative<model::Schemas>(read));
    const model::Schemas& back = std::get<model::Schemas>(read);
    EXPECT_TRUE(back.content == c.s().content);
    const auto& all = std::get<content::ContentModel::All>(back.content.at(c.type("N").value)->model.value);
    EXPECT_EQ(occurs(all.min, all.max), "0..0");
}

// anyType's content is built once per process and version and shared by every build: each set
// holds what building it there would give, in a set with other types as in one without, and a
// type extending it continues from its wildcard.
TEST(ContentBuild, AnyTypeContentIsTheOneBuiltInPlace) {
    const model::TypeId any(0);  // anyType's fixed id
    for (const auto version : {V10, V11}) {
        for (const char* body :
             {"", "<xs:complexType name='T'><xs:sequence><xs:any/></xs:sequence></xs:complexType>",
              "<xs:complexType name='E'><xs:complexContent><xs:extension base='xs:anyType'><xs:sequence>"
              "<xs:element name='e'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>"}) {
            const Compiled c(body, false, version);
            ASSERT_TRUE(c.s().content.at(any.value).has_value());
            EXPECT_TRUE(*c.s().content.at(any.value) == content::build_content_of(c.s(), any, version))
                << body;
            EXPECT_EQ(std::get<content::Automaton>(c.s().content.at(any.value)->model.value).positions.size(), 1u);
            if (std::string_view(body).find("'E'") == std::string_view::npos) continue;
            const model::TypeId e = c.type("E");
            ASSERT_TRUE(c.s().content.at(e.value).has_value());
            EXPECT_TRUE(*c.s().content.at(e.value) == content::build_content_of(c.s(), e, version));
            EXPECT_EQ(std::get<content::Automaton>(c.s().content.at(e.value)->model.value).positions.size(), 2u);
        }
    }
}
