#pragma once

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>
#include "model/components.hpp"

namespace velmor::compile {

// Every particle of a model group and of the inline groups it holds, depth-first in document
// order, on an explicit stack: inline groups nest as deep as the document does, and the document
// is not ours to trust. `visit(outer, particle)` sees each particle with the group that holds it,
// before the particles of an inline group it holds; ids the store lacks are skipped.
template <class Particles, class Visit>
void each_particle(const Particles& particles, const model::ModelGroup& group, Visit&& visit) {
    std::vector<std::pair<const model::ModelGroup*, std::size_t>> stack{{&group, 0}};
    while (!stack.empty()) {
        const model::ModelGroup& outer = *stack.back().first;
        std::size_t& next = stack.back().second;
        if (next == outer.particles.size()) {
            stack.pop_back();
            continue;
        }
        const model::ParticleId id = outer.particles[next++];
        if (!particles.contains(id)) continue;
        const model::Particle& p = particles[id];
        visit(outer, p);
        if (const auto* inner = std::get_if<model::Term::Group>(&p.term.value)) stack.emplace_back(&inner->group, 0);
    }
}

}  // namespace velmor::compile
