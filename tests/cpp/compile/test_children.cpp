// The children of a type over compiled schema texts: "a b?*" lists a (single, required) and b
// (optional, repeats), in order of first occurrence.
#include <gtest/gtest.h>

#include "compile/content/build.hpp"
#include "compiled.hpp"

namespace velmor::content {
namespace {

using testing::Compiled;

// Renders the children of `type` as space-separated local names in the order `children` returns
// them, adding "?" for an optional child and "*" for one that repeats; a child both optional and
// repeating shows as "b?*".
std::string listing(const model::Schemas& s, model::TypeId type) {
    std::string out;
    for (const Child& child : s.children(type)) {
        // The separator goes only between entries, so a type with no children gives the empty
        // string, which the cases for Empty, Simple and S expect.
        if (!out.empty()) out += " ";
        out += std::string(s.interner.text(s.elements.at(child.element).name.local));
        if (child.optional) out += "?";
        if (child.repeats) out += "*";
    }
    return out;
}

// Lets the cases pass the compiled set itself; the count test below calls the `model::Schemas`
// form with a rebuilt copy instead.
std::string listing(const Compiled& c, model::TypeId type) { return listing(c.s(), type); }

TEST(Children, OfEachShapeOfContent) {
    const Compiled c(R"(
        <xs:element name="head" type="xs:string"/>
        <xs:element name="sub" type="xs:string" substitutionGroup="t:head"/>
        <xs:element name="a" type="xs:string"/>
        <xs:element name="b" type="xs:string"/>
        <xs:complexType name="Seq"><xs:sequence><xs:element ref="t:a"/><xs:element ref="t:b"/></xs:sequence></xs:complexType>
        <xs:complexType name="Occurs"><xs:sequence>
          <xs:element name="o" minOccurs="0"/><xs:element name="u" maxOccurs="unbounded"/><xs:element name="three" maxOccurs="3"/>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Choice"><xs:choice><xs:element ref="t:a"/><xs:element ref="t:b"/></xs:choice></xs:complexType>
        <xs:complexType name="OnEveryPath"><xs:sequence>
          <xs:element ref="t:a"/><xs:choice><xs:element ref="t:a"/><xs:element ref="t:b"/></xs:choice>
        </xs:sequence></xs:complexType>
        <xs:complexType name="Twice"><xs:sequence><xs:element ref="t:a"/><xs:element ref="t:b"/><xs:element ref="t:a"/></xs:sequence></xs:complexType>
        <xs:complexType name="GroupCopies"><xs:sequence maxOccurs="3"><xs:element ref="t:a"/></xs:sequence></xs:complexType>
        <xs:complexType name="Loop"><xs:sequence maxOccurs="unbounded"><xs:element ref="t:a"/><xs:element ref="t:b"/></xs:sequence></xs:complexType>
        <xs:complexType name="Nullable"><xs:sequence minOccurs="0"><xs:element ref="t:a"/><xs:element ref="t:b"/></xs:sequence></xs:complexType>
        <xs:complexType name="Substitutes"><xs:sequence><xs:element ref="t:head"/><xs:element ref="t:sub"/></xs:sequence></xs:complexType>
        <xs:complexType name="All"><xs:all><xs:element ref="t:a"/><xs:element ref="t:b" minOccurs="0"/></xs:all></xs:complexType>
        <xs:complexType name="AllOptional"><xs:all minOccurs="0"><xs:element ref="t:a"/></xs:all></xs:complexType>
        <xs:complexType name="AllSubstitutes"><xs:all><xs:element ref="t:head"/></xs:all></xs:complexType>
        <xs:group name="R"><xs:sequence><xs:element ref="t:a"/><xs:group ref="t:R" minOccurs="0"/></xs:sequence></xs:group>
        <xs:complexType name="SelfReference"><xs:group ref="t:R"/></xs:complexType>
        <xs:complexType name="Empty"/>
        <xs:complexType name="Simple"><xs:simpleContent><xs:extension base="xs:string"/></xs:simpleContent></xs:complexType>
        <xs:simpleType name="S"><xs:restriction base="xs:string"/></xs:simpleType>)");
    // Each case pairs a type name in the schema above with its expected listing.
    struct Case {
        const char* type;
        const char* expected;
    } cases[] = {
        {"Seq", "a b"},
        {"Occurs", "o? u* three*"},
        {"Choice", "a? b?"},
        {"OnEveryPath", "a b?"},
        // Neither position of a is on a cycle and each particle occurs once.
        {"Twice", "a b"},
        // Copies of a group are no cycle, and the particle itself occurs once.
        {"GroupCopies", "a"},
        {"Loop", "a* b*"},
        {"Nullable", "a? b?"},
        // A head with its substitutes is met by any one of them; sub alone is required.
        {"Substitutes", "head? sub"},
        {"All", "a b?"},
        {"AllOptional", "a?"},
        {"AllSubstitutes", "head? sub?"},
        {"SelfReference", "a"},
        {"Empty", ""},
        {"Simple", ""},
        {"S", ""},
    };
    // The type name is streamed on failure so a mismatch names the case that broke.
    for (const Case& k : cases) EXPECT_EQ(listing(c, c.type(k.type)), k.expected) << k.type;
    // An id equal to `types.size()` is one past the last type; the expected listing for it is
    // empty.
    EXPECT_EQ(listing(c, model::TypeId(static_cast<std::uint32_t>(c.s().types.size()))), "");
}

// In XSD 1.1 all-group members may occur more than once: b, from 0 to unbounded, lists as "b?*", c
// with maxOccurs 2 as "c*", and a, once and required, as plain "a".
TEST(Children, AllMembersThatRepeat) {
    const Compiled c(R"(
        <xs:complexType name="T"><xs:all>
          <xs:element name="a"/><xs:element name="b" minOccurs="0" maxOccurs="unbounded"/><xs:element name="c" maxOccurs="2"/>
        </xs:all></xs:complexType>)",
                     false, load::Version::Xsd11);
    EXPECT_EQ(listing(c, c.type("T")), "a b?* c*");
}

TEST(Children, CountedAsUnrolled) {
    // Each model is built unrolled and counted: the children are the same. A counted term's next
    // occurrence is a copy after it, not a cycle, unless the term or an enclosing particle repeats.
    const Compiled c(R"(
        <xs:complexType name="Optional"><xs:sequence><xs:element name="a" minOccurs="0" maxOccurs="5"/></xs:sequence></xs:complexType>
        <xs:complexType name="Exact"><xs:sequence><xs:element name="a" minOccurs="5" maxOccurs="5"/></xs:sequence></xs:complexType>
        <xs:complexType name="Group"><xs:sequence maxOccurs="3"><xs:element name="a"/></xs:sequence></xs:complexType>
        <xs:complexType name="GroupUnbounded"><xs:sequence minOccurs="2" maxOccurs="unbounded">
          <xs:element name="a"/><xs:element name="b" minOccurs="0"/></xs:sequence></xs:complexType>
        <xs:complexType name="Enclosed"><xs:sequence maxOccurs="unbounded"><xs:sequence minOccurs="3" maxOccurs="3">
          <xs:element name="c"/></xs:sequence><xs:element name="d" minOccurs="0"/></xs:sequence></xs:complexType>
        <xs:complexType name="InnerLoop"><xs:sequence minOccurs="0" maxOccurs="4"><xs:element name="a" maxOccurs="unbounded"/>
          <xs:choice><xs:element name="b"/><xs:element name="c"/></xs:choice></xs:sequence></xs:complexType>)");
    // Each case pairs a type name with the listing both builds must give.
    struct Case {
        const char* type;
        const char* expected;
    } cases[] = {
        {"Optional", "a?*"}, {"Exact", "a*"}, {"Group", "a"}, {"GroupUnbounded", "a* b?*"},
        {"Enclosed", "c* d?*"}, {"InnerLoop", "a?* b? c?"},
    };
    // Each type is checked twice: as compiled, with bounds of 5 or less unrolled into copies, and
    // as rebuilt below with a copy cap of 1.
    for (const Case& k : cases) {
        EXPECT_EQ(listing(c, c.type(k.type)), k.expected) << k.type;
        // A copy of the schemas, so that replacing one content here leaves `c` and the later cases
        // untouched.
        model::Schemas counted = c.s();
        content::Content& content = *counted.content.at(c.type(k.type).value);
        // The last argument is the copy cap: with 1, any particle allowed more than one occurrence
        // is built once and counted rather than copied.
        content = build_content_of(c.s(), c.type(k.type), load::Version::Xsd10, 1);
        // A nonempty counter list proves the counted build was taken, so the listing that follows
        // compares the counted model with the unrolled one.
        ASSERT_FALSE(std::get<Automaton>(content.model.value).counters.empty()) << k.type;
        EXPECT_EQ(listing(counted, c.type(k.type)), k.expected) << k.type;
    }
    // Past the copy cap, in a compiled set.
    const Compiled large(R"(
        <xs:complexType name="Optional"><xs:sequence><xs:element name="a" minOccurs="0" maxOccurs="100"/></xs:sequence></xs:complexType>
        <xs:complexType name="Exact"><xs:sequence><xs:element name="a" minOccurs="100" maxOccurs="100"/></xs:sequence></xs:complexType>
        <xs:complexType name="Group"><xs:sequence maxOccurs="100"><xs:element name="a"/></xs:sequence></xs:complexType>)");
    EXPECT_EQ(listing(large, large.type("Optional")), "a?*");
    EXPECT_EQ(listing(large, large.type("Exact")), "a*");
    EXPECT_EQ(listing(large, large.type("Group")), "a");
}

// Builds an automaton by hand, with no schema, so the follow lists can be set directly.
TEST(Children, CyclesFoundWithoutRecursion) {
    // A chain of positions each following the next, closed into one loop at the end.
    Automaton automaton;
    // Five thousand positions in one chain: a search that recursed once per position would nest
    // that deep.
    const std::uint32_t n = 5000;
    automaton.positions.resize(n);
    std::vector<std::vector<std::uint32_t>> follow(n);
    for (std::uint32_t p = 0; p + 1 < n; ++p) follow[p].push_back(p + 1);
    follow[n - 1].push_back(0);
    // `FollowLists::of` packs the per-position vectors into the automaton's follow lists.
    automaton.follow = FollowLists::of(follow);
    automaton.initial = {0};
    const std::vector<bool> cyclic = positions_on_a_cycle(automaton);
    // The chain closed back to 0 is a single loop, so every one of the 5000 positions lies on a
    // cycle.
    EXPECT_EQ(std::count(cyclic.begin(), cyclic.end(), true), n);
    // The last position now follows only itself: the chain from 0 still reaches it, but nothing
    // leads back, so only position 4999 remains on a cycle.
    follow[n - 1] = {n - 1};
    automaton.follow = FollowLists::of(follow);
    const std::vector<bool> tail = positions_on_a_cycle(automaton);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), true), 1);
    EXPECT_TRUE(tail[n - 1]);
}

}  // namespace
}  // namespace velmor::content
