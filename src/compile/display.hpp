// How the compile passes name components in their messages.
#pragma once

#include <string>

#include "model/model.hpp"

namespace velmor::compile {

// The type's name in Clark notation, or "<anonymous>".
inline std::string type_display(const model::Schemas& s, model::TypeId type) {
    const auto& name = s.types[type].name();
    return name ? s.interner.display(*name) : std::string("<anonymous>");
}

}  // namespace velmor::compile
