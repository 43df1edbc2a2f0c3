/*
 * Widens content models that were too large to build exactly, so that they still take every child
 * the full model could take. add_overflow walks the particles the build dropped down to their
 * element and wildcard leaves. It adds one position for all their elements and one per distinct
 * wildcard, up to a cap past which anyType's wildcard stands in for the rest. It then rebuilds the
 * follow lists so every position reaches the new ones, which are also initial and final.
 * widening_warning turns the build's widenings into one warning; particle_text names a particle in
 * it.
 */
#include "compile/content/approximation.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "compile/support/display.hpp"

namespace velmor::content {

namespace {

using model::ParticleId;

// Indexed by the compositor's integer value, so the order must follow the enum's.
constexpr const char* kCompositorWords[] = {"an `xs:sequence`", "an `xs:choice`", "an `xs:all`"};

// Returns null for element and wildcard terms and for unresolved references.
const model::ModelGroup* group_of(const model::Schemas& s, const model::Term& term) {
    if (const auto* g = std::get_if<model::Term::Group>(&term.value)) return &g->group;
    if (const auto* r = std::get_if<model::Term::GroupRef>(&term.value)) {
        if (!r->group.is_unresolved()) return &s.model_groups.at(r->group).group;
    }
    return nullptr;
}

std::string particle_text(const model::Schemas& s, ParticleId p) {
    const model::Term& term = s.particles.at(p).term;
    if (const auto* e = std::get_if<model::Term::Element>(&term.value)) {
        if (e->element.is_unresolved()) return "an element particle";
        return "element `" + s.interner.display(s.elements.at(e->element).name) + "`";
    }
    if (std::holds_alternative<model::Term::Wildcard>(term.value)) return "a wildcard";
    if (const auto* r = std::get_if<model::Term::GroupRef>(&term.value)) {
        if (!r->group.is_unresolved()) return "group `" + s.interner.display(s.model_groups.at(r->group).name) + "`";
    }
    const model::ModelGroup* group = group_of(s, term);
    // A written group, or a reference that did not resolve, is named by its compositor: a choice
    // gives "an `xs:choice` group". A term with no group at all is "a group".
    return group ? std::string(kCompositorWords[static_cast<int>(group->compositor)]) + " group" : "a group";
}

// The element and wildcard particles under the dropped ones, each named group entered once.
void leaves(const model::Schemas& s, const std::vector<ParticleId>& dropped, std::vector<ParticleId>& elements,
            std::vector<ParticleId>& wildcards) {
    // Marks each named group once, so a group met again, or one that refers to itself, is not
    // walked twice.
    std::vector<std::uint8_t> visited(s.model_groups.size(), 0);
    // Pushed in reverse, so the first dropped particle is the first popped.
    std::vector<ParticleId> stack(dropped.rbegin(), dropped.rend());
    while (!stack.empty()) {
        const ParticleId id = stack.back();
        stack.pop_back();
        const model::Particle& particle = s.particles.at(id);
        if (const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&particle.max_occurs.value)) {
            // A particle that may occur zero times at most holds nothing and adds no leaves.
            if (bounded->value == 0) continue;
        }
        const model::Term& term = particle.term;
        if (const auto* e = std::get_if<model::Term::Element>(&term.value)) {
            // An unresolved element has no declaration to assess a child by, so it gets no
            // position.
            if (!e->element.is_unresolved()) elements.push_back(id);
            continue;
        }
        if (std::holds_alternative<model::Term::Wildcard>(term.value)) {
            wildcards.push_back(id);
            continue;
        }
        if (const auto* r = std::get_if<model::Term::GroupRef>(&term.value)) {
            if (r->group.is_unresolved() || visited.at(r->group.value)) continue;
            visited[r->group.value] = 1;
        }
        if (const model::ModelGroup* group = group_of(s, term)) {
            // Members pushed in reverse, so they are popped in document order.
            for (auto it = group->particles.rbegin(); it != group->particles.rend(); ++it) stack.push_back(*it);
        }
    }
}

// The wildcard particle of anyType's content, which admits every name laxly.
std::optional<ParticleId> any_type_wildcard(const model::Schemas& s) {
    const auto type = s.builtins.find(datatypes::Builtin::AnyType);
    if (type == s.builtins.end()) return std::nullopt;
    const model::TypeDefinition& definition = s.types.at(type->second);
    if (!definition.is_complex()) return std::nullopt;
    const auto* mixed = std::get_if<model::ContentType::Mixed>(&definition.complex().content_type.value);
    if (mixed == nullptr || mixed->particle.is_unresolved()) return std::nullopt;
    const model::ModelGroup* group = group_of(s, s.particles.at(mixed->particle).term);
    if (group == nullptr || group->particles.empty()) return std::nullopt;
    const ParticleId any = group->particles.front();
    if (!std::holds_alternative<model::Term::Wildcard>(s.particles.at(any).term.value)) return std::nullopt;
    return any;
}

}  // namespace

