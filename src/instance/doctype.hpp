// The DOCTYPE of an instance document, checked by the XML grammar and Namespaces in XML: the
// root element's name, the external identifier, and the internal subset's markup declarations,
// processing instructions, comments and parameter-entity references between declarations.
// Nothing in it is expanded, no attribute default applied, nothing external read. Two things
// of its declarations are taken, as a processor that reads no external markup takes them: the
// names of the unparsed entities, and the namespace declarations typed as tokens (below).
// Content models nest as deep as the text says, so they are read with an explicit stack.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "instance/syntax.hpp"

namespace velmor::instance {

// A namespace declaration that an attribute-list declaration gives a type other than CDATA.
// Namespace names are compared after attribute-value normalisation, which for such a type
// trims and collapses white space; this is the one thing of the DOCTYPE that changes what the
// reader delivers.
struct TokenizedDeclaration {
    std::string_view element;    // the element's qualified name, as in the document
    std::string_view attribute;  // `xmlns` or `xmlns:prefix`
};

// The order of a set of tokenized declarations: a declaration is found by halving, so a
// DOCTYPE with countless of them costs a logarithm per namespace declaration, not a scan.
bool tokenized_before(const TokenizedDeclaration& a, const TokenizedDeclaration& b);

// What the reader takes from a DOCTYPE's declarations. Of several declarations of one entity,
// or of one attribute of one element type, the first binds (XML 1.0 4.2 and 3.3); a
// declaration after a reference to a parameter entity, which nothing reads, is not processed
// unless the document is standalone (XML 1.0 5.1), since the entity might have declared the
// name first.
struct DoctypeDeclarations {
    std::vector<TokenizedDeclaration> tokenized;      // sorted by element, then attribute
    std::vector<std::string_view> unparsed_entities;  // in the order declared
};

// The offset of the closing '>' of the DOCTYPE at `at` ("<!DOCTYPE"), or npos with `fault` set.
// `standalone`: the XML declaration says standalone="yes". `declarations` is filled on success.
std::size_t doctype_end(std::string_view in, std::size_t at, bool xml11, bool standalone,
                        DoctypeDeclarations& declarations, syntax::Fault& fault);

}  // namespace velmor::instance
