// The component readers and the part of a build they may touch. A reader turns one element of a
// schema document into components: it pushes them into the arenas, interns their names, enters
// the named ones it owns into the symbol tables, leaves every reference to another component as a
// pending one and every problem as a diagnostic, and notes for compilation what only the build's
// checks need. It reads the modes of the build (version, lax conformance, whether a redefinition
// is being read) and never changes them; what documents are open, how they compose and what
// they cost stays with the Loader, which lends each reader its context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/names.hpp"
#include "load/doc_ctx.hpp"
#include "load/fixup.hpp"
#include "load/loader.hpp"
#include "load/xmltree.hpp"
#include "model/identity_records.hpp"
#include "model/model.hpp"

namespace velmor::load {

// What a reader may touch: the set's tables it fills, the lists it appends to, and the modes it
// reads. Every member refers into the Loader that made the context, which outlives it.
struct ReaderContext {
    // The arenas of the components, filled in document order.
    model::Arena<model::TypeDefinition, model::TypeId>& types;
    model::Arena<model::ElementDecl, model::ElementId>& elements;
    model::Arena<model::AttributeDecl, model::AttributeId>& attributes;
    model::Arena<model::Particle, model::ParticleId>& particles;
    model::Arena<model::ModelGroupDef, model::GroupId>& model_groups;
    model::Arena<model::AttributeGroupDef, model::AttrGroupId>& attribute_groups;
    model::Arena<model::IdentityConstraint, model::IdcId>& identity_constraints;
    model::Arena<model::NotationDecl, model::NotationId>& notations;
    model::Arena<model::Annotation, model::AnnotationId>& annotations;
    names::Interner& interner;
    // The names of the model groups, attribute groups, identity constraints and notations the
    // readers define; the global elements, attributes and types are the Loader's to enter.
    model::SymbolTables& symbols;
    const OrderedMap<datatypes::Builtin, model::TypeId>& builtins;

    std::vector<Fixup>& fixups;
    diagnostics::Diagnostics& diagnostics;
    // What only the build's checks need, kept out of the model (see Draft).
    std::vector<std::pair<model::TypeId, model::TypeId>>& simple_content_types;
    std::vector<std::pair<model::TypeId, model::OpenContent>>& default_open_content;
    std::vector<std::pair<model::TypeId, std::uint32_t>>& fixed_facets;
    std::vector<std::pair<model::TypeId, std::vector<std::pair<datatypes::FacetKind, std::uint32_t>>>>& facet_lines;
    std::vector<model::ElementId>& typeless_members;

    // The modes of the build, as the Loader sets them.
    const Version& version;
    const bool& lax;
    const bool& modified;  // the children of xs:redefine or xs:override are being read
    const std::uint32_t& current_document;  // stamped on each pending reference
    // Levels of readers under way one inside another (NestingLevels).
    std::uint32_t& reader_nesting;
};

// The component readers, over the context a Loader lends them. Each pushes its component before
// reading what is nested in it, so nested components get larger ids; a particle is pushed after
// its children. They resolve nothing: every QName naming another component becomes a pending
// reference. They never stop early; every problem is a diagnostic.
class Readers : private ReaderContext {
public:
    explicit Readers(const ReaderContext& context) : ReaderContext(context) {}

    // What `xs:schema` says for the whole document: the form and derivation defaults,
    // `defaultAttributes` and the first `xs:defaultOpenContent`, into `ctx` (load_document.cpp).
    void read_document_defaults(xmltree::NodeId schema, DocCtx& ctx);

    // The first counting `xs:annotation` child of `element`; none when there is none or it
    // holds neither documentation text nor application information (annotations.cpp).
    std::optional<model::AnnotationId> read_annotation(xmltree::NodeId element, const DocCtx& ctx);
    void read_notation(xmltree::NodeId element, const DocCtx& ctx);
    // The paths of a selector (`field` false) or field; an XSD1005 error at `span` and no path
    // when the text does not parse. Prefixes resolve at `element` (load_xpath.cpp).
    identity::Paths read_xpath(const DocCtx& ctx, std::string_view text, bool field,
                               xmltree::NodeId element, const diagnostics::Span& span);
    // Under XSD 1.1, the namespace unprefixed element names take in an XPath written on
    // `element`: its `xpathDefaultNamespace`, else the enclosing `xs:schema`'s; none when neither
    // gives one.
    std::optional<names::Namespace> xpath_default(const DocCtx& ctx, xmltree::NodeId element);

