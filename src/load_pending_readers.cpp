// The readers that composition and the component readers will provide. Until they exist, a
// document's body contributes nothing beyond its source document and its defaults.
#include "loader.hpp"

namespace velmor::load {

void Loader::read_schema_body(xmltree::NodeId, DocCtx&) {}

// Stand-in until the annotation reader lands: no annotation is kept.
std::optional<model::AnnotationId> Loader::read_annotation(xmltree::NodeId, const DocCtx&) {
    return std::nullopt;
}

// Stand-in until the identity-path reader lands: every path selects nothing.
identity::Paths Loader::read_xpath(const DocCtx&, std::string_view, bool, xmltree::NodeId,
                                   const diagnostics::Span&) {
    return {};
}

// Stand-in until the representation checks land.
bool not_a_facet(std::string_view local_name) {
    return local_name == "annotation" || local_name == "simpleType" || local_name == "attribute" ||
           local_name == "attributeGroup" || local_name == "anyAttribute" || local_name == "assert";
}

}  // namespace velmor::load
