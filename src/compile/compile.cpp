#include "compile/compile.hpp"

#include <utility>

namespace velmor::compile {

// Assembly only: the set as loaded, with the loading diagnostics. Pending references stay
// unresolved and every complex type gets empty content until the compile passes exist.
Compilation compile(load::Loader&& loader, bool lax) {
    Compilation result;
    model::Schemas& s = result.schemas;
    s.types = std::move(loader.types);
    s.elements = std::move(loader.elements);
    s.attributes = std::move(loader.attributes);
    s.particles = std::move(loader.particles);
    s.model_groups = std::move(loader.model_groups);
    s.attribute_groups = std::move(loader.attribute_groups);
    s.identity_constraints = std::move(loader.identity_constraints);
    s.notations = std::move(loader.notations);
    s.annotations = std::move(loader.annotations);
    s.interner = std::move(loader.interner);
    s.symbols = std::move(loader.symbols);
    s.builtins = std::move(loader.builtins);
    s.content.reserve(s.types.size());
    for (const model::TypeDefinition& type : s.types) {
        if (type.is_complex()) {
            s.content.emplace_back(content::Content{});
        } else {
            s.content.emplace_back(std::nullopt);
        }
    }
    s.documents = std::move(loader.documents);
    s.version = loader.version;
    result.diagnostics = std::move(loader.diagnostics);
    return result;
}

}  // namespace velmor::compile
