// How the compile passes name components in their messages.
#pragma once

#include <string>
#include <utility>

#include "model/model.hpp"

namespace velmor::compile {

// The type's name in Clark notation, or "<anonymous>".
inline std::string type_display(const model::Schemas& s, model::TypeId type) {
    const auto& name = s.types[type].name();
    return name ? s.interner.display(*name) : std::string("<anonymous>");
}

// "`{urn:t}T`", or "an anonymous type": how the derivation checks name a type in a sentence.
inline std::string type_words(const model::Schemas& s, model::TypeId type) {
    const auto& name = s.types[type].name();
    return name ? "`" + s.interner.display(*name) + "`" : std::string("an anonymous type");
}

// "type `{urn:t}T`" and where it is defined, for a message that names where something happened.
inline std::pair<std::string, diagnostics::Span> type_subject(const model::Schemas& s, model::TypeId type) {
    return {"type `" + type_display(s, type) + "`", s.types[type].span()};
}

}  // namespace velmor::compile
