// The readers that composition and the component readers will provide. Until they exist, a
// document's body contributes nothing beyond its source document and its defaults.
#include "loader.hpp"

namespace velmor::load {

void Loader::read_schema_body(xmltree::NodeId, DocCtx&) {}

std::optional<model::OpenContent> Loader::read_open_content(xmltree::NodeId, DocCtx&) {
    return std::nullopt;
}

}  // namespace velmor::load
