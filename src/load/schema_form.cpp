#include "load/schema_form.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/spelling.hpp"
#include "base/xml_space.hpp"
#include "load/conditional.hpp"
#include "load/loader.hpp"
#include "load/readers/support.hpp"
#include "load/schema_rules.hpp"
#include "load/schema_values.hpp"
#include "values/value_forms.hpp"

namespace velmor::load {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;
using rules::Kind;
using rules::Mask;
using rules::Rule;
using xmltree::kNoNode;
using xmltree::NodeId;

// Elements whose `xs:annotation` children the representation checks do not place.
constexpr Mask kPlacesAnnotations = rules::kinds("schema redefine override annotation");

using rules::bit;
using rules::kFacetKinds;
constexpr Mask attribute_bit(std::uint8_t index) { return Mask{1} << index; }

// "`a`", "`a` or `b`", "`a`, `b` or `c`" over the names of the set bits of `mask`.
template <std::size_t N>
std::string names_text(Mask mask, const std::array<std::string_view, N>& names, bool xs) {
    std::string out;
    std::size_t left = static_cast<std::size_t>(__builtin_popcountll(mask));
    for (std::size_t i = 0; i < N; ++i) {
        if ((mask & (Mask{1} << i)) == 0) continue;
        out += xs ? xs_name(names[i]) : "`" + std::string(names[i]) + "`";
        --left;
        if (left > 1) out += ", ";
        if (left == 1) out += " or ";
    }
    return out;
}
std::string kinds_text(Mask mask) { return names_text(mask, rules::kKindNames, true); }

// What a step admits under the version.
Mask admitted(const rules::Step& step, bool xsd11) { return step.names | (xsd11 ? step.names11 : 0); }
// Whether a step taken `taken` times takes one more.
bool takes_more(const rules::Step& step, std::size_t taken) { return step.max == rules::kMany || taken < step.max; }

struct Unapplied {
    Kind kind;
    std::string_view message;
    std::string_view help;
};
constexpr std::string_view kAssertionHelp =
    "validation does not check assertions: a valid result says nothing about them";
constexpr std::array<Unapplied, 3> kUnapplied = {{
    {Kind::Assert, "`xs:assert` is read but not evaluated", kAssertionHelp},
    {Kind::Assertion, "the `xs:assertion` facet is read but not evaluated", kAssertionHelp},
    {Kind::Alternative, "`xs:alternative` is read but not applied",
     "elements are validated against their declared type"},
}};

// Pairs of which the schema for schemas cannot say that one of the two has to be there (and
// for some, not both): an attribute and an inline child, or two attributes.
struct Either {
    Kind kind;
    Kind parent;  // `Other` for any parent
    std::string_view attribute;
    Kind child;                   // `Other` when the second is an attribute
    std::string_view attribute2;  // the second attribute, when it is one
    bool exclusive;
    bool empty_is_absent;  // a list attribute: empty, it names nothing
};
constexpr std::array<Either, 4> kEithers = {{
    {Kind::Restriction, Kind::SimpleType, "base", Kind::SimpleType, "", true, false},
    {Kind::List, Kind::Other, "itemType", Kind::SimpleType, "", true, false},
    {Kind::Union, Kind::Other, "memberTypes", Kind::SimpleType, "", false, true},
    {Kind::Notation, Kind::Other, "public", Kind::Other, "system", false, false},
}};

constexpr std::string_view kXsd11Help = "it is an XSD 1.1 construct; build with `version=\"1.1\"` to use it";

class FormChecker {
public:
    FormChecker(NodeId schema, const DocCtx& ctx, bool lax, diagnostics::Diagnostics& out)
        : tree_(*ctx.tree),
          ctx_(ctx),
          out_(out),
          schema_(schema),
          lax_(lax),
          xsd11_(ctx.xsd11()),
          elements_(*ctx.tree, ctx.xsd11()),
          by_name_(ctx.tree->name_count()),
          xml_namespace_(ctx.tree->find_name(kXmlNamespace).value_or(xmltree::kNoName)) {
        stack_.reserve(kStackRoom);
    }

