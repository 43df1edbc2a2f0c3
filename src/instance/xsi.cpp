#include "instance/xsi.hpp"

#include "base/xml_space.hpp"

namespace velmor::instance {

XsiAttributes find_xsi(std::span<const RawAttr> attributes) {
    XsiAttributes found;
    for (const RawAttr& a : attributes) {
        if (!a.namespace_ || *a.namespace_ != kXsiNamespace) continue;
        if (a.local == "type") {
            if (!found.type) found.type = &a;
        } else if (a.local == "nil") {
            if (!found.nil) found.nil = &a;
        }
    }
    return found;
}

bool nil_is_true(std::string_view value) {
    const std::string_view trimmed = xml_space::trim(value);
    return trimmed == "true" || trimmed == "1";
}

TypeReference split_type_reference(std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return TypeReference{std::nullopt, value};
    return TypeReference{value.substr(0, colon), value.substr(colon + 1)};
}

}  // namespace velmor::instance
