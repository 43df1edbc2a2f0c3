/*
 * Checks that a redefinition which does not refer to its original only narrows it, and reports
 * XSD1202 for each way it does not. Attribute groups are compared use by use: an added attribute
 * must be admitted by the original's wildcard, required attributes kept, types derived, fixed
 * values repeated, and the wildcard no wider. Model groups are handed to restriction::Comparer as
 * a pair of group-reference particles that are appended to the particle table for the check and
 * removed afterwards, so check_model_groups takes the schema set mutably but leaves it as it found
 * it.
 */
#include "compile/checks/redefine.hpp"

#include <string>

#include "compile/content/wildcard_admission.hpp"
#include "compile/restriction/compare.hpp"

namespace velmor::redefine {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;

// A use's own value constraint takes precedence over the one on its attribute declaration; the
// result is null when neither has one. Callers check that the attribute exists first.
const model::ValueConstraint* effective_constraint(const model::Schemas& s, const model::AttributeUse& use) {
    if (use.value_constraint) return &*use.value_constraint;
    const auto& declared = s.attributes[use.attribute].value_constraint;
    return declared ? &*declared : nullptr;
}

// Whether `derived` is `base` or has it on its base chain; the walk is as long as the chain.
bool derives(const model::Schemas& s, model::TypeId derived, model::TypeId base) {
    model::TypeId at = derived;
    // The step bound, one more than the number of types, ends the walk on a cyclic base chain
    // instead of looping forever.
    for (std::size_t steps = 0; steps <= s.types.size(); ++steps) {
        if (at == base) return true;
        if (!s.types.contains(at)) return true;  // reported where it was named
        const model::TypeId next = s.types[at].base();
        // A type that is its own base ends the chain at its root, as does an unresolved base.
        if (next == at || next.is_unresolved()) break;
        at = next;
    }
    // Off the chain, a base of anySimpleType or anyType still counts, so any derived type is
    // accepted against those two.
    const model::TypeDefinition& b = s.types[base];
    return b.is_simple() && (b.simple().builtin == datatypes::Builtin::AnySimpleType ||
                             b.simple().builtin == datatypes::Builtin::AnyType);
}

// Linear search by qualified name that returns the first match; uses whose declaration is missing
// never match.
const model::AttributeUse* find(const model::Schemas& s, const std::vector<model::AttributeUse>& uses,
                                const names::QName& name) {
    for (const model::AttributeUse& use : uses) {
        if (s.attributes.contains(use.attribute) && s.attributes[use.attribute].name == name) return &use;
    }
    return nullptr;
}

}  // namespace

