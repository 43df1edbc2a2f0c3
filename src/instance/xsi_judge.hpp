// The judge of `xsi:type`: which type of the set a value names, and whether that type may
// stand for the one an element's declaration gives (Type Derivation OK, with the blocks of the
// declaration and of its type). A document repeats the same `xsi:type` on countless elements,
// so each question is answered once per run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "instance/derivation_index.hpp"
#include "model/model.hpp"
#include "values/value_namespaces.hpp"

namespace velmor::instance {

class XsiJudge {
public:
    explicit XsiJudge(const model::Schemas& schemas) : schemas_(schemas) {}

    // The type of the set that `value` names with the prefixes of `scopes`; none when it
    // names none.
    std::optional<model::TypeId> named_type(std::string_view value, const values::Namespaces& scopes) const;
    // The type `value` names when it may stand for `type`, which `declaration` gives; else none,
    // with `refusal` saying why.
    std::optional<model::TypeId> judge(std::string_view value, model::TypeId type,
                                       std::optional<model::ElementId> declaration, const values::Namespaces& scopes,
                                       std::string& refusal);
    // Whether `derived` may stand for the type of `declaration`.
    bool may_stand_for(model::TypeId derived, model::ElementId declaration);
    // The derivation questions asked so far (one per type asked about, a union's members
    // included), for the bound of the tests.
    std::uint64_t questions() const { return questions_; }

private:
    // The derivations an `xsi:type` may not use in place of `type`, which `declaration` gives.
    model::DerivationSet blocked(model::TypeId type, std::optional<model::ElementId> declaration) const;
    // Type Derivation OK, remembered per question.
    bool validly_derived(model::TypeId derived, model::TypeId declared, model::DerivationSet blocked);
    bool derives_unblocked(model::TypeId derived, model::TypeId ancestor, model::DerivationSet blocked);

    const model::Schemas& schemas_;
    // The set's derivation index, fetched at the first question.
    const DerivationIndex* index_ = nullptr;
    // Per derived and declared type, two bits per pair of blocked flags: known, and the answer.
    std::unordered_map<std::uint64_t, std::uint8_t> answers_;
    std::uint64_t questions_ = 0;
};

}  // namespace velmor::instance
