// The attribute list of the element being started. Entries are kept when the next element
// starts and reused, so their texts and values keep their memory: a steady stream of elements
// allocates nothing for it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "instance/events.hpp"

namespace velmor::instance {

class AttributeList {
public:
    // Empties the list for the next element, its buffers kept.
    void clear() { count_ = 0; }
    // The next entry, reset but for its buffers' memory.
    AttributePsvi& next() {
        if (count_ == entries_.size()) entries_.emplace_back();
        AttributePsvi& entry = entries_[count_++];
        entry.declaration.reset();
        entry.lexical.clear();
        entry.value.reset();
        entry.from_schema = false;
        return entry;
    }
    std::span<const AttributePsvi> entries() const { return std::span<const AttributePsvi>(entries_.data(), count_); }
    // The entries moved out, for an event that keeps them; leaves the list empty.
    std::vector<AttributePsvi> take();

private:
    std::vector<AttributePsvi> entries_;
    std::size_t count_ = 0;  // the entries of the element: the first `count_`
};

}  // namespace velmor::instance
