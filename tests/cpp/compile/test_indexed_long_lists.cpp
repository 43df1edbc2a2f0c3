// The indexed matcher against the plain scan on random models whose follow lists run long: a
// repeated group of many optional particles, element names drawn from a few (so several
// candidates take one child), wildcards of every kind among them, some particles counted. Long
// lists are read run by run from the index, and every step must take the same positions in the
// same order, note the same element and the same wildcard as the scan of the list does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compile/content/index.hpp"
#include "compile/content/matcher.hpp"
#include "compiled.hpp"

namespace velmor::content {
namespace {

constexpr int kModels = 60;
constexpr int kWalks = 40;
constexpr int kChildren = 12;
const std::vector<std::string> kNames = {"a", "b", "c", "d"};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    std::string model() {
        std::string members;
        const int count = pick(30, 60);
        for (int i = 0; i < count; ++i) members += particle();
        const char* group = pick(0, 1) ? "sequence" : "choice";
        return std::string("<xs:") + group + " maxOccurs='" + (pick(0, 3) ? "unbounded" : "2") + "'>" + members +
               "</xs:" + group + ">";
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    std::string occurs() {
        static const char* const kMax[] = {"1", "2", "unbounded", "70"};
        return " minOccurs='" + std::to_string(pick(0, 7) ? 0 : 1) + "' maxOccurs='" + kMax[pick(0, 3)] + "'";
    }

    std::string particle() {
        switch (pick(0, 5)) {
            case 0: {
                static const char* const kNamespaces[] = {"##any", "##other", "##local", "urn:t", "##targetNamespace"};
                static const char* const kProcess[] = {"strict", "lax", "skip"};
                return std::string("<xs:any namespace='") + kNamespaces[pick(0, 4)] + "' processContents='" +
                       kProcess[pick(0, 2)] + "'" + occurs() + "/>";
            }
            case 1: {
                std::string inner;
                for (int i = pick(2, 3); i > 0; --i) inner += element();
                return "<xs:sequence" + occurs() + ">" + inner + "</xs:sequence>";
            }
            default:
                return element();
        }
    }

    std::string element() {
        return "<xs:element name='" + kNames[pick(0, 3)] + "' type='xs:string'" + occurs() + "/>";
    }

    std::mt19937 random_;
};

struct Outcome {
    bool taken;
    std::vector<std::uint32_t> current;
    std::optional<model::ElementId> element;
    std::uint8_t wildcard;
    bool may_end;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome step(ContentMatcher& m, const testing::Compiled& c, const std::string& child) {
    const bool taken = child == "x" ? m.step_foreign("urn:other", "x")
                       : child == "y" ? m.step_foreign(std::nullopt, "y")
                                      : m.step(c.q(child));
    return Outcome{taken, std::vector<std::uint32_t>(m.current().begin(), m.current().end()), m.matched_element(),
                   m.wildcard_process(), m.model_accepts_end()};
}

TEST(IndexedLongLists, TakeWhatTheScanTakesInItsOrder) {
    Generator generator(1215);
    std::mt19937 random(20261215);
    std::vector<std::string> children = kNames;
    children.insert(children.end(), {"x", "y"});
    std::size_t long_lists = 0;
    for (int n = 0; n < kModels; ++n) {
        const std::string schema = "<xs:complexType name='T'>" + generator.model() + "</xs:complexType>";
        for (const load::Version version : {load::Version::Xsd10, load::Version::Xsd11}) {
            // Models that break Unique Particle Attribution are built all the same.
            const testing::Compiled c(schema, false, version, "elementFormDefault='qualified'");
            const Content& content = *c.s().content.at(c.type("T").value);
            const auto* automaton = std::get_if<Automaton>(&content.model.value);
            ASSERT_NE(automaton, nullptr) << schema;
            for (const FollowList list : automaton->follow) {
                long_lists += list.size() > 16 && list.runs().size() * 4 <= list.size();
            }
            const ContentIndex index(c.s(), content);
            for (int walk = 0; walk < kWalks; ++walk) {
                ContentMatcher plain(c.s(), content);
                ContentMatcher indexed(c.s(), content, &index);
                std::string trail;
                for (int k = 0; k < kChildren; ++k) {
                    const std::string& child = children[std::uniform_int_distribution<std::size_t>(0, 5)(random)];
                    trail += " " + child;
                    const Outcome scanned = step(plain, c, child);
                    ASSERT_TRUE(step(indexed, c, child) == scanned) << schema << "\nchildren:" << trail;
                }
            }
        }
    }
    // The models do reach the lists read run by run: long, in runs of four or more on average.
    EXPECT_GT(long_lists, 1000u);
}

}  // namespace
}  // namespace velmor::content
