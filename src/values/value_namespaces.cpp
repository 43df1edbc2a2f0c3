#include "values/value_namespaces.hpp"

namespace velmor::values {

std::optional<std::string_view> BindingList::resolve(std::optional<std::string_view> prefix) const {
    for (const datatypes::NamespaceBinding& b : bindings_) {
        if (b.prefix.has_value() != prefix.has_value()) continue;
        if (prefix && *b.prefix != *prefix) continue;
        return std::string_view(b.uri);
    }
    return std::nullopt;
}

}  // namespace velmor::values
