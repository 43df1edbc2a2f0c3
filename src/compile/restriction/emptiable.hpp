// Whether a particle can match nothing, remembered per particle for the whole pass: named groups
// shared by many references are looked into once.
#pragma once

#include <cstdint>
#include <vector>

#include "compile/restriction/members.hpp"
#include "model/model.hpp"

namespace velmor::restriction {

class Emptiable {
public:
    explicit Emptiable(const model::Schemas& schemas);

    // True when `min_occurs` is 0; for a group, when any member of a choice is, or every member
    // of a sequence or an all group. A group reached again inside itself counts as emptiable
    // there, which can only spare a refusal, never make one.
    bool is_emptiable(model::ParticleId particle);

private:
    enum State : std::uint8_t { kUnknown, kOpen, kNo, kYes };
    struct Frame {
        model::ParticleId particle;
        const model::ModelGroup* group;  // as written: emptiability needs no groups taken away
        std::size_t next = 0;
    };

    // The answer without looking at members, or kUnknown for a group.
    State immediate(model::ParticleId particle) const;

    const model::Schemas& schemas_;
    std::vector<std::uint8_t> state_;  // per particle
    std::vector<Frame> stack_;
};

}  // namespace velmor::restriction
