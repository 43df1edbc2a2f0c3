// Notebook HTML: the escaping, the style texts taken from the notebook's CSS variables (with fixed
// fallbacks for a page without them), the shared block, table and cell shapes, and the
// `_repr_html_` methods of the classes that show themselves in a notebook.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"
#include "python/classes.hpp"

namespace velmor::python {

inline constexpr std::string_view MONO =
    "font-family:var(--jp-code-font-family,ui-monospace,SFMono-Regular,Menlo,monospace);"
    "font-size:var(--jp-code-font-size,13px);line-height:1.5";
inline constexpr std::string_view FAINT = "color:var(--jp-content-font-color3,rgba(0,0,0,.38))";
inline constexpr std::string_view MUTED = "color:var(--jp-content-font-color2,rgba(0,0,0,.54))";
inline constexpr std::string_view NAME_COLOR = "color:var(--jp-mirror-editor-def-color,#00f)";
inline constexpr std::string_view ATTR_COLOR = "color:var(--jp-mirror-editor-attribute-color,#00c)";

std::string_view severity_color(diagnostics::Severity severity);

// Markup characters become entities; quotes stay, since no escaped text lands in an attribute.
std::string esc(std::string_view text);
void append_esc(std::string& out, std::string_view text);

// The shapes every renderer shares. `content` of a cell is escaped here; the others take markup.
std::string monospace_block(std::string_view content);
std::string table(std::string_view rows);
std::string cell(std::string_view style, std::string_view content);
const char* plural(std::size_t count);

// The `_repr_html_` entry of a class's method table: SchemaSet, Facets, Diagnostic or
// ValidationReport. Element and Type take theirs from python/tree.hpp.
PyMethodDef repr_html_method(Class which);

// The renderings themselves, for the classes whose record holds everything they show.
std::string schema_set_html(const model::Schemas& schemas);
std::string facets_html(const datatypes::FacetSet& facets);
std::string diagnostic_html(const diagnostics::Diagnostic& diagnostic);
std::string report_html(bool valid, const std::vector<diagnostics::Diagnostic>& diagnostics);

}  // namespace velmor::python
