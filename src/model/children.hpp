// Which element declarations may appear directly inside a complex type, whether each may repeat
// there and whether some valid content leaves it out, read off the compiled content model.
#pragma once

#include <cstdint>
#include <vector>

#include "model/content_records.hpp"
#include "model/ids.hpp"

namespace velmor::content {

struct Child {
    model::ElementId element;
    bool repeats = false;   // it may appear here more than once
    bool optional = false;  // it may be left out
    friend bool operator==(const Child&, const Child&) = default;
};

// Per position, whether it lies on a cycle of the follow graph. An entry that only leads a
// counted term of bounded max to its next occurrence stands for copies and makes no cycle.
std::vector<bool> positions_on_a_cycle(const Automaton& automaton);

// The children that every accepted content holds: `bits` has one row of `words` 64-bit words per
// position, with the bit of the position's own child set; bit j of the result set means child j
// occurs on every path from an initial to a final position.
std::vector<std::uint64_t> required_children(const Automaton& automaton, const std::vector<std::uint64_t>& bits,
                                             std::size_t words);

}  // namespace velmor::content
