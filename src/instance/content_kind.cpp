#include "instance/content_kind.hpp"

namespace velmor::instance {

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
        if (!std::holds_alternative<model::ContentType::Empty>(c.content_type.value) ||
            c.derivation != model::DerivationMethod::Extension || c.base == current ||
            c.base.is_unresolved() || !schemas.types.contains(c.base)) {
            break;
        }
        current = c.base;
    }
    const model::TypeDefinition& last = schemas.types[current];
    if (last.is_complex() && std::holds_alternative<model::ContentType::Mixed>(last.complex().content_type.value)) {
        return ContentKind{Kind::Mixed, model::TypeId::unresolved()};
    }
    ContentKind kind;
    kind.empty = last.is_complex() && std::holds_alternative<model::ContentType::Empty>(last.complex().content_type.value);
    return kind;
}

}  // namespace velmor::instance
