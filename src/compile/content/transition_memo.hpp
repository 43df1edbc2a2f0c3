// Steps a content matcher already took from a large set of automaton positions. A long run of
// children over a big model (one whose bounds were cut down and made approximate, say) would
// otherwise walk every follow list of thousands of current positions for each child; with the
// memo a repeated step costs one lookup. The answers are those the walk gave, in its order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/names.hpp"
#include "model/ids.hpp"

namespace velmor::content {

class TransitionMemo {
public:
    // Smaller sets are cheaper to walk than to look up.
    static constexpr std::size_t kMinPositions = 32;

    struct Step {
        std::uint32_t to;  // a state of this memo
        std::optional<model::ElementId> element;
        std::uint8_t wildcard_process;
    };

    // Forgets every state and step, keeping the buffers.
    void clear() {
        state_count_ = 0;
        steps_.clear();
    }

    // The state holding exactly these positions in this order, remembered now when it is new and
    // there is room; absent when there is none.
    std::optional<std::uint32_t> state_of(std::span<const std::uint32_t> positions) {
        for (std::uint32_t s = 0; s < state_count_; ++s) {
            const std::vector<std::uint32_t>& held = states_[s];
            if (held.size() == positions.size() && std::equal(held.begin(), held.end(), positions.begin())) return s;
        }
        if (state_count_ == kMaxStates) return std::nullopt;
        if (states_.size() == state_count_) states_.emplace_back();
        states_[state_count_].assign(positions.begin(), positions.end());
        return state_count_++;
    }

    std::span<const std::uint32_t> positions(std::uint32_t state) const { return states_[state]; }

    const Step* find(std::uint32_t from, const names::QName& name) const {
        for (const Edge& edge : steps_) {
            if (edge.from == from && edge.name == name) return &edge.step;
        }
        return nullptr;
    }

    void remember(std::uint32_t from, const names::QName& name, const Step& step) {
        if (steps_.size() < kMaxSteps) steps_.push_back(Edge{from, name, step});
    }

private:
    static constexpr std::uint32_t kMaxStates = 16;
    static constexpr std::size_t kMaxSteps = 64;

    struct Edge {
        std::uint32_t from;
        names::QName name;
        Step step;
    };

    std::vector<std::vector<std::uint32_t>> states_;
    std::uint32_t state_count_ = 0;
    std::vector<Edge> steps_;
};

}  // namespace velmor::content
