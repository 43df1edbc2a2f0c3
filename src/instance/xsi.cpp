#include "instance/xsi.hpp"

#include "base/xml_space.hpp"
#include "values/value_forms.hpp"

namespace velmor::instance {

XsiAttributes find_xsi(std::span<const RawAttr> attributes) {
    XsiAttributes found;
    for (const RawAttr& a : attributes) {
        if (!a.namespace_ || *a.namespace_ != kXsiNamespace) continue;
        if (is_steering_xsi(a.local)) ++found.steering;
        if (a.local == "type") {
            if (!found.type) found.type = &a;
        } else if (a.local == "nil") {
            if (!found.nil) found.nil = &a;
        }
    }
    return found;
}

std::optional<bool> nil_value(std::string_view value) {
    return values::boolean_form(xml_space::trim(value));
}

bool is_steering_xsi(std::string_view local) {
    return local == "type" || local == "nil" || local == "schemaLocation" || local == "noNamespaceSchemaLocation";
}

TypeReference split_type_reference(std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return TypeReference{std::nullopt, value};
    return TypeReference{value.substr(0, colon), value.substr(colon + 1)};
}

}  // namespace velmor::instance
