#include "compile/restriction/emptiable.hpp"

#include <utility>

namespace velmor::restriction {

Emptiable::Emptiable(const model::Schemas& schemas) : schemas_(schemas), state_(schemas.particles.size(), kUnknown) {}

Emptiable::State Emptiable::immediate(model::ParticleId particle) const {
    if (schemas_.particles.at(particle).min_occurs == 0) return kYes;
    return source_of(schemas_, particle) ? kUnknown : kNo;
}

// Depth-first on a stack of our own: groups nest and reference each other as deep as the
// schema makes them.
bool Emptiable::is_emptiable(model::ParticleId particle) {
    std::uint8_t& known = state_.at(particle.value);
    if (known == kUnknown) {
        if (const State now = immediate(particle); now != kUnknown) {
            known = now;
        } else {
            known = kOpen;
            stack_.push_back(Frame{particle, &group_of(schemas_, *source_of(schemas_, particle))});
        }
    }
    while (!stack_.empty()) {
        Frame& frame = stack_.back();
        const bool choice = frame.group->compositor == model::Compositor::Choice;
        // A choice is decided by its first emptiable member, the others by their first that is not.
        std::optional<bool> decided;
        bool descended = false;
        while (frame.next < frame.group->particles.size()) {
            const model::ParticleId member = frame.group->particles[frame.next];
            if (!schemas_.particles.contains(member) || never_occurs(schemas_.particles[member])) {
                ++frame.next;
                continue;
            }
            std::uint8_t& state = state_[member.value];
            if (state == kUnknown) {
                state = immediate(member);
                if (state == kUnknown) {
                    state = kOpen;
                    stack_.push_back(Frame{member, &group_of(schemas_, *source_of(schemas_, member))});
                    descended = true;
                    break;
                }
            }
            ++frame.next;
            const bool emptiable = state != kNo;  // an open member is one reached inside itself
            if (emptiable == choice) {
                decided = emptiable;
                break;
            }
        }
        if (descended) continue;
        state_[frame.particle.value] = decided.value_or(!choice) ? kYes : kNo;
        stack_.pop_back();
    }
    return state_[particle.value] == kYes;
}

}  // namespace velmor::restriction
