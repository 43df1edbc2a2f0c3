// A small stand-in for element assessment, enough to drive the ID and identity-constraint steps
// of a run over a real document: declarations come from the global elements and the parent's
// content model, attribute values from the type's attribute uses, simple content from the
// governing type. It calls the run's steps where element start and end call them, and shows
// the diagnostics one per line as "XSD2014 @5 message", each further span after it as
// " (@2 label)".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../compile/compiled.hpp"
#include "instance/attributes.hpp"
#include "instance/entities.hpp"
#include "instance/reader.hpp"
#include "instance/run.hpp"
#include "run_probe.hpp"

namespace velmor::testing {

class IdentityWalk {
public:
    // Member order matters here: compiled_ is declared before schemas_, which copies its schemas,
    // and schemas_ before validator_, which is built from it.
    explicit IdentityWalk(const std::string& schema_body)
        : compiled_(schema_body),
          schemas_(std::make_shared<const model::Schemas>(compiled_.c.schemas)),
          validator_(instance::DocumentValidator::new_(schemas_)) {
        // A schema error fails the test but the walker is still built and usable.
        for (const auto& d : compiled_.c.diagnostics.items) {
            if (d.is_error()) ADD_FAILURE() << d.render();
        }
    }

    const model::Schemas& schemas() const { return *schemas_; }

    // The most identity targets and tuples the last `diagnose` held at once, and its identity
    // work (selectors tried, references looked up).
    std::size_t peak_targets = 0;
    std::size_t peak_tuples = 0;
    std::uint64_t work = 0;
    std::uint64_t not_kept = 0;  // diagnostics found past those kept

    // The diagnostics a run keeps, the last of them counting the rest.
    void keep_diagnostics(std::uint32_t n) { validator_.max_diagnostics = n; }

    // Each call builds a fresh Run, so the peak, work and not_kept fields describe only the latest
    // document.
    std::vector<std::string> diagnose(std::string_view xml) {
        instance::DiscardSink sink;
        instance::Run run(validator_, "doc.xml", instance::SinkRef(sink));
        walk(run, xml);
        peak_targets = run.identity().tracker().peak_targets();
        peak_tuples = run.identity().tracker().peak_tuples();
        work = run.identity().tracker().work();
        not_kept = run.not_kept();
        std::vector<std::string> out;
        for (const auto& d : run.reported()) {
            // spans.at(0) throws std::out_of_range for a diagnostic without spans, where
            // short_diagnostic shows 0.
            std::string shown = std::string(diagnostics::code_text(d.code)) + " @" +
                                std::to_string(d.spans.at(0).line) + " " + d.message;
            for (std::size_t i = 1; i < d.spans.size(); ++i) {
                shown += " (@" + std::to_string(d.spans[i].line) + " " + d.spans[i].label.value_or("") + ")";
            }
            out.push_back(std::move(shown));
        }
        return out;
    }

private:
    // One entry per open element: type stays unresolved without a declaration, ordinal is the
    // run's 1-based element count, and text gathers the element's own character data.
    struct Open {
        std::optional<model::ElementId> declaration;
        model::TypeId type = model::TypeId::unresolved();
        std::uint32_t ordinal = 0;
        std::string text;
    };

    static std::uint32_t line_at(std::string_view xml, std::size_t position) {
        std::uint32_t line = 1;
        for (std::size_t i = 0; i < position && i < xml.size(); ++i) line += xml[i] == '\n';
        return line;
    }

    const model::ComplexTypeDefinition* complex(model::TypeId type) const {
        // Null for an unknown id or a simple type, so callers can test it directly.
        if (!schemas_->types.contains(type) || !schemas_->types[type].is_complex()) return nullptr;
        return &schemas_->types[type].complex();
    }

    std::optional<model::ElementId> declaration_of(const std::vector<Open>& open, names::QName name) const {
        // The root is looked up among the global elements; any other element among the sibling
        // declarations of its parent's content model.
        if (open.empty()) {
            const auto global = schemas_->symbols.elements.find(name);
            if (global == schemas_->symbols.elements.end()) return std::nullopt;
            return global->second;
        }
        const model::TypeId parent = open.back().type;
        // An undeclared parent has an unresolved type and no content entry, so none of its
        // descendants get declarations either.
        if (!schemas_->types.contains(parent) || parent.value >= schemas_->content.size() ||
            !schemas_->content[parent.value]) {
            return std::nullopt;
        }
        const auto& siblings = schemas_->content[parent.value]->sibling_declarations;
        const auto found = siblings.find(name);
        if (found == siblings.end()) return std::nullopt;
        return found->second;
    }

    // The simple type of an element's content, when it has one.
    std::optional<model::TypeId> simple_content(model::TypeId type) const {
        if (!schemas_->types.contains(type)) return std::nullopt;
        if (schemas_->types[type].is_simple()) return type;
        if (const auto* s = std::get_if<model::ContentType::Simple>(&complex(type)->content_type.value)) return s->type;
        return std::nullopt;
    }

