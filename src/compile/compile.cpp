#include "compile/compile.hpp"

#include <utility>

namespace velmor::compile {

// Assembly only: the set as loaded, with the loading diagnostics. Pending references stay
// unresolved and every complex type gets empty content until the compile passes exist.
Compilation compile(load::Loader&& loader, bool lax) {
    load::Draft draft = std::move(loader).take();
    Compilation result;
    result.diagnostics = std::move(draft.diagnostics);
    result.schemas = std::move(static_cast<model::Schemas&>(draft));
    model::Schemas& s = result.schemas;
    s.content.reserve(s.types.size());
    for (const model::TypeDefinition& type : s.types) {
        if (type.is_complex()) {
            s.content.emplace_back(content::Content{});
        } else {
            s.content.emplace_back(std::nullopt);
        }
    }
    return result;
}

}  // namespace velmor::compile
