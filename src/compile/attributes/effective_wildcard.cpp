#include "compile/attributes/effective_wildcard.hpp"

#include <optional>
#include <utility>

#include "compile/attributes/base_chain_memo.hpp"
#include "compile/attributes/groups.hpp"

namespace velmor::compile {

namespace {

using Wildcard = std::optional<model::Wildcard>;

struct WildcardRule {
    Wildcard none() const { return std::nullopt; }
    const Wildcard& own(const model::ComplexTypeDefinition& c) const { return c.attribute_wildcard; }
    bool inherits(const model::ComplexTypeDefinition& c) const {
        return c.derivation != model::DerivationMethod::Restriction;
    }
    std::uint64_t cost(const Wildcard& base, const Wildcard& own) const {
        return wildcard_entries(own) + wildcard_entries(base);
    }
    // The union keeps the type's own process contents.
    Wildcard merge(const Wildcard& base, const Wildcard& own) const {
        if (own && base) return model::Wildcard::union_(*own, *base);
        return own ? own : base;
    }
};

}  // namespace

void settle_effective_wildcards(load::Draft& draft, Budget& budget) {
    settle_along_bases<Wildcard>(draft, budget, WildcardRule{},
                                 [](model::ComplexTypeDefinition& c, Wildcard w) { c.attribute_wildcard = std::move(w); });
}

}  // namespace velmor::compile
