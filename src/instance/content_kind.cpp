#include "instance/content_kind.hpp"

#include "compile/content/kinds.hpp"

namespace velmor::instance {
namespace {

// Empty content as the derivation rules see it: no particle, or one that can never hold
// anything, such as `<xs:sequence/>` (XSD 1.0 3.4.2, XSD 1.1 3.4.2.3.3 clause 2.1).
bool empty_content(const model::Schemas& schemas, model::TypeId type) {
    return compile::content_kind(schemas, type) == compile::ContentKind::Empty;
}

}  // namespace

ContentKind content_kind(const model::Schemas& schemas, model::TypeId type) {
    using Kind = ContentKind::Kind;
    if (!schemas.types.contains(type)) return {};
    const model::TypeDefinition& given = schemas.types[type];
    if (given.is_simple()) return ContentKind{Kind::Simple, type};
    const auto& content = given.complex().content_type.value;
    if (const auto* simple = std::get_if<model::ContentType::Simple>(&content)) {
        if (!simple->type.is_unresolved()) return ContentKind{Kind::Simple, simple->type};
        return {};
    }
    // Bounded by the number of types, since a broken set may still hold a derivation ring.
    model::TypeId current = type;
    for (std::size_t steps = 0; steps < schemas.types.size(); ++steps) {
        const model::TypeDefinition& t = schemas.types[current];
        if (!t.is_complex()) break;
        const model::ComplexTypeDefinition& c = t.complex();
        if (!empty_content(schemas, current) || c.derivation != model::DerivationMethod::Extension || c.base == current ||
            c.base.is_unresolved() || !schemas.types.contains(c.base)) {
            break;
        }
        current = c.base;
    }
    const model::TypeDefinition& last = schemas.types[current];
    if (last.is_complex() && std::holds_alternative<model::ContentType::Mixed>(last.complex().content_type.value)) {
        return ContentKind{Kind::Mixed, model::TypeId::unresolved()};
    }
    // Open content makes empty content element-only (XSD 1.1 3.4.2.3.3 clause 4.2): only
    // white space may stand beside the elements its wildcard takes.
    const auto open = [&](model::TypeId t) {
        return schemas.types[t].is_complex() && schemas.types[t].complex().open_content.has_value();
    };
    ContentKind kind;
    kind.empty = last.is_complex() && empty_content(schemas, current) && !open(type) && !open(current);
    return kind;
}

}  // namespace velmor::instance