    void start(instance::Run& run, std::vector<Open>& open, const instance::Reader& reader,
               std::uint32_t line) {
        const std::string_view raw = reader.name();
        const std::size_t colon = raw.find(':');
        const std::string_view local = colon == std::string_view::npos ? raw : raw.substr(colon + 1);
        // The prefix is dropped and the namespace taken from the reader; nullopt when the schemas
        // cannot form this name, which then finds no declaration.
        const std::optional<names::QName> name = schemas_->qname(reader.element_namespace(), local);
        // The scope opens before this element's xmlns attributes are declared, so they cover the
        // element and its descendants until end closes it.
        instance::RunProbe::scopes(run).open();
        attributes_.clear();
        read_attributes(reader, attributes_, values_);
        declarations_.clear();
        instance::declared_namespaces(attributes_, declarations_);
        for (const auto& d : declarations_) instance::RunProbe::scopes(run).declare(d.prefix, d.uri);

        Open element;
        element.declaration = name ? declaration_of(open, *name) : std::nullopt;
        if (element.declaration) element.type = schemas_->elements[*element.declaration].type;
        element.ordinal = ++instance::RunProbe::elements(run);
        // An unknown name still pushes an empty QName so the pop in end stays balanced.
        instance::RunProbe::path(run).push_back(name.value_or(names::QName{}));
        // Identity steps follow the run's order: open here, attribute fields next, element field
        // and close at the element's end.
        run.identity().open(element.declaration, line);

        std::vector<instance::AttributePsvi> psvis;
        // Attributes are matched only against a complex type's attribute uses; unmatched
        // attributes and simple-typed elements contribute no fields.
        if (const auto* c = complex(element.type)) {
            for (const instance::RawAttr& raw_attribute : attributes_) {
                const auto attribute_name = schemas_->qname(raw_attribute.namespace_, raw_attribute.local);
                if (!attribute_name) continue;
                for (const model::AttributeUse& use : c->attribute_uses) {
                    const model::AttributeDecl& decl = schemas_->attributes[use.attribute];
                    if (decl.name != *attribute_name) continue;
                    instance::AttributePsvi psvi{names::PsviName{names::PsviName::Interned{*attribute_name}},
                                                 use.attribute, std::string(raw_attribute.value), std::nullopt};
                    // A failed validation leaves the value empty, but the raw value is still
                    // recorded for ID and IDREF checks.
                    auto v = validator_.value_validator.validate_within(decl.type, raw_attribute.value, 0,
                                                                        run.namespaces());
                    if (v.ok()) psvi.value = std::move(v).value();
                    run.record_identifiers(decl.type, raw_attribute.value, element.ordinal, line);
                    psvis.push_back(std::move(psvi));
                }
            }
        }
        // Called even with no attributes, so every opened element reports its attribute fields.
        run.identity().attribute_fields(psvis, 0, line);
        open.push_back(std::move(element));
    }

    void end(instance::Run& run, std::vector<Open>& open, std::uint32_t line) {
        Open element = std::move(open.back());
        open.pop_back();
        // Simple content is validated from the gathered text; an invalid value reaches the field
        // as Invalid with no value, and complex content as Complex.
        if (const auto simple = simple_content(element.type)) {
            auto v = validator_.value_validator.validate_within(*simple, element.text, 0, run.namespaces());
            run.record_identifiers(*simple, element.text, element.ordinal, line);
            run.identity().element_field(v.ok() ? &v.value() : nullptr,
                                       v.ok() ? identity::Reached::Value : identity::Reached::Invalid, line);
        } else {
            run.identity().element_field(nullptr, identity::Reached::Complex, line);
        }
        // Teardown reverses start: namespace scope, then identity, then path.
        instance::RunProbe::scopes(run).close();
        run.identity().close(line);
        instance::RunProbe::path(run).pop_back();
    }

    void walk(instance::Run& run, std::string_view xml) {
        instance::Reader reader(xml);
        std::vector<Open> open;
        while (true) {
            const instance::ReaderEvent event = reader.next();
            // The line comes from the reader's position after reading the event, so a start tag
            // spread over lines takes the line where reading stopped.
            const std::uint32_t line = line_at(xml, reader.position());
            switch (event) {
            case instance::ReaderEvent::Start:
            case instance::ReaderEvent::Empty:
                start(run, open, reader, line);
                // An empty element is started and ended at the same line.
                if (event == instance::ReaderEvent::Empty) end(run, open, line);
                break;
            case instance::ReaderEvent::End:
                end(run, open, line);
                break;
            case instance::ReaderEvent::Text:
            case instance::ReaderEvent::CData:
                // Text before or after the root is dropped, and a child's text is not added to its
                // parent's.
                if (!open.empty()) open.back().text += reader.text();
                break;
            case instance::ReaderEvent::Doctype:
                // Unparsed entities are declared before any element, ready for the ENTITY values
                // met later.
                for (std::string_view entity : reader.unparsed_entities()) {
                    run.ids().declare_entity(entity);
                }
                break;
            case instance::ReaderEvent::Eof:
                // IDREF resolution happens only at end of input; a reader error returns before it.
                run.ids().check_references();
                return;
            case instance::ReaderEvent::Error:
                // A malformed document fails the test, and diagnose still reports what was found
                // up to that point.
                ADD_FAILURE() << reader.error();
                return;
            default:
                break;
            }
        }
    }

    Compiled compiled_;
    std::shared_ptr<const model::Schemas> schemas_;
    instance::DocumentValidator validator_;
    // attributes_ and declarations_ are reused buffers, cleared at each element start.
    std::vector<instance::RawAttr> attributes_;
    std::string values_;
    std::vector<instance::Declaration> declarations_;
};

}  // namespace velmor::testing
