// The schema components of a compiled set: type definitions, declarations, particles, groups,
// wildcards, identity constraints, notations, annotations and source documents, with their
// enumerations. Plain values that refer to each other by arena ids (model_ids.hpp).
// Field order and variant order are the byte form: never reorder either.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/datatypes.hpp"
#include "base/hash.hpp"
#include "base/diagnostics.hpp"
#include "model/identity_records.hpp"
#include "model/ids.hpp"
#include "base/names.hpp"

namespace velmor::model {

enum class Variety : std::uint8_t { Atomic, List, Union };
enum class DerivationMethod : std::uint8_t { Extension, Restriction };
enum class AttributeUseKind : std::uint8_t { Optional, Required, Prohibited };
enum class Compositor : std::uint8_t { Sequence, Choice, All };
enum class ProcessContents : std::uint8_t { Skip, Lax, Strict };
enum class OpenContentMode : std::uint8_t { Interleave, Suffix };
enum class IdcKind : std::uint8_t { Unique, Key, KeyRef };

// The lower-case XSD words the Python layer shows: "atomic", "extension", "optional", ...
std::string_view variety_text(Variety variety);
std::string_view derivation_method_text(DerivationMethod method);
std::string_view attribute_use_kind_text(AttributeUseKind kind);

struct DerivationSet {
    bool extension = false;
    bool restriction = false;
    bool substitution = false;
    bool list = false;
    bool union_ = false;

    // A `block`, `final`, `blockDefault` or `finalDefault` text: "#all" alone sets every flag,
    // otherwise each known token sets its flag and any other token is ignored.
    static DerivationSet parse(std::string_view text);
    bool any() const { return extension || restriction || substitution || list || union_; }
    DerivationSet operator|(const DerivationSet& other) const;
    friend bool operator==(const DerivationSet&, const DerivationSet&) = default;
};

struct MaxOccurs {
    struct Bounded {
        std::uint32_t value;
        friend bool operator==(const Bounded&, const Bounded&) = default;
    };
    struct Unbounded {
        friend bool operator==(const Unbounded&, const Unbounded&) = default;
    };
    std::variant<Bounded, Unbounded> value{Bounded{1}};

    static MaxOccurs bounded(std::uint32_t n) { return MaxOccurs{Bounded{n}}; }
    static MaxOccurs unbounded() { return MaxOccurs{Unbounded{}}; }
    bool is_unbounded() const { return value.index() == 1; }
    friend bool operator==(const MaxOccurs&, const MaxOccurs&) = default;
};

struct Scope {
    struct Global {
        friend bool operator==(const Global&, const Global&) = default;
    };
    struct Local {
        TypeId type;  // the enclosing complex type
        friend bool operator==(const Local&, const Local&) = default;
    };
    std::variant<Global, Local> value;
    friend bool operator==(const Scope&, const Scope&) = default;
};

// A default or fixed value as written.
struct ValueConstraint {
    struct Default {
        std::string text;
        friend bool operator==(const Default&, const Default&) = default;
    };
    struct Fixed {
        std::string text;
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };
    std::variant<Default, Fixed> value;

    bool is_fixed() const { return value.index() == 1; }
    const std::string& text() const {
        return is_fixed() ? std::get<Fixed>(value).text : std::get<Default>(value).text;
    }
    friend bool operator==(const ValueConstraint&, const ValueConstraint&) = default;
};

// Sets derived from a list of a wildcard, made by the first thread that asks and published for
// every other: copies start without them, they are never compared or persisted, and the list
// must not change once a question has been asked; a compiled set's wildcards never do.
template <class Sets>
class PublishedSets {
public:
    PublishedSets() = default;
    PublishedSets(const PublishedSets&) noexcept {}
    PublishedSets& operator=(const PublishedSets&) noexcept {
        reset();
        return *this;
    }
    ~PublishedSets() { reset(); }
    friend bool operator==(const PublishedSets&, const PublishedSets&) { return true; }

