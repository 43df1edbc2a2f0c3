#include "compile/resolve/prune.hpp"

#include <algorithm>
#include <span>
#include <variant>

#include "compile/support/builtin_types.hpp"

namespace velmor::compile {

namespace {

bool is_unresolved_reference(const model::Particle& particle) {
    if (const auto* e = std::get_if<model::Term::Element>(&particle.term.value)) return e->element.is_unresolved();
    if (const auto* g = std::get_if<model::Term::GroupRef>(&particle.term.value)) return g->group.is_unresolved();
    return false;
}

void drop_unresolved_references(const load::Draft& d, std::vector<model::ParticleId>& particles) {
    std::erase_if(particles, [&](model::ParticleId p) { return is_unresolved_reference(d.particles[p]); });
}

template <class Id>
void drop_unresolved(std::vector<Id>& ids) {
    std::erase_if(ids, [](Id id) { return id.is_unresolved(); });
}

// The particle of element-only or mixed content; none for text-only mixed content and the others.
const model::ParticleId* content_particle(const model::ComplexTypeDefinition& complex) {
    if (const auto* e = std::get_if<model::ContentType::ElementOnly>(&complex.content_type.value)) {
        return &e->particle;
    }
    if (const auto* m = std::get_if<model::ContentType::Mixed>(&complex.content_type.value)) {
        if (!m->particle.is_unresolved()) return &m->particle;
    }
    return nullptr;
}

}  // namespace

void prune_placeholders(std::vector<model::AttributeUse>& uses) {
    std::erase_if(uses, [](const model::AttributeUse& use) { return use.attribute.is_unresolved(); });
}

void prune(load::Draft& d) {
    const model::TypeId any_type = d.builtins.at(datatypes::Builtin::AnyType);
    const model::TypeId any_simple = d.builtins.at(datatypes::Builtin::AnySimpleType);
    // The built-in records hold no reference to nothing, and resolution writes only into the
    // records the documents made, so they have nothing to prune.
    const auto types = records_after_builtins(d.types, load::kBuiltinTypeCount);
    const auto particles = records_after_builtins(d.particles, load::kBuiltinParticleCount);

    for (model::TypeDefinition& type : types) {
        if (!type.is_complex()) continue;
        prune_placeholders(type.complex().attribute_uses);
        drop_unresolved(type.complex().attribute_groups);
    }
    for (model::AttributeGroupDef& group : d.attribute_groups) {
        prune_placeholders(group.attribute_uses);
        drop_unresolved(group.attribute_groups);
    }
    for (model::ModelGroupDef& group : d.model_groups) drop_unresolved_references(d, group.group.particles);
    for (model::Particle& particle : particles) {
        // A group's particles were pushed before it, so the filter never reads the group itself.
        if (auto* group = std::get_if<model::Term::Group>(&particle.term.value)) {
            drop_unresolved_references(d, group->group.particles);
        }
    }
    for (model::ElementDecl& element : d.elements) {
        // A `type` whose prefix was not declared recorded no reference at all.
        if (element.type.is_unresolved()) element.type = any_type;
    }
    for (model::TypeDefinition& type : types) {
        if (type.is_simple()) {
            model::SimpleTypeDefinition& simple = type.simple();
            if (simple.base.is_unresolved()) simple.base = any_simple;
            if (simple.item_type && simple.item_type->is_unresolved()) simple.item_type = any_simple;
            for (model::TypeId& member : simple.member_types) {
                if (member.is_unresolved()) member = any_simple;
            }
        } else if (type.complex().base.is_unresolved()) {
            type.complex().base = any_type;
        }
    }
    for (model::ElementDecl& element : d.elements) drop_unresolved(element.identity_constraints);
    for (model::AttributeDecl& attribute : records_after_builtins(d.attributes, load::kBuiltinAttributeCount)) {
        if (attribute.type.is_unresolved()) attribute.type = any_simple;
    }
    for (model::TypeDefinition& type : types) {
        if (!type.is_complex()) continue;
        const model::ParticleId* particle = content_particle(type.complex());
        if (particle == nullptr || !is_unresolved_reference(d.particles[*particle])) continue;
        // Mixed content without its one particle still holds text.
        if (auto* mixed = std::get_if<model::ContentType::Mixed>(&type.complex().content_type.value)) {
            mixed->particle = model::ParticleId::unresolved();
        } else {
            type.complex().content_type.value = model::ContentType::Empty{};
        }
    }
    for (model::Particle& particle : particles) {
        if (is_unresolved_reference(particle)) {
            // An empty sequence: it adds nothing to a content model and keeps its bounds.
            particle.term.value = model::Term::Group{model::ModelGroup{model::Compositor::Sequence, {}}};
        }
    }
}

}  // namespace velmor::compile
