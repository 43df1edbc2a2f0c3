// Annotations and notations, the readers that need the least of a build. Annotations keep
// application information as text: each child node of an `xs:appinfo` is written back out with
// expanded (Clark) names, since the prefixes of the schema document mean nothing once the
// document is gone.
#pragma once

#include <optional>
#include <string>

#include "load/doc_ctx.hpp"
#include "load/readers/global_definitions.hpp"
#include "load/xmltree.hpp"
#include "model/model.hpp"

namespace velmor::load {

// The first counting `xs:annotation` child of `element`, pushed into `annotations`; none when
// there is none or it holds neither documentation text nor application information.
std::optional<model::AnnotationId> read_annotation(model::Arena<model::Annotation, model::AnnotationId>& annotations,
                                                   xmltree::NodeId element, const DocCtx& ctx);

// A global `xs:notation`, pushed into `notations` with its annotation, its name entered by
// `definitions`.
void read_notation(model::Arena<model::NotationDecl, model::NotationId>& notations,
                   model::Arena<model::Annotation, model::AnnotationId>& annotations, GlobalDefinitions& definitions,
                   xmltree::NodeId element, const DocCtx& ctx);

// Appends the text form of `node`: character data as parsed (nothing escaped), elements with
// "{namespace}local" names and their attributes in document order, comments and processing
// instructions not at all. Walks the subtree without recursion.
void serialize_node(const xmltree::Document& tree, xmltree::NodeId node, std::string& out);

}  // namespace velmor::load