    void run() {
        if (!elements_.counts(schema_)) return;
        stack_.push_back(schema_);
        while (!stack_.empty()) {
            const NodeId element = stack_.back();
            stack_.pop_back();
            check(element);
        }
    }

private:
    // Kinds and attribute indexes by the tree's name ids, found once per name and document.
    Kind kind(NodeId element) {
        std::uint8_t& known = by_name_[tree_.local_id(element)].kind;
        if (known == kUnset) known = static_cast<std::uint8_t>(rules::kind_named(tree_.local_name(element)));
        return static_cast<Kind>(known);
    }
    std::uint8_t attribute_index(xmltree::NameId id) {
        std::uint8_t& known = by_name_[id].attribute;
        if (known == kUnset) known = rules::attribute_named(tree_.name(id));
        return known;
    }

    Kind parent_kind(NodeId element) {
        const NodeId parent = tree_.parent(element);
        if (parent == kNoNode || !tree_.is_element(parent)) return Kind::Other;
        return kind(parent);
    }

    void report(DiagCode code, std::string message, NodeId at, std::optional<std::string> help) {
        Diagnostic diagnostic = Diagnostic::error(code, message).at(ctx_.span(at));
        diagnostic.help = std::move(help);
        if (lax_) diagnostic.severity = diagnostics::Severity::Warning;
        out_.push(std::move(diagnostic));
    }

    static std::string named(const Rule& rule) {
        return std::string(rule.label) + xs_name(rules::kind_name(rule.kind));
    }

    void check(NodeId element) {
        const Kind k = kind(element);
        const Rule* rule = rules::rule_for(k, parent_kind(element));
        if (rule == nullptr) return;
        if (xsd11_) note_unapplied(k, element);
        check_attributes(element, *rule);
        check_either(element, k, parent_kind(element));
        // Documentation and application information hold free content.
        if (k == Kind::Appinfo || k == Kind::Documentation) return;
        check_children(element, *rule);
    }

    void note_unapplied(Kind k, NodeId element) {
        for (std::size_t i = 0; i < kUnapplied.size(); ++i) {
            if (kUnapplied[i].kind != k || unapplied_said_[i]) continue;
            unapplied_said_[i] = true;
            Diagnostic warning = Diagnostic::error(DiagCode::XSD1003, kUnapplied[i].message).at(ctx_.span(element));
            warning.severity = diagnostics::Severity::Warning;
            out_.push(std::move(warning).with_help(kUnapplied[i].help));
        }
    }

    void check_either(NodeId element, Kind k, Kind parent) {
        for (const Either& either : kEithers) {
            if (either.kind != k || (either.parent != Kind::Other && either.parent != parent)) continue;
            const std::optional<std::string_view> written = tree_.attribute(element, either.attribute);
            const bool first = written && !(either.empty_is_absent && xml_space::trim(*written).empty());
            bool second = false;
            if (either.child == Kind::Other) {
                second = tree_.attribute(element, either.attribute2).has_value();
            } else {
                for (NodeId child = tree_.first_element_child(element); child != kNoNode && !second;
                     child = tree_.next_element_sibling(child)) {
                    second = elements_.counts(child) && kind(child) == either.child;
                }
            }
            const bool both = first && second && either.exclusive;
            if (both || (!first && !second)) either_finding(element, either, both);
            return;
        }
    }

    void either_finding(NodeId element, const Either& either, bool both) {
        const std::string owner = xs_name(rules::kind_name(either.kind));
        const std::string first = "`" + std::string(either.attribute) + "`";
        const std::string second = either.child == Kind::Other ? "`" + std::string(either.attribute2) + "`"
                                                               : "an inline " + xs_name(rules::kind_name(either.child));
        if (both) {
            report(DiagCode::XSD1005, owner + " has both " + first + " and " + second, element,
                   "one of the two says it; both may not");
        } else {
            report(DiagCode::XSD1004, owner + " needs " + first + " or " + second, element,
                   either.exclusive ? "give it exactly one of " + first + " and " + second
                                    : "give it " + first + ", " + second + " or both");
        }
    }

