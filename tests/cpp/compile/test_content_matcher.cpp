// The content matcher over compiled schema texts: each case steps a list of child names and
// reads back, per child, what took it, then whether the content may end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "compile/content/index.hpp"
#include "compile/content/matcher.hpp"
#include "compile/content/type_ref.hpp"
#include "compiled.hpp"
#include "matcher_trace.hpp"

namespace velmor::content {
namespace {

constexpr auto V10 = load::Version::Xsd10;
constexpr auto V11 = load::Version::Xsd11;

// Local elements in the target namespace, so that "a" names them all.
struct Compiled : testing::Compiled {
    explicit Compiled(const std::string& body, load::Version version = V10)
        : testing::Compiled(body, false, version, "elementFormDefault='qualified'") {}
};

std::string trace(const Compiled& c, const Content& content, const std::string& children, bool skip = false) {
    return testing::trace(c.s(), content, children, skip);
}

std::string trace(const Compiled& c, std::string_view type, const std::string& children, bool skip = false) {
    return trace(c, *c.s().content.at(c.type(type).value), children, skip);
}

struct Case {
    std::string type;
    std::string children;
    std::string expected;
};

void run_cases(const Compiled& c, const std::vector<Case>& cases, bool skip = false) {
    ASSERT_EQ(c.diagnostics(), "");
    for (const Case& k : cases) {
        EXPECT_EQ(trace(c, k.type, k.children, skip), k.expected) << k.type << ": " << k.children;
    }
}

TEST(ContentMatcher, SequencesChoicesAndRepetition) {
    const Compiled c(R"(
        <xs:complexType name="Seq"><xs:sequence>
          <xs:element name="a"/><xs:element name="b" minOccurs="0"/><xs:element name="c" maxOccurs="unbounded"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Rep"><xs:sequence maxOccurs="2">
          <xs:choice><xs:element name="a"/><xs:element name="b"/></xs:choice><xs:element name="c" minOccurs="0"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Twice"><xs:sequence><xs:element name="a" minOccurs="2" maxOccurs="unbounded"/></xs:sequence></xs:complexType>
        <xs:complexType name="Nothing"><xs:choice/></xs:complexType>
        <xs:complexType name="Nil"><xs:sequence/></xs:complexType>)");
    run_cases(c, {
        {"Seq", "", "-"},
        {"Seq", "a c", "a c $"},
        {"Seq", "a b c c c", "a b c c c $"},
        {"Seq", "a", "a -"},
        {"Seq", "b c", "! ! -"},
        // A refusal leaves the matcher where it was: the child the model takes next is taken.
        {"Seq", "a a c", "a ! c $"},
        {"Seq", "a c {urn:o}c", "a c ! $"},
        {"Rep", "a c b", "a c b $"},
        {"Rep", "b a", "b a $"},
        {"Rep", "a b a", "a b ! $"},
        {"Rep", "c", "! -"},
        {"Twice", "a", "a -"},
        {"Twice", "a a a a", "a a a a $"},
        {"Nothing", "", "-"},
        {"Nothing", "a", "! -"},
        {"Nil", "", "$"},
        {"Nil", "a", "! $"},
    });
}

TEST(ContentMatcher, SubstitutionMembersArriveWithTheirOwnDeclaration) {
    const Compiled c(R"(
        <xs:element name="head" type="xs:string"/>
        <xs:element name="sub" type="xs:string" substitutionGroup="t:head"/>
        <xs:element name="blocked" type="xs:string" substitutionGroup="t:head"/>
        <xs:element name="other" type="xs:string"/>
        <xs:complexType name="T"><xs:sequence>
          <xs:element ref="t:head" maxOccurs="2"/><xs:element name="z"/>
        </xs:sequence></xs:complexType>)");
    run_cases(c, {
        {"T", "head z", "head z $"},
        {"T", "sub blocked z", "sub blocked z $"},
        {"T", "other z", "! ! -"},
        {"T", "z", "! -"},
    });
    const Content& content = *c.s().content.at(c.type("T").value);
    ContentMatcher m(c.s(), content);
    ASSERT_TRUE(m.step(c.q("sub")));
    EXPECT_EQ(m.matched_element(), c.element("sub"));
}

TEST(ContentMatcher, Wildcards) {
    const Compiled c(R"(
        <xs:element name="g" type="xs:string"/>
        <xs:complexType name="Sibling"><xs:sequence>
          <xs:element name="a" minOccurs="0"/>
          <xs:any notQName="##definedSibling" processContents="lax" minOccurs="0" maxOccurs="unbounded"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Defined"><xs:sequence>
          <xs:any notQName="##defined t:q" processContents="skip" maxOccurs="unbounded"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Other"><xs:sequence>
          <xs:any namespace="##other" processContents="strict" maxOccurs="unbounded"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Listed"><xs:sequence>
          <xs:any namespace="urn:t ##local" processContents="lax" maxOccurs="unbounded"/>
        </xs:sequence></xs:complexType>)", V11);
    run_cases(c, {
        {"Sibling", "a g x", "a *lax *lax $"},
        {"Sibling", "a a", "a ! $"},
        {"Sibling", "x a", "*lax ! $"},
        {"Defined", "x a", "*skip *skip $"},
        {"Defined", "g", "! -"},
        {"Defined", "q", "! -"},
        {"Defined", "{urn:o}q {}q", "*skip *skip $"},
        // A namespace the set never heard of is other than the target namespace.
        {"Other", "{urn:unknown}x", "*strict $"},
        {"Other", "{urn:t}x", "! -"},
        {"Other", "{}x", "! -"},
        {"Other", "{}g", "! -"},
        {"Listed", "x {}x g", "*lax *lax *lax $"},
        {"Listed", "{urn:unknown}x", "! -"},
    });
    const Content& content = *c.s().content.at(c.type("Sibling").value);
    ContentMatcher m(c.s(), content);
    EXPECT_TRUE(m.sibling_declaration(c.q("a")).has_value());
    EXPECT_FALSE(m.sibling_declaration(c.q("g")).has_value());
}

TEST(ContentMatcher, AnElementBeatsAWildcardThatAdmitsTheSameChild) {
    const Compiled c(R"(
        <xs:complexType name="T"><xs:sequence>
          <xs:choice><xs:element name="a"/><xs:any namespace="##targetNamespace" processContents="lax"/></xs:choice>
          <xs:element name="b"/>
        </xs:sequence></xs:complexType>)", V11);
    run_cases(c, {{"T", "a b", "a b $"}, {"T", "x b", "*lax b $"}});
    // The wildcard's position is dropped: the element took the child alone.
    ContentMatcher m(c.s(), *c.s().content.at(c.type("T").value));
    ASSERT_TRUE(m.step(c.q("a")));
    EXPECT_EQ(m.current().size(), 1u);
}

TEST(ContentMatcher, UnderXsd11AnElementTakesAChildAloneEvenWhereAWildcardCouldGoOn) {
    const Compiled c(R"(
        <xs:complexType name="AnyThenA"><xs:sequence>
          <xs:any namespace="##any" processContents="lax" minOccurs="0"/><xs:element name="a"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Loop"><xs:sequence>
          <xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/><xs:element name="a"/>
        </xs:sequence></xs:complexType>)", V11);
    run_cases(c, {
        // The first a is the element's, so the wildcard cannot take it and leave room for another.
        {"AnyThenA", "a a", "a ! $"},
        {"AnyThenA", "x a", "*lax a $"},
        {"AnyThenA", "a", "a $"},
        {"Loop", "x y a", "*skip *skip a $"},
        {"Loop", "a x", "a ! $"},
    });
}

TEST(ContentMatcher, SkipsPastLeftOutParticlesToTakeARefusedChild) {
    const Compiled c(R"(
        <xs:element name="g" type="xs:string"/>
        <xs:complexType name="Header"><xs:sequence>
          <xs:element name="version" minOccurs="0"/><xs:element name="id"/><xs:element name="date"/>
          <xs:element name="code" minOccurs="0"/><xs:element name="note" minOccurs="0" maxOccurs="unbounded"/>
          <xs:element name="total"/><xs:element name="line" maxOccurs="unbounded"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Choice"><xs:sequence>
          <xs:element name="a"/><xs:choice><xs:element name="b"/><xs:element name="c"/></xs:choice><xs:element name="d"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Tail"><xs:sequence>
          <xs:element name="a"/><xs:any namespace="##other" processContents="lax"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Unordered"><xs:all><xs:element name="a"/><xs:element name="b"/></xs:all></xs:complexType>)");
    run_cases(c, {
        // One element left out: named, and the matcher goes on after the child.
        {"Header", "version date code total line", "version (id)date code total line $"},
        {"Header", "date", "(id)date -"},
        // Two left out: the first is named, and both are passed.
        {"Header", "id total line", "id (date)total line $"},
        {"Header", "id date line", "id date (total)line $"},
        // Nowhere further on: refused, and the matcher stays where it was.
        {"Header", "id date id code total line", "id date ! code total line $"},
        {"Header", "id date version total line", "id date ! total line $"},
        {"Header", "id date g total line", "id date ! total line $"},
        // Swapped: the first is taken past the second, the second is then out of place.
        {"Header", "id code date total line", "id (date)code ! total line $"},
        {"Choice", "a d", "a (b)d $"},
        {"Tail", "{urn:o}x", "(a)*lax $"},
        {"Tail", "{urn:t}x", "! -"},
        // An all group has no order to skip along.
        {"Unordered", "a a b", "a ! b $"},
    }, true);
    // What a search goes through comes off the caller's budget; a spent one searches no more.
    ContentMatcher m(c.s(), *c.s().content.at(c.type("Header").value));
    std::size_t spent = 0;
    EXPECT_FALSE(m.skip_to(c.q("date"), spent));
    std::size_t some = 1000;
    ASSERT_TRUE(m.skip_to(c.q("date"), some));
    EXPECT_LT(some, 1000u);
    EXPECT_EQ(c.s().interner.text(c.s().elements[*m.matched_element()].name.local), "date");
}

TEST(ContentMatcher, TwoPositionsOfOneNameBothStayCurrent) {
    const Compiled c(R"(
        <xs:complexType name="T"><xs:choice>
          <xs:sequence><xs:element name="a"/><xs:element name="b"/></xs:sequence>
          <xs:sequence><xs:element name="a"/><xs:element name="c"/></xs:sequence>
        </xs:choice></xs:complexType>)");
    const Content& content = *c.s().content.at(c.type("T").value);
    EXPECT_EQ(trace(c, content, "a b"), "a b $");
    EXPECT_EQ(trace(c, content, "a c"), "a c $");
    const auto& automaton = std::get<Automaton>(content.model.value);
    ContentMatcher m(c.s(), content);
    ASSERT_TRUE(m.step(c.q("a")));
    EXPECT_EQ(m.current().size(), 2u);
    EXPECT_EQ(m.matched_element(), automaton.positions[automaton.initial[0]].elements[0]);
}

TEST(ContentMatcher, ManyPositionsCurrentAtOnce) {
    // Ambiguous on purpose: after an a, ten positions are current, so duplicates and shared
    // follow lists must be kept apart past the few entries a plain scan handles.
    std::string branches;
    std::string loop;
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        branches += "<xs:sequence><xs:element name='a'/><xs:element name='c" + n + "'/></xs:sequence>";
        loop += "<xs:element name='a'/>";
    }
    const Compiled c("<xs:complexType name='Branches'><xs:choice>" + branches + "</xs:choice></xs:complexType>"
                     "<xs:complexType name='Loop'><xs:choice maxOccurs='unbounded'>" + loop +
                     "</xs:choice></xs:complexType>");
    EXPECT_EQ(trace(c, "Branches", "a c7"), "a c7 $");
    EXPECT_EQ(trace(c, "Branches", "a a"), "a ! -");
    EXPECT_EQ(trace(c, "Loop", "a a a"), "a a a $");
    ContentMatcher m(c.s(), *c.s().content.at(c.type("Loop").value));
    ASSERT_TRUE(m.step(c.q("a")) && m.step(c.q("a")));
    EXPECT_EQ(m.current().size(), 10u);
}

TEST(ContentMatcher, SmallCountsKeepOneCopyInPlay) {
    // Counts up to the copy cap are unrolled into copies. Each copy follows the one before it,
    // so a child meets the positions of one copy and what may come after the particle, never
    // those of every copy still ahead: the follow entries a step goes through stay few however
    // large the bounds, nested ones included.
    const auto repeat = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    struct Row {
        std::string name;
        std::string content;
        std::string filled;  // the children up to every bound
        std::string over;    // one child past a bound, refused
    };
    for (const int n : {8, 63}) {
        const std::string max = std::to_string(n);
        const std::vector<Row> rows = {
            {"nested", "<xs:sequence minOccurs='0' maxOccurs='" + max + "'><xs:element name='c' minOccurs='0' maxOccurs='" +
                           max + "'/><xs:element name='x'/></xs:sequence>",
             repeat(repeat("c ", n) + "x ", n), repeat("c ", n + 1) + "x"},
            {"nested, the outer bound", "<xs:sequence minOccurs='0' maxOccurs='" + max +
                                            "'><xs:element name='c' minOccurs='0' maxOccurs='" + max +
                                            "'/><xs:element name='x'/></xs:sequence>",
             repeat("x ", n), repeat("x ", n + 1)},
            {"emptiable term", "<xs:sequence minOccurs='2' maxOccurs='" + max + "'><xs:element name='a' minOccurs='0'/></xs:sequence>",
             repeat("a ", n), repeat("a ", n + 1)},
            {"choice", "<xs:choice minOccurs='2' maxOccurs='" + max + "'><xs:element name='a'/><xs:element name='b'/></xs:choice>",
             repeat("a b ", n / 2) + (n % 2 ? "a" : ""), repeat("b ", n + 1)},
        };
        for (const Row& row : rows) {
            const Compiled c("<xs:complexType name='T'>" + row.content + "</xs:complexType>");
            ASSERT_EQ(c.diagnostics(), "");
            const Content& content = *c.s().content.at(c.type("T").value);
            const auto& automaton = std::get<Automaton>(content.model.value);
            ContentMatcher m(c.s(), content);
            std::istringstream children(row.filled);
            std::size_t most = automaton.initial.size();
            for (std::string child; children >> child;) {
                ASSERT_TRUE(m.step(c.q(child))) << row.name << " " << n;
                std::size_t entries = 0;
                for (const std::uint32_t p : m.current()) entries += automaton.follow[p].size();
                most = std::max(most, entries);
            }
            EXPECT_TRUE(m.model_accepts_end()) << row.name << " " << n;
            EXPECT_LE(most, 4u) << row.name << " " << n;
            // The bounds still hold.
            const std::string over = trace(c, "T", row.over);
            EXPECT_NE(over.find('!'), std::string::npos) << row.name << " " << n << ": " << over;
        }
    }
}

TEST(ContentMatcher, OpenContent) {
    const std::string seq = "<xs:sequence><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:sequence>";
    const std::string wildcard = "<xs:any namespace='urn:o' processContents='skip'/>";
    const Compiled c("<xs:element name='x' type='xs:string'/>"
                     "<xs:complexType name='I'><xs:openContent mode='interleave'>" + wildcard + "</xs:openContent>" + seq +
                         "</xs:complexType>"
                         "<xs:complexType name='S'><xs:openContent mode='suffix'>" + wildcard + "</xs:openContent>" + seq +
                         "</xs:complexType>"
                         "<xs:complexType name='E'><xs:openContent mode='suffix'>" + wildcard + "</xs:openContent>"
                         "</xs:complexType>", V11);
    run_cases(c, {
        {"I", "a {urn:o}x b", "a *skip b $"},
        // The open-content child leaves the model where it was: a is still expected.
        {"I", "{urn:o}x a {urn:o}a", "*skip a *skip $"},
        {"I", "{urn:o}x b", "*skip ! -"},
        {"I", "a x", "a ! $"},
        {"S", "a b {urn:o}x {urn:o}a", "a b *skip *skip $"},
        {"S", "a {urn:o}x", "a *skip $"},
        {"S", "{urn:o}x", "! -"},
        // Once the suffix has begun, the model takes nothing more.
        {"S", "a {urn:o}x b", "a *skip ! $"},
        {"E", "{urn:o}x {urn:o}y", "*skip *skip $"},
        {"E", "x", "! $"},
    });
}

TEST(ContentMatcher, AllGroupsCountTheirMembers) {
    const Compiled c(R"(
        <xs:complexType name="Counts"><xs:all>
          <xs:element name="a" maxOccurs="2"/><xs:any namespace="##targetNamespace" processContents="lax"/>
          <xs:element name="b" minOccurs="0"/>
        </xs:all></xs:complexType>
        <xs:complexType name="WildcardFirst"><xs:all>
          <xs:any namespace="##targetNamespace" processContents="strict" minOccurs="0"/><xs:element name="a"/>
        </xs:all></xs:complexType>
        <xs:complexType name="Optional"><xs:all minOccurs="0">
          <xs:element name="a"/><xs:element name="b"/>
        </xs:all></xs:complexType>
        <xs:complexType name="Loose"><xs:all>
          <xs:element name="a" minOccurs="0"/><xs:element name="b" minOccurs="0" maxOccurs="unbounded"/>
        </xs:all></xs:complexType>)", V11);
    run_cases(c, {
        {"Counts", "a a a", "a a *lax $"},
        {"Counts", "a a a a", "a a *lax ! $"},
        {"Counts", "b a x", "b a *lax $"},
        {"Counts", "b b b", "b *lax ! -"},
        {"Counts", "a", "a -"},
        // The element member takes a before the optional wildcard listed ahead of it.
        {"WildcardFirst", "a", "a $"},
        {"WildcardFirst", "a a", "a *strict $"},
        {"WildcardFirst", "x", "*strict -"},
        {"Optional", "", "$"},
        {"Optional", "a", "a -"},
        {"Optional", "b a", "b a $"},
        {"Optional", "a a", "a ! -"},
        {"Loose", "", "$"},
        {"Loose", "b b b a", "b b b a $"},
    });
}

TEST(ContentMatcher, AnAbsentAllGroupAdmitsNothing) {
    // The group checks refuse the occurrence, but the model is built all the same.
    const Compiled c(R"(<xs:complexType name="T"><xs:all minOccurs="0" maxOccurs="0">
                         <xs:element name="a"/></xs:all></xs:complexType>)",
                     V11);
    EXPECT_EQ(trace(c, "T", ""), "$");
    EXPECT_EQ(trace(c, "T", "a"), "! $");
}

