#include "compile/restriction/alphabet.hpp"

#include <algorithm>
#include <variant>

#include "compile/content/wildcard_admission.hpp"

namespace velmor::restriction {

namespace {

const content::Content* content_of(const model::Schemas& schemas, model::TypeId type) {
    if (type.value >= schemas.content.size() || !schemas.content[type.value]) return nullptr;
    const content::Content& content = *schemas.content[type.value];
    if (content.open_content) return nullptr;
    if (const auto* automaton = std::get_if<content::Automaton>(&content.model.value)) {
        if (automaton->approximate) return nullptr;
    }
    return &content;
}

const model::Wildcard* wildcard_of(const model::Schemas& schemas, model::ParticleId particle) {
    if (!schemas.particles.contains(particle)) return nullptr;
    const auto* term = std::get_if<model::Term::Wildcard>(&schemas.particles[particle].term.value);
    return term ? &term->wildcard : nullptr;
}

}  // namespace

void Alphabet::collect(const content::Content& base) {
    names_.clear();
    wildcards_.clear();
    siblings_ = &base.named_elements;
    const auto add = [&](model::ParticleId particle, const content::Label& label,
                         const std::vector<model::ElementId>& elements) {
        if (std::holds_alternative<content::Label::Wildcard>(label.value)) {
            if (const model::Wildcard* w = wildcard_of(schemas_, particle)) wildcards_.push_back(w);
            return;
        }
        for (const model::ElementId e : elements) {
            if (schemas_.elements.contains(e)) names_.insert(schemas_.elements[e].name);
        }
    };
    if (const auto* automaton = std::get_if<content::Automaton>(&base.model.value)) {
        for (const content::Position& p : automaton->positions) add(p.particle, p.label, p.elements);
    } else if (const auto* all = std::get_if<content::ContentModel::All>(&base.model.value)) {
        for (const content::AllMember& m : all->members) add(m.particle, m.label, m.elements);
    }
}

bool Alphabet::admits(const names::QName& name, bool& excluded_as_declared) const {
    if (names_.contains(name)) return true;
    for (const model::Wildcard* w : wildcards_) {
        if (w->excludes(name) || !content::namespace_admits(w->namespaces, name.namespace_)) continue;
        // ##defined and ##definedSibling as a document meets them: the set's global element
        // names, and the names the base's content holds.
        if (content::admits(schemas_, *w, name, *siblings_)) return true;
        excluded_as_declared = true;
    }
    return false;
}

bool Alphabet::covers(const model::Wildcard& wildcard) const {
    for (const model::Wildcard* w : wildcards_) {
        if (content::namespaces_subset(wildcard.namespaces, w->namespaces)) return true;
    }
    return false;
}

std::optional<AlphabetRefusal> Alphabet::outside(model::TypeId derived, model::TypeId base) {
    const content::Content* d = content_of(schemas_, derived);
    const content::Content* b = content_of(schemas_, base);
    if (d == nullptr || b == nullptr) return std::nullopt;
    collect(*b);
    std::optional<AlphabetRefusal> refusal;
    const auto check = [&](model::ParticleId particle, const content::Label& label,
                           const std::vector<model::ElementId>& elements) {
        if (refusal) return;
        if (std::holds_alternative<content::Label::Wildcard>(label.value)) {
            const model::Wildcard* w = wildcard_of(schemas_, particle);
            if (w != nullptr && !covers(*w)) {
                refusal = AlphabetRefusal{"its wildcard admits elements no particle of the base admits", particle};
            }
            return;
        }
        for (const model::ElementId e : elements) {
            if (!schemas_.elements.contains(e)) continue;
            const names::QName& name = schemas_.elements[e].name;
            bool excluded_as_declared = false;
            if (!admits(name, excluded_as_declared)) {
                refusal = AlphabetRefusal{quoted(schemas_, name) + (excluded_as_declared
                                                                         ? " is excluded by the base's wildcard as a "
                                                                           "declared name"
                                                                         : " does not appear in the base"),
                                          particle};
                return;
            }
        }
    };
    if (const auto* automaton = std::get_if<content::Automaton>(&d->model.value)) {
        for (const content::Position& p : automaton->positions) check(p.particle, p.label, p.elements);
    } else if (const auto* all = std::get_if<content::ContentModel::All>(&d->model.value)) {
        if (all->max.is_unbounded() || std::get<model::MaxOccurs::Bounded>(all->max.value).value != 0) {
            for (const content::AllMember& m : all->members) check(m.particle, m.label, m.elements);
        }
    }
    return refusal;
}

}  // namespace velmor::restriction