    void check_attributes(NodeId element, const Rule& rule) {
        const Mask allowed = rule.attributes | (xsd11_ ? rule.attributes11 : 0);
        Mask seen = 0;
        for (const xmltree::Attribute& attribute : tree_.attributes(element)) {
            if (attribute.namespace_ != xmltree::kNoName) {
                // Other namespaces may add attributes; the XML Schema namespace may not.
                if (attribute.namespace_ == xml_namespace_ && tree_.name(attribute.local) == "lang") {
                    check_language(element, attribute.value);
                } else if (attribute.namespace_ == elements_.schema_namespace()) {
                    report(DiagCode::XSD1005,
                           named(rule) + " may not carry `" + std::string(tree_.name(attribute.local)) +
                               "` in the XML Schema namespace",
                           element, "its own attributes are unqualified; only other namespaces may add attributes");
                }
                continue;
            }
            const std::uint8_t index = attribute_index(attribute.local);
            if (index == rules::kNoAttribute || (allowed & attribute_bit(index)) == 0) {
                refuse_attribute(element, rule, index, tree_.name(attribute.local), allowed);
                continue;
            }
            seen |= attribute_bit(index);
            check_value(element, rule.kind, index, attribute.value);
        }
        const Mask missing = rule.required & allowed & ~seen;
        if (missing != 0) {
            report(DiagCode::XSD1004,
                   named(rule) + " needs " + names_text(missing, rules::kAttributeNames, false), element,
                   "add " + names_text(missing, rules::kAttributeNames, false) + ": " + named(rule) +
                       " always carries it");
        }
    }

    void refuse_attribute(NodeId element, const Rule& rule, std::uint8_t index, std::string_view name,
                          Mask allowed) {
        // The representation checks refuse this one with a reason of their own.
        const bool declaration = rule.kind == Kind::Element || rule.kind == Kind::Attribute;
        if (declaration && rule.where == rules::Where::Top && name == "targetNamespace") return;
        const std::string message = named(rule) + " may not carry `" + std::string(name) + "`";
        if (index != rules::kNoAttribute && !xsd11_ && (rule.attributes11 & attribute_bit(index)) != 0) {
            report(DiagCode::XSD1005, message + " under XSD 1.0", element, std::string(kXsd11Help));
            return;
        }
        std::optional<std::string_view> nearest;
        std::size_t best = 3;
        for (std::size_t i = 0; i < rules::kAttributeNames.size(); ++i) {
            if ((allowed & attribute_bit(static_cast<std::uint8_t>(i))) == 0) continue;
            const std::size_t d = names::spelling_distance(name, rules::kAttributeNames[i]);
            if (d < best && names::near_enough(d, name)) {
                best = d;
                nearest = rules::kAttributeNames[i];
            }
        }
        if (nearest) {
            report(DiagCode::XSD1005, message, element, "did you mean `" + std::string(*nearest) + "`?");
        } else {
            report(DiagCode::XSD1005, message, element,
                   "allowed here: " + names_text(allowed, rules::kAttributeNames, false));
        }
    }

    // `xml:lang` has the type the XML namespace's own schema document gives it: a language tag,
    // or the empty string for no language.
    void check_language(NodeId element, std::string_view written) {
        if (written.empty() || values::is_language(xml_space::trim(written))) return;
        report(DiagCode::XSD1005, "`xml:lang` is `" + std::string(written) + "`, which is not a language tag", element,
               std::string("`xml:lang` takes a language tag such as `en` or `en-GB`, or the empty string"));
    }

    void check_value(NodeId element, Kind k, std::uint8_t index, std::string_view written) {
        if (std::optional<std::string> problem = attribute_value_problem(index, k, written)) {
            report(DiagCode::XSD1005, "`" + std::string(rules::kAttributeNames[index]) + "` " + *problem, element,
                   attribute_value_help(index, k));
        }
    }

    // Whether a child that fits nowhere is another check's to report.
    bool reported_elsewhere(const Rule& rule, Kind child, std::string_view local) const {
        if (rule.kind == Kind::Schema && child == Kind::DefaultOpenContent && !xsd11_) return true;  // XSD1104
        // The group checks say where an `xs:all` may stand (XSD1302), for references too.
        if ((rule.kind == Kind::Sequence || rule.kind == Kind::Choice) && child == Kind::All) return true;
        Mask named = 0;
        for (const rules::Step& step : rule.steps) named |= step.names | step.names11;
        switch (rule.elsewhere) {
            case rules::Elsewhere::Nothing: return false;
            case rules::Elsewhere::UnknownChildren: return (named & bit(child)) == 0;
            case rules::Elsewhere::UnknownFacets: return (bit(child) & kFacetKinds) == 0 && !not_a_facet(local);
        }
        return false;
    }

