// Where the lines of a document text begin, for the line numbers of spans. Lines end at line
// feeds only: a file that ends its lines with carriage returns alone is one line.
//
// The index keeps one count per block of the text, not one offset per line: a text of nothing
// but line feeds would otherwise take eight times its own size, where this takes a thirty-second. A line asked for costs a count
// of the line feeds in at most one block. The text must outlive the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmor::load {

class LineIndex {
public:
    static constexpr std::size_t kBlock = 128;

    static LineIndex build(std::string_view text);
    // The 1-based line holding the byte at `offset`: one more than the line feeds before it.
    std::uint32_t line(std::uint64_t offset) const;
    std::size_t held_bytes() const { return before_.capacity() * sizeof(std::uint32_t); }

private:
    std::string_view text_;
    std::vector<std::uint32_t> before_;  // line feeds before each block, saturating
};

}  // namespace velmor::load
