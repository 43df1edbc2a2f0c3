/*
 * Turns a group particle into the flat member list the restriction check compares, checks
 * occurrence ranges and words the reasons of refused outcomes. A group is found either inline in
 * the particle or through a group reference. Its members lose particles that can never occur, and
 * a nested group with the same compositor that occurs exactly once is spliced into its parent.
 * range_ok and the naming helpers supply the text a refusal carries.
 */
#include "compile/restriction_members.hpp"

#include <utility>
#include <variant>

namespace velmor::restriction {

namespace {

// True only for minOccurs 1 with a bounded maxOccurs of 1; an unbounded maximum never counts.
bool exactly_once(const model::Particle& p) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&p.max_occurs.value);
    return p.min_occurs == 1 && bounded && bounded->value == 1;
}

}  // namespace

// Only a bounded maxOccurs of 0 counts; minOccurs is not consulted, and an unbounded maximum
// always occurs.
bool never_occurs(const model::Particle& p) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&p.max_occurs.value);
    return bounded && bounded->value == 0;
}

std::optional<Source> source_of(const model::Schemas& schemas, model::ParticleId particle) {
    const model::Term& term = schemas.particles.at(particle).term;
    // An inline group is keyed by the particle's own id, a referenced group by the definition's
    // id, so two references to one definition give equal sources.
    if (std::holds_alternative<model::Term::Group>(term.value)) return Source{Source::Kind::Inline, particle.value};
    if (const auto* ref = std::get_if<model::Term::GroupRef>(&term.value)) {
        // A reference to a group the arena lacks yields no source, and members then yields none
        // either.
        if (schemas.model_groups.contains(ref->group)) return Source{Source::Kind::Definition, ref->group.value};
    }
    return std::nullopt;
}

std::optional<Members> members(const model::Schemas& schemas, model::ParticleId particle) {
    const std::optional<Source> source = source_of(schemas, particle);
    if (!source) return std::nullopt;
    const model::Particle& p = schemas.particles[particle];
    const model::ModelGroup& group = source->kind == Source::Kind::Inline
                                         ? std::get<model::Term::Group>(p.term.value).group
                                         : schemas.model_groups[model::GroupId(source->id)].group;
    // The members carry the group particle's own range; the source is always Inline or Definition
    // here, Single coming only from single.
    return group_members(schemas, group, Range::of(p), *source);
}

Members group_members(const model::Schemas& schemas, const model::ModelGroup& group, Range range, Source source) {
    Members out{group.compositor, {}, std::move(range), source};
    out.particles.reserve(group.particles.size());
    for (const model::ParticleId id : group.particles) {
        if (!schemas.particles.contains(id)) continue;
        const model::Particle& p = schemas.particles[id];
        if (never_occurs(p)) continue;
        const model::ModelGroup* inner = nullptr;
        if (const auto* g = std::get_if<model::Term::Group>(&p.term.value)) inner = &g->group;
        if (const auto* ref = std::get_if<model::Term::GroupRef>(&p.term.value)) {
            if (schemas.model_groups.contains(ref->group)) inner = &schemas.model_groups[ref->group].group;
        }
        // Splicing goes one level deep: the inner group's particles are appended as they stand,
        // even if they are themselves groups of the same compositor. Example: sequence(a,
        // sequence(b, c) once, d) gives a, b, c, d; with the inner sequence at minOccurs 0 it
        // stays one member.
        if (inner && inner->compositor == group.compositor && exactly_once(p)) {
            for (const model::ParticleId nested : inner->particles) {
                if (schemas.particles.contains(nested) && !never_occurs(schemas.particles[nested])) {
                    out.particles.push_back(nested);
                }
            }
        } else {
            out.particles.push_back(id);
        }
    }
    return out;
}

Members single(model::ParticleId particle, model::Compositor compositor) {
    // A lone particle gets a default-constructed Range, and its own id serves both as the member
    // and as the Source id.
    return Members{compositor, {particle}, Range{}, Source{Source::Kind::Single, particle.value}};
}

Outcome range_ok(const Range& derived, const Range& base, std::string_view subject) {
    // The derived minimum may not fall below the base's: derived 0 against base 1 is refused.
    if (derived.min < base.min) {
        return Outcome::refused("`minOccurs` for " + std::string(subject) + " is " + std::to_string(derived.min) +
                                ", below the base's " + std::to_string(base.min));
    }
    const auto* base_max = std::get_if<model::MaxOccurs::Bounded>(&base.max.value);
    const auto* derived_max = std::get_if<model::MaxOccurs::Bounded>(&derived.max.value);
    // An unbounded base maximum accepts any derived maximum; a bounded one refuses an unbounded
    // derived maximum or a larger bound, such as derived 5 against base 3.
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
    return "`" + schemas.interner.display(name) + "`";
}

std::string describe(const model::Schemas& schemas, model::ParticleId member) {
    // Only an element particle whose declaration is in the arena is named; a wildcard, a group or
    // an unknown declaration gets the generic sentence.
    const auto* element = std::get_if<model::Term::Element>(&schemas.particles.at(member).term.value);
    if (element && schemas.elements.contains(element->element)) {
        return quoted(schemas, schemas.elements[element->element].name) + " is required by the base and missing here";
    }
    return "a particle the base requires is missing here";
}

}  // namespace velmor::restriction
