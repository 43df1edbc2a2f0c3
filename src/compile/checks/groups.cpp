/*
 * Reports XSD1302 errors for where `xs:all` groups may sit and how often they and their members
 * may occur, with rules that differ between XSD 1.0 and 1.1. check_all walks every named group
 * definition and the top particle of each user complex type, and checks that top particle's own
 * occurrence range before handing its group to walk_group. walk_group visits each member particle
 * together with the group holding it and passes both to check_member, which picks its rules by the
 * holding compositor and the schema version. The schema set is only read, and findings go to `out`
 * in walk order.
 */
#include "compile/checks/groups.hpp"

#include <string>
#include <utility>
#include <variant>

#include "compile/support/builtin_types.hpp"
#include "compile/support/group_walk.hpp"

namespace velmor::groups {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;
using diagnostics::Span;

// True only for minOccurs 1 with a bounded maxOccurs of 1, so a particle with minOccurs 0 and
// maxOccurs 1 gives false, as does any unbounded one.
bool exactly_once(const model::Particle& p) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&p.max_occurs.value);
    return p.min_occurs == 1 && bounded && bounded->value == 1;
}

// An unbounded maxOccurs counts as more than once; a bound of 0 or 1 does not.
bool more_than_once(const model::MaxOccurs& max) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&max.value);
    return !bounded || bounded->value > 1;
}

// Every position finding shares code XSD1302 and the message prefix "an `xs:all` group ", so
// `predicate` must read on from there.
void check_position(const model::Particle& particle, std::string_view predicate, std::string_view help,
                    diagnostics::Diagnostics& out) {
    out.push(Diagnostic::error(DiagCode::XSD1302, "an `xs:all` group " + std::string(predicate))
                      .at(particle.span)
                      .with_help(help));
}

// Null for any term that is not an inline group, group references included, so callers that follow
// its result never descend into a named definition.
const model::ModelGroup* inline_group(const model::Particle& p) {
    const auto* group = std::get_if<model::Term::Group>(&p.term.value);
    return group ? &group->group : nullptr;
}

// The diagnostics of one member, before those of the inline group it holds (if any).
void check_member(const model::Schemas& schemas, model::Compositor outer, const model::Particle& p, bool xsd11,
                  diagnostics::Diagnostics& out) {
    const model::ModelGroup* inner = inline_group(p);
    // Inside a sequence or choice, only a nested inline `xs:all` is reported; other members of
    // those groups get no finding here.
    if (outer != model::Compositor::All) {
        if (inner && inner->compositor == model::Compositor::All) {
            check_position(p, "may only be a complex type's whole content model, or a named group definition",
                           "an `xs:all` cannot sit inside an `xs:sequence` or an `xs:choice`", out);
        }
        return;
    }
    // XSD 1.0 checks end here, so the group reference rules below apply only to 1.1.
    if (!xsd11) {
        if (more_than_once(p.max_occurs)) {
            out.push(Diagnostic::error(DiagCode::XSD1302,
                                            "a member of an `xs:all` may not have `maxOccurs` greater than 1")
                              .at(p.span)
                              .with_help("XSD 1.1 lifted this; in 1.0 an `xs:all` member occurs at most once"));
        }
        if (inner && inner->compositor == model::Compositor::All) {
            check_position(p, "may not appear inside another `xs:all` in XSD 1.0", "nesting an `xs:all` needs XSD 1.1",
                           out);
        }
        return;
    }
    // Only 1.1 lets a group reference stand in an `xs:all`, and then the named group must itself
    // be an `xs:all` that occurs exactly once. A reference to a group id not in the set yields
    // nothing here.
    if (const auto* ref = std::get_if<model::Term::GroupRef>(&p.term.value)) {
        if (!schemas.model_groups.contains(ref->group)) return;
        const model::ModelGroupDef& def = schemas.model_groups[ref->group];
        const std::string name = schemas.interner.display(def.name);
        if (def.group.compositor != model::Compositor::All) {
            Diagnostic d = Diagnostic::error(DiagCode::XSD1302,
                                             "`" + name + "` is referenced inside an `xs:all`, but it is not an "
                                                          "`xs:all` group")
                               .at(p.span)
                               .at(Span::labelled(def.span.uri, def.span.line, "defined here"))
                               .with_help("only an `xs:all` group may be referenced from inside an `xs:all`");
            out.push(std::move(d));
        } else if (!exactly_once(p)) {
            out.push(Diagnostic::error(DiagCode::XSD1302,
                                            "`" + name + "` is referenced inside an `xs:all`, so it must occur exactly once")
                              .at(p.span)
                              .with_help("`minOccurs` and `maxOccurs` must both be 1 on the reference"));
        }
    }
    // This runs after the reference branch for any member holding an inline `xs:all`, whatever its
    // term kind was checked for above.
    if (inner && inner->compositor == model::Compositor::All && !exactly_once(p)) {
        check_position(p, "nested in another `xs:all` must have `minOccurs` and `maxOccurs` of 1",
                       "XSD 1.1 allows the nesting, but only for exactly one occurrence", out);
    }
}

}  // namespace

