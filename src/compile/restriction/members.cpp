#include "compile/restriction/members.hpp"

#include <utility>
#include <variant>

#include "base/quoted.hpp"

namespace velmor::restriction {

bool exactly_once(const model::Particle& p) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&p.max_occurs.value);
    return p.min_occurs == 1 && bounded && bounded->value == 1;
}

bool never_occurs(const model::Particle& p) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&p.max_occurs.value);
    return bounded && bounded->value == 0;
}

std::optional<Source> source_of(const model::Schemas& schemas, model::ParticleId particle) {
    const model::Term& term = schemas.particles.at(particle).term;
    if (std::holds_alternative<model::Term::Group>(term.value)) return Source{Source::Kind::Inline, particle.value};
    if (const auto* ref = std::get_if<model::Term::GroupRef>(&term.value)) {
        if (schemas.model_groups.contains(ref->group)) return Source{Source::Kind::Definition, ref->group.value};
    }
    return std::nullopt;
}

const model::ModelGroup& group_of(const model::Schemas& schemas, const Source& source) {
    if (source.kind == Source::Kind::Definition) return schemas.model_groups[model::GroupId(source.id)].group;
    return std::get<model::Term::Group>(schemas.particles[model::ParticleId(source.id)].term.value).group;
}

Outcome range_ok(const Range& derived, const Range& base, std::string_view subject) {
    if (derived.min < base.min) {
        return Outcome::refused("`minOccurs` for " + std::string(subject) + " is " + std::to_string(derived.min) +
                                ", below the base's " + std::to_string(base.min));
    }
    const auto* base_max = std::get_if<model::MaxOccurs::Bounded>(&base.max.value);
    const auto* derived_max = std::get_if<model::MaxOccurs::Bounded>(&derived.max.value);
    if (base_max && (!derived_max || derived_max->value > base_max->value)) {
        return Outcome::refused("`maxOccurs` for " + std::string(subject) + " is " + show_max(derived.max) +
                                ", above the base's " + std::to_string(base_max->value));
    }
    return Outcome::accepted();
}

std::string show_max(const model::MaxOccurs& max) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&max.value);
    return bounded ? std::to_string(bounded->value) : std::string("unbounded");
}

std::string quoted(const model::Schemas& schemas, const names::QName& name) {
    return quoting::quoted(schemas.interner.display(name));
}

std::string describe(const model::Schemas& schemas, model::ParticleId member) {
    const auto* element = std::get_if<model::Term::Element>(&schemas.particles.at(member).term.value);
    if (element && schemas.elements.contains(element->element)) {
        return quoted(schemas, schemas.elements[element->element].name) + " is required by the base and missing here";
    }
    return "a particle the base requires is missing here";
}

}  // namespace velmor::restriction