    // The children against the rule's steps, taken greedily: the schema for schemas is
    // deterministic, so a child either fits the first step still open that names it or fits
    // nowhere. Children that fit are queued for their own check, in document order.
    void check_children(NodeId element, const Rule& rule) {
        const bool skip_annotations = (bit(rule.kind) & kPlacesAnnotations) == 0;
        const std::size_t queued = stack_.size();
        std::size_t step = 0;
        std::size_t taken = 0;
        NodeId leader = kNoNode;  // the child of a step that leads, until the next step is taken
        bool closed = false;
        bool any_child = false;
        bool misplaced = false;
        bool text_said = false;
        for (NodeId node = tree_.first_child(element); node != kNoNode; node = tree_.next_sibling(node)) {
            if (tree_.kind(node) == xmltree::NodeKind::Text) {
                if (!text_said && !xml_space::trim(tree_.text(node)).empty()) {
                    text_said = true;
                    report(DiagCode::XSD1003, named(rule) + " may not contain text", element,
                           std::string("only elements and white space may stand here"));
                }
                continue;
            }
            if (!elements_.counts(node)) {
                if (tree_.is_element(node)) foreign_child(node, rule);
                continue;
            }
            const Kind child = kind(node);
            if (child == Kind::Annotation && skip_annotations) {
                stack_.push_back(node);
                continue;
            }
            any_child = true;
            std::size_t s = step;
            std::size_t n = taken;
            bool fits = false;
            while (!closed && s < rule.steps.size()) {
                const rules::Step& candidate = rule.steps[s];
                if ((admitted(candidate, xsd11_) & bit(child)) != 0 && takes_more(candidate, n)) {
                    fits = true;
                    break;
                }
                if (n < candidate.min && admitted(candidate, xsd11_) != 0) break;
                ++s;
                n = 0;
            }
            if (fits) {
                if (leader != kNoNode && s != step) {
                    if (s != step + 1) unled(leader, rule, step);
                    leader = kNoNode;
                }
                step = s;
                taken = n + 1;
                closed = rule.steps[s].alone;
                if (rule.steps[s].leads) leader = node;
                stack_.push_back(node);
                continue;
            }
            if (reported_elsewhere(rule, child, tree_.local_name(node))) continue;
            misplaced = true;
            misplaced_child(node, child, rule, closed ? rule.steps.size() : step, taken);
        }
        std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(queued), stack_.end());
        if (leader != kNoNode && !misplaced) unled(leader, rule, step);
        if (misplaced || closed || (rule.optional_content && !any_child)) return;
        for (std::size_t s = step; s < rule.steps.size(); ++s) {
            const rules::Step& remaining = rule.steps[s];
            const std::size_t have = s == step ? taken : 0;
            if (have >= remaining.min || admitted(remaining, xsd11_) == 0) continue;
            report(DiagCode::XSD1009, named(rule) + " lacks " + kinds_text(admitted(remaining, xsd11_)), element,
                   "add " + kinds_text(admitted(remaining, xsd11_)) + " inside it, in the place the schema for "
                   "schemas gives it");
            return;
        }
    }

    // An element of another namespace, or of none, outside documentation and application
    // information. Under 1.1 a simple type's restriction may hold facets of other namespaces.
    void foreign_child(NodeId node, const Rule& rule) {
        if (!elements_.included(node)) return;
        const std::optional<std::string_view> uri = tree_.namespace_uri(node);
        const bool facet_place = rule.elsewhere == rules::Elsewhere::UnknownFacets;
        if (xsd11_ && facet_place && uri && !uri->empty()) return;
        const std::string local(tree_.local_name(node));
        const std::string written = uri && !uri->empty() ? "{" + std::string(*uri) + "}" + local : local;
        report(DiagCode::XSD1003, "`" + written + "` is not allowed in " + named(rule), node,
               std::string("elements of other namespaces belong in `xs:appinfo` or `xs:documentation`"));
    }