    // The sets, made by `make` unless another thread published them first.
    template <class Make>
    const Sets* get(Make&& make) const {
        if (const Sets* built = sets_.load(std::memory_order_acquire)) return built;
        std::unique_ptr<const Sets> made = make();
        const Sets* expected = nullptr;
        if (sets_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
        return expected;
    }

private:
    void reset() { delete sets_.exchange(nullptr, std::memory_order_acq_rel); }
    mutable std::atomic<const Sets*> sets_{nullptr};
};

// The namespaces of a wildcard's long list, hashed on the first question about them and kept
// with the wildcard, so that a document of many children costs the same per child however long the
// schema made the list. Derived data, as the notQName index below: copies start without it, it
// is never compared or persisted, and the list must not change once a question was asked.
class NamespaceListIndex {
public:
    struct Sets {
        std::unordered_set<std::uint64_t> ids;  // the absent namespace as kAbsent
        // Of the listed namespaces, for names given as text, looked up by a view of the
        // document's text without a copy.
        std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
        std::size_t longest = 0;                // a longer text is in no list, and is not hashed
    };
    static constexpr std::uint64_t kAbsent = std::uint64_t{1} << 32;
    static std::uint64_t key(const std::optional<names::Namespace>& ns) { return ns ? std::uint64_t{ns->id} : kAbsent; }

    friend bool operator==(const NamespaceListIndex&, const NamespaceListIndex&) { return true; }

    // The sets of `list`, whose texts `interner` holds, built by the first caller (whichever
    // thread); null for a list short enough to scan.
    const Sets* of(const std::vector<std::optional<names::Namespace>>& list, const names::Interner& interner) const;

    // Lists up to this long are scanned rather than hashed.
    static constexpr std::size_t kScanLimit = 16;

private:
    PublishedSets<Sets> sets_;
};

// Which namespaces a wildcard admits. An absent list entry stands for no namespace.
struct NamespaceConstraint {
    using List = std::vector<std::optional<names::Namespace>>;
    struct Any {
        friend bool operator==(const Any&, const Any&) = default;
    };
    struct Not {
        List namespaces;
        friend bool operator==(const Not&, const Not&) = default;
    };
    struct Only {
        List namespaces;
        friend bool operator==(const Only&, const Only&) = default;
    };
    std::variant<Any, Not, Only> value;
    friend bool operator==(const NamespaceConstraint&, const NamespaceConstraint&) = default;
};

// The names of a long `notQName` list, hashed on the first question about them and kept with
// the wildcard, so that each name asked about costs the same however long the list is.
class NotQNameIndex {
public:
    struct Sets {
        std::unordered_set<names::QName> names;
        // The namespaces listed with each local name, for names given as text.
        std::unordered_map<std::uint32_t, std::vector<std::optional<names::Namespace>>> by_local;
    };

    friend bool operator==(const NotQNameIndex&, const NotQNameIndex&) { return true; }

    // The sets of `list`, built by the first caller (whichever thread); null for a list short
    // enough to scan.
    const Sets* of(const std::vector<names::QName>& list) const;

    // Lists up to this long are scanned rather than hashed.
    static constexpr std::size_t kScanLimit = 16;

private:
    PublishedSets<Sets> sets_;
};

// Entries of `notQName` lists compared with a name on the calling thread so far (one per hashed
// lookup), for the bounds of the tests.
std::uint64_t not_qname_entries_compared();
void count_not_qname_entries(std::uint64_t entries);

struct Wildcard {
    NamespaceConstraint namespaces;
    ProcessContents process_contents = ProcessContents::Strict;
    std::vector<names::QName> not_qname;
    bool not_defined = false;
    bool not_defined_sibling = false;
    NotQNameIndex not_qname_index;
    NamespaceListIndex namespaces_index;  // of `namespaces`' list

    // Whether `name` is one of `not_qname`.
    bool excludes(const names::QName& name) const;

