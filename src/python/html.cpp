/*
 * Renders schema sets, facet sets, diagnostics and validation reports as HTML fragments for
 * notebook display, and gives each of those classes its `_repr_html_` method through
 * repr_html_method. Small builders wrap markup in styled div, span, table and cell elements. Text
 * taken from the schema or the document goes through esc or cell, while style strings and markup
 * already built pass through unchanged. Colours are notebook theme variables with a fixed
 * fallback, so the output follows the theme. The Python wrappers only cast self and turn the built
 * string into str inside entry.
 */
#include "python/html.hpp"

#include <algorithm>
#include <string>

#include "python/diagnostic.hpp"
#include "python/entry.hpp"
#include "python/facets.hpp"
#include "python/names.hpp"
#include "python/report.hpp"
#include "python/schema_set.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

// Long lists are cut so that an accidental display of a large set stays readable.
constexpr std::size_t kListedDocuments = 25;
// With 30 global elements, the view lists 25 names and adds "… and 5 more".
constexpr std::size_t kListedElements = 25;
// Report tables stop after 40 rows, followed by a line giving how many were left out.
constexpr std::size_t kListedDiagnostics = 40;

// The leading "_repr_html_($self)\n--\n\n" is CPython's signature prefix for a docstring, which
// lets inspect report the method's signature.
constexpr const char* kSchemaSetDoc =
    "_repr_html_($self)\n--\n\n"
    "What is in this schema set, at a glance.\n"
    "\n"
    "The documents it was built from and the globals they declare, which is\n"
    "what you want to see first on opening a schema you did not write.";
constexpr const char* kFacetsDoc =
    "_repr_html_($self)\n--\n\n"
    "The constraints in force, as a table of the ones that are set.";
constexpr const char* kDiagnosticDoc =
    "_repr_html_($self)\n--\n\n"
    "The diagnostic as a compiler would print it, coloured by severity.";
constexpr const char* kReportDoc =
    "_repr_html_($self)\n--\n\n"
    "A summary line and a table of what was found.\n"
    "\n"
    "Long lists are cut off rather than filling the notebook: a document that\n"
    "is wrong in four hundred ways is not usefully read four hundred lines at a\n"
    "time.";

// `markup` inside one element of `tag` carrying `style`.
std::string styled(std::string_view tag, std::string_view style, std::string_view markup) {
    // Neither style nor markup is escaped here: callers pass markup they built or text already run
    // through esc.
    std::string out = "<";
    out += tag;
    out += " style=\"";
    out += style;
    out += "\">";
    out += markup;
    out += "</";
    out += tag;
    out += ">";
    return out;
}

std::string styled_div(std::string_view style, std::string_view content) { return styled("div", style, content); }

std::string span(std::string_view style, std::string_view markup) { return styled("span", style, markup); }

std::string two_cells(std::string_view name, std::string_view value) {
    // cell escapes both strings, so a name or value from the schema may contain < or &.
    return "<tr>" + cell(MUTED, name) + cell(NAME_COLOR, value) + "</tr>";
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    // The separator goes only between items: ["a", "b"] with ", " gives "a, b", and an empty list
    // gives an empty string.
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

std::string severity_style(diagnostics::Severity severity) {
    std::string out = "color:";
    out += severity_color(severity);
    out += ";font-weight:600";
    return out;
}

PyObject* schema_set_repr_html(PyObject* self, PyObject*) {
    // Each wrapper casts self to the layout of the one class whose method table carries it, as
    // chosen in repr_html_method.
    return entry([&] { return new_text(schema_set_html(*reinterpret_cast<PySchemaSet*>(self)->schemas)); });
}
PyObject* facets_repr_html(PyObject* self, PyObject*) {
    return entry([&] { return new_text(facets_html(reinterpret_cast<PyFacets*>(self)->facets)); });
}
PyObject* diagnostic_repr_html(PyObject* self, PyObject*) {
    return entry([&] { return new_text(diagnostic_html(reinterpret_cast<PyDiagnostic*>(self)->record)); });
}
PyObject* report_repr_html(PyObject* self, PyObject*) {
    return entry([&] {
        const ReportRecord& record = reinterpret_cast<PyValidationReport*>(self)->record;
        return new_text(report_html(record.valid, record.diagnostics));
    });
}

}  // namespace

std::string_view severity_color(diagnostics::Severity severity) {
    switch (severity) {
    // Each colour is a notebook theme variable, with a hex fallback for pages that do not define
    // it.
    case diagnostics::Severity::Error: return "var(--jp-error-color1,#d32f2f)";
    case diagnostics::Severity::Warning: return "var(--jp-warn-color1,#f57c00)";
    case diagnostics::Severity::Note: return "var(--jp-info-color1,#1976d2)";
    }
    // Reached only for a value outside the three cases, which gets the note colour.
    return "var(--jp-info-color1,#1976d2)";
}

