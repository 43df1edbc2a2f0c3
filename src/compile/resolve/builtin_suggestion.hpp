// The help for a type reference into the XML Schema namespace that names no built-in type: no
// import can supply such a type, so the help names the closest built-in instead.
#pragma once

#include <optional>
#include <string>

#include "load/loader.hpp"

namespace velmor::compile {

// "not a built-in type; did you mean `xs:string`?" for a name in the XML Schema namespace, the
// built-in of the set nearest to its local name by spelling distance (the first in the set's
// order on a tie), or "not a built-in type" alone for a name too long to compare; none for a name
// in any other namespace.
std::optional<std::string> builtin_type_help(const load::Draft& draft, const names::QName& name);

}  // namespace velmor::compile
