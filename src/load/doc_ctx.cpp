#include "load/doc_ctx.hpp"

#include <utility>

namespace velmor::load {

DocCtx schema_context(const xmltree::Document& tree, xmltree::NodeId schema, std::string uri,
                      std::optional<names::Namespace> target_namespace,
                      std::shared_ptr<const LineIndex> lines, Version version) {
    DocCtx ctx;
    ctx.uri = std::move(uri);
    ctx.target_namespace = target_namespace;
    ctx.chameleon = target_namespace.has_value() && !tree.attribute(schema, "targetNamespace");
    // Compared exactly: white space around the value, or any other value, means unqualified.
    ctx.element_qualified = tree.attribute(schema, "elementFormDefault") == "qualified";
    ctx.attribute_qualified = tree.attribute(schema, "attributeFormDefault") == "qualified";
    if (auto block = tree.attribute(schema, "blockDefault")) {
        ctx.block_default = model::DerivationSet::parse(*block);
    }
    if (auto final_ = tree.attribute(schema, "finalDefault")) {
        ctx.final_default = model::DerivationSet::parse(*final_);
    }
    ctx.lines = std::move(lines);
    ctx.version = version;
    ctx.tree = &tree;
    return ctx;
}

}  // namespace velmor::load
