// A text dump of what the component readers added to a loader beyond its built-ins: the
// interner entries, every arena record with its id, the pending references with their kinds and
// the diagnostics, one line each, for snapshot tests. Also a minimal stand-in for composition
// that reads one document's global children with the component readers.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "load/conditional.hpp"
#include "base/line_index.hpp"
#include "load/loader.hpp"
#include "load/readers/readers.hpp"
#include "loader_probe.hpp"
#include "load/xmltree.hpp"

namespace velmor::testing {

// The first interner entries and records that every loader holds before reading anything.
inline constexpr std::size_t kBuiltinNames = 63;
// Built-in counts skipped at the start of the types, attributes and particles arenas. Elements,
// model groups, attribute groups and identity constraints are dumped from index 0.
inline constexpr std::size_t kBuiltinTypes = 51;
inline constexpr std::size_t kBuiltinAttributes = 8;
inline constexpr std::size_t kBuiltinParticles = 2;

class LoaderDump {
public:
    // Holds a reference to the loader's draft, so the loader must outlive this object.
    explicit LoaderDump(const load::Loader& loader) : l_(loader.draft()) {}

    // Appends sections in a fixed order: names, types, elements, attributes, particles, groups,
    // attribute groups, identity constraints, simple-content pairs, tables, fixups, diagnostics.
    // Each record line starts with its keyword and arena index, so an id such as type=12 in
    // another line matches the line "type 12".
    std::string run() {
        // Names are printed with their interner ids, starting after the built-ins.
        for (std::size_t k = kBuiltinNames; k < l_.interner.size(); ++k) {
            out_ += "name " + std::to_string(k) + " " + std::string(l_.interner.text(static_cast<std::uint32_t>(k))) + "\n";
        }
        for (std::size_t k = kBuiltinTypes; k < l_.types.size(); ++k) type(k, l_.types.items()[k]);
        for (std::size_t k = 0; k < l_.elements.size(); ++k) element(k, l_.elements.items()[k]);
        for (std::size_t k = kBuiltinAttributes; k < l_.attributes.size(); ++k) attribute(k, l_.attributes.items()[k]);
        for (std::size_t k = kBuiltinParticles; k < l_.particles.size(); ++k) particle(k, l_.particles.items()[k]);
        for (std::size_t k = 0; k < l_.model_groups.size(); ++k) {
            const model::ModelGroupDef& g = l_.model_groups.items()[k];
            out_ += "group " + std::to_string(k) + " " + qname(g.name) + " " + group(g.group) + at(g.span) + "\n";
        }
        for (std::size_t k = 0; k < l_.attribute_groups.size(); ++k) {
            const model::AttributeGroupDef& g = l_.attribute_groups.items()[k];
            out_ += "attrgroup " + std::to_string(k) + " " + qname(g.name) + " uses=" + uses(g.attribute_uses) +
                    " groups=" + ids(g.attribute_groups) + " wildcard=" + opt_wildcard(g.wildcard) + at(g.span) + "\n";
        }
        for (std::size_t k = 0; k < l_.identity_constraints.size(); ++k) idc(k, l_.identity_constraints.items()[k]);
        // One line per pair, printing the raw values of both ids.
        for (const auto& [simple, complex] : l_.simple_content_types) {
            out_ += "simple-content " + std::to_string(simple.value) + " of " + std::to_string(complex.value) + "\n";
        }
        // Only the types and attributes tables skip entries, by the same counts as their arenas.
        table("types", l_.symbols.types, kBuiltinTypes);
        table("elements", l_.symbols.elements, 0);
        table("attributes", l_.symbols.attributes, kBuiltinAttributes);
        table("model_groups", l_.symbols.model_groups, 0);
        table("attribute_groups", l_.symbols.attribute_groups, 0);
        table("identity_constraints", l_.symbols.identity_constraints, 0);
        for (const load::Fixup& f : l_.fixups) fixup(f);
        // Prints severity, code and message, then one " @line" for each span.
        for (const diagnostics::Diagnostic& d : l_.diagnostics.items) {
            out_ += "diag " + std::string(diagnostics::severity_text(d.severity)) + " " +
                    std::string(diagnostics::code_text(d.code)) + " " + d.message;
            for (const diagnostics::Span& s : d.spans) out_ += at(s);
            out_ += "\n";
        }
        return out_;
    }

private:
    // kUnresolved prints as "?", so a reference still waiting for a fixup is never mistaken for id
    // 0.
    static std::string id(std::uint32_t v) { return v == model::kUnresolved ? "?" : std::to_string(v); }
    template <class Tag>
    static std::string id(model::Id<Tag> v) { return id(v.value); }
    template <class T>
    static std::string ids(const std::vector<T>& list) {
        std::string s = "[";
        // Joins with commas and no spaces: ids 3 and unresolved give "[3,?]".
        for (std::size_t i = 0; i < list.size(); ++i) s += (i ? "," : "") + id(list[i]);
        return s + "]";
    }
    // Only the line of a span is printed.
    static std::string at(const diagnostics::Span& span) { return " @" + std::to_string(span.line); }
    static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

