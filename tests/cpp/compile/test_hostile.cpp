// Chains as long as the input makes them: 100,000 types, attribute groups, unions or heads in a
// row compile without recursion, and the chains whose links each copy all before them stop at
// the budget of copied entries with one error instead of taking gigabytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compile/content/matcher.hpp"
#include "compiled.hpp"

using velmor::testing::Compiled;
namespace model = velmor::model;
using velmor::diagnostics::DiagCode;

namespace {

constexpr int kLinks = 100'000;

// Link k of a chain whose links are read before the ones they name: link k names link k + 1.
std::string chain(int links, const std::function<std::string(const std::string& self, const std::string& next)>& link) {
    std::string body;
    for (int k = 0; k < links; ++k) body += link(std::to_string(k), std::to_string(k + 1 < links ? k + 1 : 0));
    return body;
}

std::string budget_message(std::uint64_t limit, const std::string& where) {
    return "compiling needs more than the limit of " + std::to_string(limit) + " copied entries, reached at " + where;
}

}  // namespace

TEST(Hostile, LongChainsCompileWithoutRecursion) {
    const int last = kLinks - 1;
    std::string body = chain(kLinks, [&](const std::string& k, const std::string& next) {
        const std::string base = k == std::to_string(last) ? "xs:anyType" : "t:T" + next;
        return "<xs:complexType name='T" + k + "'><xs:complexContent><xs:extension base='" + base +
               "'/></xs:complexContent></xs:complexType>";
    });
    body += chain(kLinks, [&](const std::string& k, const std::string& next) {
        const std::string base = k == std::to_string(last) ? "xs:string" : "t:S" + next;
        return "<xs:simpleType name='S" + k + "'><xs:restriction base='" + base + "'/></xs:simpleType>";
    });
    body += chain(kLinks, [&](const std::string& k, const std::string& next) {
        const std::string ref = k == std::to_string(last) ? "" : "<xs:attributeGroup ref='t:G" + next + "'/>";
        return "<xs:attributeGroup name='G" + k + "'>" + ref + "</xs:attributeGroup>";
    });
    body += "<xs:attributeGroup name='Gend'><xs:attribute name='end'/></xs:attributeGroup>";
    body += chain(kLinks, [&](const std::string& k, const std::string& next) {
        const std::string base = k == std::to_string(last) ? "xs:int" : "t:C" + next;
        return "<xs:complexType name='C" + k + "'><xs:simpleContent><xs:extension base='" + base +
               "'/></xs:simpleContent></xs:complexType>";
    });
    // The unions close into one cycle through all of them.
    body += chain(kLinks, [&](const std::string& k, const std::string& next) {
        return "<xs:simpleType name='U" + k + "'><xs:union memberTypes='t:U" + next + "'/></xs:simpleType>";
    });
    const Compiled c(body);
    EXPECT_EQ(c.diagnostics(), "error XSD1203 @1 simple type `{urn:t}U0` contains itself\n");
    EXPECT_EQ(c.s().base_chain(c.type("T0")).size(), static_cast<std::size_t>(kLinks) + 1);
    EXPECT_EQ(c.simple(c.type("S0")).base, c.type("S1"));
    EXPECT_EQ(c.group_uses("G0"), "");
    // Each link's simple content is settled from its base's, however long the chain.
    EXPECT_EQ(std::get<model::ContentType::Simple>(c.complex("C0").content_type.value).type,
              c.s().builtins.at(velmor::datatypes::Builtin::Int));
    EXPECT_EQ(c.s().check(), std::nullopt);
}

