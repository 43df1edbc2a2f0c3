#include "compile/attributes/merge_groups.hpp"

#include <optional>
#include <string>
#include <utility>

#include "compile/support/builtin_types.hpp"
#include "compile/support/display.hpp"

namespace velmor::compile {

void merge_attribute_groups(load::Draft& d, const ExpansionMemo& expanded, Budget& budget) {
    std::optional<StampSet<model::AttributeId>> seen;  // made for the first type with groups
    // No built-in type references an attribute group.
    for (const std::uint32_t k : user_types(d)) {
        const model::TypeId id(k);
        if (!d.types[id].is_complex() || d.types[id].complex().attribute_groups.empty()) continue;
        model::ComplexTypeDefinition& type = d.types[id].complex();

        std::uint64_t cost = type.attribute_uses.size() + wildcard_entries(type.attribute_wildcard);
        for (model::AttrGroupId group : type.attribute_groups) {
            if (!expanded.filled(group)) continue;
            const model::AttributeGroupDef& def = d.attribute_groups[group];
            cost += def.attribute_uses.size() + wildcard_entries(def.wildcard);
        }
        if (!budget.spend(cost, [&] { return type_subject(d, id); })) continue;

        // The groups' uses in order, and their wildcards combined into the first one present.
        std::vector<const model::AttributeUse*> collected;
        std::optional<model::Wildcard> wildcard;
        for (model::AttrGroupId group : type.attribute_groups) {
            if (!expanded.filled(group)) continue;  // a group without an expansion adds nothing
            const model::AttributeGroupDef& def = d.attribute_groups[group];
            for (const model::AttributeUse& use : def.attribute_uses) collected.push_back(&use);
            if (def.wildcard) {
                wildcard = wildcard ? model::Wildcard::intersect(*wildcard, *def.wildcard) : *def.wildcard;
            }
        }
        if (!seen) seen.emplace(d.attributes.size());
        seen->clear();
        for (const model::AttributeUse& use : type.attribute_uses) seen->insert(use.attribute);
        type.attribute_uses.reserve(type.attribute_uses.size() + collected.size());
        // A prohibited use inside a group is no attribute use of the group: only one written on
        // the type itself takes away what its base has.
        for (const model::AttributeUse* use : collected) {
            if (use->use == model::AttributeUseKind::Prohibited) continue;
            if (seen->insert(use->attribute)) type.attribute_uses.push_back(*use);
        }
        if (type.attribute_wildcard && wildcard) {
            type.attribute_wildcard = model::Wildcard::intersect(*type.attribute_wildcard, *wildcard);
        } else if (wildcard) {
            type.attribute_wildcard = std::move(wildcard);
        }
    }
}

}  // namespace velmor::compile