    // Prints the name in the interner's display form.
    std::string qname(const names::QName& name) const { return l_.interner.display(name); }
    std::string ns(const std::optional<names::Namespace>& n) const {
        // An entry with no namespace prints "##local".
        return n ? std::string(l_.interner.text(n->id)) : "##local";
    }
    // Letters come in the fixed order e, r, s, l, u. Extension plus restriction prints "er", and
    // an empty set prints "-".
    static std::string set(const model::DerivationSet& d) {
        std::string s;
        if (d.extension) s += "e";
        if (d.restriction) s += "r";
        if (d.substitution) s += "s";
        if (d.list) s += "l";
        if (d.union_) s += "u";
        return s.empty() ? "-" : s;
    }
    static std::string scope(const model::Scope& s) {
        // A local scope prints the id held in its type field, as in "local(7)"; anything else
        // prints "global".
        if (const auto* local = std::get_if<model::Scope::Local>(&s.value)) return "local(" + id(local->type) + ")";
        return "global";
    }
    static std::string value_constraint(const std::optional<model::ValueConstraint>& v) {
        // Empty when absent, otherwise with a leading space so it can be appended as is. A fixed
        // value x prints ` fixed="x"`.
        if (!v) return "";
        return std::string(v->is_fixed() ? " fixed=" : " default=") + quoted(v->text());
    }
    std::string wildcard(const model::Wildcard& w) const {
        std::string s;
        const auto list = [&](const model::NamespaceConstraint::List& entries) {
            std::string t;
            for (std::size_t i = 0; i < entries.size(); ++i) t += (i ? "," : "") + ns(entries[i]);
            return t;
        };
        // Only and Not list their namespaces; any other alternative of the constraint prints
        // "any".
        if (const auto* only = std::get_if<model::NamespaceConstraint::Only>(&w.namespaces.value)) {
            s = "only(" + list(only->namespaces) + ")";
        } else if (const auto* not_ = std::get_if<model::NamespaceConstraint::Not>(&w.namespaces.value)) {
            s = "not(" + list(not_->namespaces) + ")";
        } else {
            s = "any";
        }
        static constexpr const char* kProcess[] = {"skip", "lax", "strict"};
        // Maps process_contents by its numeric value into skip, lax, strict.
        s += std::string(" ") + kProcess[static_cast<int>(w.process_contents)];
        // Names excluded by notQName are listed only when there are any; the two flags follow.
        if (!w.not_qname.empty()) {
            s += " notQName=";
            for (std::size_t i = 0; i < w.not_qname.size(); ++i) s += (i ? "," : "") + qname(w.not_qname[i]);
        }
        if (w.not_defined) s += " ##defined";
        if (w.not_defined_sibling) s += " ##definedSibling";
        return s;
    }
    std::string opt_wildcard(const std::optional<model::Wildcard>& w) const {
        // Prints "-" when there is no wildcard, otherwise the wildcard in braces.
        return w ? "{" + wildcard(*w) + "}" : "-";
    }
    static std::string group(const model::ModelGroup& g) {
        static constexpr const char* kCompositors[] = {"sequence", "choice", "all"};
        // Prints the compositor, then the particle ids: a sequence of particles 4 and 5 gives
        // "sequence[4,5]".
        return std::string(kCompositors[static_cast<int>(g.compositor)]) + ids(g.particles);
    }
    static std::string uses(const std::vector<model::AttributeUse>& list) {
        static constexpr const char* kUse[] = {"optional", "required", "prohibited"};
        std::string s = "[";
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Each use prints attribute id, use and value constraint, separated by spaces, as in
            // "[9:required 10:optional default="a"]".
            s += (i ? " " : "") + id(list[i].attribute) + ":" + kUse[static_cast<int>(list[i].use)] +
                 value_constraint(list[i].value_constraint);
        }
        return s + "]";
    }
    static std::string facets(const datatypes::FacetSet& f) {
        std::string s;
        const auto add = [&](const char* name, const std::string& v) { s += std::string(" ") + name + "=" + v; };
        if (f.length) add("length", std::to_string(*f.length));
        if (f.min_length) add("minLength", std::to_string(*f.min_length));
        if (f.max_length) add("maxLength", std::to_string(*f.max_length));
        // Each pattern step becomes its own patterns= entry, with its alternatives joined by "|".
        for (const auto& step : f.patterns) {
            std::string p;
            for (const auto& x : step) p += (p.empty() ? "" : "|") + quoted(x);
            add("patterns", p);
        }
        if (f.enumeration) {
            std::string e;
            for (const auto& x : *f.enumeration) e += (e.empty() ? "" : ",") + quoted(x);
            add("enumeration", e);
        }
        // A binding without a prefix prints as "#default".
        for (const auto& b : f.namespaces) add("ns", (b.prefix ? *b.prefix : "#default") + "->" + b.uri);
        if (f.white_space) add("whiteSpace", std::string(datatypes::white_space_text(*f.white_space)));
        if (f.max_inclusive) add("maxInclusive", quoted(*f.max_inclusive));
        if (f.max_exclusive) add("maxExclusive", quoted(*f.max_exclusive));
        if (f.min_inclusive) add("minInclusive", quoted(*f.min_inclusive));
        if (f.min_exclusive) add("minExclusive", quoted(*f.min_exclusive));
        if (f.total_digits) add("totalDigits", std::to_string(*f.total_digits));
        if (f.fraction_digits) add("fractionDigits", std::to_string(*f.fraction_digits));
        if (f.explicit_timezone) add("explicitTimezone", std::string(datatypes::explicit_timezone_text(*f.explicit_timezone)));
        if (f.min_scale) add("minScale", std::to_string(*f.min_scale));
        if (f.max_scale) add("maxScale", std::to_string(*f.max_scale));
        for (const auto& a : f.assertions) add("assertion", quoted(a));
        return s;
    }

