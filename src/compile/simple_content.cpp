/*
 * Settles the simple content of complex types that left their simple type unnamed by walking the
 * base chain with simple_content_end. The anonymous simple types recorded in the draft's
 * simple_content_types are completed first, each taking the walk's end as its base. Then every
 * complex type whose simple content is still unresolved is given the end of its own walk.
 */
#include "compile/simple_content.hpp"

#include <utility>
#include <variant>

namespace velmor::compile {

namespace {

constexpr int kMaxSteps = 64;

const model::ContentType::Simple* simple_content(const model::TypeDefinition& type) {
    if (!type.is_complex()) return nullptr;
    return std::get_if<model::ContentType::Simple>(&type.complex().content_type.value);
}

}  // namespace

model::TypeId simple_content_end(const load::Draft& d, model::TypeId from) {
    // The walk starts at the base, not at `from`, whose own simple content is what is being
    // settled.
    model::TypeId x = d.types[from].base();
    for (int step = 0; step < kMaxSteps; ++step) {
        const model::ContentType::Simple* simple = simple_content(d.types[x]);
        if (simple == nullptr) return x;
        // A type whose simple content already names a type ends the walk at that named type.
        if (!simple->type.is_unresolved()) return simple->type;
        const model::TypeId y = d.types[x].base();
        // A type that is its own base ends the walk there; so does running out of the 64 steps,
        // leaving the type reached so far.
        if (y == x) return x;
        x = y;
    }
    return x;
}

void complete_simple_content(load::Draft& d) {
    // The list is moved out and left empty before the loop, so each recorded pair is handled once.
    const auto pairs = std::exchange(d.simple_content_types, {});
    for (const auto& [simple, complex] : pairs) {
        if (!d.types[complex].is_complex()) continue;
        const model::TypeId end = simple_content_end(d, complex);
        model::SimpleTypeDefinition& s = d.types[simple].simple();
        s.base = end;
        // Variety, item type, members and primitive are copied only when the end is a simple type;
        // otherwise only the base is set.
        if (d.types[end].is_simple()) {
            const model::SimpleTypeDefinition& r = d.types[end].simple();
            s.variety = r.variety;
            s.item_type = r.item_type;
            s.member_types = r.member_types;
            s.primitive = r.primitive;
        }
    }
    for (std::size_t k = 0; k < d.types.size(); ++k) {
        const model::TypeId id(static_cast<std::uint32_t>(k));
        if (!d.types[id].is_complex()) continue;
        const auto* simple = std::get_if<model::ContentType::Simple>(&d.types[id].complex().content_type.value);
        if (simple == nullptr || !simple->type.is_unresolved()) continue;
        const model::TypeId end = simple_content_end(d, id);
        d.types[id].complex().content_type.value = model::ContentType::Simple{end};
    }
}

}  // namespace velmor::compile
