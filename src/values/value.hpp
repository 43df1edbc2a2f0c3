// The typed value of a simple type: one of 23 variants over the atomic forms, texts, bytes,
// expanded QNames and lists. Plain data that owns everything it holds, so values cross to other
// threads freely and a copy is a deep copy. The instance validator and the Python layer read
// the variant and its fields directly; the lexical parser (values.hpp) and the value validator
// make them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "values/atomic_datetime.hpp"
#include "values/atomic_decimal.hpp"
#include "values/atomic_duration.hpp"
#include "values/atomic_float.hpp"
#include "values/value_forms.hpp"

namespace velmor::values {

class Value {
public:
    // The whitespace-normalised lexical form.
    struct String {
        std::string text;
    };
    struct Boolean {
        bool value = false;
    };
    struct Integer {
        __int128 value = 0;
    };
    struct HexBinary {
        Bytes bytes;
    };
    struct Base64Binary {
        Bytes bytes;
    };
    // The collapsed lexical form, unchecked.
    struct AnyUri {
        std::string text;
    };
    // An absent namespace is no namespace; a present empty one is what a binding of a prefix
    // to "" gave, and is kept apart.
    struct QName {
        std::optional<std::string> namespace_;
        std::string local;
    };
    struct List {
        std::vector<Value> items;
    };

    // Persisted nowhere, but the order is the interface: never reorder.
    enum class Kind : std::uint8_t {
        String, Boolean, Decimal, PrecisionDecimal, Integer, Float, Double, Duration,
        YearMonthDuration, DayTimeDuration, DateTime, Time, Date, GYearMonth, GYear, GMonthDay,
        GDay, GMonth, HexBinary, Base64Binary, AnyUri, QName, List,
    };

    using Data = std::variant<String, Boolean, atomic::Decimal, atomic::PrecisionDecimal, Integer,
                              atomic::Float, atomic::Double, atomic::Duration,
                              atomic::YearMonthDuration, atomic::DayTimeDuration,
                              atomic::DateTime, atomic::Time, atomic::Date, atomic::GYearMonth,
                              atomic::GYear, atomic::GMonthDay, atomic::GDay, atomic::GMonth,
                              HexBinary, Base64Binary, AnyUri, QName, List>;

    Data data;

    template <class T>
        requires std::is_constructible_v<Data, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Value>)
    Value(T&& alternative) : data(std::forward<T>(alternative)) {}

    Kind kind() const { return static_cast<Kind>(data.index()); }
    template <class T>
    const T* get_if() const { return std::get_if<T>(&data); }
    template <class T>
    T* get_if() { return std::get_if<T>(&data); }

    // Value equality: same variant and the same value by that variant's rule (IEEE for
    // floats, so NaN is unequal to itself; months and seconds for durations; the timeline
    // with its tie-break for dates and times).
    friend bool operator==(const Value& a, const Value& b);

    // The order of the value space; `unordered` when the pair does not compare (different
    // variants other than decimal against integer, NaN, lists, texts, ...).
    std::partial_ordering partial_cmp_value(const Value& other) const;

    // Appends the canonical text.
    void write_text(std::string& out) const;
    std::string text() const;
};

static_assert(std::variant_size_v<Value::Data> == 23);

// Whether the value is a NaN of xs:float, xs:double or xs:precisionDecimal.
bool is_nan(const Value& value);

// True when the two lists have the same length and every pair of items at one position is
// alike: a pair of lists by this same rule, any other pair by `same`. Lists nest only as deep
// as list and union types do, which the value validator caps; the walk still keeps its own
// stack rather than recursing.
template <class Same>
bool lists_alike(const Value::List& a, const Value::List& b, Same&& same) {
    // Nested pairs wait here; a flat list, the common case, costs no allocation.
    std::vector<std::pair<const Value::List*, const Value::List*>> pending;
    const Value::List* xs = &a;
    const Value::List* ys = &b;
    while (true) {
        if (xs->items.size() != ys->items.size()) return false;
        for (std::size_t k = 0; k < xs->items.size(); ++k) {
            const Value& x = xs->items[k];
            const Value& y = ys->items[k];
            const Value::List* x_list = x.get_if<Value::List>();
            const Value::List* y_list = y.get_if<Value::List>();
            if (x_list != nullptr && y_list != nullptr) {
                pending.emplace_back(x_list, y_list);
            } else if (!same(x, y)) {
                return false;
            }
        }
        if (pending.empty()) return true;
        std::tie(xs, ys) = pending.back();
        pending.pop_back();
    }
}

}  // namespace velmor::values
