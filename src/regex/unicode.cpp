#include "regex/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/immortal.hpp"

namespace velmor::regex {
namespace {

struct CategoryRun {
    std::uint32_t first;
    std::uint8_t category;
};

struct BlockRange {
    std::string_view name;
    std::uint32_t first;
    std::uint32_t last;
};

#include "regex/unicode.inc"

constexpr std::size_t kCategoryCount = std::size(kCategoryNames);

// Each group is the union of the two-letter categories that start with its letter.
constexpr std::string_view kGroupNames[] = {"L", "M", "N", "P", "S", "Z", "C"};
constexpr std::size_t kSetCount = kCategoryCount + std::size(kGroupNames);

struct Block {
    std::string_view name;
    RangeSet set;
};

struct Tables {
    std::array<RangeSet, kSetCount> sets;
    RangeSet word;
    std::vector<Block> blocks;  // in the order of kBlockRanges, by name
};

const Tables& tables() {
    static const Immortal<Tables> built([] {
        Tables t;
        constexpr std::size_t runs = std::size(kCategoryRuns);
        for (std::size_t i = 0; i < runs; ++i) {
            std::uint32_t last = i + 1 < runs ? kCategoryRuns[i + 1].first - 1 : kMaxCodePoint;
            std::uint8_t cat = kCategoryRuns[i].category;
            t.sets[cat].add(kCategoryRuns[i].first, last);
            for (std::size_t g = 0; g < std::size(kGroupNames); ++g) {
                if (kCategoryNames[cat][0] == kGroupNames[g][0]) {
                    t.sets[kCategoryCount + g].add(kCategoryRuns[i].first, last);
                }
            }
        }
        t.word = RangeSet::of(kWordRanges);
        for (const BlockRange& range : kBlockRanges) {
            if (t.blocks.empty() || t.blocks.back().name != range.name) {
                t.blocks.push_back(Block{range.name, RangeSet()});
            }
            t.blocks.back().set.add(range.first, range.last);
        }
        return t;
    }());
    return built.get();
}

}  // namespace

const RangeSet* general_category(std::string_view name) {
    for (std::size_t i = 0; i < kCategoryCount; ++i) {
        if (kCategoryNames[i] == name) return &tables().sets[i];
    }
    for (std::size_t g = 0; g < std::size(kGroupNames); ++g) {
        if (kGroupNames[g] == name) return &tables().sets[kCategoryCount + g];
    }
    return nullptr;
}

const RangeSet* unicode_block(std::string_view name) {
    const std::vector<Block>& blocks = tables().blocks;
    auto found = std::lower_bound(blocks.begin(), blocks.end(), name,
                                  [](const Block& b, std::string_view n) { return b.name < n; });
    return found != blocks.end() && found->name == name ? &found->set : nullptr;
}

const RangeSet& word_set() { return tables().word; }

}  // namespace velmor::regex
