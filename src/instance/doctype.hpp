// The DOCTYPE of an instance document, checked by the XML grammar and Namespaces in XML: the
// root element's name, the external identifier, and the internal subset's markup declarations,
// processing instructions, comments and parameter-entity references between declarations.
// Nothing in it is processed: no entity declared there is expanded, no attribute default
// applied, nothing external read. Content models nest as deep as the text says, so they are
// read with an explicit stack.
#pragma once

#include <cstddef>
#include <string_view>

#include "instance/syntax.hpp"

namespace velmor::instance {

// The offset of the closing '>' of the DOCTYPE at `at` ("<!DOCTYPE"), or npos with `fault` set.
std::size_t doctype_end(std::string_view in, std::size_t at, bool xml11, syntax::Fault& fault);

}  // namespace velmor::instance
