// Where a content model is too large to build exactly: what the build left out or widened, how
// the automaton still takes every child those parts could take, and the warning that says so.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::content {

// One place the automaton is wider than the model: the particle, and what is not enforced there.
struct Widening {
    model::ParticleId particle;
    std::string not_enforced;
};

// Particles left out of `automaton` (the automaton matched them as empty) come back as
// positions that may stand anywhere: each is initial and final, follows every position and is
// followed by every one. A document the full model takes is still taken.
void add_overflow(const model::Schemas& s, const std::vector<model::ParticleId>& dropped, Automaton& automaton);

// The build's warning for a type whose model was widened; names the first widening.
diagnostics::Diagnostic widening_warning(const model::Schemas& s, model::TypeId type,
                                         const std::vector<Widening>& widenings);

}  // namespace velmor::content