    std::optional<model::OpenContent> read_open_content(xmltree::NodeId element, const DocCtx& ctx);

    model::ElementId read_element_decl(xmltree::NodeId element, const DocCtx& ctx,
                                       model::Scope scope, bool global);
    // The unique, key and keyref children of `element`, appended to the declaration's list.
    void read_identity_constraints(xmltree::NodeId element, const DocCtx& ctx,
                                   model::ElementId declaration);
    // The alternative children of `element`, as the declaration's type table (XSD 1.1 only).
    void read_type_table(xmltree::NodeId element, const DocCtx& ctx, model::ElementId declaration);
    model::AttributeId read_attribute_decl(xmltree::NodeId element, const DocCtx& ctx,
                                           model::Scope scope, bool global);
    // The attribute children of a complex type's content holder or of an attribute group.
    // The lists grow inside the owner's record while they are read (its pending references
    // point into them) and are handed back here for the caller to store.
    AttributeUses read_attribute_uses(xmltree::NodeId element, const DocCtx& ctx, Owner owner,
                                      model::Scope scope);
    void read_attribute_group_def(xmltree::NodeId element, const DocCtx& ctx);
    model::TypeId read_simple_type(xmltree::NodeId element, const DocCtx& ctx, bool global);
    // The facets of one restriction step, in document order, with the namespace bindings its
    // enumerations need.
    StepFacets read_facets(xmltree::NodeId restriction, const DocCtx& ctx);
    // The problems of one step as a whole: repeated kinds, both bounds of one side.
    void check_step_facets(const StepFacets& step, const diagnostics::Span& span);
    // Keeps where `type`'s own facets stand, for the facet checks.
    void keep_facet_lines(model::TypeId type, const StepFacets& step);
    model::SimpleTypeDefinition& simple_mut(model::TypeId type);
    model::TypeId read_complex_type(xmltree::NodeId element, const DocCtx& ctx, bool global);
    // None when nothing could be built: a reference whose QName fails, a group without `ref`,
    // an element that is no particle.
    std::optional<model::ParticleId> read_particle(xmltree::NodeId element, const DocCtx& ctx,
                                                   model::Scope scope);
    void read_group_def(xmltree::NodeId element, const DocCtx& ctx);
    model::Wildcard read_wildcard(xmltree::NodeId element, const DocCtx& ctx);

    // A QName written in an attribute of `element`, resolved against the declarations in
    // scope there; none, after a diagnostic, when its prefix is not declared (load_document.cpp).
    std::optional<names::QName> attr_qname(const DocCtx& ctx, xmltree::NodeId element,
                                           std::string_view text, const diagnostics::Span& span);

    // The warning for an XSD 1.1 construct met under version 1.0 (`construct` without "xs:").
    void require_xsd11(std::string_view construct, const diagnostics::Span& span);

    // Attribute `name` of `element` holds a value its XSD type refuses: XSD1005 with `message`
    // at the attribute, an error, or a warning when lax. Every schema attribute typed boolean,
    // number or enumeration is refused here (readers/support.hpp, `read_typed`).
    void refuse_attribute(const DocCtx& ctx, xmltree::NodeId element, std::string_view name, std::string message,
                          std::optional<std::string_view> help = std::nullopt);
    // A derivation-set attribute (`block`, `final`, `blockDefault`, `finalDefault`) as its type
    // reads it: `#all` alone, or a list of the methods `allowed` holds. Each other word is
    // refused, and then the whole value reads as absent, as does a missing attribute.
    std::optional<model::DerivationSet> read_derivation_set(const DocCtx& ctx, xmltree::NodeId element,
                                                            std::string_view name,
                                                            const model::DerivationSet& allowed);
    // An element of the XML Schema namespace where no reader knows it: XSD1003, an error, or a
    // warning when lax. The element is left out either way.
    void unrecognised_element(std::string message, diagnostics::Span span,
                              std::optional<std::string> help = std::nullopt);

