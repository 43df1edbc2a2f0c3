#include "compile/hierarchy/simple_content.hpp"

#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "compile/support/base_first.hpp"
#include "compile/support/builtin_types.hpp"

namespace velmor::compile {

namespace {

model::ContentType::Simple* simple_content(load::Draft& d, model::TypeId type) {
    if (type.is_unresolved() || !d.types.contains(type) || !d.types[type].is_complex()) return nullptr;
    return std::get_if<model::ContentType::Simple>(&d.types[type].complex().content_type.value);
}

// The simple content a type inherits: its base's, settled already, or the base itself when that
// is a simple type or has no simple content (then the type has no value, and the derivation
// checks say why).
model::TypeId inherited(load::Draft& d, model::TypeId type) {
    const model::TypeId base = d.types[type].base();
    if (base == type || base.is_unresolved()) return base;
    const model::ContentType::Simple* simple = simple_content(d, base);
    return simple && !simple->type.is_unresolved() ? simple->type : base;
}

}  // namespace

void complete_simple_content(load::Draft& d) {
    const model::TypeId any_simple = d.builtins.at(datatypes::Builtin::AnySimpleType);
    std::unordered_map<std::uint32_t, model::TypeId> facet_step;  // complex type -> its anonymous facet type
    for (const auto& [simple, complex] : std::exchange(d.simple_content_types, {})) {
        facet_step.emplace(complex.value, simple);
    }
    // Complex types whose simple content comes, through their bases, from a base that never
    // resolved: the facets of their own steps go unjudged like those of their bases.
    std::vector<bool> cut;
    if (!d.unresolved_bases.empty()) {
        cut.assign(d.types.size(), false);
        for (const model::TypeId type : d.unresolved_bases) {
            if (d.types[type].is_complex()) cut[type.value] = true;
        }
    }
    // The built-in types at the first ids have no simple content of a complex type to complete,
    // so the walk starts after them: visiting them changes nothing.
    visit_base_first(
        d.types.size(),
        [&](model::TypeId type) -> std::optional<model::TypeId> {
            if (!simple_content(d, type)) return std::nullopt;
            const model::TypeId base = d.types[type].base();
            if (base == type || base.is_unresolved() || !d.types.contains(base)) return std::nullopt;
            return base;
        },
        [&](model::TypeId type) {
            model::ContentType::Simple* simple = simple_content(d, type);
            if (!simple) return;
            const model::TypeId end = inherited(d, type);
            if (!cut.empty()) {
                const model::TypeId base = d.types[type].base();
                if (!cut[type.value] && !base.is_unresolved() && d.types.contains(base) && cut[base.value]) {
                    cut[type.value] = true;
                    d.unresolved_bases.push_back(type);
                }
            }
            if (const auto step = facet_step.find(type.value); step != facet_step.end()) {
                if (!cut.empty() && cut[type.value]) d.unresolved_bases.push_back(step->second);
                model::SimpleTypeDefinition& s = d.types[step->second].simple();
                // Facets beside an inline simple type restrict that type, which the step names
                // already; the others restrict what the base gives, and hold the simple ur-type
                // that pruning put in place of the base they were read without.
                if (s.base.is_unresolved() || s.base == any_simple) s.base = end;
                const model::TypeId restricted = s.base;
                if (!restricted.is_unresolved() && d.types[restricted].is_simple()) {
                    const model::SimpleTypeDefinition& r = d.types[restricted].simple();
                    s.variety = r.variety;
                    s.item_type = r.item_type;
                    s.member_types = r.member_types;
                    s.primitive = r.primitive;
                }
            } else if (simple->type.is_unresolved()) {
                simple->type = end;
            }
        },
        user_types(d));
}

}  // namespace velmor::compile
