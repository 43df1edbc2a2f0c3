// The attributes of the XML Schema instance namespace that steer assessment: `xsi:type`
// names the governing type, `xsi:nil` says an element stands for no value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "instance/attributes.hpp"

namespace velmor::instance {

inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The first `xsi:type` and `xsi:nil` of a start tag, null when absent, and how many of the four
// steering attributes the tag has.
struct XsiAttributes {
    const RawAttr* type = nullptr;
    const RawAttr* nil = nullptr;
    std::uint32_t steering = 0;
};
XsiAttributes find_xsi(std::span<const RawAttr> attributes);

// An `xsi:nil` value as the xs:boolean it is: "true" or "1", "false" or "0" once trimmed of
// white space; none for anything else.
std::optional<bool> nil_value(std::string_view value);

// Whether an attribute in the instance namespace is one of the four that steer assessment
// (`type`, `nil`, `schemaLocation`, `noNamespaceSchemaLocation`); any other name there is
// assessed like any attribute.
bool is_steering_xsi(std::string_view local);

// An `xsi:type` value split at its first ':'; without one there is no prefix.
struct TypeReference {
    std::optional<std::string_view> prefix;
    std::string_view local;
};
TypeReference split_type_reference(std::string_view value);

}  // namespace velmor::instance
