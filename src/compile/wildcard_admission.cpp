/*
 * Decides whether a wildcard admits a name. It handles element and attribute names interned in a
 * compiled Schemas, and foreign names known only as text. A namespace constraint is Any, Not a
 * list, or Only a list. namespace_admits checks an interned namespace against it, and
 * namespace_admits_text first looks the text up in the interner. The admitting functions then
 * apply the wildcard's excluded QNames and its not_defined rules. first_admitted scans element
 * declarations in order for the first name the wildcard lets through.
 */
#include "compile/wildcard_admission.hpp"

#include <algorithm>
#include <variant>

namespace velmor::content {

namespace {

bool listed(const model::NamespaceConstraint::List& list, std::optional<names::Namespace> ns) {
    return std::find(list.begin(), list.end(), ns) != list.end();
}

}  // namespace

bool namespace_admits(const model::NamespaceConstraint& constraint, std::optional<names::Namespace> ns) {
    if (std::holds_alternative<model::NamespaceConstraint::Any>(constraint.value)) return true;
    if (const auto* n = std::get_if<model::NamespaceConstraint::Not>(&constraint.value)) return !listed(n->namespaces, ns);
    return listed(std::get<model::NamespaceConstraint::Only>(constraint.value).namespaces, ns);
}

bool namespace_admits_text(const names::Interner& interner, const model::NamespaceConstraint& constraint,
                           std::optional<std::string_view> ns) {
    // Absent namespace text and empty namespace text both count as no namespace.
    if (!ns || ns->empty()) return namespace_admits(constraint, std::nullopt);
    const std::optional<std::uint32_t> id = interner.lookup(*ns);
    if (id) return namespace_admits(constraint, names::Namespace{*id});
    // Text the interner never saw cannot equal any interned entry, so only an Only constraint
    // refuses it, while Any and Not admit it.
    return !std::holds_alternative<model::NamespaceConstraint::Only>(constraint.value);
}

bool excluded(const names::Interner& interner, const std::vector<names::QName>& not_qname,
              std::optional<std::string_view> ns, std::string_view local) {
    for (const names::QName& q : not_qname) {
        if (interner.text(q.local) != local) continue;
        // Matching is by text. A null ns matches only an excluded QName with no namespace. An
        // empty ns also matches one whose namespace text is empty. Any other ns must equal the
        // QName's namespace text.
        if (!ns) {
            if (!q.namespace_) return true;
        } else if (ns->empty()) {
            if (!q.namespace_ || interner.text(q.namespace_->id).empty()) return true;
        } else if (q.namespace_ && interner.text(q.namespace_->id) == *ns) {
            return true;
        }
    }
    return false;
}

bool admits(const model::Schemas& schemas, const model::Wildcard& wildcard, const names::QName& name,
            const OrderedSet<names::QName>& named_elements) {
    if (!namespace_admits(wildcard.namespaces, name.namespace_)) return false;
    if (std::find(wildcard.not_qname.begin(), wildcard.not_qname.end(), name) != wildcard.not_qname.end()) return false;
    // not_defined_sibling refuses names found in named_elements, and not_defined refuses any name
    // in the schemas' element symbols.
    if (wildcard.not_defined_sibling && named_elements.contains(name)) return false;
    if (wildcard.not_defined && schemas.symbols.elements.contains(name)) return false;
    return true;
}

// Only the namespace and the excluded QNames are checked here; the not_defined rules are not
// applied to names given as text.
bool admits_foreign(const model::Schemas& schemas, const model::Wildcard& wildcard,
                    std::optional<std::string_view> ns, std::string_view local) {
    return namespace_admits_text(schemas.interner, wildcard.namespaces, ns) &&
           !excluded(schemas.interner, wildcard.not_qname, ns, local);
}

bool admits_attribute(const model::Schemas& schemas, const model::Wildcard& wildcard,
                      const names::QName& name) {
    if (!namespace_admits(wildcard.namespaces, name.namespace_)) return false;
    if (std::find(wildcard.not_qname.begin(), wildcard.not_qname.end(), name) != wildcard.not_qname.end()) return false;
    // There is no sibling rule for attributes, and not_defined looks in the attribute symbols
    // instead of the element ones.
    if (wildcard.not_defined && schemas.symbols.attributes.contains(name)) return false;
    return true;
}

std::optional<names::QName> first_admitted(const model::Schemas& schemas, const model::Wildcard& wildcard,
                                           const std::vector<model::ElementId>& elements,
                                           const OrderedSet<names::QName>& named_elements) {
    for (model::ElementId e : elements) {
        // An unresolved id has no declaration to read a name from, so it is skipped.
        if (e.is_unresolved()) continue;
        const names::QName& name = schemas.elements.at(e).name;
        if (admits(schemas, wildcard, name, named_elements)) return name;
    }
    return std::nullopt;
}

}  // namespace velmor::content
