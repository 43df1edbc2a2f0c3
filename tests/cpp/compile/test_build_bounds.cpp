// What a content index and the rest of a build may cost, counted by the code: an index stays
// linear in the model it derives from even where one position carries thousands of elements,
// a type's first index is built without holding up any other type's, a build told to stop
// publishes nothing, the types built after the budget ran out each take a fixed amount of work,
// the lists the budget pays for hold no more than it paid, and the restriction check's walks
// over two contents are paid from the budget too and hear a stop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compile/content/build.hpp"
#include "compile/content/index.hpp"
#include "compile/content/matcher.hpp"
#include "compile/restriction/checks.hpp"
#include "compile/restriction/contents.hpp"
#include "compile/support/budget.hpp"
#include "compiled.hpp"
#include "counting_poll.hpp"

namespace velmor::content {
namespace {

using testing::Compiled;

std::string pairs(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += "<xs:sequence><xs:element name='a" + std::to_string(i) + "'/><xs:element name='b" + std::to_string(i) +
               "' minOccurs='0'/></xs:sequence>";
    }
    return out;
}

// A head with `members` substitutes, and type Big: a repeated choice of the head and `n` pairs
// (a_i, b_i?). After a_i come b_i, the head and every a_j: each a_i has a follow list of its own,
// scattered over every other position, and each holds the head's position with all its names.
// Type Small has one child.
std::string head_among_pairs(int n, int members) {
    std::string body = "<xs:element name='h'/>";
    for (int k = 0; k < members; ++k) body += "<xs:element name='m" + std::to_string(k) + "' substitutionGroup='t:h'/>";
    body += "<xs:complexType name='Big'><xs:choice maxOccurs='unbounded'><xs:element ref='t:h'/>" + pairs(n) +
            "</xs:choice></xs:complexType>";
    body += "<xs:complexType name='Small'><xs:sequence><xs:element name='s'/></xs:sequence></xs:complexType>";
    return body;
}

// The names of the positions and the runs of the follow lists: what the model holds.
std::uint64_t model_entries(const Automaton& automaton) {
    std::uint64_t entries = automaton.follow.runs.size() + automaton.initial.size();
    for (const Position& p : automaton.positions) entries += 1 + p.elements.size();
    return entries;
}

TEST(BuildBounds, AnIndexIsLinearInItsModel) {
    constexpr int kPairs = 64;
    constexpr int kMembers = 2000;
    const Compiled c(head_among_pairs(kPairs, kMembers));
    const Content& content = *c.s().content[c.type("Big").value];
    const auto& automaton = std::get<Automaton>(content.model.value);
    ASSERT_EQ(automaton.positions.size(), 2u * kPairs + 1);
    const std::uint64_t entries = model_entries(automaton);
    // Each a_i's list as a root of its own would copy the head's 2,001 names, and finding them
    // once per list went through the head's elements pair by pair: 64 lists of 2 million
    // comparisons, where the model holds some 10,000 entries.
    const ContentIndex index(c.s(), content);
    ASSERT_TRUE(index.complete());
    EXPECT_LE(index.hit_count(), 20 * entries);
    EXPECT_LE(index.work(), 32 * entries);
    EXPECT_LE(index.bytes(), 20 * sizeof(ContentIndex::Hit) * entries + 64 * entries);

    // The answers of a scan of the lists, whichever way each list is read.
    ContentMatcher indexed(c.s(), content, &index);
    ContentMatcher scanned(c.s(), content);
    // The pairs are local elements, the head and its members global ones.
    const auto name = [&](const std::string& local) {
        return local[0] == 'a' || local[0] == 'b' ? *c.s().qname(std::nullopt, local) : c.q(local);
    };
    const std::vector<std::string> children = {"a3", "b3", "m17", "a63", "h", "m1999", "a0", "b0", "b1", "a1"};
    std::size_t taken_count = 0;
    for (const std::string& child : children) {
        const bool taken = scanned.step(name(child));
        EXPECT_EQ(indexed.step(name(child)), taken) << child;
        taken_count += taken;
        const auto now = [](const ContentMatcher& m) {
            return std::vector<std::uint32_t>(m.current().begin(), m.current().end());
        };
        EXPECT_EQ(now(indexed), now(scanned)) << child;
        if (!taken) break;
    }
    // All but b1 after b0.
    EXPECT_EQ(taken_count, 8u);
}

// A poll that, asked for the first time, tells the test it was reached and waits until the test
// lets it go: the thread that asks is then inside the work that ticks, and stays there.
struct Gate final : interrupt::Poll {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;

