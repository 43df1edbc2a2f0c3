// How many child elements a particle can match, from the fewest to the most. Where two groups
// of different compositors, or several members and the one wildcard they replace, are compared,
// their occurrence ranges count different things; the numbers of elements do not, so a derived
// content that can be shorter or longer than every content of its base is refuted by them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compile/restriction/members.hpp"
#include "compile/support/id_set.hpp"
#include "model/model.hpp"

namespace velmor::restriction {

// The fewest and the most child elements; `most` is absent when there is no bound. Both are
// reached by some content the particle matches.
struct Count {
    std::uint64_t least = 0;
    std::optional<std::uint64_t> most;
};

// Counts, remembered per particle and per named group for the whole pass.
class Counts {
public:
    explicit Counts(const model::Schemas& schemas);

    // Absent when it cannot be told: a group that reaches itself, an empty choice (it matches
    // nothing at all, not even the empty content), a reference that never resolved, or nesting
    // deeper than the walk goes.
    std::optional<Count> of(model::ParticleId particle);
    std::optional<Count> of(const Members& members);

private:
    std::optional<Count> particle(model::ParticleId id, unsigned depth);
    std::optional<Count> group(const model::ModelGroup& group, unsigned depth);

    static constexpr unsigned kMaxDepth = 64;
    enum State : std::uint8_t { kUnknown, kKnown, kUntold };

    const model::Schemas& schemas_;
    std::vector<std::uint8_t> state_;  // per particle
    std::vector<Count> known_;         // per particle, when kKnown
    compile::IdSet<model::GroupId> open_;
};

// Why a derived count reaches outside the base's, or nothing when it stays within it.
std::optional<std::string> count_outside(const Count& derived, const Count& base);

}  // namespace velmor::restriction
