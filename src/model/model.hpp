// The compiled schema set: every component in per-kind arenas, the interner, the global name
// tables, the compiled content of each complex type and the source documents. The loader fills
// the arenas, compilation completes them and assembles a Schemas, and from then on it is
// immutable and shared between threads. Queries (model_queries.cpp) answer base chains,
// derivation and substitution; byte_form.hpp writes and reads it as bytes.
// Field order is the byte form: never reorder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/children.hpp"
#include "model/components.hpp"
#include "model/content_records.hpp"
#include "model/datatypes.hpp"
#include "model/derived.hpp"
#include "model/identity_records.hpp"
#include "model/ids.hpp"
#include "base/names.hpp"
#include "base/ordered_containers.hpp"
#include "model/xsd_version.hpp"

namespace velmor::model {

enum class SymbolSpace : std::uint8_t {
    Type, Element, Attribute, ModelGroup, AttributeGroup, Notation, IdentityConstraint,
};

// The word messages use for a symbol space: "type", "model group", ...
std::string_view symbol_space_word(SymbolSpace space);

// Global components by name, one table per symbol space; local declarations and anonymous
// types live in the arenas alone.
struct SymbolTables {
    OrderedMap<names::QName, TypeId> types;
    OrderedMap<names::QName, ElementId> elements;
    OrderedMap<names::QName, AttributeId> attributes;
    OrderedMap<names::QName, GroupId> model_groups;
    OrderedMap<names::QName, AttrGroupId> attribute_groups;
    OrderedMap<names::QName, NotationId> notations;
    OrderedMap<names::QName, IdcId> identity_constraints;
    friend bool operator==(const SymbolTables&, const SymbolTables&) = default;
};

// Why a body of bytes could not be read; `message` is the whole text of the failure.
struct ReadError {
    enum class Kind : std::uint8_t {
        EndOfInput, OverlongInteger, BadBool, BadText, BadMarker, BadVariant, Inconsistent,
    };
    Kind kind;
    std::string message;
    friend bool operator==(const ReadError&, const ReadError&) = default;
};

struct Schemas {
    Arena<TypeDefinition, TypeId> types;
    Arena<ElementDecl, ElementId> elements;
    Arena<AttributeDecl, AttributeId> attributes;
    Arena<Particle, ParticleId> particles;
    Arena<ModelGroupDef, GroupId> model_groups;
    Arena<AttributeGroupDef, AttrGroupId> attribute_groups;
    Arena<IdentityConstraint, IdcId> identity_constraints;
    Arena<NotationDecl, NotationId> notations;
    Arena<Annotation, AnnotationId> annotations;
    names::Interner interner;
    SymbolTables symbols;
    OrderedMap<datatypes::Builtin, TypeId> builtins;
    // Per head, its transitive members, abstract ones left out.
    OrderedMap<ElementId, std::vector<ElementId>> substitution_groups;
    // One entry per type: absent for a simple type, present for every complex type.
    std::vector<std::optional<content::Content>> content;
    std::vector<SourceDocument> documents;
    load::Version version = load::Version::Xsd10;
    // Not part of the set's value: what the layers above derive from it, freed with it.
    DerivedData derived;

    // Queries. Every walk along base links stops at the unresolved id, at an id outside the
    // types, at a type that is its own base, and after one step more than there are types, so
    // a set that still holds derivation cycles answers too.

    // The type itself, then its base, its base's base, ...
    std::vector<TypeId> base_chain(TypeId type) const;
    bool derives_from(TypeId derived, TypeId ancestor) const;
    // Only the extension and restriction flags of `blocked` are consulted.
    bool derives_from_unblocked(TypeId derived, TypeId ancestor, DerivationSet blocked) const;
    // The head unless it is abstract, then its recorded members in stored order.
    std::vector<ElementId> substitution_group(ElementId head) const;
    // The members of the head's group that the head's and its type's `block` let stand for it.
    std::vector<ElementId> permitted_substitutes(ElementId head) const;
    // The element declarations that may appear directly inside `type`, each once, in order of
    // first occurrence in its compiled content; empty for a type without element content.
    std::vector<content::Child> children(TypeId type) const;
    // The name of two texts by lookup alone; none when either text was never interned. An
    // absent or empty namespace means no namespace.
    std::optional<names::QName> qname(std::optional<std::string_view> namespace_,
                                      std::string_view local) const;
    std::string display_psvi_name(const names::PsviName& name) const;

    // The byte form of the set (the body after the serialised header). Writing appends to
    // `out` and cannot fail. Reading takes one body from the front of `bytes`, ignores what
    // follows it, and refuses a body whose ids, names or content models do not fit together,
    // so a set that was read never indexes outside its arenas.
    void serialize(std::string& out) const;
    static std::variant<Schemas, ReadError> deserialize(std::string_view bytes);

    // The first inconsistency found in one linear pass: an id outside its arena, a name id
    // outside the interner, content not matching the types, a malformed automaton, a built-in
    // away from its fixed id. None for a consistent set.
    std::optional<std::string> check() const;

    friend bool operator==(const Schemas& a, const Schemas& b);
};

}  // namespace velmor::model
