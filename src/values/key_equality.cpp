#include "values/key_equality.hpp"

#include <bit>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/hash.hpp"

namespace velmor::identity {
namespace {

using values::Value;
using Kind = Value::Kind;
using atomic::i128;
using atomic::u128;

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
    if (x == y) return true;
    // NaN is the same key as a NaN of its type: equal under 1.0, identical under 1.1.
    return x.kind() == y.kind() && is_nan(x) && is_nan(y);
}

// Hashing follows the equivalence classes of `atom_eq`: each form is reduced to what its order
// compares (a number without trailing zeros, a position on the timeline, an instant reached from
// a reference), and the decimal and integer forms share one tag because they compare across.
constexpr std::uint64_t kNumericTag = 0x100;
constexpr std::uint64_t kListTag = 0x200;
// Every NaN of one type is one key, so one fixed hash serves them.
constexpr std::uint64_t kNaN = 0x7ff8'0000'0000'0001ULL;

std::uint64_t mix(std::uint64_t h, std::uint64_t x) { return hash_mix(h, x); }

std::uint64_t mix128(std::uint64_t h, u128 x) {
    return mix(mix(h, static_cast<std::uint64_t>(x)), static_cast<std::uint64_t>(x >> 64));
}

std::uint64_t mix_text(std::uint64_t h, std::string_view text) { return mix(h, hash_bytes(text)); }

// A magnitude without trailing zeros; zero is always positive with exponent 0.
std::uint64_t numeric(std::uint64_t h, bool negative, u128 digits, std::int64_t exponent) {
    if (digits == 0) return mix(mix(h, kNumericTag), 0);
    while (digits > UINT64_MAX && digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    if (digits <= UINT64_MAX) {
        auto small = static_cast<std::uint64_t>(digits);
        while (small % 10 == 0) {
            small /= 10;
            ++exponent;
        }
        digits = small;
    }
    h = mix(mix128(mix(h, kNumericTag), digits), static_cast<std::uint64_t>(exponent));
    return mix(h, negative ? 1 : 0);
}

std::uint64_t position(std::uint64_t h, const atomic::TimelinePosition& p) {
    return mix(mix128(mix128(h, static_cast<u128>(p.minutes)), p.tie), p.zoned ? 1 : 0);
}

template <class F>
std::uint64_t floating(std::uint64_t h, F value) {
    if (value != value) return mix(h, kNaN);
    if (value == 0) return mix(h, 0);  // -0 equals 0
    if constexpr (std::is_same_v<F, float>) {
        return mix(h, std::bit_cast<std::uint32_t>(value));
    } else {
        return mix(h, std::bit_cast<std::uint64_t>(value));
    }
}

std::uint64_t atom_hash(std::uint64_t h, const Value& v) {
    return std::visit(
        [&](const auto& x) -> std::uint64_t {
            using T = std::decay_t<decltype(x)>;
            const std::uint64_t tagged = mix(h, static_cast<std::uint64_t>(v.kind()));
            if constexpr (std::is_same_v<T, Value::String> || std::is_same_v<T, Value::AnyUri>) {
                return mix_text(tagged, x.text);
            } else if constexpr (std::is_same_v<T, Value::Boolean>) {
                return mix(tagged, x.value ? 1 : 0);
            } else if constexpr (std::is_same_v<T, atomic::Decimal>) {
                return numeric(h, x.negative, x.digits, x.exponent);
            } else if constexpr (std::is_same_v<T, Value::Integer>) {
                const bool negative = x.value < 0;
                const u128 magnitude = negative ? u128{0} - static_cast<u128>(x.value) : static_cast<u128>(x.value);
                return numeric(h, negative, magnitude, 0);
            } else if constexpr (std::is_same_v<T, atomic::PrecisionDecimal>) {
                using PK = atomic::PrecisionDecimal::Kind;
                if (x.kind == PK::NaN) return mix(tagged, kNaN);
                if (x.kind == PK::Infinite) return mix(mix(tagged, 1), x.negative ? 1 : 0);
                return numeric(mix(tagged, 2), x.negative && x.digits != 0, x.digits, x.exponent);
            } else if constexpr (std::is_same_v<T, atomic::Float> || std::is_same_v<T, atomic::Double>) {
                return floating(tagged, x.value);
            } else if constexpr (std::is_same_v<T, atomic::Duration>) {
                if (const auto at = atomic::first_reference_instant(x)) {
                    return mix128(mix128(mix(tagged, 1), static_cast<u128>(at->first)),
                                  static_cast<u128>(at->second));
                }
                return mix128(mix(tagged, static_cast<std::uint64_t>(x.months)), static_cast<u128>(x.seconds));
            } else if constexpr (std::is_same_v<T, atomic::YearMonthDuration>) {
                return mix(tagged, static_cast<std::uint64_t>(x.months));
            } else if constexpr (std::is_same_v<T, atomic::DayTimeDuration>) {
                return mix128(tagged, static_cast<u128>(x.seconds));
            } else if constexpr (std::is_same_v<T, Value::HexBinary> || std::is_same_v<T, Value::Base64Binary>) {
                return mix_text(tagged, std::string_view(reinterpret_cast<const char*>(x.bytes.data()), x.bytes.size()));
            } else if constexpr (std::is_same_v<T, Value::QName>) {
                const std::uint64_t with_namespace =
                    x.namespace_ ? mix_text(mix(tagged, 1), *x.namespace_) : mix(tagged, 0);
                return mix_text(with_namespace, x.local);
            } else if constexpr (std::is_same_v<T, Value::List>) {
                throw InternalError("values: a list reached the atom hash");
            } else {
                return position(tagged, atomic::timeline_position(x));
            }
        },
        v.data);
}

}  // namespace

bool value_eq(const Value& a, const Value& b) {
    const Value::List* xs = a.get_if<Value::List>();
    const Value::List* ys = b.get_if<Value::List>();
    if (xs == nullptr || ys == nullptr) return atom_eq(a, b);
    return lists_alike(*xs, *ys, atom_eq);
}

std::uint64_t value_hash(const Value& value) {
    // The value in pre-order, one-item lists passed through: lists that `value_eq` matches
    // have the same lengths at every level where neither side is a one-item list, so they
    // give the same sequence. A flat value needs no stack.
    std::uint64_t h = 0;
    const Value* v = &unwrap_single(value);
    const Value::List* top = v->get_if<Value::List>();
    if (top == nullptr) return atom_hash(h, *v);
    std::vector<const Value*> pending;
    pending.push_back(v);
    while (!pending.empty()) {
        const Value& next = unwrap_single(*pending.back());
        pending.pop_back();
        if (const Value::List* list = next.get_if<Value::List>()) {
            h = mix(mix(h, kListTag), list->items.size());
            for (auto it = list->items.rbegin(); it != list->items.rend(); ++it) pending.push_back(&*it);
        } else {
            h = atom_hash(h, next);
        }
    }
    return h;
}

}  // namespace velmor::identity