    // The wildcard algebra of attribute wildcards. Both are asymmetric on purpose: the process
    // contents come from `a`, and result lists keep the order of the list they filter.
    static Wildcard union_(const Wildcard& a, const Wildcard& b);
    static Wildcard intersect(const Wildcard& a, const Wildcard& b);
    friend bool operator==(const Wildcard&, const Wildcard&) = default;
};

struct OpenContent {
    OpenContentMode mode = OpenContentMode::Interleave;
    model::Wildcard wildcard;
    friend bool operator==(const OpenContent&, const OpenContent&) = default;
};

struct ContentType {
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };
    struct Simple {
        TypeId type;  // unresolved while the simple content is not settled
        friend bool operator==(const Simple&, const Simple&) = default;
    };
    struct ElementOnly {
        ParticleId particle;
        friend bool operator==(const ElementOnly&, const ElementOnly&) = default;
    };
    struct Mixed {
        ParticleId particle;  // unresolved for text-only mixed content
        friend bool operator==(const Mixed&, const Mixed&) = default;
    };
    std::variant<Empty, Simple, ElementOnly, Mixed> value;
    friend bool operator==(const ContentType&, const ContentType&) = default;
};

// "empty", "simple", "element-only" or "mixed".
std::string_view content_type_text(const ContentType& content_type);

struct AttributeUse {
    AttributeId attribute;
    AttributeUseKind use = AttributeUseKind::Optional;
    std::optional<ValueConstraint> value_constraint;
    friend bool operator==(const AttributeUse&, const AttributeUse&) = default;
};

struct ModelGroup {
    Compositor compositor = Compositor::Sequence;
    std::vector<ParticleId> particles;  // document order
    friend bool operator==(const ModelGroup&, const ModelGroup&) = default;
};

// A particle's term holds an inline group itself; named groups are referred to by id, so no
// record contains a record of its own kind.
struct Term {
    struct Element {
        ElementId element;
        friend bool operator==(const Element&, const Element&) = default;
    };
    struct Wildcard {
        model::Wildcard wildcard;
        friend bool operator==(const Wildcard&, const Wildcard&) = default;
    };
    struct Group {
        ModelGroup group;
        friend bool operator==(const Group&, const Group&) = default;
    };
    struct GroupRef {
        GroupId group;
        friend bool operator==(const GroupRef&, const GroupRef&) = default;
    };
    std::variant<Element, Wildcard, Group, GroupRef> value;
    friend bool operator==(const Term&, const Term&) = default;
};

struct Particle {
    std::uint32_t min_occurs = 1;
    MaxOccurs max_occurs;
    Term term;
    diagnostics::Span span;
    friend bool operator==(const Particle&, const Particle&) = default;
};

// Declared outside TypeDefinition so that their defaults are usable inside its variant.
struct SimpleTypeDefinition {
    std::optional<names::QName> name;  // absent for an anonymous type
    TypeId base;
    model::Variety variety = model::Variety::Atomic;
    std::optional<datatypes::Builtin> primitive;
    std::optional<datatypes::Builtin> builtin;  // set only on the 51 built-ins' definitions
    std::optional<TypeId> item_type;
    std::vector<TypeId> member_types;
    datatypes::FacetSet facets;  // this step's own facets, not inherited ones
    DerivationSet final;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    friend bool operator==(const SimpleTypeDefinition&, const SimpleTypeDefinition&) = default;
};

struct ComplexTypeDefinition {
    std::optional<names::QName> name;
    TypeId base;  // anyType is its own base
    DerivationMethod derivation = DerivationMethod::Restriction;
    ContentType content_type;
    std::vector<AttributeUse> attribute_uses;
    std::vector<AttrGroupId> attribute_groups;
    std::optional<Wildcard> attribute_wildcard;
    std::optional<OpenContent> open_content;
    bool abstract = false;
    DerivationSet block;
    DerivationSet final;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    friend bool operator==(const ComplexTypeDefinition&, const ComplexTypeDefinition&) = default;
};

// A type definition is simple or complex; the two share `name`, `base`, `annotation` and
// `span`. The built-ins are ordinary entries: anyType complex and its own base, the others
// simple with `builtin` naming them.
struct TypeDefinition {
    using Simple = SimpleTypeDefinition;
    using Complex = ComplexTypeDefinition;
    std::variant<Simple, Complex> value;

