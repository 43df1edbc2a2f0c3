// Simple types, global and anonymous, and the facets of one restriction step. The derivation
// is recorded as written; whether the facets fit the base is compilation's business, and this
// reader only reports what one step shows by itself.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/internal_error.hpp"
#include "load/readers/support.hpp"
#include "load/representation.hpp"
#include "load/schema_form.hpp"
#include "values/value_forms.hpp"

namespace velmor::load {

namespace {

using datatypes::Facet;
using datatypes::FacetKind;
using diagnostics::DiagCode;
using diagnostics::Diagnostic;
using diagnostics::Span;

// The form a facet's value must have.
enum class Form : std::uint8_t { Length, Text, WhiteSpace, Digits, Timezone, Scale };

// In FacetKind order; a facet element is named as its kind.
constexpr std::array<Form, datatypes::kFacetKindCount> kForms = {
    Form::Length,   Form::Length,   Form::Length,   Form::Text,     Form::Text,
    Form::WhiteSpace, Form::Text,   Form::Text,     Form::Text,     Form::Text,
    Form::Digits,   Form::Digits,   Form::Timezone, Form::Scale,    Form::Scale,
    Form::Text,
};

std::optional<FacetKind> facet_named(std::string_view element) {
    for (std::size_t k = 0; k < datatypes::kFacetKindCount; ++k) {
        const auto kind = static_cast<FacetKind>(k);
        if (datatypes::facet_kind_text(kind) == element) return kind;
    }
    return std::nullopt;
}

constexpr std::array<Word<datatypes::WhiteSpace>, 3> kWhiteSpaces = {{
    {"preserve", datatypes::WhiteSpace::Preserve},
    {"replace", datatypes::WhiteSpace::Replace},
    {"collapse", datatypes::WhiteSpace::Collapse},
}};

constexpr std::array<Word<datatypes::ExplicitTimezone>, 3> kTimezones = {{
    {"optional", datatypes::ExplicitTimezone::Optional},
    {"required", datatypes::ExplicitTimezone::Required},
    {"prohibited", datatypes::ExplicitTimezone::Prohibited},
}};

// What a facet's `value` takes, for the help of a refusal.
std::string facet_value_help(FacetKind kind) {
    const std::string facet = xs_name(datatypes::facet_kind_text(kind));
    switch (kForms[static_cast<std::size_t>(kind)]) {
        case Form::Length: return facet + " takes a non-negative integer such as `0` or `10`";
        case Form::WhiteSpace: return facet + " takes `preserve`, `replace` or `collapse`";
        case Form::Digits:
            return kind == FacetKind::TotalDigits ? facet + " takes a positive integer"
                                                  : facet + " takes a non-negative integer";
        case Form::Timezone: return facet + " takes `optional`, `required` or `prohibited`";
        case Form::Scale: return facet + " takes an integer, which may be negative";
        case Form::Text: break;
    }
    return facet + " takes a value of the type it restricts";
}

// The facet a value gives by its XSD type (the value trimmed), or none when the type refuses
// it. Text facets are not read here: their values are kept as written.
std::optional<Facet> typed_facet(FacetKind kind, std::string_view value) {
    switch (kForms[static_cast<std::size_t>(kind)]) {
        case Form::Length:
            if (auto n = count_form(value, std::numeric_limits<std::uint64_t>::max())) {
                return Facet::length(kind, n->value);
            }
            return std::nullopt;
        case Form::Text:
            return std::nullopt;
        case Form::WhiteSpace:
            if (auto rule = word_form(value, kWhiteSpaces)) return Facet::white_space(*rule);
            return std::nullopt;
        case Form::Digits:
            // A totalDigits of 0 reads; the facet checks refuse it with their own message.
            if (auto n = count_form(value, std::numeric_limits<std::uint32_t>::max())) {
                return Facet::digits(kind, static_cast<std::uint32_t>(n->value));
            }
            return std::nullopt;
        case Form::Timezone:
            if (auto timezone = word_form(value, kTimezones)) return Facet::explicit_timezone(*timezone);
            return std::nullopt;
        case Form::Scale:
            if (auto n = integer_form(value, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max())) {
                return Facet::scale(kind, static_cast<std::int32_t>(*n));
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

model::SimpleTypeDefinition& Readers::simple_mut(model::TypeId type) {
    if (!types.contains(type)) throw InternalError("simple_mut outside the type arena");
    model::TypeDefinition& definition = types[type];
    if (!definition.is_simple()) throw InternalError("simple_mut on a complex type");
    return definition.simple();
}

// Small in its own frame (see read_particle): the type is made, and its references and facets
// read, in helpers; only the nested simple types are read here.
model::TypeId Readers::read_simple_type(xmltree::NodeId element, const DocCtx& ctx, bool global) {
    const NestingGuard guard(*this, ctx, element);
    if (!guard.entered()) return builtins.at(datatypes::Builtin::AnySimpleType);
    const SimpleStart start = begin_simple_type(element, ctx, global);
    if (start.derivation == xmltree::kNoNode) return start.id;

    const std::string_view kind = ctx.tree->local_name(start.derivation);
    if (kind == "list" || kind == "restriction") {
        const bool list = kind == "list";
        const xmltree::NodeId inline_type = simple_type_reference(element, ctx, start, list);
        if (inline_type != xmltree::kNoNode) {
            const model::TypeId nested = read_simple_type(inline_type, ctx, false);
            if (list) simple_mut(start.id).item_type = nested;
            else simple_mut(start.id).base = nested;
        }
        if (!list) restriction_facets(ctx, start);
    } else {
        union_member_types(element, ctx, start);
        for_each_counting_child(ctx, start.derivation, [&](xmltree::NodeId child) {
            if (ctx.tree->local_name(child) != "simpleType") return;
            const model::TypeId member = read_simple_type(child, ctx, false);
            simple_mut(start.id).member_types.push_back(member);
        });
    }
    return start.id;
}

[[gnu::noinline]] Readers::SimpleStart Readers::begin_simple_type(xmltree::NodeId element, const DocCtx& ctx,
                                                                  bool global) {
    const xmltree::Document& tree = *ctx.tree;
    model::SimpleTypeDefinition simple;
    if (global) simple.name = global_name(interner, ctx, element);
    simple.annotation = read_annotation(element, ctx);
    simple.final = derivation_set(*this, ctx, element, "final", simple_final_set(ctx.xsd11()), ctx.final_default);
    simple.base = builtins.at(datatypes::Builtin::AnySimpleType);
    simple.variety = model::Variety::Atomic;
    simple.span = ctx.span(element);
    SimpleStart start;
    start.id = types.push(model::TypeDefinition{std::move(simple)});

    bool several = false;
    for_each_counting_child(ctx, element, [&](xmltree::NodeId child) {
        const std::string_view local = tree.local_name(child);
        if (local != "restriction" && local != "list" && local != "union") return;
        if (start.derivation == xmltree::kNoNode) start.derivation = child;
        else several = true;
    });
    if (start.derivation != xmltree::kNoNode && several) {
        diagnostics.push(Diagnostic::error(DiagCode::XSD1301,
                                           "`xs:simpleType` declares more than one of restriction/list/union")
                             .at(ctx.span(element))
                             .with_help("a simple type is derived one way: keep one `xs:restriction`, "
                                        "`xs:list` or `xs:union`"));
    }
    return start;
}

[[gnu::noinline]] xmltree::NodeId Readers::simple_type_reference(xmltree::NodeId element, const DocCtx& ctx,
                                                                 const SimpleStart& start, bool list) {
    const xmltree::Document& tree = *ctx.tree;
    const model::TypeId id = start.id;
    if (list) simple_mut(id).variety = model::Variety::List;
    // The base stays anySimpleType until the reference is resolved, or for good when the QName
    // fails; an item type stays absent.
    if (auto reference = tree.attribute(start.derivation, list ? "itemType" : "base")) {
        const Span span = ctx.span(element);
        if (std::optional<names::QName> qname = attr_qname(ctx, start.derivation, *reference, span)) {
            if (list) record_fixup(Fixup{Fixup::ListItemType{id}, *qname, span});
            else record_fixup(Fixup{Fixup::SimpleBase{id}, *qname, span});
        }
        return xmltree::kNoNode;
    }
    return first_counting_child(ctx, start.derivation, "simpleType");
}

[[gnu::noinline]] void Readers::restriction_facets(const DocCtx& ctx, const SimpleStart& start) {
    StepFacets step = read_facets(start.derivation, ctx);
    datatypes::FacetSet facets = datatypes::FacetSet{}.restrict(step.facets);
    facets.namespaces = std::move(step.namespaces);
    simple_mut(start.id).facets = std::move(facets);
    if (step.fixed != 0) fixed_facets.emplace_back(start.id, step.fixed);
    keep_facet_lines(start.id, step);
}

[[gnu::noinline]] void Readers::union_member_types(xmltree::NodeId element, const DocCtx& ctx,
                                                   const SimpleStart& start) {
    const model::TypeId id = start.id;
    simple_mut(id).variety = model::Variety::Union;
    // Members named by `memberTypes` come first, then the inline ones.
    if (auto members = ctx.tree->attribute(start.derivation, "memberTypes")) {
        const Span span = ctx.span(element);
        for (std::string_view piece : split_unicode_space(*members)) {
            std::optional<names::QName> qname = attr_qname(ctx, start.derivation, piece, span);
            if (!qname) continue;
            std::vector<model::TypeId>& list = simple_mut(id).member_types;
            const auto position = static_cast<std::uint32_t>(list.size());
            list.push_back(model::TypeId::unresolved());
            record_fixup(Fixup{Fixup::UnionMemberType{id, position}, *qname, span});
        }
    }
}

StepFacets Readers::read_facets(xmltree::NodeId restriction, const DocCtx& ctx) {
    const xmltree::Document& tree = *ctx.tree;
    StepFacets step;
    std::unordered_set<std::string_view> bound;  // prefixes with a binding; views into the tree
    bool default_bound = false;
    for_each_counting_child(ctx, restriction, [&](xmltree::NodeId child) {
        const std::string_view local = tree.local_name(child);
        const std::optional<FacetKind> kind = facet_named(local);
        if (!kind) {
            if (!not_a_facet(local)) {
                std::optional<std::string> help = did_you_mean(
                    local, "length minLength maxLength pattern enumeration whiteSpace maxInclusive maxExclusive "
                           "minInclusive minExclusive totalDigits fractionDigits explicitTimezone assertion");
                if (!help) help = "a restriction holds facets, such as `xs:enumeration`, `xs:pattern` or `xs:maxLength`";
                unrecognised_element("ignoring unrecognised facet " + xs_name(local), ctx.span(child),
                                     std::move(help));
            }
            return;
        }
        const std::string_view attribute = kind == FacetKind::Assertion ? "test" : "value";
        const std::optional<std::string_view> written = tree.attribute(child, attribute);
        const std::string_view value = written.value_or("");
        const auto invalid = [&](std::string_view text) {
            return xs_name(local) + " has an invalid value `" + std::string(text) + "`";
        };
        std::optional<Facet> facet;
        const auto help = [&] { return facet_value_help(*kind); };
        if (kForms[static_cast<std::size_t>(*kind)] == Form::Text) {
            facet = Facet::text(*kind, std::string(value));
        } else if (!written) {
            refuse_attribute(ctx, child, attribute, invalid(""), help());
        } else {
            facet = read_typed(
                *this, ctx, child, attribute, [&](std::string_view v) { return typed_facet(*kind, v); }, invalid,
                help);
        }
        if (!facet) return;
        if (kind != FacetKind::Pattern && kind != FacetKind::Enumeration && kind != FacetKind::Assertion &&
            // A value that is no boolean is the schema form check's finding; it fixes nothing.
            values::boolean_form(xml_space::trim(tree.attribute(child, "fixed").value_or(""))).value_or(false)) {
            step.fixed |= 1U << static_cast<unsigned>(*kind);
        }
        step.facets.push_back(std::move(*facet));
        step.lines.push_back(ctx.span(child).line);
        if (kind != FacetKind::Enumeration) return;
        // The bindings QName and NOTATION enumerations need later, one per prefix and step. An
        // unbound prefix is looked up once per element: a long list of names cannot make the
        // lookups, each a walk of the declarations in scope, repeat.
        std::unordered_set<std::string_view> tried;
        bool default_tried = false;
        for (std::string_view piece : split_unicode_space(value)) {
            const std::size_t colon = piece.find(':');
            std::optional<std::string_view> prefix;
            if (colon != std::string_view::npos) prefix = piece.substr(0, colon);
            if (!prefix) {
                if (default_bound || default_tried) continue;
                default_tried = true;
            } else if (bound.contains(*prefix) || !tried.insert(*prefix).second) {
                continue;
            }
            const std::optional<std::string_view> uri = tree.lookup_namespace(child, prefix);
            // `xmlns=""` binds nothing.
            if (!uri || uri->empty()) continue;
            if (prefix) bound.insert(*prefix);
            else default_bound = true;
            step.namespaces.push_back(datatypes::NamespaceBinding{
                prefix ? std::optional<std::string>(std::string(*prefix)) : std::nullopt, std::string(*uri)});
        }
    });
    check_step_facets(step, ctx.span(restriction));
    return step;
}

// Each finding points at the facet element that breaks the rule: the repeat, or the later of
// the two bounds.
void Readers::check_step_facets(const StepFacets& step, const Span& span) {
    const auto report = [&](std::uint32_t line, std::string message, std::string_view help) {
        diagnostics.push(
            Diagnostic::error(DiagCode::XSD1307, message).at(Span::unlabelled(span.uri, line)).with_help(help));
    };
    std::array<std::uint32_t, datatypes::kFacetKindCount> seen{};  // the line of each kind's first
    for (std::size_t i = 0; i < step.facets.size(); ++i) {
        const Facet& facet = step.facets[i];
        const std::uint32_t line = i < step.lines.size() ? step.lines[i] : span.line;
        const auto k = static_cast<std::size_t>(facet.kind);
        const bool repeatable = facet.kind == FacetKind::Pattern || facet.kind == FacetKind::Enumeration ||
                                facet.kind == FacetKind::Assertion;
        if (seen[k] != 0 && !repeatable) {
            report(line, xs_name(datatypes::facet_kind_text(facet.kind)) + " is declared more than once here",
                   "one restriction step states each facet once; only `xs:pattern`, `xs:enumeration` and "
                   "`xs:assertion` may repeat");
        }
        if (seen[k] == 0) seen[k] = line;
    }
    const auto line = [&](FacetKind kind) { return seen[static_cast<std::size_t>(kind)]; };
    if (line(FacetKind::MinInclusive) != 0 && line(FacetKind::MinExclusive) != 0) {
        report(std::max(line(FacetKind::MinInclusive), line(FacetKind::MinExclusive)),
               "`xs:minInclusive` and `xs:minExclusive` cannot both be declared here",
               "a lower bound is either inclusive or exclusive: keep one of the two");
    }
    if (line(FacetKind::MaxInclusive) != 0 && line(FacetKind::MaxExclusive) != 0) {
        report(std::max(line(FacetKind::MaxInclusive), line(FacetKind::MaxExclusive)),
               "`xs:maxInclusive` and `xs:maxExclusive` cannot both be declared here",
               "an upper bound is either inclusive or exclusive: keep one of the two");
    }
}

void Readers::keep_facet_lines(model::TypeId type, const StepFacets& step) {
    if (step.facets.empty()) return;
    std::vector<std::pair<FacetKind, std::uint32_t>> lines;
    lines.reserve(step.facets.size());
    for (std::size_t i = 0; i < step.facets.size() && i < step.lines.size(); ++i) {
        lines.emplace_back(step.facets[i].kind, step.lines[i]);
    }
    facet_lines.emplace_back(type, std::move(lines));
}

}  // namespace velmor::load