TEST(ContentMatcher, ModelsPastTheCapsStayPermissive) {
    // Past the position cap the particles left out are still taken, anywhere: a valid document
    // is never refused because of a cap, and the build says what it does not enforce.
    std::string optional;
    for (int i = 0; i < 4097; ++i) optional += "<xs:element name='c" + std::to_string(i) + "' minOccurs='0'/>";
    std::string wild;
    for (int i = 0; i < 4096; ++i) wild += "<xs:element name='w" + std::to_string(i) + "' minOccurs='0'/>";
    const Compiled c("<xs:complexType name='Wide'><xs:sequence>" + optional +
                     "</xs:sequence></xs:complexType>"
                     "<xs:complexType name='Tail'><xs:sequence><xs:element name='head'/>" + wild +
                     "<xs:any namespace='urn:o' processContents='lax'/><xs:element name='last'/>"
                     "</xs:sequence></xs:complexType>");
    const auto& wide = std::get<Automaton>(c.s().content.at(c.type("Wide").value)->model.value);
    EXPECT_TRUE(wide.approximate);
    EXPECT_EQ(wide.positions.size(), kMaxPositions + 1);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"c4096", "c4096 $"},
        {"c0 c4095 c4096", "c0 c4095 c4096 $"},
        {"c0 c4096 c5", "c0 c4096 c5 $"},  // not enforced: the order past the cap
        {"c5 c0", "c5 ! $"},                 // enforced: the order before it
    };
    for (const auto& [children, expected] : cases) EXPECT_EQ(trace(c, "Wide", children), expected) << children;
    EXPECT_EQ(trace(c, "Tail", "head {urn:o}x last"), "head *lax last $");
    EXPECT_EQ(trace(c, "Tail", "head last"), "head last $");
    const std::string diagnostics = c.diagnostics();
    EXPECT_NE(diagnostics.find("warning XSD1302 @1 the content model of type `{urn:t}Wide` is approximate: element "
                               "`{urn:t}c4096`: past the cap of 4096 positions; it and the particles after it are "
                               "taken anywhere, in any order and number\n"),
              std::string::npos)
        << diagnostics;
    EXPECT_NE(diagnostics.find("`{urn:t}Tail` is approximate: element `{urn:t}w4095`: past the cap"),
              std::string::npos)
        << diagnostics;
}