void walk_group(const model::Schemas& schemas, const model::ModelGroup& group, bool xsd11,
                diagnostics::Diagnostics& out) {
    // The callback gets each member with the group that directly holds it, so the compositor used
    // is that of the nearest enclosing group, not that of `group` itself.
    compile::each_particle(schemas.particles, group, [&](const model::ModelGroup& outer, const model::Particle& p) {
        check_member(schemas, outer.compositor, p, xsd11, out);
    });
}

void check_all(const model::Schemas& schemas, diagnostics::Diagnostics& out) {
    // Computed once and passed down, so each member check chooses its rule set from this flag.
    const bool xsd11 = schemas.version == load::Version::Xsd11;
    for (const model::ModelGroupDef& def : schemas.model_groups) walk_group(schemas, def.group, xsd11, out);
    // The built-in types at the first ids hold no group but anyType's sequence of one wildcard,
    // which breaks no rule: every build would check them again to find nothing.
    for (const std::uint32_t i : compile::user_types(schemas)) {
        const model::TypeDefinition& type = schemas.types[model::TypeId(i)];
        if (!type.is_complex()) continue;
        const auto& content = type.complex().content_type.value;
        model::ParticleId particle = model::ParticleId::unresolved();
        if (const auto* e = std::get_if<model::ContentType::ElementOnly>(&content)) particle = e->particle;
        if (const auto* m = std::get_if<model::ContentType::Mixed>(&content)) particle = m->particle;
        // Empty and simple content have no particle and are skipped, as are particles whose id is
        // unresolved or not in the table.
        if (particle.is_unresolved() || !schemas.particles.contains(particle)) continue;
        const model::Particle& p = schemas.particles[particle];
        const model::ModelGroup* group = inline_group(p);
        // A content model that is a bare group reference or element is skipped, because named
        // groups were already walked above.
        if (!group) continue;
        // The top particle of a complex type is the one place an `xs:all` may stand outside
        // another all, so its own occurrence range is checked here rather than in check_member.
        // Example: maxOccurs unbounded triggers the first finding in both versions; maxOccurs 0
        // triggers the second only in 1.0.
        if (group->compositor == model::Compositor::All) {
            if (more_than_once(p.max_occurs)) {
                check_position(p, "may not have `maxOccurs` greater than 1",
                               "an `xs:all` matches its members in any order, which cannot be repeated", out);
            } else if (!xsd11 && p.max_occurs == model::MaxOccurs::bounded(0)) {
                // XSD 1.1 lets `maxOccurs` be 0 here, which leaves the type's content empty.
                check_position(p, "must have `maxOccurs` 1 in XSD 1.0",
                               "an `xs:all` occurs once; XSD 1.1 also allows 0, leaving the content empty", out);
            }
        }
        // Groups of any compositor are walked, so an `xs:all` nested in a top-level sequence is
        // caught by check_member.
        walk_group(schemas, *group, xsd11, out);
    }
}

}  // namespace velmor::groups