void append_esc(std::string& out, std::string_view text) {
    // Only &, < and > are replaced; every other byte, including those of multi-byte UTF-8
    // characters, is copied unchanged.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_esc(out, text);
    return out;
}

std::string monospace_block(std::string_view content) { return styled_div(MONO, content); }

std::string table(std::string_view rows) {
    // The rows arrive as finished markup and are inserted unescaped; an empty string yields an
    // empty table body.
    std::string out = "<table style=\"";
    out += MONO;
    out += ";border-collapse:collapse\"><tbody>";
    out += rows;
    out += "</tbody></table>";
    return out;
}

std::string cell(std::string_view style, std::string_view content) {
    // Right padding and top alignment keep wrapped values in line with their names. The content is
    // escaped; the style is not.
    std::string out = "<td style=\"padding:.1em .7em .1em 0;vertical-align:top;";
    out += style;
    out += "\">";
    append_esc(out, content);
    out += "</td>";
    return out;
}

// Zero takes the plural: 0 gives "0 documents", and 1 gives "1 document".
const char* plural(std::size_t count) { return count == 1 ? "" : "s"; }

std::string schema_set_html(const model::Schemas& schemas) {
    const DeclaredNames elements = declared(schemas, GlobalKind::Element);
    const std::size_t types = declared(schemas, GlobalKind::Type).size();
    const std::size_t documents = schemas.documents.size();

    // One document declaring two elements and three types gives "1 document, 2 elements, 3 types".
    std::string counts = std::to_string(documents) + " document" + plural(documents) + ", " +
                         std::to_string(elements.size()) + " element" + plural(elements.size()) + ", " +
                         std::to_string(types) + " type" + plural(types);
    std::string out = styled_div(MONO, "<b>SchemaSet</b> " + span(FAINT, counts));

    std::string rows;
    // Only the first 25 documents get a row; the count line above still states the full number.
    for (std::size_t i = 0; i < std::min(documents, kListedDocuments); ++i) {
        const model::SourceDocument& document = schemas.documents[i];
        const std::string_view target =
            document.target_namespace ? schemas.interner.text(document.target_namespace->id) : "(no namespace)";
        rows += two_cells(document.uri, target);
    }
    out += table(rows);

    if (!elements.empty()) {
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < std::min(elements.size(), kListedElements); ++i) {
            // Only the local part of each name is shown, escaped and coloured.
            listed.push_back(span(NAME_COLOR, esc(schemas.interner.text(elements[i].second.local))));
        }
        std::string note;
        if (elements.size() > kListedElements) {
            note = span(FAINT, " … and " + std::to_string(elements.size() - kListedElements) + " more");
        }
        std::string style(MONO);
        style += ";padding-top:.3em";
        // The names are joined with a faint comma, and the note, when present, follows the last
        // one.
        out += styled_div(style, span(FAINT, "elements: ") + joined(listed, span(FAINT, ", ")) + note);
    }
    return out;
}

// Rows use the schema language's facet names, such as minLength, and only facets that are set get
// a row.
std::string facets_html(const datatypes::FacetSet& facets) {
    std::string rows;
    const auto number = [&](const char* name, const auto& value) {
        if (value) rows += two_cells(name, std::to_string(*value));
    };
    const auto text = [&](const char* name, const std::optional<std::string>& value) {
        if (value) rows += two_cells(name, *value);
    };
    number("length", facets.length);
    number("minLength", facets.min_length);
    number("maxLength", facets.max_length);
    text("minInclusive", facets.min_inclusive);
    text("minExclusive", facets.min_exclusive);
    text("maxInclusive", facets.max_inclusive);
    text("maxExclusive", facets.max_exclusive);
    if (facets.white_space) rows += two_cells("whiteSpace", datatypes::white_space_text(*facets.white_space));
    number("totalDigits", facets.total_digits);
    number("fractionDigits", facets.fraction_digits);
    if (facets.enumeration) rows += two_cells("enumeration", joined(*facets.enumeration, " | "));
    for (std::size_t i = 0; i < facets.patterns.size(); ++i) {
        // The first restriction step is labelled pattern and later ones pattern (2), pattern (3)
        // and so on. Each row joins that step's alternatives with " | ".
        const std::string name = i == 0 ? "pattern" : "pattern (" + std::to_string(i + 1) + ")";
        rows += two_cells(name, joined(facets.patterns[i], " | "));
    }
    // With no facets set, the result is a faint "no facets" line instead of an empty table.
    if (rows.empty()) {
        std::string style(MONO);
        style += ';';
        style += FAINT;
        return styled_div(style, "no facets");
    }
    return table(rows);
}

