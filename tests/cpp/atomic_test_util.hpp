// Shared by the atomic tests: a parse outcome as one string, the canonical text of the value
// or "error: " and the refusal's message, so that tables of cases stay one line each.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "values/atomic.hpp"

namespace velmor::atomic::testing {

template <class T>
std::string outcome(std::string_view input) {
    auto parsed = T::parse_lexical(input);
    return parsed.ok() ? text(parsed.value()) : "error: " + parsed.refusal().message();
}

template <class T>
T must(std::string_view input) {
    return T::parse_lexical(input).value();
}

inline const char* order_name(std::partial_ordering order) {
    if (order == std::partial_ordering::less) return "<";
    if (order == std::partial_ordering::greater) return ">";
    if (order == std::partial_ordering::equivalent) return "=";
    return "?";
}

template <class T>
const char* order_of(std::string_view a, std::string_view b) {
    return order_name(compare(must<T>(a), must<T>(b)));
}

}  // namespace velmor::atomic::testing