    bool stop() override {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return false;
    }
    void wait_reached() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return reached; });
    }
    void release() {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(BuildBounds, ASmallTypesFirstIndexDoesNotWaitForALargeOne) {
    const Compiled c(head_among_pairs(64, 2000));
    const auto indexes = ContentIndexes::of(std::make_shared<const model::Schemas>(c.s()));
    Gate gate;
    const ContentIndex* big = nullptr;
    std::thread builder([&] {
        interrupt::Scope scope(gate);
        big = indexes->get(c.type("Big"));
    });
    // The builder is now in the middle of Big's index, and stays there until released: a lock
    // over the whole set would leave this thread waiting on it for good.
    gate.wait_reached();
    EXPECT_EQ(indexes->built(), 0u);
    // One more thread asks for Big meanwhile: it gets the builder's index, not one of its own.
    const ContentIndex* big_too = nullptr;
    std::thread second([&] { big_too = indexes->get(c.type("Big")); });
    const ContentIndex* small = indexes->get(c.type("Small"));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(indexes->built(), 1u);
    ContentMatcher m(c.s(), *c.s().content[c.type("Small").value], small);
    EXPECT_TRUE(m.step(*c.s().qname(std::nullopt, "s")));
    gate.release();
    builder.join();
    second.join();
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big_too, big);
    EXPECT_EQ(indexes->get(c.type("Big")), big);
    EXPECT_EQ(indexes->built(), 2u);
}

TEST(BuildBounds, AnIndexBuildToldToStopPublishesNothing) {
    const Compiled c(head_among_pairs(64, 2000));
    const auto indexes = ContentIndexes::of(std::make_shared<const model::Schemas>(c.s()));
    {
        testing::CountingPoll stopping(1);
        interrupt::Scope scope(stopping);
        // Too small to ask the poll at all.
        EXPECT_NE(indexes->get(c.type("Small")), nullptr);
        EXPECT_EQ(stopping.asked, 0u);
        EXPECT_EQ(indexes->get(c.type("Big")), nullptr);
        EXPECT_EQ(stopping.asked, 1u);
    }
    EXPECT_EQ(indexes->built(), 1u);
    const ContentIndex* big = indexes->get(c.type("Big"));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->complete());
    EXPECT_EQ(indexes->built(), 2u);
    // Built once more, and only once.
    EXPECT_EQ(indexes->get(c.type("Big")), big);
}

// Builds the contents of `c` again, with a budget of `limit` entries that is already spent when
// `spent` says so.
Built rebuild(const Compiled& c, std::uint64_t limit, bool spent) {
    model::Schemas schemas = c.s();
    schemas.content.clear();
    diagnostics::Diagnostics out;
    compile::Budget budget(out, limit);
    if (spent) {
        EXPECT_FALSE(budget.spend(limit + 1, [] { return std::pair{std::string("the test"), diagnostics::Span{}}; }));
    }
    return build_all(schemas, false, load::Version::Xsd10, budget);
}

TEST(BuildBounds, TypesPastTheBudgetTakeAFixedAmountOfWorkEach) {
    // Eight types referencing one repeated choice of 512 pairs (a_i, b_i?): each of its 1,024
    // positions links to the 512 a_j, half a million entries a type. Past the budget each type
    // stops at its allowance and is left without content, as a scattered one is.
    constexpr int kTypes = 8;
    std::string body = "<xs:group name='G'><xs:choice>" + pairs(512) + "</xs:choice></xs:group>";
    for (int k = 0; k < kTypes; ++k) {
        body += "<xs:complexType name='T" + std::to_string(k) +
                "'><xs:sequence maxOccurs='unbounded'><xs:group ref='t:G'/></xs:sequence></xs:complexType>";
    }
    body += "<xs:complexType name='Small'><xs:sequence><xs:element name='s'/></xs:sequence></xs:complexType>";
    const Compiled c(body, std::uint64_t{100'000'000});
    ASSERT_EQ(c.c.diagnostics.items.size(), 0u) << c.diagnostics();

    // Within the budget: the same model, in full, for every type.
    const Built whole = rebuild(c, 100'000'000, false);
    EXPECT_GT(whole.work, kTypes * kPastBudgetWork);
    EXPECT_EQ(whole.content[c.type("T5").value], c.s().content[c.type("T5").value]);

    const Built past = rebuild(c, 100'000'000, true);
    EXPECT_LE(past.work, (kTypes + 1) * kPastBudgetWork);
    for (int k = 0; k < kTypes; ++k) {
        const auto& content = past.content[c.type("T" + std::to_string(k)).value];
        ASSERT_TRUE(content.has_value());
        EXPECT_TRUE(std::holds_alternative<ContentModel::Empty>(content->model.value)) << k;
    }
    // A small model still gets its own content in full.
    EXPECT_EQ(past.content[c.type("Small").value], c.s().content[c.type("Small").value]);
}

}  // namespace
}  // namespace velmor::content