void check_attribute_groups(const model::Schemas& s, std::span<const load::Draft::RedefinedGroup> groups,
                            diagnostics::Diagnostics& out) {
    for (const load::Draft::RedefinedGroup& g : groups) {
        // Pairs naming a group not in the set are passed over without a finding.
        if (!s.attribute_groups.contains(g.redefinition) || !s.attribute_groups.contains(g.original)) continue;
        const model::AttributeGroupDef& mine = s.attribute_groups[g.redefinition];
        const model::AttributeGroupDef& theirs = s.attribute_groups[g.original];
        const std::string group = "`" + s.interner.display(mine.name) + "`";
        // Each reason becomes its own error at the redefinition's span, so one group can yield
        // several findings.
        const auto refuse = [&](std::string message) {
            out.push(Diagnostic::error(DiagCode::XSD1202, "the redefinition of attribute group " + group +
                                                                   " does not restrict the original: " + message)
                              .at(g.span)
                              .with_help("a redefinition that does not refer to the original may only narrow it"));
        };
        for (const model::AttributeUse& use : mine.attribute_uses) {
            // Prohibited uses in the redefinition only take away, so they need no check.
            if (use.use == model::AttributeUseKind::Prohibited || !s.attributes.contains(use.attribute)) continue;
            const model::AttributeDecl& decl = s.attributes[use.attribute];
            const std::string attribute = "`" + s.interner.display(decl.name) + "`";
            const model::AttributeUse* base = find(s, theirs.attribute_uses, decl.name);
            // An attribute that the original lacks or prohibits is an addition, allowed only when
            // the original's attribute wildcard admits its name.
            if (base == nullptr || base->use == model::AttributeUseKind::Prohibited) {
                if (!theirs.wildcard || !content::admits_attribute(s, *theirs.wildcard, decl.name)) {
                    refuse("it adds attribute " + attribute);
                }
                continue;
            }
            // A required original attribute may not become optional; prohibited uses were already
            // skipped above.
            if (base->use == model::AttributeUseKind::Required && use.use != model::AttributeUseKind::Required) {
                refuse("attribute " + attribute + " is required in the original");
            }
            // The redefinition's attribute type must be the original's or lie on its base chain.
            if (!derives(s, decl.type, s.attributes[base->attribute].type)) {
                refuse("the type of attribute " + attribute + " does not derive from its type in the original");
            }
            const model::ValueConstraint* fixed = effective_constraint(s, *base);
            const model::ValueConstraint* own = effective_constraint(s, use);
            // Fixed values are compared as text, so `1` and `01` differ here. Example: an original
            // fixed at `a` against a redefinition with default `a` is refused, since the
            // redefinition's own constraint is not fixed.
            if (fixed != nullptr && fixed->is_fixed() &&
                (own == nullptr || !own->is_fixed() || own->text() != fixed->text())) {
                refuse("attribute " + attribute + " is fixed at `" + fixed->text() + "` in the original");
            }
        }
        // A second pass from the original's side finds a required attribute that the redefinition
        // omits or prohibits, which the first pass cannot see.
        for (const model::AttributeUse& base : theirs.attribute_uses) {
            if (base.use != model::AttributeUseKind::Required || !s.attributes.contains(base.attribute)) continue;
            const model::AttributeUse* kept = find(s, mine.attribute_uses, s.attributes[base.attribute].name);
            if (kept == nullptr || kept->use == model::AttributeUseKind::Prohibited) {
                refuse("it drops the required attribute `" + s.interner.display(s.attributes[base.attribute].name) +
                       "`");
            }
        }
        // A redefinition wildcard needs an original wildcard whose namespaces include all of its
        // own; a redefinition without a wildcard passes this check.
        if (mine.wildcard && (!theirs.wildcard ||
                              !content::namespaces_subset(mine.wildcard->namespaces, theirs.wildcard->namespaces))) {
            refuse("its attribute wildcard admits more than the original's");
        }
    }
}

void check_model_groups(model::Schemas& s, std::span<const load::Draft::RedefinedModelGroup> groups,
                        diagnostics::Diagnostics& out) {
    // With nothing to compare, the particle table is left untouched.
    if (groups.empty()) return;
    // The table's size before the temporary particles, restored at the end.
    const std::size_t before = s.particles.size();
    std::vector<std::pair<model::ParticleId, model::ParticleId>> pairs;
    for (const load::Draft::RedefinedModelGroup& g : groups) {
        // Builds a group-reference particle at the redefine's span so that the comparer can match
        // the two definitions as ordinary particles.
        const auto reference = [&](model::GroupId group) {
            model::Particle p;
            p.term = model::Term{model::Term::GroupRef{group}};
            p.span = g.span;
            return s.particles.push(std::move(p));
        };
        if (!s.model_groups.contains(g.redefinition) || !s.model_groups.contains(g.original)) {
            // A placeholder keeps `pairs` aligned with `groups` by index; the loop below skips it.
            pairs.emplace_back(model::ParticleId::unresolved(), model::ParticleId::unresolved());
            continue;
        }
        const model::ParticleId mine = reference(g.redefinition);
        const model::ParticleId theirs = reference(g.original);
        pairs.emplace_back(mine, theirs);
    }
    {
        // The comparer is created only after every temporary particle has been pushed, and its
        // block closes before those particles are removed.
        restriction::Comparer comparer(s);
        for (std::size_t k = 0; k < groups.size(); ++k) {
            if (pairs[k].first.is_unresolved()) continue;
            // The comparer is asked whether the redefinition's particle restricts the original's;
            // when refused, its reason text ends the message.
            const restriction::Outcome outcome = comparer.particle_ok(pairs[k].first, pairs[k].second);
            if (!outcome.is_refused()) continue;
            out.push(Diagnostic::error(DiagCode::XSD1202,
                                            "the redefinition of model group `" +
                                                s.interner.display(s.model_groups[groups[k].redefinition].name) +
                                                "` does not restrict the original: " + outcome.reason)
                              .at(groups[k].span)
                              .with_help("a redefinition that does not refer to the original may only narrow it"));
        }
    }
    // Drops every particle pushed above, leaving the particle table as it was.
    s.particles.items().resize(before);
}

}  // namespace velmor::redefine
