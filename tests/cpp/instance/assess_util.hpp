// Small schema and document pairs run through the validator, with short readings of the
// diagnostics ("XSD2005 3 message": code, line, message) and of the events.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instance/run.hpp"
#include "velmor.hpp"

namespace velmor::testing {

// A schema without a target namespace; `attributes` go on xs:schema.
inline std::string no_namespace_schema(const std::string& body, const std::string& attributes = "") {
    // The body and attributes are pasted in unchanged, so the body must use the xs prefix declared
    // here.
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' " + attributes + ">" + body + "</xs:schema>";
}

// Compiled once per text for the whole test binary; a schema error fails the test. Schema
// documents are separated by a form feed, each its own source; "1.1:" in front asks for XSD 1.1.
inline std::shared_ptr<const model::Schemas> compiled(const std::string& schema_text) {
    // Keyed by the whole text, "1.1:" prefix included, so the same schema asked for as 1.0 and as
    // 1.1 compiles twice; each entry lives for the whole binary.
    static std::map<std::string, std::shared_ptr<const model::Schemas>> cache;
    // operator[] inserts a null pointer on first sight, and that null is what marks a text not yet
    // compiled.
    auto& slot = cache[schema_text];
    if (!slot) {
        SchemaSetBuilder builder;
        std::string rest = schema_text;
        if (rest.starts_with("1.1:")) {
            builder.version = load::Version::Xsd11;
            // Drops the four characters of "1.1:" before splitting.
            rest = rest.substr(4);
        }
        int n = 0;
        // "A\fB" gives sources s0.xsd "A" and s1.xsd "B"; a trailing form feed adds no empty
        // source, but two form feeds in a row give one.
        while (!rest.empty()) {
            const std::size_t cut = rest.find('\f');
            builder = std::move(builder).text(rest.substr(0, cut), "s" + std::to_string(n++) + ".xsd");
            rest = cut == std::string::npos ? "" : rest.substr(cut + 1);
        }
        Compilation c = std::move(builder).compile();
        // Only errors fail the test, and only on the first compile; the schemas are cached even
        // after errors, so later calls with the same text return them without failing again.
        for (const auto& d : c.diagnostics.items) {
            if (d.severity == diagnostics::Severity::Error) ADD_FAILURE() << d.render() << "\n" << schema_text;
        }
        slot = std::make_shared<const model::Schemas>(std::move(c.schemas));
    }
    return slot;
}

inline std::string short_diagnostic(const diagnostics::Diagnostic& d) {
    std::string out(diagnostics::code_text(d.code));
    out += ' ';
    out += std::to_string(d.spans.empty() ? 0u : d.spans[0].line);
    out += ' ';
    out += d.message;
    for (std::size_t i = 1; i < d.spans.size(); ++i) {
        // Each span after the first is appended as " (7 label)"; a missing label leaves " (7 )".
        out += " (" + std::to_string(d.spans[i].line) + " " + d.spans[i].label.value_or("") + ")";
    }
    return out;
}

inline std::string short_name(const model::Schemas& s, const names::PsviName& name) {
    return s.display_psvi_name(name);
}

inline std::string short_type(const model::Schemas& s, model::TypeId type) {
    // "?" for an id absent from the table, "anon" for an unnamed type; only the local part is
    // shown.
    if (!s.types.contains(type)) return "?";
    const auto& name = s.types[type].name();
    return name ? s.interner.text(name->local).data() : "anon";
}

// "start a:T @1 b=1 c=x(no value) d=5(schema) [xsi] [nil] [no decl]", "text `5` =5 @1",
// "text `` (schema)", "end a @1".
inline std::string short_event(const model::Schemas& s, const instance::PsviEvent& event) {
    using instance::PsviEvent;
    std::string out;
    if (const auto* start = std::get_if<PsviEvent::Start>(&event.value)) {
        out = "start " + short_name(s, start->name) + ":" + short_type(s, start->type);
        // The markers actually written are nodecl, xsi and nil, and per attribute (nodecl),
        // (novalue) and (schema).
        if (!start->declaration) out += " nodecl";
        if (start->type_from_instance) out += " xsi";
        if (start->nil) out += " nil";
        for (const auto& a : start->attributes) {
            out += " " + short_name(s, a.name) + "=" + a.lexical;
            if (!a.declaration) out += "(nodecl)";
            if (!a.value) out += "(novalue)";
            if (a.from_schema) out += "(schema)";
        }
        out += " @" + std::to_string(start->line);
    } else if (const auto* text = std::get_if<PsviEvent::Text>(&event.value)) {
        out = "text " + short_type(s, text->type) + " `" + text->lexical + "`";
        out += text->value ? " =" + text->value->text() : " novalue";
        if (text->from_schema) out += " (schema)";
        out += " @" + std::to_string(text->line);
    } else {
        // Anything that is neither Start nor Text is taken as End; std::get throws if the variant
        // holds another alternative.
        const auto& end = std::get<PsviEvent::End>(event.value);
        out = "end " + short_name(s, end.name) + " @" + std::to_string(end.line);
    }
    return out;
}

struct Assessed {
    std::vector<std::string> diagnostics;
    std::vector<std::string> events;
};

inline Assessed assess(const std::string& schema_text, std::string_view xml) {
    const auto schemas = compiled(schema_text);
    const instance::DocumentValidator validator = instance::DocumentValidator::new_(schemas);
    Assessed out;
    const instance::ValidationReport report = validator.validate_named(
        xml, "doc.xml", [&](instance::PsviEvent event) { out.events.push_back(short_event(*schemas, event)); });
    for (const auto& d : report.diagnostics.items) out.diagnostics.push_back(short_diagnostic(d));
    return out;
}

// The diagnostics alone, with the discarding sink.
inline std::vector<std::string> diagnostics_of(const std::string& schema_text, std::string_view xml) {
    const auto schemas = compiled(schema_text);
    const instance::DocumentValidator validator = instance::DocumentValidator::new_(schemas);
    instance::DiscardSink sink;
    const instance::ValidationReport report = validator.run(xml, "doc.xml", sink);
    std::vector<std::string> out;
    for (const auto& d : report.diagnostics.items) out.push_back(short_diagnostic(d));
    return out;
}

struct DiagnosticCase {
    std::string document;
    std::vector<std::string> diagnostics;
};

// Each document's diagnostics, with the event sink and with the discarding one alike.
inline void expect_diagnostics(const std::string& schema_text, const std::vector<DiagnosticCase>& cases) {
    for (const DiagnosticCase& c : cases) {
        // Both paths run per document, so a difference between the event-emitting sink and the
        // discarding one shows up as one failing check.
        EXPECT_EQ(assess(schema_text, c.document).diagnostics, c.diagnostics) << c.document;
        EXPECT_EQ(diagnostics_of(schema_text, c.document), c.diagnostics) << c.document;
    }
}

struct EventCase {
    std::string document;
    std::vector<std::string> events;
};

inline void expect_events(const std::string& schema_text, const std::vector<EventCase>& cases) {
    // Only events are compared; diagnostics of these documents are not checked.
    for (const EventCase& c : cases) EXPECT_EQ(assess(schema_text, c.document).events, c.events) << c.document;
}

}  // namespace velmor::testing