namespace velmor::compile {
namespace {

using testing::Compiled;

// The bytes the attribute uses of every type and attribute group hold.
std::size_t use_bytes(const Compiled& c) {
    std::size_t bytes = 0;
    for (const model::TypeDefinition& t : c.s().types.items()) {
        if (t.is_complex()) bytes += t.complex().attribute_uses.capacity() * sizeof(model::AttributeUse);
    }
    for (const model::AttributeGroupDef& g : c.s().attribute_groups.items()) {
        bytes += g.attribute_uses.capacity() * sizeof(model::AttributeUse);
    }
    return bytes;
}

TEST(BuildBounds, TheListsTheBudgetPaysForHoldNoMoreThanItPaid) {
    // Chains of 1,000 links whose link k holds the uses after it, half a million in all: the
    // lists hold what they were paid for, not the spare room of lists grown by appending.
    constexpr int kLinks = 1'000;
    struct Case {
        const char* name;
        std::string (*link)(int k, int links);
        std::size_t copies;  // of the chain's entries: in groups, and again in types
    };
    const std::vector<Case> cases = {
        {"uses inherited along a base chain",
         [](int k, int links) {
             const std::string base = k == links - 1 ? "xs:anyType" : "t:T" + std::to_string(k + 1);
             return "<xs:complexType name='T" + std::to_string(k) + "'><xs:complexContent><xs:extension base='" +
                    base + "'><xs:attribute name='a" + std::to_string(k) +
                    "'/></xs:extension></xs:complexContent></xs:complexType>";
         },
         1},
        {"attribute groups expanded",
         [](int k, int links) {
             const std::string ref =
                 k == links - 1 ? "" : "<xs:attributeGroup ref='t:G" + std::to_string(k + 1) + "'/>";
             return "<xs:attributeGroup name='G" + std::to_string(k) + "'><xs:attribute name='a" +
                    std::to_string(k) + "'/>" + ref + "</xs:attributeGroup>";
         },
         1},
        {"attribute groups merged into types",
         [](int k, int links) {
             const std::string ref =
                 k == links - 1 ? "" : "<xs:attributeGroup ref='t:G" + std::to_string(k + 1) + "'/>";
             return "<xs:attributeGroup name='G" + std::to_string(k) + "'><xs:attribute name='a" +
                    std::to_string(k) + "'/>" + ref + "</xs:attributeGroup><xs:complexType name='T" +
                    std::to_string(k) + "'><xs:attributeGroup ref='t:G" + std::to_string(k) +
                    "'/><xs:attribute name='own'/></xs:complexType>";
         },
         2},
    };
    for (const Case& test : cases) {
        std::string body;
        std::size_t entries = 0;
        for (int k = 0; k < kLinks; ++k) {
            body += test.link(k, kLinks);
            entries += static_cast<std::size_t>(kLinks - k);
        }
        const Compiled c(body, compile::kEntryBudget);
        ASSERT_EQ(c.c.diagnostics.items.size(), 0u) << test.name << "\n" << c.diagnostics();
        EXPECT_LE(use_bytes(c), (test.copies * entries + 2 * kLinks) * sizeof(model::AttributeUse)) << test.name;
    }
}

// Types whose restriction is judged by walking the pairs of states both contents reach: each an
// all group of six members occurring up to three times, restricting a repeated choice of the
// same members, which the walk decides after some thousands of pairs.
std::string walked_restrictions(int types) {
    std::string body;
    for (int t = 0; t < types; ++t) {
        std::string base;
        std::string derived;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "<xs:element name='m" + std::to_string(i) + "' minOccurs='0'";
            base += name + "/>";
            derived += name + " maxOccurs='3'/>";
        }
        body += "<xs:complexType name='B" + std::to_string(t) + "'><xs:choice minOccurs='0' maxOccurs='unbounded'>" +
                base + "</xs:choice></xs:complexType><xs:complexType name='D" + std::to_string(t) +
                "'><xs:complexContent><xs:restriction base='t:B" + std::to_string(t) + "'><xs:all>" + derived +
                "</xs:all></xs:restriction></xs:complexContent></xs:complexType>";
    }
    return body;
}

// The restriction check alone over `c`, with a budget of `limit` entries; its diagnostics.
std::string check_restrictions(const Compiled& c, std::uint64_t limit, std::uint64_t* spent = nullptr) {
    diagnostics::Diagnostics out;
    Budget budget(out, limit);
    restriction::check_all(c.s(), false, budget, out);
    if (spent != nullptr) *spent = budget.spent();
    std::string lines;
    for (const diagnostics::Diagnostic& d : out.items) {
        lines += std::string(diagnostics::severity_text(d.severity)) + " " + d.message + "\n";
    }
    return lines;
}

TEST(BuildBounds, WalksOverTwoContentsArePaidFromTheBudget) {
    const Compiled c(walked_restrictions(3), false, load::Version::Xsd11);
    ASSERT_EQ(c.diagnostics(), "");
    std::uint64_t walked = 0;
    EXPECT_EQ(check_restrictions(c, kEntryBudget, &walked), "");
    EXPECT_GT(walked, 3u * 4096);
    // What all three walks took fits exactly; one entry less and the last walk runs out, which
    // leaves that type undecided as the walk's own limit does, with no error.
    std::uint64_t spent = 0;
    EXPECT_EQ(check_restrictions(c, walked, &spent), "");
    EXPECT_EQ(spent, walked);
    EXPECT_EQ(check_restrictions(c, walked - 1, &spent),
              "warning whether `{urn:t}D2` restricts its base was not decided: the derived content is an all group "
              "of repeated or many members\n");
    EXPECT_LE(spent, walked - 1);
}

// A walk that takes many steps for each pair it meets: a counted wildcard restricting a repeated
// choice of `names` names and a wildcard, where every pair tries each name. It meets about
// `count` pairs and takes about `count` * `names` steps.
std::string wildcard_restricting_many_names(int names, int count) {
    std::string choice;
    for (int i = 0; i < names; ++i) choice += "<xs:element name='a" + std::to_string(i) + "'/>";
    return "<xs:complexType name='B'><xs:choice minOccurs='0' maxOccurs='unbounded'>" + choice +
           "<xs:any namespace='##other' processContents='lax'/></xs:choice></xs:complexType>"
           "<xs:complexType name='D'><xs:complexContent><xs:restriction base='t:B'><xs:sequence>"
           "<xs:any namespace='##other' processContents='lax' minOccurs='0' maxOccurs='" +
           std::to_string(count) + "'/></xs:sequence></xs:restriction></xs:complexContent></xs:complexType>";
}

TEST(BuildBounds, AWalkPaysForItsStepsNotOnlyItsPairs) {
    constexpr std::uint64_t kNames = 200;
    constexpr std::uint64_t kCount = 50;
    const Compiled c(wildcard_restricting_many_names(kNames, kCount), false, load::Version::Xsd11);
    ASSERT_EQ(c.diagnostics(), "");
    const auto walk = [&](std::uint64_t limit, std::uint64_t& spent) {
        diagnostics::Diagnostics out;
        Budget budget(out, limit);
        restriction::TypeDerivation types(c.s());
        restriction::LanguageAnswer answer = restriction::contents_included(c.s(), c.type("D"), c.type("B"), types, budget);
        spent = budget.spent();
        return answer;
    };
    std::uint64_t spent = 0;
    EXPECT_EQ(walk(kEntryBudget, spent).kind, restriction::LanguageAnswer::Kind::Included);
    EXPECT_GE(spent, kNames * kCount);
    // A budget that holds every pair met but not the names looked at from each: undecided.
    const restriction::LanguageAnswer short_of = walk(10 * kCount, spent);
    EXPECT_EQ(short_of.kind, restriction::LanguageAnswer::Kind::Unknown);
    EXPECT_TRUE(short_of.limit);
    EXPECT_LE(spent, 10 * kCount);
}

TEST(BuildBounds, AWalkOverTwoContentsHearsAStop) {
    const Compiled c(walked_restrictions(3), false, load::Version::Xsd11);
    std::uint64_t walked = 0;
    {
        testing::CountingPoll never;
        const interrupt::Scope scope(never);
        EXPECT_EQ(check_restrictions(c, kEntryBudget, &walked), "");
        EXPECT_GT(never.asked, 3u);
    }
    // Told to stop at the first poll, the first walk ends there and no other type is walked.
    testing::CountingPoll stopping(1);
    const interrupt::Scope scope(stopping);
    std::uint64_t spent = 0;
    check_restrictions(c, kEntryBudget, &spent);
    EXPECT_EQ(stopping.asked, 1u);
    EXPECT_TRUE(interrupt::counter().stopped());
    EXPECT_LT(spent, walked / 3);
}

}  // namespace
}  // namespace velmor::compile
