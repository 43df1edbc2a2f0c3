// The check of a schema document against the schema for schema documents of the version in
// force: for every element of the XML Schema namespace that counts (conditional inclusion
// respected), the attributes it carries and their values, and its children, their order and
// how many, by the rules of schema_rules.hpp. What another check already reports is left to
// it. Under XSD 1.1 it also says, once per document, that assertions and type alternatives
// are read but not applied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/diagnostics.hpp"
#include "load/doc_ctx.hpp"
#include "load/xmltree.hpp"

namespace velmor::load {

// Appends one diagnostic per finding to `out`: an error, or a warning when `lax`. A child that
// may not stand where it stands is reported and not looked into.
void check_schema_form(xmltree::NodeId schema, const DocCtx& ctx, bool lax, diagnostics::Diagnostics& out);

// "did you mean `x`?" for the one of `candidates` (names separated by spaces) nearest to a
// misspelt `written`, or none when nothing is near enough to be a slip.
std::optional<std::string> did_you_mean(std::string_view written, std::string_view candidates);

}  // namespace velmor::load