    // A child of a step that leads, with no child of the next step after it.
    void unled(NodeId node, const Rule& rule, std::size_t step) {
        const std::string followers = kinds_text(admitted(rule.steps[step + 1], xsd11_));
        report(DiagCode::XSD1003,
               xs_name(tree_.local_name(node)) + " is not allowed in " + named(rule) + " without " + followers +
                   " after it",
               node, "add " + followers + " after it, or leave it out");
    }

    void misplaced_child(NodeId node, Kind child, const Rule& rule, std::size_t step, std::size_t taken) {
        Mask model = 0;
        for (const rules::Step& s : rule.steps) model |= admitted(s, xsd11_);
        const std::string child_name = xs_name(tree_.local_name(node));
        if ((model & bit(child)) == 0) {
            Mask later = 0;
            for (const rules::Step& s : rule.steps) later |= s.names11;
            const std::string message = child_name + " is not allowed in " + named(rule);
            if (!xsd11_ && (later & bit(child)) != 0) {
                report(DiagCode::XSD1003, message + " under XSD 1.0", node, std::string(kXsd11Help));
            } else if (model == 0) {
                report(DiagCode::XSD1003, message, node, "only `xs:annotation` may stand in " + named(rule));
            } else if (std::optional<std::string> nearest = nearest_kind(tree_.local_name(node), model)) {
                report(DiagCode::XSD1003, message, node, std::move(nearest));
            } else {
                report(DiagCode::XSD1003, message, node, "allowed in " + named(rule) + ": " + kinds_text(model));
            }
            return;
        }
        // What could still follow: the open step if it takes more, then each later step up to
        // and including the first that must be taken.
        Mask expected = 0;
        for (std::size_t s = step; s < rule.steps.size(); ++s) {
            const rules::Step& candidate = rule.steps[s];
            const std::size_t have = s == step ? taken : 0;
            if (takes_more(candidate, have)) expected |= admitted(candidate, xsd11_);
            if (have < candidate.min && admitted(candidate, xsd11_) != 0) break;
        }
        const std::string message = child_name + " is not allowed at this point in " + named(rule);
        report(DiagCode::XSD1003, message, node,
               expected == 0 ? std::string("nothing more may follow here") : "expected here: " + kinds_text(expected));
    }

    // "did you mean" for a misspelt child, among the kinds the parent admits.
    static std::optional<std::string> nearest_kind(std::string_view written, Mask admitted_kinds) {
        std::string candidates;
        for (std::size_t i = 0; i < rules::kKindNames.size(); ++i) {
            if ((admitted_kinds & (Mask{1} << i)) == 0) continue;
            if (!candidates.empty()) candidates += ' ';
            candidates += rules::kKindNames[i];
        }
        return did_you_mean(written, candidates);
    }

    static constexpr std::uint8_t kUnset = 0xFE;
    // Elements waiting for their check: the children of the elements on the way down.
    static constexpr std::size_t kStackRoom = 16;

    const xmltree::Document& tree_;
    const DocCtx& ctx_;
    diagnostics::Diagnostics& out_;
    NodeId schema_;
    bool lax_;
    bool xsd11_;
    CountingElements elements_;
    struct ByName {
        std::uint8_t kind = kUnset;
        std::uint8_t attribute = kUnset;
    };
    // Sized once to the tree's name table: a small document's names are few.
    std::vector<ByName> by_name_;
    xmltree::NameId xml_namespace_;  // kNoName when the document never names it
    std::vector<NodeId> stack_;
    std::array<bool, kUnapplied.size()> unapplied_said_{};
};

}  // namespace

void check_schema_form(NodeId schema, const DocCtx& ctx, bool lax, diagnostics::Diagnostics& out) {
    FormChecker(schema, ctx, lax, out).run();
}

std::optional<std::string> did_you_mean(std::string_view written, std::string_view candidates) {
    std::optional<std::string_view> nearest;
    std::size_t best = 3;
    while (!candidates.empty()) {
        const std::size_t space = candidates.find(' ');
        const std::string_view candidate = candidates.substr(0, space);
        candidates = space == std::string_view::npos ? std::string_view() : candidates.substr(space + 1);
        const std::size_t d = names::spelling_distance(written, candidate);
        if (d < best && names::near_enough(d, written)) {
            best = d;
            nearest = candidate;
        }
    }
    if (!nearest) return std::nullopt;
    return "did you mean `xs:" + std::string(*nearest) + "`?";
}

}  // namespace velmor::load
