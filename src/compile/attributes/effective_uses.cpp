#include "compile/attributes/effective_uses.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "compile/attributes/base_chain_memo.hpp"

namespace velmor::compile {

namespace {

using Uses = std::vector<model::AttributeUse>;

struct AttributeRule {
    const load::Draft* draft;

    Uses none() const { return {}; }
    const Uses& own(const model::ComplexTypeDefinition& c) const { return c.attribute_uses; }
    bool inherits(const model::ComplexTypeDefinition&) const { return true; }
    std::uint64_t cost(const Uses& base, const Uses& own) const { return base.size() + own.size(); }

    Uses merge(const Uses& base, const Uses& own) const {
        if (own.empty()) return base;  // as every type that derives from anyType and adds no uses
        // Sized once: a copy grown by appending would hold up to twice what the budget paid for.
        Uses inherited;
        inherited.reserve(base.size() + own.size());
        inherited.assign(base.begin(), base.end());
        // Where each name stands first in `inherited`: a name keeps its first place, since a
        // replacement happens in place and only appended names are new.
        std::unordered_map<names::QName, std::size_t> first;
        first.reserve(inherited.size());
        for (std::size_t k = 0; k < inherited.size(); ++k) {
            first.try_emplace(draft->attributes[inherited[k].attribute].name, k);
        }
        for (const model::AttributeUse& use : own) {
            const auto [at, added] = first.try_emplace(draft->attributes[use.attribute].name, inherited.size());
            if (added) {
                inherited.push_back(use);
            } else {
                inherited[at->second] = use;
            }
        }
        return inherited;
    }
};

}  // namespace

void settle_effective_attributes(load::Draft& draft, Budget& budget) {
    settle_along_bases<Uses>(draft, budget, AttributeRule{&draft},
                             [](model::ComplexTypeDefinition& c, Uses uses) { c.attribute_uses = std::move(uses); });
}

}  // namespace velmor::compile
