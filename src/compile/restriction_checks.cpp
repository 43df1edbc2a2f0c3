/*
 * Runs the particle restriction check over every complex type derived by restriction and collects
 * an XSD1310 error for each type whose own particle the Comparer refuses against its base's
 * effective particles. Each candidate passes a chain of filters before any comparison is made, so
 * a type reaching particle_ok has a resolved, distinct base with element-only or mixed content and
 * a particle of its own. One Comparer and one EffectiveParticles are built once and serve every
 * type in the loop.
 */
#include "compile/restriction_checks.hpp"

#include <string>
#include <variant>

#include "compile/content_build.hpp"
#include "compile/content_kinds.hpp"
#include "compile/display.hpp"
#include "compile/restriction_compare.hpp"

namespace velmor::restriction {

std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas) {
    std::vector<diagnostics::Diagnostic> out;
    const model::TypeId any_type = schemas.builtins.at(datatypes::Builtin::AnyType);
    Comparer comparer(schemas);
    content::EffectiveParticles effective(schemas);
    for (std::uint32_t i = 0; i < schemas.types.size(); ++i) {
        const model::TypeId id(i);
        if (!schemas.types[id].is_complex()) continue;
        const model::ComplexTypeDefinition& type = schemas.types[id].complex();
        if (type.derivation != model::DerivationMethod::Restriction) continue;
        // A base that is unresolved, absent from the arena, the type itself or anyType leaves
        // nothing this check compares against.
        if (type.base.is_unresolved() || !schemas.types.contains(type.base) || type.base == id ||
            type.base == any_type) {
            continue;
        }
        const model::ParticleId particle = compile::own_particle(schemas, id);
        if (particle.is_unresolved() || !schemas.particles.contains(particle)) continue;

        // Empty content, and content of another kind than the base's, are judged with the kinds.
        if (compile::content_kind(schemas, id) == compile::ContentKind::Empty) continue;
        const compile::ContentKind base_kind = compile::content_kind(schemas, type.base);
        if (base_kind != compile::ContentKind::ElementOnly && base_kind != compile::ContentKind::Mixed) continue;
        const std::vector<model::ParticleId> base = effective.of(type.base);
        // An empty list of effective base particles means there is nothing to compare, and the
        // type is passed over rather than refused.
        if (base.empty()) continue;
        const Outcome outcome = comparer.particle_ok(particle, base);
        if (!outcome.is_refused()) continue;
        const std::string name = compile::type_words(schemas, id);
        out.push_back(diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1310,
                                                     name + " does not restrict its base: " + outcome.reason)
                          .at(schemas.particles[particle].span)
                          .with_help("a restriction may only accept a subset of what its base accepts"));
    }
    return out;
}

}  // namespace velmor::restriction
