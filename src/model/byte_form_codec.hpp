// What the writer and the reader of the byte form share: the integer mappings, the limit on
// advance reservations and the list of types the two directions are instantiated for. The two
// directions live in their own sources so that they build in parallel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/byte_form.hpp"
#include "model/record_fields.hpp"

namespace velmor::model::byte_form::codec {

using namespace fields;


using namespace fields;

template <class E>
concept PersistedEnum = std::is_enum_v<E> && kVariantCount<E> != 0;

// Advance reservations stay within this many bytes of items, and are skipped when the input
// cannot back the count, so a forged count cannot make the reader allocate.
constexpr std::size_t kReserveBytes = 1u << 20;

inline std::uint32_t zigzag(std::int32_t n) {
    return (static_cast<std::uint32_t>(n) << 1) ^ static_cast<std::uint32_t>(n >> 31);
}

inline std::int32_t unzigzag(std::uint32_t u) {
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}

}  // namespace velmor::model::byte_form::codec

// Every type `write` and `read` are instantiated for.
#define VELMOR_BYTE_FORM_TYPES(X) \
    X(bool) \
    X(std::uint32_t) \
    X(std::uint64_t) \
    X(std::int32_t) \
    X(std::string) \
    X(std::optional<std::string>) \
    X(std::vector<std::uint32_t>) \
    X(names::QName) \
    X(names::Interner) \
    X(diagnostics::Span) \
    X(datatypes::Builtin) \
    X(datatypes::FacetSet) \
    X(load::Version) \
    X(TypeId) \
    X(DerivationSet) \
    X(MaxOccurs) \
    X(ValueConstraint) \
    X(NamespaceConstraint) \
    X(Wildcard) \
    X(ContentType) \
    X(AttributeUse) \
    X(Term) \
    X(Particle) \
    X(TypeDefinition) \
    X(ElementDecl) \
    X(SourceDocument) \
    X(SymbolTables) \
    X(identity::Step) \
    X(identity::Path) \
    X(content::Label) \
    X(content::ContentModel) \
    X(content::Content) \
    X(std::optional<content::Content>)
