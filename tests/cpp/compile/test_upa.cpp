// Unique Particle Attribution: which particles compete for one child, under XSD 1.0 and 1.1,
// lax or not, on exact and widened models; and the per-type cap on findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compile/content/upa.hpp"
#include "compiled.hpp"

using velmor::testing::Compiled;
namespace content = velmor::content;
namespace load = velmor::load;
namespace model = velmor::model;
using velmor::diagnostics::DiagCode;

namespace {

constexpr auto V10 = load::Version::Xsd10;
constexpr auto V11 = load::Version::Xsd11;

// "error @2(one candidate) @3(the other) message | help", one line per XSD1304 finding.
std::string findings(const Compiled& c) {
    std::string out;
    for (const auto& d : c.c.diagnostics.items) {
        if (d.code != DiagCode::XSD1304) continue;
        out += std::string(velmor::diagnostics::severity_text(d.severity));
        for (const auto& span : d.spans) out += " @" + std::to_string(span.line) + "(" + span.label.value_or("") + ")";
        out += " " + d.message + " | " + d.help.value_or("") + "\n";
    }
    return out;
}

struct Case {
    const char* body;
    load::Version version;
    bool lax;
    const char* expected;
};

constexpr const char* kSame = " | make the choice explicit, or merge the two particles\n";
constexpr const char* kElementWildcard =
    " | XSD 1.1 resolves this in favour of the element particle; XSD 1.0 rejects it\n";

const std::string kChoiceOfTwoA =
    "<xs:complexType name='T'><xs:choice>\n<xs:element name='a'/>\n<xs:element name='a' type='xs:int'/>"
    "</xs:choice></xs:complexType>";

const Case kCases[] = {
    {kChoiceOfTwoA.c_str(), V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "particle"},
    {kChoiceOfTwoA.c_str(), V11, true,
     "warning @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match "
     "either particle"},
    // Competing in several follow lists, still reported once.
    {"<xs:complexType name='T'><xs:sequence maxOccurs='unbounded'><xs:choice>\n<xs:element name='a'/>\n"
     "<xs:element name='a'/></xs:choice></xs:sequence></xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "particle"},
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='a' minOccurs='0'/>\n<xs:element name='a'/>"
     "</xs:sequence></xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "particle"},
    // Copies of one particle never compete.
    {"<xs:complexType name='T'><xs:sequence><xs:element name='a' minOccurs='0' maxOccurs='2'/></xs:sequence>"
     "</xs:complexType>",
     V10, false, ""},
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='a'/>\n<xs:element name='a'/></xs:sequence>"
     "</xs:complexType>",
     V10, false, ""},
    // An element before a wildcard that admits it: XSD 1.1 gives the element precedence.
    {"<xs:element name='b'/><xs:complexType name='T'><xs:sequence>\n<xs:element ref='t:b' minOccurs='0'/>\n"
     "<xs:any/></xs:sequence></xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `{urn:t}b` could match "
     "either the element particle or the wildcard"},
    {"<xs:element name='b'/><xs:complexType name='T'><xs:sequence>\n<xs:element ref='t:b' minOccurs='0'/>\n"
     "<xs:any/></xs:sequence></xs:complexType>",
     V11, false, ""},
    // A wildcard of other namespaces never admits the element.
    {"<xs:element name='b'/><xs:complexType name='T'><xs:sequence><xs:element ref='t:b' minOccurs='0'/>"
     "<xs:any namespace='##other'/></xs:sequence></xs:complexType>",
     V10, false, ""},
    // ##definedSibling leaves out the names of its own model.
    {"<xs:complexType name='T'><xs:sequence><xs:element name='b' minOccurs='0'/>"
     "<xs:any notQName='##definedSibling' namespace='##any'/></xs:sequence></xs:complexType>",
     V11, false, ""},
    // Wildcards: ##other and ##any overlap; urn:a and "not urn:a" do not.
    {"<xs:complexType name='T'><xs:choice>\n<xs:any namespace='##other'/>\n<xs:any/></xs:choice></xs:complexType>",
     V11, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: two wildcards admit "
     "overlapping namespaces | narrow one wildcard's `namespace` constraint\n"},
    {"<xs:complexType name='T'><xs:choice><xs:any namespace='urn:t'/><xs:any namespace='##other'/></xs:choice>"
     "</xs:complexType>",
     V10, false, ""},
    // An all model: the element against the wildcard, never approximate.
    {"<xs:complexType name='T'><xs:all>\n<xs:element name='a'/>\n<xs:any namespace='##local'/></xs:all>"
     "</xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "the element particle or the wildcard"},
    {"<xs:complexType name='T'><xs:all><xs:element name='a'/><xs:any namespace='##local'/></xs:all>"
     "</xs:complexType>",
     V11, false, ""},
    // A member of a substitution group against its head's particle.
    {"<xs:element name='h'/><xs:element name='m' substitutionGroup='t:h'/><xs:element name='x'/>"
     "<xs:complexType name='T'><xs:choice>\n<xs:element ref='t:h'/>\n<xs:element ref='t:x'/>\n"
     "<xs:element ref='t:m'/></xs:choice></xs:complexType>",
     V10, false,
     "error @2(one candidate) @4(the other) the content model of `{urn:t}T` is ambiguous: `{urn:t}m` could match "
     "either particle"},
    // Widened elsewhere in the model: a warning with the approximate wording, lax or not.
    {"<xs:complexType name='T'><xs:sequence><xs:sequence maxOccurs='100'><xs:element name='b' maxOccurs='100'/>"
     "</xs:sequence><xs:choice>\n"
     "<xs:element name='a'/>\n<xs:element name='a'/></xs:choice></xs:sequence></xs:complexType>",
     V10, false,
     "warning @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "particle (occurrence ranges were widened; verdict is approximate)"},
    // A counted particle competes as its copies would: leaving it needs its minimum, repeating it
    // needs a count below its maximum, and the two never hold at once when they are equal.
    {"<xs:complexType name='T'><xs:sequence><xs:element name='a' minOccurs='100' maxOccurs='100'/>"
     "<xs:element name='a' minOccurs='0'/></xs:sequence></xs:complexType>",
     V10, false, ""},
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='a' maxOccurs='100'/>\n"
     "<xs:element name='a' minOccurs='0'/></xs:sequence></xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "particle"},
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='a' minOccurs='50' maxOccurs='100'/>\n"
     "<xs:element name='a' minOccurs='0'/></xs:sequence></xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "particle"},
    {"<xs:complexType name='T'><xs:sequence><xs:element name='a' minOccurs='3' maxOccurs='3'/>"
     "<xs:element name='a' minOccurs='0'/></xs:sequence></xs:complexType>",
     V10, false, ""},
    // An enclosing repetition may enter the term afresh where the term's own next occurrence
    // would not be allowed.
    {"<xs:complexType name='T'><xs:sequence maxOccurs='unbounded'>\n<xs:element name='a' minOccurs='100' "
     "maxOccurs='100'/>\n<xs:element name='a' minOccurs='0'/></xs:sequence></xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "particle"},
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='a' minOccurs='100' maxOccurs='100'/>\n"
     "<xs:any minOccurs='0' namespace='##local'/></xs:sequence></xs:complexType>",
     V10, false, ""},
    {"<xs:complexType name='T'><xs:sequence>\n<xs:element name='a' maxOccurs='100'/>\n"
     "<xs:any minOccurs='0' namespace='##local'/></xs:sequence></xs:complexType>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of `{urn:t}T` is ambiguous: `a` could match either "
     "the element particle or the wildcard"},
    // An anonymous type, and the order: the initial list, then the follow lists.
    {"<xs:element name='e'><xs:complexType><xs:sequence><xs:choice>\n<xs:element name='a'/>\n"
     "<xs:element name='a'/></xs:choice><xs:choice>\n<xs:element name='b'/>\n<xs:element name='b'/>"
     "</xs:choice></xs:sequence></xs:complexType></xs:element>",
     V10, false,
     "error @2(one candidate) @3(the other) the content model of an anonymous type is ambiguous: `a` could match "
     "either particle | make the choice explicit, or merge the two particles\n"
     "error @4(one candidate) @5(the other) the content model of an anonymous type is ambiguous: `b` could match "
     "either particle"},
};

}  // namespace

TEST(Upa, Findings) {
    for (const Case& k : kCases) {
        const Compiled c(k.body, k.lax, k.version);
        std::string expected = k.expected;
        // A line without its own help takes the one of its kind.
        if (!expected.empty() && expected.back() != '\n') {
            expected += expected.find("element particle or the wildcard") != std::string::npos ? kElementWildcard : kSame;
        }
        EXPECT_EQ(findings(c), expected) << k.body;
    }
}

TEST(Upa, TwoHeadsSharingAMember) {
    // XSD 1.1 lets an element stand for two heads: their particles compete through it.
    const Compiled c(
        "<xs:element name='h1'/><xs:element name='h2'/><xs:element name='m' substitutionGroup='t:h1 t:h2'/>"
        "<xs:complexType name='T'><xs:choice><xs:element ref='t:h1'/><xs:element ref='t:h2'/></xs:choice>"
        "</xs:complexType>",
        false, V11);
    EXPECT_NE(findings(c).find("`{urn:t}m` could match either particle"), std::string::npos) << findings(c);
    EXPECT_EQ(c.c.diagnostics.items.size(), 1u);
}

TEST(Upa, NamespaceOverlapTable) {
    using NC = model::NamespaceConstraint;
    const velmor::names::Namespace a{5}, b{6};
    const NC any{NC::Any{}}, not_a{NC::Not{{a}}}, not_b{NC::Not{{b}}}, only_a{NC::Only{{a}}},
        only_ab{NC::Only{{b, a}}}, only_local{NC::Only{{std::nullopt}}}, not_local{NC::Not{{std::nullopt}}},
        nothing{NC::Only{{}}}, not_nothing{NC::Not{{}}};
    struct Row {
        const NC& x;
        const NC& y;
        bool overlap;
    };
    const Row rows[] = {
        // A wildcard that admits no namespace competes with nothing, not even ##any.
        {any, nothing, false},       {nothing, any, false},     {not_a, not_b, true},    {only_a, only_ab, true},
        {only_a, only_local, false}, {only_a, not_a, false},   {not_a, only_a, false},  {only_ab, not_a, true},
        {nothing, not_nothing, false}, {only_a, not_nothing, true}, {only_local, not_local, false},
        {only_local, only_local, true}, {nothing, nothing, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(content::namespaces_overlap(r.x, r.y), r.overlap) << &r - rows;
    }
}

// More findings than the cap: the first ones in order, the rest counted in the last one's help.
TEST(Upa, FindingsAreCappedPerType) {
    std::string body = "<xs:complexType name='T'><xs:choice maxOccurs='unbounded'>";
    for (int i = 0; i < 300; ++i) body += "<xs:element name='a'/>";
    body += "</xs:choice></xs:complexType><xs:complexType name='U'><xs:choice><xs:element name='a'/>"
            "<xs:element name='a'/></xs:choice></xs:complexType>";
    const Compiled c(body);
    const auto& items = c.c.diagnostics.items;
    ASSERT_EQ(items.size(), content::kMaxFindingsPerType + 1);
    EXPECT_EQ(items[content::kMaxFindingsPerType - 1].help,
              "make the choice explicit, or merge the two particles; " + std::to_string(300 * 299 / 2 - 100) +
                  " more ambiguous pairs of particles in this content model are not listed");
    EXPECT_EQ(items.back().help, "make the choice explicit, or merge the two particles");
    EXPECT_NE(items.back().message.find("`{urn:t}U`"), std::string::npos);
}

namespace {

// The check written out pair by pair, without buckets, skips or cap: every finding of a type in
// order, as (one candidate, the other, overlap).
struct Finding {
    model::ParticleId a, b;
    content::Overlap overlap;
};

// Which counts let entry x -> y be taken: 0 any, 1 below its counter's max, 2 at its min or more.
int guard(const content::Automaton& a, std::uint32_t x, std::uint32_t y) {
    if (a.counters.empty() || a.counter_of[x] == content::kNoCounter) return 0;
    if (a.counter_of[y] != a.counter_of[x]) return 2;
    for (const content::CountedEdge& e : a.counted_edges) {
        if (e.source == x && y >= e.begin && y < e.end) return e.steps == content::kStepAgain ? 1 : e.steps == content::kStepRestart ? 2 : 0;
    }
    return 0;
}

// Whether no count lets both entries from x be taken.
bool disjoint(const content::Automaton& a, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    if (guard(a, x, y) + guard(a, x, z) != 3) return false;
    const content::Counter& counter = a.counters[a.counter_of[x]];
    const auto* max = std::get_if<model::MaxOccurs::Bounded>(&counter.max.value);
    return max && counter.min >= max->value;
}

std::vector<Finding> pairwise(const model::Schemas& s, const content::Content& c, load::Version version) {
    std::vector<Finding> out;
    const auto consider = [&](const content::Competitor& a, const content::Competitor& b, auto& reported) {
        if (a.particle == b.particle) return;
        const auto found = content::overlap(s, a, b, c.named_elements);
        if (!found) return;
        if (version == V11 && std::holds_alternative<content::Overlap::ElementWildcard>(found->value)) return;
        const auto key = std::minmax(a.particle.value, b.particle.value);
        if (!reported.insert(key).second) return;
        out.push_back({a.particle, b.particle, *found});
    };
    std::set<std::pair<std::uint32_t, std::uint32_t>> reported;
    if (const auto* all = std::get_if<content::ContentModel::All>(&c.model.value)) {
        for (std::size_t i = 0; i < all->members.size(); ++i) {
            for (std::size_t j = i + 1; j < all->members.size(); ++j) {
                consider(content::Competitor::of(all->members[i]), content::Competitor::of(all->members[j]), reported);
            }
        }
    } else if (const auto* a = std::get_if<content::Automaton>(&c.model.value)) {
        std::vector<std::vector<std::uint32_t>> lists{a->initial};
        for (const auto f : a->follow) lists.emplace_back(f.begin(), f.end());
        for (std::size_t l = 0; l < lists.size(); ++l) {
            const auto* list = &lists[l];
            for (std::size_t i = 0; i < list->size(); ++i) {
                for (std::size_t j = i + 1; j < list->size(); ++j) {
                    if (l > 0 && disjoint(*a, static_cast<std::uint32_t>(l - 1), (*list)[i], (*list)[j])) continue;
                    consider(content::Competitor::of(a->positions[(*list)[i]]),
                             content::Competitor::of(a->positions[(*list)[j]]), reported);
                }
            }
        }
    }
    return out;
}

std::string elements(int n, const std::string& name, const std::string& more = "") {
    std::string out;
    for (int i = 0; i < n; ++i) out += "<xs:element name='" + name + "'" + more + "/>";
    return out;
}

std::string wildcards(int n, const std::string& attributes) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "<xs:any " + attributes + "/>";
    return out;
}

}  // namespace

// Large groups of competitors are counted at once and sets are skipped when nothing in them can
// be new: the findings, their order and the count of those not listed stay those of the check
// that compares every pair of every set.
TEST(Upa, AgreesWithThePairwiseCheck) {
    const std::string heads =
        "<xs:element name='h1'/><xs:element name='h2'/><xs:element name='m' substitutionGroup='t:h1'/>"
        "<xs:element name='n' substitutionGroup='t:h2'/>";
    const std::string models[] = {
        "<xs:sequence maxOccurs='unbounded'><xs:choice>" + elements(40, "a") + "</xs:choice>" +
            elements(1, "a", " minOccurs='0'") + "<xs:choice minOccurs='0'>" + elements(35, "a") + elements(3, "b") +
            "</xs:choice></xs:sequence>",
        "<xs:choice maxOccurs='unbounded'>" + wildcards(40, "") + wildcards(3, "namespace='urn:x'") +
            wildcards(2, "namespace='##other'") + elements(33, "a") + "<xs:element ref='t:h1'/></xs:choice>",
        "<xs:sequence><xs:choice maxOccurs='3'><xs:element ref='t:h1'/><xs:element ref='t:h2'/>" +
            std::string("<xs:element ref='t:h1'/>") + "</xs:choice><xs:choice>" + elements(40, "m", "") +
            "<xs:element ref='t:m'/></xs:choice></xs:sequence>",
        "<xs:sequence>" + elements(50, "a", " minOccurs='0'") + "<xs:choice maxOccurs='unbounded'>" +
            elements(40, "a") + wildcards(1, "namespace='##local'") + "</xs:choice></xs:sequence>",
        "<xs:all>" + elements(40, "a", " minOccurs='0'") + wildcards(1, "namespace='##local'") +
            "<xs:element ref='t:h1'/><xs:element name='h1' form='qualified'/></xs:all>",
        // A counted particle whose repetition and exit never compete, before a large choice.
        "<xs:sequence><xs:element name='a' minOccurs='100' maxOccurs='100'/><xs:choice minOccurs='0'>" +
            elements(40, "a") + wildcards(1, "namespace='##local'") + "</xs:choice></xs:sequence>",
    };
    for (const std::string& content_text : models) {
        for (const load::Version version : {V10, V11}) {
            const Compiled c(heads + "<xs:complexType name='T'>" + content_text + "</xs:complexType>", false, version);
            const auto& table_entry = c.s().content.at(c.type("T").value);
            ASSERT_TRUE(table_entry.has_value());
            const std::vector<Finding> expected = pairwise(c.s(), *table_entry, version);
            const auto* automaton = std::get_if<content::Automaton>(&table_entry->model.value);
            const bool approximate = automaton && automaton->approximate;
            std::vector<velmor::diagnostics::Diagnostic> got;
            for (const auto& d : c.c.diagnostics.items) {
                if (d.code == DiagCode::XSD1304) got.push_back(d);
            }
            const std::size_t listed = std::min(expected.size(), content::kMaxFindingsPerType);
            ASSERT_EQ(got.size(), listed) << content_text;
            ASSERT_GT(listed, 0u) << content_text;
            for (std::size_t i = 0; i < listed; ++i) {
                auto want = content::upa_diagnostic(c.s(), c.s().types[c.type("T")], expected[i].a, expected[i].b,
                                                    expected[i].overlap, approximate, false);
                if (i + 1 == listed && expected.size() > listed) {
                    *want.help += "; " + std::to_string(expected.size() - listed) +
                                  " more ambiguous pairs of particles in this content model are not listed";
                }
                EXPECT_EQ(got[i], want) << content_text << " finding " << i;
            }
        }
    }
}