TEST(Hostile, ADerivationCycleThroughAllTypesReportsEachOnce) {
    const Compiled c(chain(kLinks, [](const std::string& k, const std::string& next) {
        return "<xs:complexType name='T" + k + "'><xs:complexContent><xs:extension base='t:T" + next +
               "'/></xs:complexContent></xs:complexType>";
    }));
    ASSERT_EQ(c.c.diagnostics.items.size(), static_cast<std::size_t>(kLinks));
    EXPECT_EQ(c.c.diagnostics.items.front().message, "type `{urn:t}T0` is derived from itself");
    EXPECT_EQ(c.c.diagnostics.items.back().message,
              "type `{urn:t}T" + std::to_string(kLinks - 1) + "` is derived from itself");
}

TEST(Hostile, ARingOfGroupsThroughAllGroupsIsOneError) {
    const Compiled c(chain(kLinks, [](const std::string& k, const std::string& next) {
        return "<xs:group name='G" + k + "'><xs:sequence><xs:element name='e" + k + "'/><xs:group ref='t:G" + next +
               "' minOccurs='0'/></xs:sequence></xs:group>";
    }));
    // The consistency check of the declarations stops at its own limit with a warning.
    std::vector<const velmor::diagnostics::Diagnostic*> errors;
    for (const auto& d : c.c.diagnostics.items) {
        if (d.severity == velmor::diagnostics::Severity::Error) errors.push_back(&d);
    }
    ASSERT_EQ(errors.size(), 1u) << c.diagnostics();
    EXPECT_EQ(errors.front()->code, DiagCode::XSD1203);
    EXPECT_EQ(errors.front()->message,
              "model groups `{urn:t}G0`, `{urn:t}G1`, `{urn:t}G2`, `{urn:t}G3`, `{urn:t}G4`, `{urn:t}G5`, "
              "`{urn:t}G6`, `{urn:t}G7` and " + std::to_string(kLinks - 8) + " more contain one another in a ring");
}

TEST(Hostile, SubstitutionGroupsStopAtTheBudget) {
    // Head k has the k elements before it as members: the lists would hold 5 billion entries.
    // The heads up to e4471 take 9,997,156 of the 10,000,000; e4472's 4,472 do not fit.
    const Compiled c(chain(kLinks, [](const std::string& k, const std::string& next) {
        return "<xs:element name='e" + k + "'" + (next == "0" ? "" : " substitutionGroup='t:e" + next + "'") + "/>";
    }));
    ASSERT_EQ(c.c.diagnostics.items.size(), 1u) << c.diagnostics();
    const auto& d = c.c.diagnostics.items[0];
    EXPECT_EQ(d.code, DiagCode::XSD1203);
    EXPECT_TRUE(d.is_error());
    EXPECT_EQ(d.message, budget_message(velmor::compile::kEntryBudget, "substitution group `{urn:t}e4472`"));
    EXPECT_EQ(d.help, "every link of a long chain of attribute groups, derivations or substitution groups holds a "
                      "copy of all before it; shorten the chain");
    EXPECT_EQ(c.s().substitution_groups.at(c.element("e4471")).size(), 4471u);
    EXPECT_TRUE(c.s().substitution_groups.at(c.element("e4472")).empty());
    EXPECT_EQ(c.s().substitution_groups.size(), static_cast<std::size_t>(kLinks - 1));

    // Read the other way round, the first head has every element below it, found without
    // recursion, before the budget runs out.
    const Compiled down(chain(kLinks, [](const std::string& k, const std::string&) {
        return "<xs:element name='e" + k + "'" +
               (k == "0" ? "" : " substitutionGroup='t:e" + std::to_string(std::stoi(k) - 1) + "'") + "/>";
    }));
    ASSERT_EQ(down.c.diagnostics.items.size(), 1u);
    EXPECT_EQ(down.s().substitution_groups.at(down.element("e0")).size(), static_cast<std::size_t>(kLinks - 1));
}

