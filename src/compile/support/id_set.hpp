// Sets of ids of one arena for the compile passes. Both are dense: a pass asks membership once
// per step it takes, so a byte or a stamp per record beats hashing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::compile {

// The ids whose computation is under way on the current path of a walk.
template <class Id>
class IdSet {
public:
    explicit IdSet(std::size_t size = 0) : members_(size, 0) {}

    // False when the id was there already.
    bool insert(Id id) {
        std::uint8_t& member = members_[id.value];
        if (member != 0) return false;
        member = 1;
        return true;
    }
    void erase(Id id) { members_[id.value] = 0; }
    bool contains(Id id) const { return members_[id.value] != 0; }

private:
    std::vector<std::uint8_t> members_;
};

// A set that a pass empties once per component it works on. Emptying only moves to a new stamp,
// so a pass over N components with a set over M ids costs N + M, not N * M.
template <class Id>
class StampSet {
public:
    explicit StampSet(std::size_t size = 0) : stamps_(size, 0) {}

    void clear() {
        if (++current_ == 0) {
            std::fill(stamps_.begin(), stamps_.end(), 0);
            current_ = 1;
        }
    }
    // False when the id was there already.
    bool insert(Id id) {
        std::uint32_t& stamp = stamps_[id.value];
        if (stamp == current_) return false;
        stamp = current_;
        return true;
    }
    bool contains(Id id) const { return stamps_[id.value] == current_; }

private:
    std::vector<std::uint32_t> stamps_;
    std::uint32_t current_ = 1;
};

}  // namespace velmor::compile
