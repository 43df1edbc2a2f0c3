// Type Derivation OK along base chains in constant time. An `xsi:type` is checked against the
// declared type at every element that carries one, and a walk up a long chain of bases at each
// would cost the chain's length per element; the set's types are numbered once instead.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/derived.hpp"
#include "model/model.hpp"

namespace velmor::instance {

class DerivationIndex {
public:
    static constexpr model::DerivedKind kDerivedKind = model::DerivedKind::DerivationIndex;
    explicit DerivationIndex(const model::Schemas& schemas);

    // The set's index, made on the first request and shared by every run of it.
    static const DerivationIndex& of(const model::Schemas& schemas);

    // What model::Schemas::derives_from_unblocked answers, without walking: none for a type
    // whose bases run in a ring (a set loaded with errors), which is left to the walk.
    std::optional<bool> derives_unblocked(model::TypeId derived, model::TypeId ancestor,
                                          model::DerivationSet blocked) const;

private:
    // Per type, its place in a depth-first walk of the derivation forest (from the types that
    // have no base below them): a type's derived types are entered after it and left before
    // it. kOutside for a type the walk never reaches.
    static constexpr std::uint32_t kOutside = UINT32_MAX;
    std::vector<std::uint32_t> enter_;
    std::vector<std::uint32_t> leave_;
    // Per type, the steps from its root by extension and by restriction (a simple type's steps
    // count as restrictions).
    std::vector<std::uint32_t> extensions_;
    std::vector<std::uint32_t> restrictions_;
};

}  // namespace velmor::instance