    void type(std::size_t k, const model::TypeDefinition& t) {
        out_ += "type " + std::to_string(k) + " ";
        // Simple types print one line and return early.
        if (t.is_simple()) {
            const model::SimpleTypeDefinition& s = t.simple();
            static constexpr const char* kVariety[] = {"atomic", "list", "union"};
            out_ += "simple " + (s.name ? qname(*s.name) : "<anonymous>") + " base=" + id(s.base) + " " +
                    kVariety[static_cast<int>(s.variety)];
            if (s.item_type) out_ += " item=" + id(*s.item_type);
            // Member types are printed only for unions; the item type only when present.
            if (s.variety == model::Variety::Union) out_ += " members=" + ids(s.member_types);
            out_ += facets(s.facets) + " final=" + set(s.final);
            if (s.annotation) out_ += " annotation=" + id(*s.annotation);
            out_ += at(s.span) + "\n";
            return;
        }
        const model::ComplexTypeDefinition& c = t.complex();
        out_ += "complex " + (c.name ? qname(*c.name) : "<anonymous>") + " base=" + id(c.base) +
                (c.derivation == model::DerivationMethod::Extension ? " extension" : " restriction") + " content=";
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // The last branch covers the remaining alternative, mixed content.
                if constexpr (std::is_same_v<V, model::ContentType::Empty>) out_ += "empty";
                else if constexpr (std::is_same_v<V, model::ContentType::Simple>) out_ += "simple(" + id(v.type) + ")";
                else if constexpr (std::is_same_v<V, model::ContentType::ElementOnly>) out_ += "element-only(" + id(v.particle) + ")";
                else out_ += "mixed(" + id(v.particle) + ")";
            },
            c.content_type.value);
        out_ += " uses=" + uses(c.attribute_uses) + " groups=" + ids(c.attribute_groups) +
                " wildcard=" + opt_wildcard(c.attribute_wildcard);
        const auto open = [&](std::string_view label, const model::OpenContent& o) {
            out_ += std::string(label) + (o.mode == model::OpenContentMode::Suffix ? "suffix" : "interleave") + "{" +
                    wildcard(o.wildcard) + "}";
        };
        if (c.open_content) open(" open=", *c.open_content);
        // The document's default, which compilation gives the type unless its content is empty.
        for (const auto& [held, o] : l_.default_open_content) {
            if (held.value == k) open(" default open=", o);
        }
        if (c.abstract) out_ += " abstract";
        out_ += " block=" + set(c.block) + " final=" + set(c.final);
        if (c.annotation) out_ += " annotation=" + id(*c.annotation);
        out_ += at(c.span) + "\n";
    }

    void element(std::size_t k, const model::ElementDecl& e) {
        // Every element is printed with its id, because the elements arena has no built-ins.
        out_ += "element " + std::to_string(k) + " " + qname(e.name) + " type=" + id(e.type) + " " + scope(e.scope);
        if (e.nillable) out_ += " nillable";
        if (e.abstract) out_ += " abstract";
        if (!e.substitution_group_heads.empty()) out_ += " heads=" + ids(e.substitution_group_heads);
        out_ += value_constraint(e.value_constraint) + " block=" + set(e.block) + " final=" + set(e.final);
        // Identity constraints are listed only when the element has any.
        if (!e.identity_constraints.empty()) out_ += " idcs=" + ids(e.identity_constraints);
        if (e.annotation) out_ += " annotation=" + id(*e.annotation);
        out_ += at(e.span) + "\n";
    }

    void attribute(std::size_t k, const model::AttributeDecl& a) {
        out_ += "attribute " + std::to_string(k) + " " + qname(a.name) + " type=" + id(a.type) + " " +
                scope(a.scope) + value_constraint(a.value_constraint);
        if (a.annotation) out_ += " annotation=" + id(*a.annotation);
        out_ += at(a.span) + "\n";
    }

    void particle(std::size_t k, const model::Particle& p) {
        // Prints min..max, for example "1..unbounded" or "0..1".
        out_ += "particle " + std::to_string(k) + " " + std::to_string(p.min_occurs) + ".." +
                (p.max_occurs.is_unbounded() ? "unbounded"
                                             : std::to_string(std::get<model::MaxOccurs::Bounded>(p.max_occurs.value).value)) +
                " ";
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, model::Term::Element>) out_ += "element(" + id(v.element) + ")";
                else if constexpr (std::is_same_v<V, model::Term::Wildcard>) out_ += "wildcard{" + wildcard(v.wildcard) + "}";
                else if constexpr (std::is_same_v<V, model::Term::Group>) out_ += group(v.group);
                else out_ += "groupref(" + id(v.group) + ")";
            },
            p.term.value);
        out_ += at(p.span) + "\n";
    }

    void idc(std::size_t k, const model::IdentityConstraint& c) {
        static constexpr const char* kKinds[] = {"unique", "key", "keyref"};
        out_ += "idc " + std::to_string(k) + " " + kKinds[static_cast<int>(c.kind)] + " " + qname(c.name) +
                " selector=" + quoted(c.selector_text) + " fields=[";
        for (std::size_t i = 0; i < c.field_texts.size(); ++i) out_ += (i ? "," : "") + quoted(c.field_texts[i]);
        // Prints the numbers of compiled selector and field paths next to their source texts.
        out_ += "] paths=" + std::to_string(c.selector.size()) + "/" + std::to_string(c.fields.size());
        if (c.refer) out_ += " refer=" + id(*c.refer);
        if (c.annotation) out_ += " annotation=" + id(*c.annotation);
        out_ += at(c.span) + "\n";
    }

    // A symbol table's entries after the built-in ones, in insertion order.
    template <class Map>
    void table(const char* name, const Map& map, std::size_t skip) {
        // Skips by position in iteration, so the first skip entries the map yields are left out.
        std::size_t k = 0;
        for (const auto& [key, value] : map) {
            if (k++ < skip) continue;
            out_ += std::string("table ") + name + " " + qname(key) + " -> " + id(value) + "\n";
        }
    }

    static std::string owner(const load::Owner& o) {
        // Any owner that is not a complex type prints as an attribute group.
        return (o.kind == load::Owner::Kind::ComplexType ? "type " : "attrgroup ") + std::to_string(o.id);
    }

    void fixup(const load::Fixup& f) {
        // Names are indexed by f.kind(), so their order must follow the kind numbering.
        static constexpr const char* kKinds[] = {
            "ElementType", "SubstitutionHead", "AttributeType", "SimpleBase", "ListItemType",
            "UnionMemberType", "ComplexBase", "ElementParticle", "GroupParticle", "AttributeUseRef",
            "AttributeGroupRef", "KeyRefer", "IdentityConstraintRef"};
        out_ += std::string("fixup ") + kKinds[f.kind()] + " ";
        std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, load::Fixup::ElementType> || std::is_same_v<R, load::Fixup::SubstitutionHead>) {
                    out_ += "element " + id(r.element);
                } else if constexpr (std::is_same_v<R, load::Fixup::AttributeType>) {
                    out_ += "attribute " + id(r.attribute);
                } else if constexpr (std::is_same_v<R, load::Fixup::SimpleBase> || std::is_same_v<R, load::Fixup::ListItemType> ||
                                     std::is_same_v<R, load::Fixup::ComplexBase>) {
                    out_ += "type " + id(r.type);
                } else if constexpr (std::is_same_v<R, load::Fixup::UnionMemberType>) {
                    out_ += "type " + id(r.type) + "[" + std::to_string(r.position) + "]";
                } else if constexpr (std::is_same_v<R, load::Fixup::ElementParticle> || std::is_same_v<R, load::Fixup::GroupParticle>) {
                    out_ += "particle " + id(r.particle);
                } else if constexpr (std::is_same_v<R, load::Fixup::AttributeUseRef> || std::is_same_v<R, load::Fixup::AttributeGroupRef>) {
                    out_ += owner(r.owner) + "[" + std::to_string(r.position) + "]";
                } else if constexpr (std::is_same_v<R, load::Fixup::KeyRefer>) {
                    out_ += "idc " + id(r.constraint);
                } else {
                    // The remaining alternative prints an element id with a position.
                    out_ += "element " + id(r.element) + "[" + std::to_string(r.position) + "]";
                }
            },
            f.referrer);
        // Ends with the referenced name and the line of the reference.
        out_ += " -> " + qname(f.name) + at(f.span) + "\n";
    }

    // A view of the loader's draft: nothing is copied.
    const load::Draft& l_;
    std::string out_;
};