    bool is_simple() const { return value.index() == 0; }
    bool is_complex() const { return value.index() == 1; }
    const Simple& simple() const { return std::get<Simple>(value); }
    const Complex& complex() const { return std::get<Complex>(value); }
    Simple& simple() { return std::get<Simple>(value); }
    Complex& complex() { return std::get<Complex>(value); }
    TypeId base() const;
    const std::optional<names::QName>& name() const;
    const std::optional<AnnotationId>& annotation() const;
    const diagnostics::Span& span() const;
    friend bool operator==(const TypeDefinition&, const TypeDefinition&) = default;
};

// One `xs:alternative` of an element declaration's type table. Validation does not apply type
// tables; Element Declarations Consistent compares them.
struct TypeAlternative {
    std::optional<std::string> test;  // none for the default alternative
    // The namespace unprefixed names in the test take (`xpathDefaultNamespace`).
    std::optional<names::Namespace> default_namespace;
    // The type named by `type`; none for an inline type, which no other alternative shares.
    std::optional<names::QName> type;
    diagnostics::Span span;  // its document is the base URI of the test
    friend bool operator==(const TypeAlternative&, const TypeAlternative&) = default;
};

struct ElementDecl {
    names::QName name;
    TypeId type;
    Scope scope;
    bool nillable = false;
    bool abstract = false;
    std::vector<ElementId> substitution_group_heads;
    std::optional<ValueConstraint> value_constraint;
    DerivationSet block;
    DerivationSet final;
    std::vector<IdcId> identity_constraints;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    // The alternatives in written order; empty for a declaration without a type table.
    std::vector<TypeAlternative> type_table;
    friend bool operator==(const ElementDecl&, const ElementDecl&) = default;
};

struct AttributeDecl {
    names::QName name;
    TypeId type;
    Scope scope;
    std::optional<ValueConstraint> value_constraint;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    friend bool operator==(const AttributeDecl&, const AttributeDecl&) = default;
};

struct ModelGroupDef {
    names::QName name;
    ModelGroup group;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    friend bool operator==(const ModelGroupDef&, const ModelGroupDef&) = default;
};

struct AttributeGroupDef {
    names::QName name;
    std::vector<AttributeUse> attribute_uses;
    std::vector<AttrGroupId> attribute_groups;
    std::optional<Wildcard> wildcard;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    friend bool operator==(const AttributeGroupDef&, const AttributeGroupDef&) = default;
};

struct IdentityConstraint {
    names::QName name;
    IdcKind kind = IdcKind::Unique;
    std::string selector_text;
    std::vector<std::string> field_texts;
    identity::Paths selector;
    std::vector<identity::Paths> fields;
    std::optional<IdcId> refer;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    friend bool operator==(const IdentityConstraint&, const IdentityConstraint&) = default;
};

struct NotationDecl {
    names::QName name;
    std::optional<std::string> public_;
    std::optional<std::string> system;
    std::optional<AnnotationId> annotation;
    diagnostics::Span span;
    friend bool operator==(const NotationDecl&, const NotationDecl&) = default;
};

struct AppInfo {
    std::optional<std::string> source;
    std::string xml;  // the element's children written back as XML text
    friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

struct Annotation {
    std::vector<std::string> documentation;
    std::vector<AppInfo> appinfo;
    friend bool operator==(const Annotation&, const Annotation&) = default;
};

struct SourceDocument {
    std::string uri;
    std::optional<names::Namespace> target_namespace;
    bool chameleon = false;
    std::optional<std::string> version;  // `version` of xs:schema, verbatim
    friend bool operator==(const SourceDocument&, const SourceDocument&) = default;
};

}  // namespace velmor::model
