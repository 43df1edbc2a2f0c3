#include "values/value.hpp"

#include <type_traits>

namespace velmor::values {
namespace {

using Kind = Value::Kind;

template <class T>
bool ordered_equal(const T& a, const T& b) {
    return atomic::compare(a, b) == 0;
}

// Equality of two atomic payloads of the same variant; lists are walked by the caller.
bool equal_scalar(const Value& a, const Value& b) {
    return std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = *b.get_if<T>();
            if constexpr (std::is_same_v<T, Value::String> || std::is_same_v<T, Value::AnyUri>) {
                return x.text == y.text;
            } else if constexpr (std::is_same_v<T, Value::HexBinary> ||
                                 std::is_same_v<T, Value::Base64Binary>) {
                return x.bytes == y.bytes;
            } else if constexpr (std::is_same_v<T, Value::Boolean> ||
                                 std::is_same_v<T, Value::Integer> ||
                                 std::is_same_v<T, atomic::Float> ||
                                 std::is_same_v<T, atomic::Double>) {
                return x.value == y.value;
            } else if constexpr (std::is_same_v<T, Value::QName>) {
                return x.namespace_ == y.namespace_ && x.local == y.local;
            } else if constexpr (std::is_same_v<T, atomic::Duration> ||
                                 std::is_same_v<T, atomic::YearMonthDuration> ||
                                 std::is_same_v<T, atomic::DayTimeDuration>) {
                return x.months == y.months && x.seconds == y.seconds;
            } else if constexpr (std::is_same_v<T, Value::List>) {
                throw InternalError("values: a list reached the scalar comparison");
            } else {
                // Decimals and the eight date and time forms. For times and gDays this also
                // holds the seconds tie-break: 12:00:01 is not 12:00:02, although both fall in
                // the same minute. A value with a timezone and one without are never equal,
                // because their order is never `equivalent`.
                return ordered_equal(x, y);
            }
        },
        a.data);
}

template <class T>
std::partial_ordering ieee_order(T a, T b) {
    return a <=> b;  // unordered with NaN, -0 equivalent to 0
}

}  // namespace

bool is_nan(const Value& value) {
    if (const auto* f = value.get_if<atomic::Float>()) return f->value != f->value;
    if (const auto* d = value.get_if<atomic::Double>()) return d->value != d->value;
    if (const auto* p = value.get_if<atomic::PrecisionDecimal>()) return p->kind == atomic::PrecisionDecimal::Kind::NaN;
    return false;
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.kind() != Kind::List) return equal_scalar(a, b);
    return lists_alike(*a.get_if<Value::List>(), *b.get_if<Value::List>(),
                       [](const Value& x, const Value& y) {
                           return x.kind() == y.kind() && equal_scalar(x, y);
                       });
}

std::partial_ordering Value::partial_cmp_value(const Value& other) const {
    const Kind k = kind();
    if (k == Kind::Decimal && other.kind() == Kind::Integer) {
        return atomic::compare(*get_if<atomic::Decimal>(),
                               atomic::Decimal::from_integer(other.get_if<Integer>()->value));
    }
    if (k == Kind::Integer && other.kind() == Kind::Decimal) {
        return atomic::compare(atomic::Decimal::from_integer(get_if<Integer>()->value),
                               *other.get_if<atomic::Decimal>());
    }
    if (k != other.kind()) return std::partial_ordering::unordered;
    return std::visit(
        [&](const auto& x) -> std::partial_ordering {
            using T = std::decay_t<decltype(x)>;
            const T& y = *other.get_if<T>();
            if constexpr (std::is_same_v<T, Integer>) {
                return x.value <=> y.value;
            } else if constexpr (std::is_same_v<T, atomic::Float> ||
                                 std::is_same_v<T, atomic::Double>) {
                return ieee_order(x.value, y.value);
            } else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, Boolean> ||
                                 std::is_same_v<T, HexBinary> ||
                                 std::is_same_v<T, Base64Binary> || std::is_same_v<T, AnyUri> ||
                                 std::is_same_v<T, QName> || std::is_same_v<T, List>) {
                return std::partial_ordering::unordered;
            } else {
                return atomic::compare(x, y);
            }
        },
        data);
}

void Value::write_text(std::string& out) const {
    // Lists still being written, with the index of the next item.
    std::vector<std::pair<const List*, std::size_t>> open;
    const Value* v = this;
    while (true) {
        if (const List* list = v->get_if<List>()) {
            open.emplace_back(list, 0);
        } else {
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, String> || std::is_same_v<T, AnyUri>) {
                        out += x.text;
                    } else if constexpr (std::is_same_v<T, Boolean>) {
                        out += x.value ? "true" : "false";
                    } else if constexpr (std::is_same_v<T, Integer>) {
                        write_integer(x.value, out);
                    } else if constexpr (std::is_same_v<T, HexBinary>) {
                        write_hex(x.bytes, out);
                    } else if constexpr (std::is_same_v<T, Base64Binary>) {
                        write_base64(x.bytes, out);
                    } else if constexpr (std::is_same_v<T, QName>) {
                        if (x.namespace_) {
                            out += '{';
                            out += *x.namespace_;
                            out += '}';
                        }
                        out += x.local;
                    } else if constexpr (std::is_same_v<T, List>) {
                        // handled above
                    } else {
                        atomic::write_text(out, x);
                    }
                },
                v->data);
        }
        // Step to the next item of the innermost open list, closing finished ones.
        v = nullptr;
        while (!open.empty()) {
            auto& [list, next] = open.back();
            if (next < list->items.size()) {
                if (next > 0) out += ' ';
                v = &list->items[next++];
                break;
            }
            open.pop_back();
        }
        if (v == nullptr) return;
    }
}

std::string Value::text() const {
    std::string out;
    write_text(out);
    return out;
}

}  // namespace velmor::values
