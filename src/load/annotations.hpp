// Annotations keep application information as text: each child node of an `xs:appinfo` is
// written back out with expanded (Clark) names, since the prefixes of the schema document
// mean nothing once the document is gone.
#pragma once

#include <string>

#include "load/xmltree.hpp"

namespace velmor::load {

// Appends the text form of `node`: character data as parsed (nothing escaped), elements with
// "{namespace}local" names and their attributes in document order, comments and processing
// instructions not at all. Walks the subtree without recursion.
void serialize_node(const xmltree::Document& tree, xmltree::NodeId node, std::string& out);

}  // namespace velmor::load