// Lays out a header of severity, bracketed code and message. It follows with one indented arrow
// line per span, giving its rendered place and optional italic label, then an optional help line.
// Every piece of record text is escaped.
std::string diagnostic_html(const diagnostics::Diagnostic& diagnostic) {
    std::string out = "<div style=\"";
    out += MONO;
    out += "\">";
    out += span(severity_style(diagnostic.severity), esc(diagnostics::severity_text(diagnostic.severity)));
    out += ' ';
    out += span(FAINT, "[" + esc(diagnostics::code_text(diagnostic.code)) + "]");
    out += ' ';
    append_esc(out, diagnostic.message);
    for (const diagnostics::Span& place : diagnostic.spans) {
        out += "<div style=\"padding-left:1.2em;";
        out += MUTED;
        out += "\">→ ";
        append_esc(out, place.render());
        if (place.label) out += "  <em>" + esc(*place.label) + "</em>";
        out += "</div>";
    }
    if (diagnostic.help) {
        out += "<div style=\"padding-left:1.2em;color:var(--jp-info-color1,#1976d2)\">help: ";
        append_esc(out, *diagnostic.help);
        out += "</div>";
    }
    out += "</div>";
    return out;
}

std::string report_html(bool valid, const std::vector<diagnostics::Diagnostic>& diagnostics) {
    // Errors are counted with is_error, and everything else counts as other. 3 errors and 1
    // warning give " — 3 errors, 1 other"; no diagnostics give no suffix.
    const std::size_t errors = static_cast<std::size_t>(
        std::count_if(diagnostics.begin(), diagnostics.end(), [](const auto& d) { return d.is_error(); }));
    const std::size_t others = diagnostics.size() - errors;
    std::vector<std::string> parts;
    if (errors > 0) parts.push_back(std::to_string(errors) + " error" + plural(errors));
    if (others > 0) parts.push_back(std::to_string(others) + " other" + plural(others));
    const std::string counts = parts.empty() ? std::string() : " — " + joined(parts, ", ");

    // The verdict word and colour follow the `valid` flag passed in, not the error count.
    const std::string_view verdict_color =
        valid ? "var(--jp-success-color1,#388e3c)" : "var(--jp-error-color1,#d32f2f)";
    std::string verdict_style = "color:";
    verdict_style += verdict_color;
    verdict_style += ";font-weight:600";
    std::string out = styled_div(MONO, span(verdict_style, valid ? "valid" : "invalid") + span(FAINT, counts));

    std::string rows;
    // There is one row per diagnostic, up to 40. Each shows severity, code, message and the first
    // span's place, or an empty cell when the diagnostic has no span.
    for (std::size_t i = 0; i < std::min(diagnostics.size(), kListedDiagnostics); ++i) {
        const diagnostics::Diagnostic& d = diagnostics[i];
        rows += "<tr>";
        rows += cell(severity_style(d.severity), diagnostics::severity_text(d.severity));
        rows += cell(FAINT, diagnostics::code_text(d.code));
        rows += cell("", d.message);
        rows += cell(MUTED, d.spans.empty() ? std::string() : d.spans.front().render());
        rows += "</tr>";
    }
    out += table(rows);
    // With 45 diagnostics, the note reads "… and 5 more".
    if (diagnostics.size() > kListedDiagnostics) {
        std::string style(MONO);
        style += ';';
        style += FAINT;
        out += styled_div(style, "… and " + std::to_string(diagnostics.size() - kListedDiagnostics) + " more");
    }
    return out;
}

// Supplies the entry for each class's method table. Any class outside the four cases gets an
// all-null entry, the same shape as the table's terminator.
PyMethodDef repr_html_method(Class which) {
    switch (which) {
    case Class::SchemaSet: return {"_repr_html_", schema_set_repr_html, METH_NOARGS, kSchemaSetDoc};
    case Class::Facets: return {"_repr_html_", facets_repr_html, METH_NOARGS, kFacetsDoc};
    case Class::Diagnostic: return {"_repr_html_", diagnostic_repr_html, METH_NOARGS, kDiagnosticDoc};
    case Class::ValidationReport: return {"_repr_html_", report_repr_html, METH_NOARGS, kReportDoc};
    default: return {nullptr, nullptr, 0, nullptr};
    }
}

}  // namespace velmor::python
