// Counted content against unrolled content: the same particles built with copies (exact for
// small bounds) and with counters (what large bounds get) must take the same children, so random
// small models are built both ways and stepped through the same random child lists.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compile/compiled.hpp"
#include "compile/content/build.hpp"
#include "compile/matcher_trace.hpp"

using namespace velmor;
using content::Automaton;
using content::Content;
using velmor::testing::Compiled;

namespace {

constexpr const char* kNames[] = {"a", "b", "c"};
constexpr std::pair<const char*, const char*> kRanges[] = {
    {"1", "1"}, {"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "2"}, {"2", "unbounded"}, {"0", "unbounded"}, {"3", "3"},
};

class Models {
public:
    explicit Models(std::uint32_t seed) : random_(seed) {}

    std::string particle(int depth) {
        const auto& [min, max] = kRanges[pick(std::size(kRanges))];
        const std::string occurs = std::string(" minOccurs='") + min + "' maxOccurs='" + max + "'";
        if (depth == 0 || pick(3) == 0) return std::string("<xs:element name='") + kNames[pick(3)] + "'" + occurs + "/>";
        const char* compositor = pick(2) ? "sequence" : "choice";
        std::string out = std::string("<xs:") + compositor + occurs + ">";
        for (std::size_t i = 0, n = 1 + pick(3); i < n; ++i) out += particle(depth - 1);
        return out + "</xs:" + compositor + ">";
    }

    std::string children() {
        std::string out;
        for (std::size_t i = 0, n = pick(9); i < n; ++i) out += std::string(kNames[pick(3)]) + " ";
        return out;
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    std::mt19937 random_;
};

bool accepts_all(const std::string& trace) { return trace.find('!') == std::string::npos && trace.back() == '$'; }

}  // namespace

TEST(CountedAgainstUnrolled, RandomModelsTakeTheSameChildren) {
    Models models(20261215);
    int exact = 0;
    for (int model = 0; model < 400; ++model) {
        const std::string top = models.particle(3);
        const Compiled c("<xs:complexType name='T'><xs:sequence>" + top + "</xs:sequence></xs:complexType>");
        const Content& unrolled = *c.s().content.at(c.type("T").value);
        const Content counted = content::build_content_of(c.s(), c.type("T"), load::Version::Xsd10, 1);
        // Where the copies are ambiguous (an attribution finding) or the counters had to widen
        // (a counted particle inside another), counting may only take more, never less.
        const bool deterministic = c.diagnostics().find("XSD1304") == std::string::npos &&
                                   !std::get<Automaton>(counted.model.value).approximate;
        exact += deterministic;
        for (int list = 0; list < 40; ++list) {
            const std::string children = models.children();
            const std::string want = velmor::testing::trace(c.s(), unrolled, children);
            const std::string got = velmor::testing::trace(c.s(), counted, children);
            if (deterministic) {
                ASSERT_EQ(got, want) << top << "\n" << children;
            } else if (accepts_all(want)) {
                ASSERT_TRUE(accepts_all(got)) << top << "\n" << children << "\n" << got;
            }
            // Recovery from a refused child must stay sound on counted content too.
            velmor::testing::trace(c.s(), counted, children, true);
        }
    }
    // Most random models are deterministic: the comparison is mostly exact.
    EXPECT_GT(exact, 100);
}