// Dumps the loader in a single call.
inline std::string dump(const load::Loader& loader) { return LoaderDump(loader).run(); }

// One parsed schema document with its reading context, as loading one document sets it up.
struct ParsedSchema {
    // Held by pointer so the tree keeps its address when a ParsedSchema is returned or moved,
    // since ctx is built from *tree.
    std::unique_ptr<xmltree::Document> tree;
    // Left default-constructed when parsing failed.
    load::DocCtx ctx;
    // Non-empty only on failure, in which case tree is null.
    std::string parse_error;
};

inline ParsedSchema parse_schema(load::Loader& loader, std::string_view text, std::string uri = "t.xsd") {
    ParsedSchema parsed;
    // Parses under the loader's own node and depth limits, as loading does.
    auto result = xmltree::parse(text, xmltree::Limits{loader.state().nodes_limit, loader.state().max_depth});
    if (auto* error = std::get_if<xmltree::ParseError>(&result)) {
        parsed.parse_error = error->message;
        return parsed;
    }
    parsed.tree = std::make_unique<xmltree::Document>(std::move(std::get<xmltree::Document>(result)));
    const xmltree::NodeId root = parsed.tree->root();
    std::optional<names::Namespace> target;
    // An empty targetNamespace counts as absent; a non-empty one is interned into the draft.
    if (auto t = parsed.tree->attribute(root, "targetNamespace"); t && !t->empty()) {
        target = names::Namespace{load::LoaderProbe::draft(loader).interner.intern(*t)};
    }
    // The context gets the URI, the target namespace, a line index built from the same text, and
    // the draft's version.
    parsed.ctx = load::schema_context(*parsed.tree, root, std::move(uri), target,
                                      std::make_shared<const load::LineIndex>(load::LineIndex::build(text)),
                                      loader.draft().version);
    parsed.ctx.text = text;  // the caller keeps the text while the readers read
    // Document defaults are read before any global component, because read_globals works only on a
    // ParsedSchema this returned.
    loader.readers().read_document_defaults(root, parsed.ctx);
    return parsed;
}