TEST(ContentMatcher, WildcardsPastTheCapAreTakenHoweverManyThereAre) {
    // Seventy distinct wildcards left out past the position cap: more than the overflow
    // positions, so the last ones are stood for by a wildcard that admits every name.
    std::string wide;
    for (int i = 0; i < 4096; ++i) wide += "<xs:element name='w" + std::to_string(i) + "'/>";
    for (int i = 0; i < 70; ++i) {
        wide += "<xs:any namespace='urn:o" + std::to_string(i) + "' processContents='skip' minOccurs='0'/>";
    }
    const Compiled c("<xs:complexType name='T'><xs:sequence>" + wide + "</xs:sequence></xs:complexType>");
    const auto& automaton = std::get<Automaton>(c.s().content.at(c.type("T").value)->model.value);
    EXPECT_LE(automaton.positions.size(), kMaxPositions + kMaxOverflowPositions);
    EXPECT_EQ(trace(c, "T", "w0 {urn:o0}x {urn:o62}x"), "w0 *skip *skip $");
    EXPECT_EQ(trace(c, "T", "{urn:o69}x w0 {urn:o68}x"), "*lax w0 *lax $");
}

TEST(ContentMatcher, StepsFromLargeSetsAreRememberedWithTheirAnswers) {
    // Unrolled bounds and a choice among forty particles named a leave dozens of positions named
    // a current at once. A step taken again from the same set is answered from memory: it must
    // give what walking gave the first time.
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "<xs:element name='a'/>";
    const Compiled c(R"(
        <xs:complexType name="T"><xs:choice minOccurs="60" maxOccurs="unbounded">
          <xs:sequence maxOccurs="64"><xs:element name="a" maxOccurs="unbounded"/></xs:sequence>
          <xs:element name="b"/><xs:element name="a" type="xs:int"/>)" +
                     forty + "</xs:choice></xs:complexType>");
    const Content& content = *c.s().content.at(c.type("T").value);
    const ContentIndex index(c.s(), content);
    for (const ContentIndex* used : {static_cast<const ContentIndex*>(nullptr), &index}) {
        ContentMatcher m(c.s(), content, used);
        struct Seen {
            std::vector<std::uint32_t> before;
            std::string name;
            std::optional<model::ElementId> element;
            std::vector<std::uint32_t> after;
        };
        std::vector<Seen> seen;
        std::size_t large = 0;
        for (int i = 0; i < 400; ++i) {
            const std::string name = (i % 7 == 6) ? "b" : "a";
            std::vector<std::uint32_t> before(m.current().begin(), m.current().end());
            large += before.size() >= 32;
            ASSERT_TRUE(m.step(c.q(name))) << i;
            Seen now{std::move(before), name, m.matched_element(), {m.current().begin(), m.current().end()}};
            for (const Seen& earlier : seen) {
                if (earlier.before == now.before && earlier.name == now.name) {
                    EXPECT_EQ(earlier.element, now.element) << i;
                    EXPECT_EQ(earlier.after, now.after) << i;
                }
            }
            if (seen.size() < 40) seen.push_back(std::move(now));
        }
        EXPECT_GT(large, 300u);
        EXPECT_TRUE(m.model_accepts_end());
    }
}