void add_overflow(const model::Schemas& s, const std::vector<ParticleId>& dropped, Automaton& automaton) {
    std::vector<ParticleId> elements;
    std::vector<ParticleId> wildcards;
    leaves(s, dropped, elements, wildcards);
    const auto first_new = static_cast<std::uint32_t>(automaton.positions.size());
    if (!elements.empty()) {
        // One position takes every element left out; a child it takes is assessed by the
        // declaration of its name.
        std::vector<model::ElementId> names;
        // Element ids already taken are skipped. Two dropped particles with the same head, or
        // overlapping substitution groups, list each name once.
        std::unordered_set<std::uint32_t> seen;
        for (ParticleId p : elements) {
            const model::ElementId e = std::get<model::Term::Element>(s.particles.at(p).term.value).element;
            for (model::ElementId member : s.permitted_substitutes(e)) {
                if (seen.insert(member.value).second) names.push_back(member);
            }
        }
        // The label carries the first element's head only; which children the position takes is
        // decided by the names list.
        const model::ElementId head = std::get<model::Term::Element>(s.particles.at(elements[0]).term.value).element;
        automaton.positions.push_back(Position{elements[0], Label{Label::Element{head}}, std::move(names)});
    }
    // One position per distinct wildcard. Past the cap the rest are stood for by anyType's own
    // wildcard, which admits every name they admit: wider still, but a child one of them would
    // take is never refused.
    std::vector<const model::Wildcard*> kept;
    for (ParticleId p : wildcards) {
        const model::Wildcard& wildcard = std::get<model::Term::Wildcard>(s.particles.at(p).term.value).wildcard;
        if (std::any_of(kept.begin(), kept.end(), [&](const model::Wildcard* w) { return *w == wildcard; })) continue;
        if (automaton.positions.size() - first_new + 1 >= kMaxOverflowPositions) {
            if (const std::optional<ParticleId> any = any_type_wildcard(s)) {
                automaton.positions.push_back(Position{*any, Label{Label::Wildcard{}}, {}});
            }
            break;
        }
        kept.push_back(&wildcard);
        automaton.positions.push_back(Position{p, Label{Label::Wildcard{}}, {}});
    }
    // Every position gains the overflow positions; each overflow position follows everything.
    const auto total = static_cast<std::uint32_t>(automaton.positions.size());
    FollowLists follow;
    follow.runs.reserve(automaton.follow.runs.size() + total);
    follow.starts.reserve(total + 1);
    // Old positions keep their own runs and gain the run [first_new, total). Overflow positions
    // get [0, total), so they follow everything.
    for (std::uint32_t from = 0; from < total; ++from) {
        if (from < first_new) {
            const std::span<const FollowRun> own = automaton.follow[from].runs();
            follow.runs.insert(follow.runs.end(), own.begin(), own.end());
        }
        const std::uint32_t to = from < first_new ? first_new : 0;
        // The run can only be merged if it belongs to this position, which is the case when there
        // are runs past this position's start. A run {3, first_new} becomes {3, total} instead of
        // adding a second run.
        if (follow.runs.size() > follow.starts.back() && follow.runs.back().end == to) {
            follow.runs.back().end = total;
        } else {
            follow.runs.push_back(FollowRun{to, total});
        }
        follow.starts.push_back(static_cast<std::uint32_t>(follow.runs.size()));
    }
    automaton.follow = std::move(follow);
    // As initial and final positions, the overflow ones let the content begin or end on any
    // left-out child.
    for (std::uint32_t o = first_new; o < total; ++o) {
        automaton.initial.push_back(o);
        automaton.finals.push_back(o);
    }
}

diagnostics::Diagnostic widening_warning(const model::Schemas& s, model::TypeId type,
                                         const std::vector<Widening>& widenings) {
    const Widening& first = widenings.front();
    std::string message = "the content model of type `" + compile::type_display(s, type) + "` is approximate: " +
                          particle_text(s, first.particle) + ": " + first.not_enforced;
    // Three widenings give "; and 2 more" after the first one's text.
    if (widenings.size() > 1) message += "; and " + std::to_string(widenings.size() - 1) + " more";
    const diagnostics::Span& span = s.particles.at(first.particle).span;
    // Built as an error to carry code XSD1302, then lowered to a warning, so it does not make the
    // build fail.
    diagnostics::Diagnostic d = diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1302, message)
                                    .at(diagnostics::Span::labelled(span.uri, span.line, "widened here"))
                                    .with_help("the content model is matched permissively here: a document it "
                                               "takes may still break this bound");
    d.severity = diagnostics::Severity::Warning;
    return d;
}

}  // namespace velmor::content
