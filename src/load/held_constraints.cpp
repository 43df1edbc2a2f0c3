#include "load/held_constraints.hpp"

namespace velmor::load {

namespace {

using Part = std::variant<model::ElementId, model::TypeId, model::GroupId, model::ParticleId>;

}  // namespace

std::vector<model::IdcId> held_constraints(const model::Schemas& schemas, HoldingComponent component) {
    std::vector<model::IdcId> held;
    // The readers give each local declaration and anonymous type one parent, so the walk meets
    // each part once; references are still names here, and lead nowhere.
    std::vector<Part> pending;
    std::visit([&](auto id) { pending.emplace_back(id); }, component);
    while (!pending.empty()) {
        const Part part = pending.back();
        pending.pop_back();
        if (const auto* element = std::get_if<model::ElementId>(&part)) {
            if (!schemas.elements.contains(*element)) continue;
            const model::ElementDecl& decl = schemas.elements[*element];
            held.insert(held.end(), decl.identity_constraints.begin(), decl.identity_constraints.end());
            if (schemas.types.contains(decl.type) && !schemas.types[decl.type].name()) pending.emplace_back(decl.type);
        } else if (const auto* type = std::get_if<model::TypeId>(&part)) {
            if (!schemas.types.contains(*type) || !schemas.types[*type].is_complex()) continue;
            const model::ContentType& content = schemas.types[*type].complex().content_type;
            if (const auto* only = std::get_if<model::ContentType::ElementOnly>(&content.value)) {
                pending.emplace_back(only->particle);
            } else if (const auto* mixed = std::get_if<model::ContentType::Mixed>(&content.value)) {
                pending.emplace_back(mixed->particle);
            }
        } else if (const auto* group = std::get_if<model::GroupId>(&part)) {
            if (!schemas.model_groups.contains(*group)) continue;
            for (const model::ParticleId p : schemas.model_groups[*group].group.particles) pending.emplace_back(p);
        } else if (const auto particle = std::get<model::ParticleId>(part); schemas.particles.contains(particle)) {
            const model::Term& term = schemas.particles[particle].term;
            if (const auto* local = std::get_if<model::Term::Element>(&term.value)) {
                pending.emplace_back(local->element);
            } else if (const auto* inline_group = std::get_if<model::Term::Group>(&term.value)) {
                for (const model::ParticleId p : inline_group->group.particles) pending.emplace_back(p);
            }
        }
    }
    return held;
}

}  // namespace velmor::load
