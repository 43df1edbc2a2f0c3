// Where the lines of a document text begin, for the line numbers of spans. Lines end at line
// feeds only: a file that ends its lines with carriage returns alone is one line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmor::load {

struct LineIndex {
    std::vector<std::uint64_t> starts;  // 0, then the offset after every line feed

    static LineIndex build(std::string_view text);
    // The 1-based line holding the byte at `offset`: how many line starts are at or before it.
    std::uint32_t line(std::uint64_t offset) const;
};

}  // namespace velmor::load
