// What a complex type inherits along its base chain, memoised per type: the effective attribute
// uses and the effective attribute wildcard are both a type's own value merged into its base's.
// Base chains are as long as the input makes them (100,000 types is legal), so the walk climbs
// the chain with a list of its own and computes on the way back down, spending from the build
// budget before each merge: past the budget every further type keeps its own value.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "compile/support/budget.hpp"
#include "compile/support/builtin_types.hpp"
#include "compile/support/display.hpp"
#include "load/builtin_ids.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// A rule gives, for its value:
//   `Value none()`: what a simple type contributes;
//   `const Value& own(const model::ComplexTypeDefinition&)`: a type's own value;
//   `bool inherits(const model::ComplexTypeDefinition&)`: whether the type takes its base's;
//   `std::uint64_t cost(const Value& base, const Value& own)`: the entries a merge copies;
//   `Value merge(const Value& base, const Value& own)`.
template <class Value, class Rule>
class BaseChainMemo {
public:
    // The built-in types derive from one another only, down to anyType, whose base is itself:
    // each has its value from the start (a simple one none, anyType its own), so the memo holds
    // slots for the types after them alone.
    static constexpr std::uint32_t kFirst = load::kBuiltinTypeCount;

    BaseChainMemo(const load::Draft& draft, Budget& budget, Rule rule)
        : draft_(draft), budget_(budget), rule_(std::move(rule)), none_(rule_.none()),
          memo_(user_types(draft).size()) {}

    // Fills the slot of `type` and of every type its computation needs. A type whose base is
    // itself, is unresolved or is met again on a derivation cycle inherits nothing; the slot of a
    // type met again on a cycle is overwritten when its own turn comes on the way down.
    void fill(model::TypeId type) {
        std::vector<model::TypeId>& path = path_;
        path.clear();
        model::TypeId current = type;
        while (!filled(current)) {
            const model::TypeDefinition& def = draft_.types[current];
            Slot& at = memo_[current.value - kFirst];
            std::optional<Value>& slot = at.value;
            if (def.is_simple()) {
                slot.emplace(rule_.none());
                break;
            }
            const model::TypeId base = def.base();
            if (base == current || base.is_unresolved() || !draft_.types.contains(base) ||
                !rule_.inherits(def.complex()) || at.visiting) {
                slot.emplace(rule_.own(def.complex()));
                break;
            }
            at.visiting = true;
            path.push_back(current);
            current = base;
        }
        bool refused = false;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const model::TypeId step = *it;
            Slot& at = memo_[step.value - kFirst];
            at.visiting = false;
            const Value& own = rule_.own(draft_.types[step].complex());
            const Value& base = value(current);
            std::optional<Value>& slot = at.value;
            if (refused || !budget_.spend(rule_.cost(base, own), [&] { return type_subject(draft_, step); })) {
                refused = true;
                slot.emplace(own);
            } else {
                slot.emplace(rule_.merge(base, own));
            }
            current = step;
        }
    }

    // The value of every type after the built-ins, once each has been filled; the memo is left
    // empty.
    Value take(model::TypeId type) { return std::move(*memo_[type.value - kFirst].value); }

private:
    bool filled(model::TypeId type) const { return type.value < kFirst || memo_[type.value - kFirst].value.has_value(); }

    const Value& value(model::TypeId type) const {
        if (type.value >= kFirst) return *memo_[type.value - kFirst].value;
        const model::TypeDefinition& def = draft_.types[type];
        return def.is_simple() ? none_ : rule_.own(def.complex());
    }

    const load::Draft& draft_;
    Budget& budget_;
    Rule rule_;
    const Value none_;
    // A type's value, and whether the climb of the chain being filled has passed it; one table,
    // one allocation.
    struct Slot {
        std::optional<Value> value;
        bool visiting = false;
    };
    std::vector<Slot> memo_;
    // The chain climbed by the current fill, kept from one type to the next.
    std::vector<model::TypeId> path_;
};

// Fills every type in id order with one memo, then hands each complex type its value. anyType's
// would be its own again, so the built-ins are left as they are.
template <class Value, class Rule, class Store>
void settle_along_bases(load::Draft& draft, Budget& budget, Rule rule, Store store) {
    using Memo = BaseChainMemo<Value, Rule>;
    Memo memo(draft, budget, std::move(rule));
    for (std::size_t k = Memo::kFirst; k < draft.types.size(); ++k) {
        memo.fill(model::TypeId(static_cast<std::uint32_t>(k)));
    }
    // Storing the results only now changes nothing: once a slot is filled, the type's own value
    // is never read again.
    for (std::size_t k = Memo::kFirst; k < draft.types.size(); ++k) {
        model::TypeDefinition& type = draft.types.items()[k];
        if (type.is_complex()) store(type.complex(), memo.take(model::TypeId(static_cast<std::uint32_t>(k))));
    }
}

}  // namespace velmor::compile
