// The field list of every persisted record, in declared order: the one description that the
// byte-form writer, its reader and the consistency check all walk, so they cannot drift apart.
// Enumerations with payloads are std::variant members; an empty alternative has no fields.
// Internal to the model's .cpp files.
#pragma once

#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/model.hpp"

namespace velmor::model::fields {

template <class T>
struct FieldList;  // specialised below; `static constexpr auto value` is a tuple of members

template <class T>
concept Record = requires { FieldList<T>::value; };

#define VELMOR_FIELDS(Type, ...)                                   \
    template <>                                                    \
    struct FieldList<Type> {                                       \
        using R = Type;                                            \
        static constexpr auto value = std::make_tuple(__VA_ARGS__); \
    }

VELMOR_FIELDS(names::Namespace, &R::id);
VELMOR_FIELDS(names::QName, &R::namespace_, &R::local);
VELMOR_FIELDS(diagnostics::Span, &R::uri, &R::line, &R::label);

VELMOR_FIELDS(datatypes::NamespaceBinding, &R::prefix, &R::uri);
VELMOR_FIELDS(datatypes::FacetSet, &R::length, &R::min_length, &R::max_length, &R::patterns,
              &R::enumeration, &R::namespaces, &R::white_space, &R::max_inclusive,
              &R::max_exclusive, &R::min_inclusive, &R::min_exclusive, &R::total_digits,
              &R::fraction_digits, &R::explicit_timezone, &R::min_scale, &R::max_scale,
              &R::assertions);

VELMOR_FIELDS(identity::Step, &R::value);
VELMOR_FIELDS(identity::Step::Name, &R::name);
VELMOR_FIELDS(identity::Step::Namespace, &R::namespace_);
VELMOR_FIELDS(identity::Path, &R::descendant, &R::steps, &R::attribute);

VELMOR_FIELDS(DerivationSet, &R::extension, &R::restriction, &R::substitution, &R::list,
              &R::union_);
VELMOR_FIELDS(MaxOccurs, &R::value);
VELMOR_FIELDS(MaxOccurs::Bounded, &R::value);
VELMOR_FIELDS(Scope, &R::value);
VELMOR_FIELDS(Scope::Local, &R::type);
VELMOR_FIELDS(ValueConstraint, &R::value);
VELMOR_FIELDS(ValueConstraint::Default, &R::text);
VELMOR_FIELDS(ValueConstraint::Fixed, &R::text);
VELMOR_FIELDS(NamespaceConstraint, &R::value);
VELMOR_FIELDS(NamespaceConstraint::Not, &R::namespaces);
VELMOR_FIELDS(NamespaceConstraint::Only, &R::namespaces);
VELMOR_FIELDS(Wildcard, &R::namespaces, &R::process_contents, &R::not_qname, &R::not_defined,
              &R::not_defined_sibling);
VELMOR_FIELDS(OpenContent, &R::mode, &R::wildcard);
VELMOR_FIELDS(ContentType, &R::value);
VELMOR_FIELDS(ContentType::Simple, &R::type);
VELMOR_FIELDS(ContentType::ElementOnly, &R::particle);
VELMOR_FIELDS(ContentType::Mixed, &R::particle);
VELMOR_FIELDS(AttributeUse, &R::attribute, &R::use, &R::value_constraint);
VELMOR_FIELDS(ModelGroup, &R::compositor, &R::particles);
VELMOR_FIELDS(Term, &R::value);
VELMOR_FIELDS(Term::Element, &R::element);
VELMOR_FIELDS(Term::Wildcard, &R::wildcard);
VELMOR_FIELDS(Term::Group, &R::group);
VELMOR_FIELDS(Term::GroupRef, &R::group);
VELMOR_FIELDS(Particle, &R::min_occurs, &R::max_occurs, &R::term, &R::span);
VELMOR_FIELDS(TypeDefinition, &R::value);
VELMOR_FIELDS(TypeDefinition::Simple, &R::name, &R::base, &R::variety, &R::primitive,
              &R::builtin, &R::item_type, &R::member_types, &R::facets, &R::final,
              &R::annotation, &R::span);
VELMOR_FIELDS(TypeDefinition::Complex, &R::name, &R::base, &R::derivation, &R::content_type,
              &R::attribute_uses, &R::attribute_groups, &R::attribute_wildcard,
              &R::open_content, &R::abstract, &R::block, &R::final, &R::annotation, &R::span);
VELMOR_FIELDS(TypeAlternative, &R::test, &R::default_namespace, &R::type, &R::span);
VELMOR_FIELDS(ElementDecl, &R::name, &R::type, &R::scope, &R::nillable, &R::abstract,
              &R::substitution_group_heads, &R::value_constraint, &R::block, &R::final,
              &R::identity_constraints, &R::annotation, &R::span, &R::type_table);
VELMOR_FIELDS(AttributeDecl, &R::name, &R::type, &R::scope, &R::value_constraint,
              &R::annotation, &R::span);
VELMOR_FIELDS(ModelGroupDef, &R::name, &R::group, &R::annotation, &R::span);
VELMOR_FIELDS(AttributeGroupDef, &R::name, &R::attribute_uses, &R::attribute_groups,
              &R::wildcard, &R::annotation, &R::span);
VELMOR_FIELDS(IdentityConstraint, &R::name, &R::kind, &R::selector_text, &R::field_texts,
              &R::selector, &R::fields, &R::refer, &R::annotation, &R::span);
VELMOR_FIELDS(NotationDecl, &R::name, &R::public_, &R::system, &R::annotation, &R::span);
VELMOR_FIELDS(AppInfo, &R::source, &R::xml);
VELMOR_FIELDS(Annotation, &R::documentation, &R::appinfo);
VELMOR_FIELDS(SourceDocument, &R::uri, &R::target_namespace, &R::chameleon, &R::version);

VELMOR_FIELDS(content::Label, &R::value);
VELMOR_FIELDS(content::Label::Element, &R::element);
VELMOR_FIELDS(content::Position, &R::particle, &R::label, &R::elements);
VELMOR_FIELDS(content::AllMember, &R::particle, &R::label, &R::elements, &R::min, &R::max);
VELMOR_FIELDS(content::ContentModel, &R::value);
VELMOR_FIELDS(content::Counter, &R::particle, &R::min, &R::max);
VELMOR_FIELDS(content::CountedEdge, &R::source, &R::begin, &R::end, &R::steps);
VELMOR_FIELDS(content::FollowRun, &R::begin, &R::end);
VELMOR_FIELDS(content::FollowLists, &R::runs, &R::starts);
VELMOR_FIELDS(content::ContentModel::Automaton, &R::positions, &R::initial, &R::follow,
              &R::finals, &R::nullable, &R::approximate, &R::counters, &R::counter_of,
              &R::counted_edges);
VELMOR_FIELDS(content::ContentModel::All, &R::members, &R::min, &R::max);
VELMOR_FIELDS(content::Content, &R::model, &R::named_elements, &R::sibling_declarations,
              &R::open_content);

VELMOR_FIELDS(SymbolTables, &R::types, &R::elements, &R::attributes, &R::model_groups,
              &R::attribute_groups, &R::notations, &R::identity_constraints);
VELMOR_FIELDS(Schemas, &R::types, &R::elements, &R::attributes, &R::particles,
              &R::model_groups, &R::attribute_groups, &R::identity_constraints, &R::notations,
              &R::annotations, &R::interner, &R::symbols, &R::builtins,
              &R::substitution_groups, &R::content, &R::documents, &R::version);

#undef VELMOR_FIELDS

// The number of variants of each persisted fieldless enumeration.
template <class E>
inline constexpr std::uint32_t kVariantCount = 0;
template <> inline constexpr std::uint32_t kVariantCount<Variety> = 3;
template <> inline constexpr std::uint32_t kVariantCount<DerivationMethod> = 2;
template <> inline constexpr std::uint32_t kVariantCount<AttributeUseKind> = 3;
template <> inline constexpr std::uint32_t kVariantCount<Compositor> = 3;
template <> inline constexpr std::uint32_t kVariantCount<ProcessContents> = 3;
template <> inline constexpr std::uint32_t kVariantCount<OpenContentMode> = 2;
template <> inline constexpr std::uint32_t kVariantCount<IdcKind> = 3;
template <> inline constexpr std::uint32_t kVariantCount<load::Version> = 2;
template <> inline constexpr std::uint32_t kVariantCount<datatypes::Builtin> = datatypes::kBuiltinCount;
template <> inline constexpr std::uint32_t kVariantCount<datatypes::WhiteSpace> = 3;
template <> inline constexpr std::uint32_t kVariantCount<datatypes::ExplicitTimezone> = 3;

// The shapes of the values the field lists hold, for the walkers that dispatch on them.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

template <class T>
struct IsId : std::false_type {};
template <class Tag>
struct IsId<Id<Tag>> : std::true_type {};

template <class T>
struct IsArena : std::false_type {};
template <class T, class I>
struct IsArena<Arena<T, I>> : std::true_type {};

template <class T>
concept HashMap = requires {
    typename T::key_type;
    typename T::mapped_type;
    typename T::values_container_type;
};
template <class T>
concept HashSet = requires {
    typename T::key_type;
    typename T::values_container_type;
} && !HashMap<T>;

// Calls `f(member_pointer)` for each field of R, in order.
template <Record R, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](auto... members) { (f(members), ...); }, FieldList<R>::value);
}

}  // namespace velmor::model::fields
