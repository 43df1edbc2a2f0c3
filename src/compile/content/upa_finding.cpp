/*
 * Decides whether two competing particles of a content model can take the same child, and turns
 * such a finding into a Unique Particle Attribution diagnostic. A Competitor comes from an
 * automaton position or an all-group member. overlap compares two of them, using the wildcard
 * terms held in the set and the namespace rules of wildcard admission, and names the first clash
 * it finds. upa_diagnostic then picks its texts by the kind of Overlap found and labels the spans
 * of both particles.
 */
#include <algorithm>
#include <string>

#include "compile/content/upa.hpp"
#include "compile/content/wildcard_admission.hpp"

namespace velmor::content {

namespace {

// Null when the particle's term holds no wildcard, and overlap then reports no clash for that
// pair.
const model::Wildcard* wildcard_term(const model::Schemas& s, model::ParticleId p) {
    const auto* w = std::get_if<model::Term::Wildcard>(&s.particles.at(p).term.value);
    return w ? &w->wildcard : nullptr;
}

struct Texts {
    const char* detail_head;  // after the name in backticks, or the whole detail
    const char* help;
};

// Indexed by the alternative index of Overlap::value, so its order must follow Overlap's
// alternatives: same name, element against wildcard, two wildcards.
constexpr Texts kTexts[] = {
    {" could match either particle", "make the choice explicit, or merge the two particles"},
    {" could match either the element particle or the wildcard",
     "XSD 1.1 resolves this in favour of the element particle; XSD 1.0 rejects it"},
    {"two wildcards admit overlapping namespaces", "narrow one wildcard's `namespace` constraint"},
};

}  // namespace

// The Competitor keeps a pointer to the position's element list, so the position must outlive it.
Competitor Competitor::of(const Position& p) {
    return {p.particle, std::holds_alternative<Label::Wildcard>(p.label.value), &p.elements};
}

Competitor Competitor::of(const AllMember& m) {
    return {m.particle, std::holds_alternative<Label::Wildcard>(m.label.value), &m.elements};
}

// Example: Only{A, B} against Not{A} overlaps, since B passes Not{A}. When both sides are Only
// lists, the first list's entries are tried against the second.
bool namespaces_overlap(const model::NamespaceConstraint& a, const model::NamespaceConstraint& b) {
    using Only = model::NamespaceConstraint::Only;
    const auto* only_a = std::get_if<Only>(&a.value);
    const auto* only_b = std::get_if<Only>(&b.value);
    if (!only_a && !only_b) return true;  // Any or Not on both sides: some namespace is left to both
    // Some namespace of an Only list passes the other constraint; an empty list admits nothing,
    // so it competes with nothing, not even ##any.
    const Only& only = only_a ? *only_a : *only_b;
    const model::NamespaceConstraint& other = only_a ? b : a;
    return std::any_of(only.namespaces.begin(), only.namespaces.end(),
                       [&](const auto& ns) { return namespace_admits(other, ns); });
}

std::optional<Overlap> overlap(const model::Schemas& s, const Competitor& a, const Competitor& b,
                               const OrderedSet<names::QName>& named_elements) {
    // Two wildcards clash on namespaces alone; their notQName and ##defined rules are not
    // consulted here.
    if (a.wildcard && b.wildcard) {
        const model::Wildcard* wa = wildcard_term(s, a.particle);
        const model::Wildcard* wb = wildcard_term(s, b.particle);
        if (!wa || !wb || !namespaces_overlap(wa->namespaces, wb->namespaces)) return std::nullopt;
        return Overlap{Overlap::TwoWildcards{}};
    }
    if (a.wildcard || b.wildcard) {
        const Competitor& w = a.wildcard ? a : b;
        const Competitor& e = a.wildcard ? b : a;
        const model::Wildcard* wildcard = wildcard_term(s, w.particle);
        if (!wildcard) return std::nullopt;
        // Uses the full admission rule, so a name the wildcard refuses by notQName or
        // ##definedSibling is no clash. The name reported is the first admitted one, in the
        // element competitor's order.
        const auto name = first_admitted(s, *wildcard, *e.elements, named_elements);
        if (!name) return std::nullopt;
        return Overlap{Overlap::ElementWildcard{*name}};
    }
    // Reports the first of a's resolved names that any resolved element of b shares. Unresolved
    // ids are skipped on both sides, and the scan is quadratic in the two lists.
    for (model::ElementId x : *a.elements) {
        if (x.is_unresolved()) continue;
        const names::QName& name = s.elements.at(x).name;
        const bool shared = std::any_of(b.elements->begin(), b.elements->end(), [&](model::ElementId y) {
            return !y.is_unresolved() && s.elements.at(y).name == name;
        });
        if (shared) return Overlap{Overlap::SameName{name}};
    }
    return std::nullopt;
}

diagnostics::Diagnostic upa_diagnostic(const model::Schemas& s, const model::TypeDefinition& type,
                                       model::ParticleId a, model::ParticleId b, const Overlap& found,
                                       bool approximate, bool lax) {
    const std::string type_text = type.name() ? "`" + s.interner.display(*type.name()) + "`" : "an anonymous type";
    const Texts& texts = kTexts[found.value.index()];
    std::string detail;
    if (const auto* same = std::get_if<Overlap::SameName>(&found.value)) {
        detail = "`" + s.interner.display(same->name) + "`" + texts.detail_head;
    } else if (const auto* ew = std::get_if<Overlap::ElementWildcard>(&found.value)) {
        detail = "`" + s.interner.display(ew->name) + "`" + texts.detail_head;
    } else {
        detail = texts.detail_head;
    }
    // Example: two particles for x in a type named T give "the content model of `T` is ambiguous:
    // `x` could match either particle".
    std::string message = "the content model of " + type_text + " is ambiguous: " + detail;
    if (approximate) message += " (occurrence ranges were widened; verdict is approximate)";
    const diagnostics::Span& one = s.particles.at(a).span;
    const diagnostics::Span& other = s.particles.at(b).span;
    diagnostics::Diagnostic d = diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1304, message)
                                    .at(diagnostics::Span::labelled(one.uri, one.line, "one candidate"))
                                    .at(diagnostics::Span::labelled(other.uri, other.line, "the other"))
                                    .with_help(texts.help);
    // Built as an error, and lowered to a warning when the verdict rests on widened occurrence
    // ranges or lax checking is asked for.
    if (approximate || lax) d.severity = diagnostics::Severity::Warning;
    return d;
}

}  // namespace velmor::content