TEST(Hostile, AttributeChainsStopAtTheBudget) {
    // 10,000 links would copy 50 million entries, far past a budget lowered to keep the test
    // small; walks 100,000 links deep are tested above.
    constexpr std::uint64_t kBudget = 1'000'000;
    constexpr int kAttributeLinks = 10'000;
    struct Case {
        const char* name;
        std::function<std::string(const std::string&, const std::string&)> link;
        const char* reached;  // the kind of component the budget runs out at
    };
    const std::string end = std::to_string(kAttributeLinks - 1);
    const std::vector<Case> cases = {
        {"uses inherited along a base chain",
         [&](const std::string& k, const std::string& next) {
             const std::string base = k == end ? "xs:anyType" : "t:T" + next;
             return "<xs:complexType name='T" + k + "'><xs:complexContent><xs:extension base='" + base +
                    "'><xs:attribute name='a" + k + "'/></xs:extension></xs:complexContent></xs:complexType>";
         },
         "type"},
        {"wildcards united along a base chain",
         [&](const std::string& k, const std::string& next) {
             // The last link restricts anyType, so its wildcard is its own.
             const std::string wildcard = "<xs:anyAttribute namespace='urn:n" + k + "'/>";
             if (k == end) return "<xs:complexType name='T" + k + "'>" + wildcard + "</xs:complexType>";
             return "<xs:complexType name='T" + k + "'><xs:complexContent><xs:extension base='t:T" + next + "'>" +
                    wildcard + "</xs:extension></xs:complexContent></xs:complexType>";
         },
         "type"},
        {"attribute groups expanded",
         [&](const std::string& k, const std::string& next) {
             const std::string ref = k == end ? "" : "<xs:attributeGroup ref='t:G" + next + "'/>";
             return "<xs:attributeGroup name='G" + k + "'><xs:attribute name='a" + k + "'/>" + ref +
                    "</xs:attributeGroup>";
         },
         "attribute group"},
    };
    for (const Case& c : cases) {
        const Compiled compiled(chain(kAttributeLinks, c.link), kBudget);
        ASSERT_EQ(compiled.c.diagnostics.items.size(), 1u) << c.name << "\n" << compiled.diagnostics();
        const auto& d = compiled.c.diagnostics.items[0];
        EXPECT_EQ(d.code, DiagCode::XSD1203) << c.name;
        EXPECT_EQ(d.message.rfind(budget_message(kBudget, std::string(c.reached) + " `{urn:t}"), 0), 0u)
            << c.name << ": " << d.message;
        EXPECT_EQ(compiled.s().check(), std::nullopt) << c.name;
    }
}

