#include "identity.hpp"

#include <utility>
#include <vector>

namespace velmor::identity {
namespace {

using values::Value;

const Value& unwrap_single(const Value& v) {
    const Value* p = &v;
    while (const Value::List* list = p->get_if<Value::List>()) {
        if (list->items.size() != 1) break;
        p = &list->items[0];
    }
    return *p;
}

bool atom_eq(const Value& a, const Value& b) {
    const Value& x = unwrap_single(a);
    const Value& y = unwrap_single(b);
    std::partial_ordering order = x.partial_cmp_value(y);
    if (order != std::partial_ordering::unordered) return order == 0;
    return x == y;
}

}  // namespace

bool value_eq(const Value& a, const Value& b) {
    if (!a.get_if<Value::List>() || !b.get_if<Value::List>()) return atom_eq(a, b);
    // Pairs of lists whose items are still to compare; nesting is walked without recursion.
    std::vector<std::pair<const Value::List*, const Value::List*>> pending{
        {a.get_if<Value::List>(), b.get_if<Value::List>()}};
    while (!pending.empty()) {
        auto [xs, ys] = pending.back();
        pending.pop_back();
        if (xs->items.size() != ys->items.size()) return false;
        for (std::size_t k = 0; k < xs->items.size(); ++k) {
            const Value& x = xs->items[k];
            const Value& y = ys->items[k];
            if (x.get_if<Value::List>() && y.get_if<Value::List>()) {
                pending.emplace_back(x.get_if<Value::List>(), y.get_if<Value::List>());
            } else if (!atom_eq(x, y)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace velmor::identity
