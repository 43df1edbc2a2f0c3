#include "compile/restriction/terms.hpp"

#include <algorithm>
#include <variant>

#include "base/hash.hpp"
#include "base/xml_space.hpp"
#include "compile/content/wildcard_admission.hpp"
#include "compile/support/display.hpp"
#include "compile/support/id_set.hpp"
#include "values/key_equality.hpp"
#include "values/value_namespaces.hpp"

namespace velmor::restriction {

Affiliations::Affiliations(const model::Schemas& schemas) : schemas_(schemas), seen_(schemas.elements.size()) {}

bool Affiliations::reaches(model::ElementId member, model::ElementId head) {
    seen_.clear();
    stack_.assign(1, member);
    while (!stack_.empty()) {
        const model::ElementId at = stack_.back();
        stack_.pop_back();
        if (!schemas_.elements.contains(at)) continue;
        for (const model::ElementId up : schemas_.elements[at].substitution_group_heads) {
            if (up == head) return true;
            if (schemas_.elements.contains(up) && seen_.insert(up)) stack_.push_back(up);
        }
    }
    return false;
}

bool Affiliations::permitted(model::ElementId member, model::ElementId head) {
    if (permitted_head_ != head) {
        permitted_head_ = head;
        permitted_ = schemas_.permitted_substitutes(head);
    }
    if (std::find(permitted_.begin(), permitted_.end(), member) != permitted_.end()) return true;
    // The recorded group lists only what may appear; an abstract member stands for the head as
    // far as the head's blocks let it.
    if (!schemas_.elements.contains(member) || !schemas_.elements[member].abstract) return false;
    const model::ElementDecl& decl = schemas_.elements[head];
    model::DerivationSet blocked = decl.block;
    if (schemas_.types.contains(decl.type) && schemas_.types[decl.type].is_complex()) {
        blocked = blocked | schemas_.types[decl.type].complex().block;
    }
    if (blocked.substitution) return false;
    if (!blocked.extension && !blocked.restriction) return true;
    return schemas_.derives_from_unblocked(schemas_.elements[member].type, decl.type, blocked);
}

bool TypeDerivation::by_extension(model::TypeId derived, model::TypeId base) const {
    model::DerivationSet extension;
    extension.extension = true;
    return derived != base && schemas_.derives_from(derived, base) &&
           !schemas_.derives_from_unblocked(derived, base, extension);
}

bool TypeDerivation::same_value(model::TypeId here_type, const std::string& here, model::TypeId there_type,
                                const std::string& there) {
    if (here == there) return true;
    const bool simple = schemas_.types.contains(here_type) && schemas_.types[here_type].is_simple() &&
                        schemas_.types.contains(there_type) && schemas_.types[there_type].is_simple();
    if (simple) {
        if (!validator_) {
            // The validator wants shared ownership but lives only for this pass: alias the set.
            validator_.emplace(validate::ValueValidator::new_(
                std::shared_ptr<const model::Schemas>(std::shared_ptr<const model::Schemas>(), &schemas_)));
        }
        const validate::Validated a = validator_->validate_within(here_type, here, 0, values::NoNamespaces{});
        const validate::Validated b = validator_->validate_within(there_type, there, 0, values::NoNamespaces{});
        if (a && b) return identity::value_eq(a.value(), b.value());
    }
    xml_space::Items left(here);
    xml_space::Items right(there);
    for (;;) {
        const auto x = left.next();
        const auto y = right.next();
        if (x != y) return false;
        if (!x) return true;
    }
}

std::string process_word(model::ProcessContents process) {
    switch (process) {
        case model::ProcessContents::Skip:
            return "skip";
        case model::ProcessContents::Lax:
            return "lax";
        case model::ProcessContents::Strict:
            break;
    }
    return "strict";
}

std::size_t TypeDerivation::KeyHash::operator()(std::uint64_t key) const {
    return static_cast<std::size_t>(hash_u64(key));
}

bool TypeDerivation::ok(model::TypeId derived, model::TypeId base, unsigned depth) {
    if (depth > kMaxDepth) return true;  // past the depth a chain of unions is given the benefit
    const std::uint64_t key = (std::uint64_t{derived.value} << 32) | base.value;
    if (const auto it = memo_[depth].find(key); it != memo_[depth].end()) return it->second;
    bool found = schemas_.derives_from(derived, base);
    if (!found && schemas_.types.contains(base) && schemas_.types[base].is_simple()) {
        for (const model::TypeId member : schemas_.types[base].simple().member_types) {
            if (ok(derived, member, depth + 1)) {
                found = true;
                break;
            }
        }
    }
    memo_[depth].emplace(key, found);
    return found;
}

namespace {

bool fixed(const model::ElementDecl& decl) {
    return decl.value_constraint && std::holds_alternative<model::ValueConstraint::Fixed>(decl.value_constraint->value);
}

const std::string& constraint_text(const model::ElementDecl& decl) {
    return std::visit([](const auto& v) -> const std::string& { return v.text; }, decl.value_constraint->value);
}

// What an element of the base keeps in a restriction besides its name, range and type: the base
// must allow it to be nil, a value the base fixes stays fixed, what the base blocks stays blocked,
// and it brings no identity constraint the base's does not hold.
Outcome details_ok(TypeDerivation& types, const model::ElementDecl& derived, const model::ElementDecl& base,
                   const std::string& subject) {
    if (derived.nillable && !base.nillable) {
        return Outcome::refused(subject + " is nillable here and not in the base");
    }
    if (fixed(base)) {
        if (!fixed(derived)) {
            return Outcome::refused(subject + " is fixed at `" + constraint_text(base) + "` in the base and not here");
        }
        if (!types.same_value(derived.type, constraint_text(derived), base.type, constraint_text(base))) {
            return Outcome::refused(subject + " is fixed at `" + constraint_text(base) + "` in the base and at `" +
                                    constraint_text(derived) + "` here");
        }
    }
    const model::DerivationSet& b = base.block;
    const model::DerivationSet& d = derived.block;
    if ((b.extension && !d.extension) || (b.restriction && !d.restriction) || (b.substitution && !d.substitution)) {
        return Outcome::refused(subject + " blocks less here than in the base");
    }
    for (const model::IdcId idc : derived.identity_constraints) {
        if (std::find(base.identity_constraints.begin(), base.identity_constraints.end(), idc) ==
            base.identity_constraints.end()) {
            return Outcome::refused(subject + " has an identity constraint here that it lacks in the base");
        }
    }
    return Outcome::accepted();
}

// A declaration whose type reaches the base's only through an extension is refused, naming the
// step that extends: the chain may be long, and the extension anywhere along it.
Outcome extended(const model::Schemas& schemas, const std::string& subject, model::TypeId derived, model::TypeId base) {
    std::string step;
    for (const model::TypeId at : schemas.base_chain(derived)) {
        if (at == base) break;
        if (!schemas.types[at].is_complex()) continue;
        const model::ComplexTypeDefinition& c = schemas.types[at].complex();
        if (c.derivation != model::DerivationMethod::Extension || !schemas.types.contains(c.base)) continue;
        step = " (" + compile::type_words(schemas, at) + " extends " + compile::type_words(schemas, c.base) + ")";
        break;
    }
    const std::string rule = schemas.version == load::Version::Xsd11
                                 ? "clause 1 of Type Derivation OK (Complex)"
                                 : "clause 3.2.5 of NameAndTypeOK";
    return Outcome::refused("the type of " + subject + " is derived from its type in the base by extension" + step +
                            ", where " + rule + " allows only restriction");
}

}  // namespace

Outcome declaration_ok(const model::Schemas& schemas, TypeDerivation& types, model::ElementId e, model::ElementId f) {
    if (e == f) return Outcome::accepted();
    const model::ElementDecl& derived = schemas.elements[e];
    const model::ElementDecl& base = schemas.elements[f];
    const std::string subject = quoted(schemas, derived.name);
    if (!types.ok(derived.type, base.type, 0)) {
        return Outcome::refused("the type of " + subject + " is not derived from its type in the base");
    }
    if (types.by_extension(derived.type, base.type)) return extended(schemas, subject, derived.type, base.type);
    return details_ok(types, derived, base, subject);
}

Outcome element_ok(const model::Schemas& schemas, TypeDerivation& types, Affiliations& affiliations,
                   const model::Particle& d, model::ElementId e, const model::Particle& b, model::ElementId f,
                   bool head_range) {
    const model::ElementDecl& derived = schemas.elements[e];
    const model::ElementDecl& base = schemas.elements[f];
    if (derived.name == base.name) {
        const std::string subject = quoted(schemas, derived.name);
        Outcome range = range_ok(Range::of(d), Range::of(b), subject);
        if (!range.is_accepted()) return range;
        if (!types.ok(derived.type, base.type, 0)) {
            return Outcome::refused("the type of " + subject + " is not derived from its type in the base");
        }
        if (types.by_extension(derived.type, base.type)) return extended(schemas, subject, derived.type, base.type);
        return details_ok(types, derived, base, subject);
    }
    // A member of the base element's substitution group, abstract or not, may stand for it. A
    // local declaration stands for the global one of its name, whose type it must keep to.
    model::ElementId member = e;
    bool stands_for = affiliations.reaches(e, f) && affiliations.permitted(e, f);
    // Only a head with members recorded can have a global one named as a local declaration.
    if (!stands_for && schemas.substitution_groups.find(f) != schemas.substitution_groups.end()) {
        const auto global = schemas.symbols.elements.find(derived.name);
        if (global != schemas.symbols.elements.end() && global->second != e &&
            schemas.elements.contains(global->second) && affiliations.reaches(global->second, f) &&
            affiliations.permitted(global->second, f)) {
            member = global->second;
            stands_for = true;
        }
    }
    if (!stands_for) return Outcome::refused(quoted(schemas, derived.name) + " does not appear in the base");
    const std::string subject = quoted(schemas, derived.name);
    // Under 1.0 a member that heads a group of its own is, like the base's head, a choice of its
    // group taking the particle's range: the two choices compare by their ranges, and each of its
    // members must be one of the head's.
    const bool heads_own = schemas.version != load::Version::Xsd11 && member == e &&
                           schemas.substitution_groups.find(e) != schemas.substitution_groups.end();
    if (schemas.version == load::Version::Xsd11 || head_range || heads_own) {
        // The base accepts the member wherever it accepts the head, as often.
        Outcome range = range_ok(Range::of(d), Range::of(b), subject);
        if (!range.is_accepted()) return range;
    } else {
        // Under 1.0 the head stands for a choice of its group's members, each occurring once, and
        // the choice takes the head's range: the member fits when one occurrence of the choice is
        // allowed and it occurs exactly once itself.
        const std::string head = quoted(schemas, base.name);
        if (b.min_occurs > 1) {
            return Outcome::refused(subject + " stands for one occurrence of " + head +
                                    ", which the base needs at least " + std::to_string(b.min_occurs) + " times");
        }
        if (d.min_occurs < 1) {
            return Outcome::refused("`minOccurs` for " + subject + " is 0, where standing for one occurrence of " +
                                    head + " needs 1");
        }
        const auto* most = std::get_if<model::MaxOccurs::Bounded>(&d.max_occurs.value);
        if (most == nullptr || most->value > 1) {
            return Outcome::refused("`maxOccurs` for " + subject + " is " + show_max(d.max_occurs) +
                                    ", where standing for one occurrence of " + head + " allows 1");
        }
    }
    if (heads_own) {
        for (const model::ElementId m : schemas.permitted_substitutes(e)) {
            if (m == e || (affiliations.reaches(m, f) && affiliations.permitted(m, f))) continue;
            return Outcome::refused(quoted(schemas, schemas.elements[m].name) + ", in the substitution group of " +
                                    subject + ", cannot stand for " + quoted(schemas, base.name) + " in the base");
        }
    }
    if (member == e) return Outcome::accepted();
    if (!types.ok(derived.type, schemas.elements[member].type, 0)) {
        return Outcome::refused("the type of " + subject + " is not derived from its type in its declaration");
    }
    return details_ok(types, derived, schemas.elements[member], subject);
}

Outcome element_wildcard_ok(const model::Schemas& schemas, const model::Particle& d, model::ElementId e,
                            const model::Particle& b, const model::Wildcard& w) {
    // Whether the element is declared elsewhere, as these exclusions ask, is a question about
    // the whole content rather than this pair.
    if (w.not_defined || w.not_defined_sibling) return Outcome::not_judged();
    const names::QName& name = schemas.elements[e].name;
    const std::string subject = quoted(schemas, name);
    const bool excluded = w.excludes(name);
    if (excluded || !content::namespace_admits(w.namespaces, name.namespace_)) {
        return Outcome::refused(subject + " is not admitted by the wildcard it replaces");
    }
    return range_ok(Range::of(d), Range::of(b), subject);
}

std::optional<std::string> exclusions_dropped(const model::Schemas& schemas, const model::Wildcard& v,
                                              const model::Wildcard& w) {
    for (const names::QName& name : w.not_qname) {
        if (v.excludes(name) || !content::namespace_admits(v.namespaces, name.namespace_)) continue;
        if (v.not_defined && schemas.symbols.elements.contains(name)) continue;
        return "its wildcard admits " + quoted(schemas, name) + ", which the base's excludes";
    }
    if (w.not_defined && !v.not_defined) {
        return std::string("the base's wildcard excludes the declared elements and its own does not");
    }
    if (w.not_defined_sibling && !v.not_defined_sibling) {
        return std::string("the base's wildcard excludes the names of its siblings and its own does not");
    }
    return std::nullopt;
}

Outcome wildcard_ok(const model::Schemas& schemas, const model::Particle& d, const model::Wildcard& v,
                    const model::Particle& b, const model::Wildcard& w) {
    if (!content::namespaces_subset(v.namespaces, w.namespaces)) {
        return Outcome::refused("its wildcard admits namespaces the base's does not");
    }
    if (std::optional<std::string> why = exclusions_dropped(schemas, v, w)) return Outcome::refused(std::move(*why));
    if (static_cast<int>(v.process_contents) < static_cast<int>(w.process_contents)) {
        return Outcome::refused("its wildcard's processContents is " + process_word(v.process_contents) +
                                ", weaker than the base's " + process_word(w.process_contents));
    }
    return range_ok(Range::of(d), Range::of(b), "the wildcard");
}

Outcome terms_within(const model::Schemas& schemas, const Members& derived, const model::Wildcard& w) {
    bool unsure = false;
    std::vector<model::ParticleId> todo(derived.particles.rbegin(), derived.particles.rend());
    compile::IdSet<model::GroupId> seen(schemas.model_groups.size());
    while (!todo.empty()) {
        const model::ParticleId id = todo.back();
        todo.pop_back();
        if (!schemas.particles.contains(id)) continue;
        const model::Particle& p = schemas.particles[id];
        if (never_occurs(p)) continue;
        if (const auto* element = std::get_if<model::Term::Element>(&p.term.value)) {
            if (!schemas.elements.contains(element->element) || w.not_defined || w.not_defined_sibling) {
                unsure = true;
                continue;
            }
            const names::QName& name = schemas.elements[element->element].name;
            const bool excluded = w.excludes(name);
            if (excluded || !content::namespace_admits(w.namespaces, name.namespace_)) {
                return Outcome::refused(quoted(schemas, name) + " is not admitted by the wildcard it replaces");
            }
        } else if (const auto* v = std::get_if<model::Term::Wildcard>(&p.term.value)) {
            if (!content::namespaces_subset(v->wildcard.namespaces, w.namespaces)) {
                return Outcome::refused("its wildcard admits namespaces the base's does not");
            }
            if (std::optional<std::string> why = exclusions_dropped(schemas, v->wildcard, w)) {
                return Outcome::refused(std::move(*why));
            }
        } else if (const auto* g = std::get_if<model::Term::Group>(&p.term.value)) {
            todo.insert(todo.end(), g->group.particles.rbegin(), g->group.particles.rend());
        } else if (const auto* ref = std::get_if<model::Term::GroupRef>(&p.term.value)) {
            if (!schemas.model_groups.contains(ref->group)) {
                unsure = true;
            } else if (seen.insert(ref->group)) {
                const auto& members = schemas.model_groups[ref->group].group.particles;
                todo.insert(todo.end(), members.rbegin(), members.rend());
            }
        }
    }
    return unsure ? Outcome::not_judged() : Outcome::accepted();
}

}  // namespace velmor::restriction
