// Whether every sequence of elements a restriction's content accepts is one its base's accepts,
// each element with a declaration that restricts the one the base gives it. Both contents are
// deterministic (Unique Particle Attribution), so one walk of the pairs of states the two
// automata reach together, from their starts, answers it: a derived step the base cannot follow,
// or a derived end where the base cannot end, refutes it, and a walk that meets neither proves it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compile/restriction/members.hpp"
#include "compile/restriction/terms.hpp"
#include "model/model.hpp"

namespace velmor::restriction {

struct LanguageAnswer {
    enum class Kind : std::uint8_t { Included, Refuted, Unknown };
    Kind kind = Kind::Unknown;
    std::string reason;  // when refuted, and why when unknown
    model::ParticleId particle = model::ParticleId::unresolved();  // the derived particle refuted, if one
    bool limit = false;        // unknown because the walk reached its limit
    bool declaration = false;  // refuted by a declaration rather than by the sequences accepted
};

class Language {
public:
    explicit Language(const model::Schemas& schemas) : schemas_(schemas) {}

    // Unknown where a content is not an automaton (or, for the derived one, a small all group),
    // has open content, where the derived content has wildcards, past the limit of states, and
    // where counters or caps leave the answer open.
    LanguageAnswer included(model::TypeId derived, model::TypeId base, TypeDerivation& types);

    // Pairs of states one walk visits at most.
    static constexpr std::size_t kMaxStates = std::size_t{1} << 18;
    // Candidate positions one walk looks at, all steps together.
    static constexpr std::size_t kMaxWork = std::size_t{1} << 24;

private:
    // The walk itself, telling whether each automaton it took accepts just its content.
    LanguageAnswer walk(model::TypeId derived, model::TypeId base, TypeDerivation& types, bool& d_exact,
                        bool& b_exact);

    const model::Schemas& schemas_;
};

}  // namespace velmor::restriction
