// A schema text in the namespace urn:t (prefix t), compiled through the builder, with short
// readings of what the tests look at: diagnostics one per line, attribute uses by name and
// kind, wildcards, substitution-group members.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "compile/driver/compile.hpp"
#include "load/loader.hpp"
#include "map_resolver.hpp"
#include "velmor.hpp"

namespace velmor::testing {

inline std::string schema_text(const std::string& body, const std::string& attributes = "") {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' "
           "targetNamespace='urn:t' " +
           attributes + ">" + body + "</xs:schema>";
}

class Compiled {
public:
    // `attributes` go on the xs:schema element, e.g. elementFormDefault='qualified'.
    explicit Compiled(const std::string& body, bool lax = false, load::Version version = load::Version::Xsd10,
                      const std::string& attributes = "") {
        SchemaSetBuilder builder;
        builder.lax = lax;
        builder.version = version;
        // The passes are tested for every diagnostic they give; the limit has tests of its own.
        builder.max_diagnostics = std::numeric_limits<std::uint32_t>::max();
        c = std::move(builder).text(schema_text(body, attributes), "t.xsd").compile();
    }
    // Through a loader and a given budget of copied entries.
    Compiled(const std::string& body, std::uint64_t budget) {
        MapResolver resolver;
        load::Loader loader(resolver, false);
        loader.load_text(schema_text(body), "t.xsd", load::Expected{});
        c = compile::compile(std::move(loader).take(), false, budget);
    }

    Compilation c;

    const model::Schemas& s() const { return c.schemas; }
    names::QName q(std::string_view local) const {
        const auto name = s().qname("urn:t", local);
        if (!name) ADD_FAILURE() << "no name " << local;
        return name.value_or(names::QName{});
    }
    model::TypeId type(std::string_view local) const { return s().symbols.types.at(q(local)); }
    model::ElementId element(std::string_view local) const { return s().symbols.elements.at(q(local)); }
    model::AttrGroupId attribute_group(std::string_view local) const {
        return s().symbols.attribute_groups.at(q(local));
    }
    const model::ComplexTypeDefinition& complex(std::string_view local) const {
        return s().types[type(local)].complex();
    }
    const model::SimpleTypeDefinition& simple(model::TypeId id) const { return s().types[id].simple(); }

    // "error XSD1201 @3 no type named `{urn:t}X`", one line each.
    std::string diagnostics() const {
        std::string out;
        for (const diagnostics::Diagnostic& d : c.diagnostics.items) {
            out += std::string(diagnostics::severity_text(d.severity)) + " " +
                   std::string(diagnostics::code_text(d.code));
            for (const diagnostics::Span& span : d.spans) out += " @" + std::to_string(span.line);
            out += " " + d.message + "\n";
        }
        return out;
    }

    // "b a c:required x:prohibited": local names, and the kind unless optional.
    std::string uses(const std::vector<model::AttributeUse>& list) const {
        static constexpr const char* kKinds[] = {"", ":required", ":prohibited"};
        std::string out;
        for (const model::AttributeUse& use : list) {
            if (!out.empty()) out += " ";
            out += std::string(s().interner.text(s().attributes[use.attribute].name.local)) +
                   kKinds[static_cast<int>(use.use)];
            if (use.value_constraint) out += "=" + use.value_constraint->text();
        }
        return out;
    }
    std::string type_uses(std::string_view local) const { return uses(complex(local).attribute_uses); }
    std::string group_uses(std::string_view local) const {
        return uses(s().attribute_groups[attribute_group(local)].attribute_uses);
    }

    // "only(urn:a,##local) lax", "not(urn:t) strict", "any skip" or "-".
    std::string wildcard(const std::optional<model::Wildcard>& w) const {
        if (!w) return "-";
        const auto list = [&](const model::NamespaceConstraint::List& entries) {
            std::string t;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                t += (i ? "," : "") + (entries[i] ? std::string(s().interner.text(entries[i]->id)) : "##local");
            }
            return t;
        };
        std::string out;
        if (const auto* only = std::get_if<model::NamespaceConstraint::Only>(&w->namespaces.value)) {
            out = "only(" + list(only->namespaces) + ")";
        } else if (const auto* not_ = std::get_if<model::NamespaceConstraint::Not>(&w->namespaces.value)) {
            out = "not(" + list(not_->namespaces) + ")";
        } else {
            out = "any";
        }
        static constexpr const char* kProcess[] = {" skip", " lax", " strict"};
        return out + kProcess[static_cast<int>(w->process_contents)];
    }

    // "b c": the members recorded for a head, by local name; "none" when it has no entry.
    std::string members(std::string_view head) const {
        const auto it = s().substitution_groups.find(element(head));
        if (it == s().substitution_groups.end()) return "none";
        std::string out;
        for (model::ElementId e : it->second) {
            out += (out.empty() ? "" : " ") + std::string(s().interner.text(s().elements[e].name.local));
        }
        return out;
    }
};

}  // namespace velmor::testing
