// Small schema sets built by hand, the way the loader and compilation leave them: the built-in
// components at their fixed ids, then the simple and complex types a test adds. For tests that
// need a compiled set before the loader can make one from a schema document.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/model.hpp"
#include "model_fixture.hpp"

namespace velmor::testing {

class SchemaBuilder {
public:
    explicit SchemaBuilder(load::Version version = load::Version::Xsd11)
        : schemas_(model::fixture::builtin_set()) {
        schemas_.version = version;
    }

    static model::TypeId builtin(datatypes::Builtin b) {
        return model::TypeId(static_cast<std::uint32_t>(b));
    }

    // A restriction step of `base` declaring `facets`, atomic as the reader leaves it.
    model::TypeId restriction(model::TypeId base, datatypes::FacetSet facets = {}) {
        model::SimpleTypeDefinition st = simple_base();
        st.base = base;
        st.facets = std::move(facets);
        return push(std::move(st));
    }

    model::TypeId list(std::optional<model::TypeId> item) {
        model::SimpleTypeDefinition st = simple_base();
        st.variety = model::Variety::List;
        st.item_type = item;
        return push(std::move(st));
    }

    model::TypeId union_(std::vector<model::TypeId> members) {
        model::SimpleTypeDefinition st = simple_base();
        st.variety = model::Variety::Union;
        st.member_types = std::move(members);
        return push(std::move(st));
    }

    // A complex type with empty content, derived from anyType.
    model::TypeId complex() {
        model::TypeDefinition::Complex c;
        c.base = model::TypeId(0);
        c.content_type = {model::ContentType::Empty{}};
        model::TypeDefinition def;
        def.value = std::move(c);
        const model::TypeId id = schemas_.types.push(std::move(def));
        schemas_.content.resize(schemas_.types.size());
        schemas_.content[id.value] = content::Content{};
        return id;
    }

    // A type pushed before, to tie knots (cycles) after the fact.
    model::SimpleTypeDefinition& simple(model::TypeId type) { return schemas_.types[type].simple(); }

    std::shared_ptr<const model::Schemas> build() {
        schemas_.content.resize(schemas_.types.size());
        return std::make_shared<const model::Schemas>(schemas_);
    }

private:
    static model::SimpleTypeDefinition simple_base() {
        model::SimpleTypeDefinition st;
        st.base = builtin(datatypes::Builtin::AnySimpleType);
        return st;
    }

    model::TypeId push(model::SimpleTypeDefinition st) {
        model::TypeDefinition def;
        def.value = std::move(st);
        return schemas_.types.push(std::move(def));
    }

    model::Schemas schemas_;
};

}  // namespace velmor::testing
