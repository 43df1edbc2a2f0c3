#include "values/key_equality.hpp"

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
    const Value::List* xs = a.get_if<Value::List>();
    const Value::List* ys = b.get_if<Value::List>();
    if (xs == nullptr || ys == nullptr) return atom_eq(a, b);
    return lists_alike(*xs, *ys, atom_eq);
}

}  // namespace velmor::identity
