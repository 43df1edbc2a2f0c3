// The parts a run coordinates, driven directly: the diagnostic budget and the `xsi:type` judge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assess_util.hpp"
#include "instance/diagnostic_budget.hpp"
#include "instance/xsi_judge.hpp"

using namespace velmor;
using namespace velmor::instance;
using diagnostics::DiagCode;

namespace {

// "line message" per diagnostic of a closed budget.
std::vector<std::string> readings(std::vector<diagnostics::Diagnostic> found) {
    std::vector<std::string> out;
    for (const diagnostics::Diagnostic& d : found) {
        out.push_back(std::to_string(d.spans.empty() ? 0 : d.spans[0].line) + " " + d.message);
    }
    return out;
}

}  // namespace

TEST(DiagnosticBudget, KeepsAllButTheLastPlaceWholeAndCountsTheRest) {
    struct Case {
        std::uint32_t limit;
        int errors;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {3, 2, {"1 e1", "2 e2"}},
        // One past the kept ones is still kept whole.
        {3, 3, {"1 e1", "2 e2", "3 e3"}},
        {3, 5, {"1 e1", "2 e2", "5 3 more problems were found and not kept; a run keeps 3 diagnostics"}},
        // With a limit of 1 the first problem is kept whole all the same, the count after it.
        {1, 1, {"1 e1"}},
        {1, 3, {"1 e1", "3 2 more problems were found and not kept; a run keeps 2 diagnostics"}},
    };
    for (const Case& c : cases) {
        DiagnosticBudget budget("d.xml", c.limit);
        for (int i = 1; i <= c.errors; ++i) {
            budget.error(DiagCode::XSD2002, static_cast<std::uint32_t>(i), "e" + std::to_string(i));
        }
        EXPECT_EQ(readings(budget.close()), c.expected) << c.limit << " " << c.errors;
    }
}

TEST(DiagnosticBudget, AReportIsRewrittenOnlyWhileItStandsWhole) {
    DiagnosticBudget budget("d.xml", 3);
    const std::size_t kept = budget.report_placed(DiagCode::XSD2003, 1, "first");
    EXPECT_EQ(kept, 0u);
    budget.error(DiagCode::XSD2002, 2, "second");
    const std::size_t held = budget.report_placed(DiagCode::XSD2003, 3, "held back");
    EXPECT_EQ(held, DiagnosticBudget::kHeldBack);
    ASSERT_NE(budget.at(held), nullptr);
    budget.at(held)->message = "held back, rewritten";
    EXPECT_EQ(budget.report_placed(DiagCode::XSD2003, 4, "counted"), DiagnosticBudget::kNoPlace);
    // Once another came past the kept ones, the held one is only a count.
    EXPECT_EQ(budget.at(held), nullptr);
    EXPECT_EQ(budget.report(DiagCode::XSD2003, 5, "counted too"), nullptr);
    ASSERT_NE(budget.at(kept), nullptr);
    budget.at(kept)->message = "first, rewritten";
    EXPECT_EQ(readings(budget.close()),
              (std::vector<std::string>{"1 first, rewritten", "2 second",
                                        "5 3 more problems were found and not kept; a run keeps 3 diagnostics"}));
}

TEST(DiagnosticBudget, ManyAtOnceAreCountedPastTheKeptOnes) {
    DiagnosticBudget budget("d.xml", 3);
    budget.errors(DiagCode::XSD2004, 7, "dup", 1000);
    EXPECT_EQ(budget.kept().size(), 2u);
    EXPECT_EQ(budget.not_kept(), 998u);
    EXPECT_EQ(readings(budget.close()),
              (std::vector<std::string>{"7 dup", "7 dup",
                                        "7 998 more problems were found and not kept; a run keeps 3 diagnostics"}));
}

TEST(XsiJudge, NamesTheTypeOrSaysWhyItMayNotStand) {
    const auto schemas = velmor::testing::compiled(velmor::testing::no_namespace_schema(
        "<xs:simpleType name='base'><xs:restriction base='xs:string'/></xs:simpleType>"
        "<xs:simpleType name='narrow'><xs:restriction base='base'><xs:maxLength value='3'/></xs:restriction>"
        "</xs:simpleType>"
        "<xs:simpleType name='other'><xs:restriction base='xs:int'/></xs:simpleType>"
        "<xs:element name='open' type='base'/>"
        "<xs:element name='closed' type='base' block='restriction'/>"));
    const model::ElementId open = schemas->symbols.elements.at(*schemas->qname(std::nullopt, "open"));
    const model::ElementId closed = schemas->symbols.elements.at(*schemas->qname(std::nullopt, "closed"));
    const model::TypeId base = schemas->elements[open].type;
    const values::NoNamespaces none;
    struct Case {
        const char* value;
        model::ElementId declaration;
        const char* refusal;  // empty when the type may stand
        bool names_a_type;
    };
    const Case cases[] = {
        {" narrow ", open, "", true},
        {"narrow", closed, "`xsi:type` names `narrow`, which is blocked from substituting here", true},
        {"other", open, "`xsi:type` names `other`, which is not derived from the declared type", true},
        {"missing", open, "`xsi:type` names an unknown type `missing`", false},
        {"p:narrow", open, "`xsi:type` uses the prefix `p`, which is not bound here", false},
    };
    XsiJudge judge(*schemas);
    for (const Case& c : cases) {
        std::string refusal;
        const std::optional<model::TypeId> named = judge.judge(c.value, base, c.declaration, none, refusal);
        EXPECT_EQ(named.has_value(), std::string(c.refusal).empty()) << c.value;
        EXPECT_EQ(refusal, c.refusal) << c.value;
        EXPECT_EQ(judge.named_type(c.value, none).has_value(), c.names_a_type) << c.value;
    }
    // The same questions again are answered from what the judge remembers.
    const std::uint64_t asked = judge.questions();
    const model::TypeId narrow = *judge.named_type("narrow", none);
    EXPECT_TRUE(judge.may_stand_for(narrow, open));
    EXPECT_FALSE(judge.may_stand_for(narrow, closed));
    EXPECT_EQ(judge.questions(), asked);
}
