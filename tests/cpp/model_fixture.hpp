// Hand-built schema sets for the model tests: the built-in components at their fixed ids, as
// the loader makes them, and one set that holds every kind of record.
#pragma once

#include <string>

#include "model.hpp"

namespace velmor::model::fixture {

inline constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema";

inline diagnostics::Span span_at(std::string uri, std::uint32_t line) {
    return diagnostics::Span{std::move(uri), line, std::nullopt};
}

inline Wildcard any_wildcard(ProcessContents pc) {
    Wildcard w;
    w.namespaces = {NamespaceConstraint::Any{}};
    w.process_contents = pc;
    return w;
}

// The 51 built-in types, the two particles of anyType and the 8 built-in attributes (only
// their count and ids matter here), with an Empty content for anyType.
inline Schemas builtin_set() {
    Schemas s;
    s.interner.intern("");
    const names::Namespace xs{s.interner.intern(kXsd)};
    const diagnostics::Span where = span_at(std::string(kXsd), 0);
    s.particles.push(Particle{0, MaxOccurs::unbounded(),
                              Term{Term::Wildcard{any_wildcard(ProcessContents::Lax)}}, where});
    s.particles.push(Particle{1, MaxOccurs::bounded(1),
                              Term{Term::Group{ModelGroup{Compositor::Sequence, {ParticleId(0)}}}},
                              where});
    for (std::uint32_t k = 0; k < datatypes::kBuiltinCount; ++k) {
        const auto b = static_cast<datatypes::Builtin>(k);
        const names::QName name{xs, s.interner.intern(datatypes::xsd_name(b))};
        TypeDefinition type;
        if (k == 0) {
            TypeDefinition::Complex c;
            c.name = name;
            c.base = TypeId(0);
            c.content_type = {ContentType::Mixed{ParticleId(1)}};
            c.attribute_wildcard = any_wildcard(ProcessContents::Lax);
            c.span = where;
            type.value = std::move(c);
        } else {
            TypeDefinition::Simple st;
            st.name = name;
            const auto base = datatypes::base(b);
            st.base = TypeId(base ? static_cast<std::uint32_t>(*base) : 0);
            st.variety = datatypes::list_item(b) ? Variety::List : Variety::Atomic;
            st.primitive = datatypes::primitive(b);
            st.builtin = b;
            if (auto item = datatypes::list_item(b)) st.item_type = TypeId(static_cast<std::uint32_t>(*item));
            st.span = where;
            type.value = std::move(st);
        }
        const TypeId id = s.types.push(std::move(type));
        s.symbols.types.insert({name, id});
        s.builtins.insert({b, id});
    }
    const names::Namespace xsi{s.interner.intern("http://www.w3.org/2001/XMLSchema-instance")};
    for (const char* local : {"lang", "space", "base", "id", "type", "nil", "schemaLocation",
                              "noNamespaceSchemaLocation"}) {
        AttributeDecl a;
        a.name = names::QName{xsi, s.interner.intern(local)};
        a.type = TypeId(static_cast<std::uint32_t>(datatypes::Builtin::String));
        a.span = span_at("xsi", 0);
        s.symbols.attributes.insert({a.name, s.attributes.push(std::move(a))});
    }
    s.content.resize(s.types.size());
    s.content[0] = content::Content{};
    return s;
}

}  // namespace velmor::model::fixture
