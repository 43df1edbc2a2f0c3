#include "base/line_index.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmor::load {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();

// Eight bytes at a time: a byte of the word that equals the line feed becomes zero, and its
// high bit is then the only one set in the mask; a multiplication adds the marks up. Every line
// asked for counts up to a block.
std::uint64_t line_feeds(std::string_view piece) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    constexpr std::uint64_t kFeeds = kOnes * '\n';
    std::uint64_t count = 0;
    std::size_t at = 0;
    for (; at + 8 <= piece.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, piece.data() + at, 8);
        word ^= kFeeds;
        const std::uint64_t nonzero = ((word & kLow7) + kLow7) | word;
        count += (((~nonzero & ~kLow7) >> 7) * kOnes) >> 56;
    }
    for (; at < piece.size(); ++at) count += piece[at] == '\n';
    return count;
}

}  // namespace

LineIndex LineIndex::build(std::string_view text) {
    LineIndex index;
    index.text_ = text;
    index.before_.reserve(text.size() / kBlock + 1);
    std::uint64_t seen = 0;
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
        index.before_.push_back(static_cast<std::uint32_t>(std::min(seen, kMost)));
        seen += line_feeds(text.substr(at, kBlock));
    }
    return index;
}

std::uint32_t LineIndex::line(std::uint64_t offset) const {
    offset = std::min<std::uint64_t>(offset, text_.size());
    const std::uint64_t block = offset / kBlock;
    if (block >= before_.size()) {
        // The end of a text whose size is a whole number of blocks, or of the empty text.
        const std::uint64_t last = before_.empty() ? 0 : before_.back();
        const std::uint64_t start = before_.empty() ? 0 : (before_.size() - 1) * kBlock;
        return static_cast<std::uint32_t>(
            std::min(last + line_feeds(text_.substr(start, offset - start)) + 1, kMost));
    }
    const std::uint64_t start = block * kBlock;
    return static_cast<std::uint32_t>(
        std::min(before_[block] + line_feeds(text_.substr(start, offset - start)) + 1, kMost));
}

}  // namespace velmor::load
