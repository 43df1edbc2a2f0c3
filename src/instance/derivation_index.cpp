#include "instance/derivation_index.hpp"

namespace velmor::instance {

namespace {

// The base a walk along base links would step to, or none where it stops.
std::optional<std::uint32_t> base_of(const model::Schemas& s, std::uint32_t type) {
    const model::TypeId base = s.types[model::TypeId(type)].base();
    if (base.is_unresolved() || base.value == type || !s.types.contains(base)) return std::nullopt;
    return base.value;
}

bool is_extension(const model::TypeDefinition& type) {
    return type.is_complex() && type.complex().derivation == model::DerivationMethod::Extension;
}

}  // namespace

DerivationIndex::DerivationIndex(const model::Schemas& s)
    : enter_(s.types.size(), kOutside),
      leave_(s.types.size(), kOutside),
      extensions_(s.types.size(), 0),
      restrictions_(s.types.size(), 0) {
    const std::uint32_t count = static_cast<std::uint32_t>(s.types.size());
    // The derived types of each type, as offsets into one array.
    std::vector<std::uint32_t> first(count + 1, 0);
    for (std::uint32_t t = 0; t < count; ++t) {
        if (const std::optional<std::uint32_t> base = base_of(s, t)) ++first[*base + 1];
    }
    for (std::uint32_t t = 0; t < count; ++t) first[t + 1] += first[t];
    std::vector<std::uint32_t> derived(first[count]);
    std::vector<std::uint32_t> filled(first.begin(), first.end() - 1);
    for (std::uint32_t t = 0; t < count; ++t) {
        if (const std::optional<std::uint32_t> base = base_of(s, t)) derived[filled[*base]++] = t;
    }

    struct Step {
        std::uint32_t type;
        std::uint32_t next;  // the next derived type to enter, an offset into `derived`
    };
    std::vector<Step> stack;
    std::uint32_t clock = 0;
    for (std::uint32_t root = 0; root < count; ++root) {
        if (base_of(s, root)) continue;
        enter_[root] = clock++;
        stack.push_back(Step{root, first[root]});
        while (!stack.empty()) {
            Step& top = stack.back();
            if (top.next == first[top.type + 1]) {
                leave_[top.type] = clock++;
                stack.pop_back();
                continue;
            }
            const std::uint32_t t = derived[top.next++];
            const std::uint32_t base = top.type;
            const bool extension = is_extension(s.types[model::TypeId(t)]);
            extensions_[t] = extensions_[base] + (extension ? 1 : 0);
            restrictions_[t] = restrictions_[base] + (extension ? 0 : 1);
            enter_[t] = clock++;
            stack.push_back(Step{t, first[t]});
        }
    }
}

const DerivationIndex& DerivationIndex::of(const model::Schemas& schemas) {
    return schemas.derived.get<DerivationIndex>([&] { return std::make_unique<const DerivationIndex>(schemas); });
}

std::optional<bool> DerivationIndex::derives_unblocked(model::TypeId derived, model::TypeId ancestor,
                                                       model::DerivationSet blocked) const {
    if (derived == ancestor) return true;
    if (derived.is_unresolved() || derived.value >= enter_.size()) return false;
    if (enter_[derived.value] == kOutside) return std::nullopt;
    if (ancestor.is_unresolved() || ancestor.value >= enter_.size() || enter_[ancestor.value] == kOutside) {
        return false;
    }
    const std::uint32_t d = derived.value;
    const std::uint32_t a = ancestor.value;
    if (enter_[d] < enter_[a] || leave_[d] > leave_[a]) return false;
    if (blocked.extension && extensions_[d] != extensions_[a]) return false;
    if (blocked.restriction && restrictions_[d] != restrictions_[a]) return false;
    return true;
}

}  // namespace velmor::instance
