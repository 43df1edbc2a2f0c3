#include "compile/content_build.hpp"

namespace velmor::content {

// Every complex type has the empty model until content models are compiled: no element child,
// and nothing to report.
Built build_all(const model::Schemas& schemas, bool lax, load::Version version) {
    Built built;
    built.content.reserve(schemas.types.size());
    for (const model::TypeDefinition& type : schemas.types) {
        if (type.is_complex()) {
            Content content;
            content.open_content = type.complex().open_content;
            built.content.emplace_back(std::move(content));
        } else {
            built.content.emplace_back(std::nullopt);
        }
    }
    return built;
}

}  // namespace velmor::content
