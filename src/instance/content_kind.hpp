// What an element's character data is judged as, from its governing type: a simple value,
// mixed text passed through, or element-only content where only white space may stand.
#pragma once

#include "model/model.hpp"

namespace velmor::instance {

struct ContentKind {
    enum class Kind : std::uint8_t { Simple, Mixed, ElementOnly };
    Kind kind = Kind::ElementOnly;
    model::TypeId simple = model::TypeId::unresolved();  // the value's type, for Simple
    // ElementOnly whose content type is empty: not even white space may stand there.
    bool empty = false;
};

// A simple type, or a complex type with settled simple content, gives Simple. Empty content
// reached by extension takes the kind of its base, so a mixed base stays mixed. Everything else
// (element-only content, empty content by restriction, unsettled simple content, an id outside
// the set) is element-only; it is empty when its particle can hold nothing and no open content
// adds a wildcard beside it.
ContentKind content_kind(const model::Schemas& schemas, model::TypeId type);

}  // namespace velmor::instance