    // Appends a pending reference. The placeholder must already stand in the referrer; a
    // reference whose referrer or position does not exist breaks an invariant of the readers
    // (loader.cpp).
    void record_fixup(Fixup fixup);

private:
    friend class NestingLevels;

    // The refusal of refuse_attribute at a span already found.
    void refuse_at(diagnostics::Span span, std::string message, std::optional<std::string_view> help);

    // The cold halves of the recursive readers, kept out of their frames.
    struct Occurrence {
        std::uint32_t min = 1;
        model::MaxOccurs max;
    };
    Occurrence read_occurrence(xmltree::NodeId element, const DocCtx& ctx);
    model::ParticleId push_group_particle(xmltree::NodeId element, const DocCtx& ctx, const Occurrence& occurrence,
                                          model::Compositor compositor, std::vector<model::ParticleId> children);
    model::ParticleId push_element_particle(xmltree::NodeId element, const DocCtx& ctx,
                                            const Occurrence& occurrence, model::ElementId declaration);
    std::optional<model::ParticleId> read_particle_leaf_guarded(xmltree::NodeId element, const DocCtx& ctx);
    std::optional<model::ParticleId> read_particle_leaf(xmltree::NodeId element, const DocCtx& ctx,
                                                        const Occurrence& occurrence);
    model::ElementId begin_element_decl(xmltree::NodeId element, const DocCtx& ctx, model::Scope scope, bool global);
    // Records the `type` of an element declaration; the inline type it has to read, or kNoNode.
    xmltree::NodeId element_type(xmltree::NodeId element, const DocCtx& ctx, model::ElementId id);
    void finish_element_decl(xmltree::NodeId element, const DocCtx& ctx, model::ElementId id);
    struct ComplexStart {
        model::TypeId id;
        xmltree::NodeId content = xmltree::kNoNode;     // complexContent or simpleContent
        xmltree::NodeId derivation = xmltree::kNoNode;  // its restriction or extension
        xmltree::NodeId holder = xmltree::kNoNode;      // where particle and attributes stand
        bool mixed = false;
        bool simple_content = false;
    };
    ComplexStart begin_complex_type(xmltree::NodeId element, const DocCtx& ctx, bool global);
    xmltree::NodeId complex_particle_node(const DocCtx& ctx, const ComplexStart& start);
    void end_complex_type(xmltree::NodeId element, const DocCtx& ctx, const ComplexStart& start,
                          std::optional<model::ParticleId> particle);
    // The simple content a restriction's facets make of `base` (its inline type, or the
    // unresolved id for what the complex base gives); `base` itself when it declares none.
    model::TypeId simple_content_facets(xmltree::NodeId element, const DocCtx& ctx, const ComplexStart& start,
                                        model::TypeId base);
    void finish_complex_type(xmltree::NodeId element, const DocCtx& ctx, const ComplexStart& start,
                             std::optional<model::ParticleId> particle, model::TypeId simple);
    struct SimpleStart {
        model::TypeId id;
        xmltree::NodeId derivation = xmltree::kNoNode;  // the first restriction, list or union
    };
    SimpleStart begin_simple_type(xmltree::NodeId element, const DocCtx& ctx, bool global);
    // Records the `itemType` or `base` of a list or restriction; the inline type it has to
    // read, or kNoNode.
    xmltree::NodeId simple_type_reference(xmltree::NodeId element, const DocCtx& ctx, const SimpleStart& start,
                                          bool list);
    void restriction_facets(const DocCtx& ctx, const SimpleStart& start);
    void union_member_types(xmltree::NodeId element, const DocCtx& ctx, const SimpleStart& start);
};

}  // namespace velmor::load
