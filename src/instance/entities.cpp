#include "instance/entities.hpp"

namespace velmor::instance {

std::optional<char> predefined_entity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    return std::nullopt;
}

std::string unexpanded_entity_message(std::string_view name) {
    return "cannot expand the entity reference `&" + std::string(name) +
           ";`; only the five XML predefines and character references are resolved";
}

}  // namespace velmor::instance
