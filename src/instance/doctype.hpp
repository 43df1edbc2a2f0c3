// The DOCTYPE of an instance document, checked by the XML grammar and Namespaces in XML: the
// root element's name, the external identifier, and the internal subset's markup declarations,
// processing instructions, comments and parameter-entity references between declarations.
// Nothing in it is processed: no entity declared there is expanded, no attribute default
// applied, nothing external read; only namespace declarations typed there are normalised by
// their type (below). Content models nest as deep as the text says, so they are
// read with an explicit stack.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "instance/syntax.hpp"

namespace velmor::instance {

// A namespace declaration that an attribute-list declaration gives a type other than CDATA.
// Namespace names are compared after attribute-value normalisation, which for such a type
// trims and collapses white space; this is the one thing of the DOCTYPE the reader applies.
struct TokenizedDeclaration {
    std::string_view element;    // the element's qualified name, as in the document
    std::string_view attribute;  // `xmlns` or `xmlns:prefix`
};

// The offset of the closing '>' of the DOCTYPE at `at` ("<!DOCTYPE"), or npos with `fault` set.
// The tokenized namespace declarations it makes are appended to `tokenized`.
std::size_t doctype_end(std::string_view in, std::size_t at, bool xml11,
                        std::vector<TokenizedDeclaration>& tokenized, syntax::Fault& fault);

}  // namespace velmor::instance