TEST(TypeRef, Accepts) {
    const Compiled c(R"(
        <xs:complexType name="Seq"><xs:sequence><xs:element name="a"/><xs:element name="b"/></xs:sequence></xs:complexType>
        <xs:complexType name="Simple"><xs:simpleContent><xs:extension base="xs:string"/></xs:simpleContent></xs:complexType>
        <xs:simpleType name="S"><xs:restriction base="xs:string"/></xs:simpleType>
        <xs:complexType name="Any"><xs:sequence><xs:any processContents="lax"/></xs:sequence></xs:complexType>)");
    const model::Schemas& s = c.s();
    const std::vector<names::QName> ab{c.q("a"), c.q("b")};
    const std::vector<names::QName> a{c.q("a")};
    struct Row {
        model::TypeId type;
        std::vector<names::QName> children;
        bool accepted;
    } rows[] = {
        {c.type("Seq"), ab, true},
        {c.type("Seq"), a, false},
        {c.type("Seq"), {}, false},
        {c.type("Simple"), {}, true},
        {c.type("Simple"), a, false},
        {c.type("S"), {}, false},
        {model::TypeId(static_cast<std::uint32_t>(s.types.size())), {}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ((refs::TypeRef{s, row.type}.accepts(row.children)), row.accepted) << row.type.value;
    }
    // Names the set never interned are answered as validation answers them: a wildcard takes them.
    const std::vector<refs::ChildName> zz{refs::ChildName{std::nullopt, std::nullopt, "zz"}};
    const std::vector<refs::ChildName> other{refs::ChildName{std::nullopt, "urn:o", "zz"}};
    const std::vector<refs::ChildName> named_a{refs::ChildName{c.q("a"), std::nullopt, ""}};
    EXPECT_TRUE((refs::TypeRef{s, c.type("Any")}.accepts(zz)));
    EXPECT_TRUE((refs::TypeRef{s, c.type("Any")}.accepts(other)));
    EXPECT_TRUE((refs::TypeRef{s, c.type("Any")}.accepts(named_a)));
    EXPECT_FALSE((refs::TypeRef{s, c.type("Seq")}.accepts(zz)));
}

}  // namespace
}  // namespace velmor::content