// Reads the global children of the document's xs:schema with the component readers, in
// document order, registering nothing the readers do not register themselves.
inline void read_globals(load::Loader& loader, const ParsedSchema& parsed) {
    // Requires a successful parse: tree is dereferenced without a check.
    const xmltree::Document& tree = *parsed.tree;
    const xmltree::NodeId root = tree.root();
    const model::Scope global{model::Scope::Global{}};
    for (xmltree::NodeId child = tree.first_element_child(root); child != xmltree::kNoNode;
         child = tree.next_element_sibling(child)) {
        // Skips children outside the XSD namespace and those that conditional inclusion excludes
        // for the context's version.
        if (tree.namespace_uri(child) != load::kXsNamespace || !load::vc_included(tree, child, parsed.ctx.xsd11())) {
            continue;
        }
        const std::string_view local = tree.local_name(child);
        // Any other local name is skipped without a diagnostic. Groups and attribute groups are
        // read without a scope.
        if (local == "element") loader.readers().read_element_decl(child, parsed.ctx, global, true);
        else if (local == "attribute") loader.readers().read_attribute_decl(child, parsed.ctx, global, true);
        else if (local == "simpleType") loader.readers().read_simple_type(child, parsed.ctx, true);
        else if (local == "complexType") loader.readers().read_complex_type(child, parsed.ctx, true);
        else if (local == "group") loader.readers().read_group_def(child, parsed.ctx);
        else if (local == "attributeGroup") loader.readers().read_attribute_group_def(child, parsed.ctx);
    }
}

}  // namespace velmor::testing