TEST(Hostile, ExtensionChainsSpendTheParticlesTheyInherit) {
    // Link k extends link k - 1 with one element: its content holds k + 1 positions, and the
    // chain n * n / 2 in all (2 million here), unless what a link inherits is spent from the
    // budget: four entries a position, and one per 64 follow entries the build links. Past it
    // every link has its own element alone.
    constexpr std::uint64_t kBudget = 100'000;
    constexpr int kLinks = 2'000;
    const auto chain_of = [](const std::string& occurs) {
        std::string body;
        for (int k = 0; k < kLinks; ++k) {
            const std::string element =
                "<xs:sequence><xs:element name='e" + std::to_string(k) + "'" + occurs + "/></xs:sequence>";
            body += "<xs:complexType name='T" + std::to_string(k) + "'>" +
                    (k == 0 ? element
                            : "<xs:complexContent><xs:extension base='t:T" + std::to_string(k - 1) + "'>" +
                                  element + "</xs:extension></xs:complexContent>") +
                    "</xs:complexType>";
        }
        return body;
    };
    // Required elements: link k links k entries. Links 1 to 221 take 99,290 entries; link 222
    // would take 895 more. Optional ones: link k links k * (k + 1) / 2 entries, all after it,
    // stored as one run per position, and the budget runs out at link 198.
    const std::vector<std::pair<std::string, std::string>> cases = {{"", "type `{urn:t}T222`"},
                                                                    {" minOccurs='0'", "type `{urn:t}T198`"}};
    for (const auto& [occurs, stop] : cases) {
        const Compiled c(chain_of(occurs), kBudget);
        ASSERT_EQ(c.c.diagnostics.items.size(), 1u) << c.diagnostics();
        EXPECT_EQ(c.c.diagnostics.items[0].message, budget_message(kBudget, stop));
        std::size_t positions = 0;
        std::size_t runs = 0;
        for (const auto& content : c.s().content) {
            if (!content) continue;
            if (const auto* a = std::get_if<velmor::content::Automaton>(&content->model.value)) {
                positions += a->positions.size();
                runs += a->follow.runs.size();
            }
        }
        EXPECT_LE(positions, kBudget / 4 + kLinks + 1) << occurs;
        EXPECT_LE(runs, positions) << occurs;
        EXPECT_EQ(c.s().check(), std::nullopt);
    }

    // Extensions that add nothing copy their base all the same: 1,000 of a 100-element base.
    std::string wide = "<xs:complexType name='B'><xs:sequence>";
    for (int k = 0; k < 100; ++k) wide += "<xs:element name='e" + std::to_string(k) + "'/>";
    wide += "</xs:sequence></xs:complexType>";
    for (int k = 0; k < 1'000; ++k) {
        wide += "<xs:complexType name='X" + std::to_string(k) +
                "'><xs:complexContent><xs:extension base='t:B'/></xs:complexContent></xs:complexType>";
    }
    const Compiled copies(wide, kBudget);
    ASSERT_EQ(copies.c.diagnostics.items.size(), 1u) << copies.diagnostics();
    // X0 to X248 take 99,849 entries, 401 each (400 for the positions, 1 for their 99 follow
    // entries); X249 would take 401 more.
    EXPECT_EQ(copies.c.diagnostics.items[0].message, budget_message(kBudget, "type `{urn:t}X249`"));
}

TEST(Hostile, ScatteredContentModelsSpendTheirRuns) {
    // A repeated choice of n sequences (a_i, b_i?): after a_i come b_i and every a_j, two
    // positions apart, so its 2n follow lists hold some 2n * n runs. Past sixteen runs a position
    // they are spent from the budget: the first type fits, the second would not and has no
    // content. Neither is widened, so the first keeps its exact answers.
    constexpr std::uint64_t kBudget = 100'000;
    std::string members;
    for (int i = 0; i < 200; ++i) {
        members += "<xs:sequence><xs:element name='a" + std::to_string(i) + "'/><xs:element name='b" +
                   std::to_string(i) + "' minOccurs='0'/></xs:sequence>";
    }
    const std::string model = "<xs:choice maxOccurs='unbounded'>" + members + "</xs:choice>";
    const Compiled c("<xs:complexType name='T1'>" + model + "</xs:complexType><xs:complexType name='T2'>" + model +
                         "</xs:complexType>",
                     kBudget);
    ASSERT_EQ(c.c.diagnostics.items.size(), 1u) << c.diagnostics();
    EXPECT_EQ(c.c.diagnostics.items[0].message, budget_message(kBudget, "type `{urn:t}T2`"));
    const auto& first = std::get<velmor::content::Automaton>(c.s().content.at(c.type("T1").value)->model.value);
    EXPECT_FALSE(first.approximate);
    EXPECT_LE(first.follow.runs.size(), kBudget + 16 * first.positions.size());
    EXPECT_TRUE(std::holds_alternative<velmor::content::ContentModel::Empty>(
        c.s().content.at(c.type("T2").value)->model.value));
    EXPECT_EQ(c.s().check(), std::nullopt);

    velmor::content::ContentMatcher m(c.s(), *c.s().content.at(c.type("T1").value));
    const auto local = [&](const char* name) { return *c.s().qname(std::nullopt, name); };
    for (const char* child : {"a3", "b3", "a199", "a0", "b0"}) EXPECT_TRUE(m.step(local(child))) << child;
    EXPECT_FALSE(m.step(local("b1")));
    EXPECT_TRUE(m.model_accepts_end());
}