namespace velmor::content {
namespace {

TEST(ContentIndexes, OnePerSetEachBuiltOnce) {
    const Compiled c(R"(
        <xs:complexType name="A"><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>
        <xs:complexType name="B"><xs:all><xs:element name="b"/></xs:all></xs:complexType>
        <xs:simpleType name="S"><xs:restriction base="xs:string"/></xs:simpleType>)");
    const auto schemas = std::make_shared<const model::Schemas>(c.s());
    const auto indexes = ContentIndexes::of(schemas);
    EXPECT_EQ(ContentIndexes::of(schemas), indexes);
    EXPECT_NE(ContentIndexes::of(std::make_shared<const model::Schemas>(c.s())), indexes);
    const model::TypeId a = c.type("A");
    const model::TypeId b = c.type("B");
    ASSERT_NE(indexes->get(a), nullptr);
    EXPECT_EQ(indexes->get(a), indexes->get(a));
    EXPECT_EQ(indexes->get(c.type("S")), nullptr);
    EXPECT_EQ(indexes->get(model::TypeId(static_cast<std::uint32_t>(schemas->types.size()))), nullptr);

    // One matcher serves element after element.
    ContentMatcher m(*schemas, *schemas->content[a.value], indexes->get(a));
    EXPECT_TRUE(m.step(c.q("a")));
    EXPECT_FALSE(m.step(c.q("a")));
    m.reset(*schemas->content[b.value], indexes->get(b));
    EXPECT_FALSE(m.started());
    EXPECT_FALSE(m.model_accepts_end());
    EXPECT_TRUE(m.step(c.q("b")));
    EXPECT_TRUE(m.model_accepts_end());
}

TEST(ContentIndexes, BelongToTheirSetAndDieWithIt) {
    const Compiled c(R"(<xs:complexType name="A"><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>)");
    auto schemas = std::make_shared<const model::Schemas>(c.s());
    const std::weak_ptr<const model::Schemas> alive = schemas;
    auto indexes = ContentIndexes::of(schemas);
    schemas.reset();
    // The indexes keep the set they derive from, and nothing else keeps either.
    ASSERT_FALSE(alive.expired());
    EXPECT_NE(indexes->get(c.type("A")), nullptr);
    indexes.reset();
    EXPECT_TRUE(alive.expired());
}

TEST(ContentIndexes, ThreadsAskingAtOnceShareOneBuild) {
    const Compiled c(R"(<xs:complexType name="A"><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>)");
    const auto indexes = ContentIndexes::of(std::make_shared<const model::Schemas>(c.s()));
    std::vector<std::thread> threads;
    std::vector<const ContentIndex*> got(8);
    for (std::size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&, t] { got[t] = indexes->get(c.type("A")); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(indexes->built(), 1u);
    EXPECT_EQ(std::count(got.begin(), got.end(), got.front()), 8);
}

TEST(ContentIndexes, LinearInTheAutomaton) {
    // n optional children in a sequence: each position is followed by every later one, so the
    // follow lists hold n * n / 2 entries, but each list is one run. The index holds a few
    // words per position and run, not per entry.
    for (const int n : {50, 400}) {
        std::string children;
        for (int i = 0; i < n; ++i) children += "<xs:element name='c" + std::to_string(i) + "' minOccurs='0'/>";
        const Compiled c("<xs:complexType name='T'><xs:sequence>" + children + "</xs:sequence></xs:complexType>");
        const Content& content = *c.s().content[c.type("T").value];
        const auto& automaton = std::get<Automaton>(content.model.value);
        EXPECT_EQ(automaton.follow.runs.size(), static_cast<std::size_t>(n - 1));
        const std::size_t entries = automaton.positions.size() + automaton.initial.size() + automaton.follow.runs.size();
        const ContentIndex index(c.s(), content);
        EXPECT_LE(index.bytes(), 64 * entries) << n;
        // Still the answers of a scan: a late child after an early one, not the reverse.
        ContentMatcher m(c.s(), content, &index);
        EXPECT_TRUE(m.step(c.q("c1")));
        EXPECT_TRUE(m.step(c.q("c" + std::to_string(n - 1))));
        EXPECT_FALSE(m.step(c.q("c2")));
    }
}

}  // namespace
}  // namespace velmor::content
