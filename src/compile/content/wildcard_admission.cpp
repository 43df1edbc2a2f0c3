#include "compile/content/wildcard_admission.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <variant>

#include "load/builtin_ids.hpp"

namespace velmor::content {

namespace {

bool listed(const model::NamespaceConstraint::List& list, std::optional<names::Namespace> ns) {
    return std::find(list.begin(), list.end(), ns) != list.end();
}

// A namespace list asked about every entry of another. Lists are as long as the schema text
// makes them, so a long one is hashed once rather than scanned per question.
class Listed {
public:
    explicit Listed(const model::NamespaceConstraint::List& list) : list_(list) {
        if (list.size() > kScanLimit) {
            for (const auto& ns : list) index_.insert(key(ns));
        }
    }
    bool operator()(const std::optional<names::Namespace>& ns) const {
        return list_.size() > kScanLimit ? index_.contains(key(ns)) : listed(list_, ns);
    }

private:
    static constexpr std::size_t kScanLimit = 16;
    // Interned ids are 32 bits, so the absent namespace takes a key none of them has.
    static std::uint64_t key(const std::optional<names::Namespace>& ns) {
        return ns ? std::uint64_t{ns->id} : std::uint64_t{1} << 32;
    }
    const model::NamespaceConstraint::List& list_;
    std::unordered_set<std::uint64_t> index_;
};

}  // namespace

bool namespaces_subset(const model::NamespaceConstraint& sub, const model::NamespaceConstraint& super) {
    using Not = model::NamespaceConstraint::Not;
    using Only = model::NamespaceConstraint::Only;
    if (std::holds_alternative<model::NamespaceConstraint::Any>(super.value)) return true;
    if (const auto* super_not = std::get_if<Not>(&super.value)) {
        // Everything but a list is within everything but another list when it leaves out at
        // least the other's entries; a list is, when it holds none of them.
        if (const auto* sub_not = std::get_if<Not>(&sub.value)) {
            const Listed in_sub(sub_not->namespaces);
            return std::all_of(super_not->namespaces.begin(), super_not->namespaces.end(), in_sub);
        }
        if (const auto* sub_only = std::get_if<Only>(&sub.value)) {
            const Listed in_super(super_not->namespaces);
            return std::none_of(sub_only->namespaces.begin(), sub_only->namespaces.end(), in_super);
        }
        return false;
    }
    const auto* sub_only = std::get_if<Only>(&sub.value);
    if (!sub_only) return false;
    const Listed in_super(std::get<Only>(super.value).namespaces);
    return std::all_of(sub_only->namespaces.begin(), sub_only->namespaces.end(), in_super);
}

bool namespace_admits(const model::NamespaceConstraint& constraint, std::optional<names::Namespace> ns) {
    if (std::holds_alternative<model::NamespaceConstraint::Any>(constraint.value)) return true;
    if (const auto* n = std::get_if<model::NamespaceConstraint::Not>(&constraint.value)) return !listed(n->namespaces, ns);
    return listed(std::get<model::NamespaceConstraint::Only>(constraint.value).namespaces, ns);
}

namespace {

// The list of a Not or Only constraint, and whether it excludes; null for Any.
const model::NamespaceConstraint::List* list_of(const model::NamespaceConstraint& constraint, bool& excluding) {
    if (const auto* n = std::get_if<model::NamespaceConstraint::Not>(&constraint.value)) {
        excluding = true;
        return &n->namespaces;
    }
    excluding = false;
    if (const auto* o = std::get_if<model::NamespaceConstraint::Only>(&constraint.value)) return &o->namespaces;
    return nullptr;
}

}  // namespace

bool namespace_admits(const names::Interner& interner, const model::Wildcard& wildcard,
                      std::optional<names::Namespace> ns) {
    bool excluding = false;
    const model::NamespaceConstraint::List* list = list_of(wildcard.namespaces, excluding);
    if (list == nullptr) return true;
    const model::NamespaceListIndex::Sets* sets = wildcard.namespaces_index.of(*list, interner);
    const bool in = sets ? sets->ids.contains(model::NamespaceListIndex::key(ns)) : listed(*list, ns);
    return excluding ? !in : in;
}

bool namespace_admits_text(const names::Interner& interner, const model::Wildcard& wildcard,
                           std::optional<std::string_view> ns) {
    if (!ns || ns->empty()) return namespace_admits(interner, wildcard, std::nullopt);
    bool excluding = false;
    const model::NamespaceConstraint::List* list = list_of(wildcard.namespaces, excluding);
    if (list == nullptr) return true;
    // A document's URI may be as long as the document and name countless elements: it is
    // hashed only when no longer than the longest listed one, which the schema bounds, and a
    // short list is scanned.
    bool in = false;
    if (const model::NamespaceListIndex::Sets* sets = wildcard.namespaces_index.of(*list, interner)) {
        in = ns->size() <= sets->longest && sets->texts.contains(*ns);
    } else {
        in = std::any_of(list->begin(), list->end(), [&](const std::optional<names::Namespace>& entry) {
            return entry && interner.text(entry->id) == *ns;
        });
    }
    return excluding ? !in : in;
}

namespace {

// Whether a listed namespace is the one given as text: an absent one is only the absent entry,
// an empty text the absent entry or an empty one.
bool same_namespace(const names::Interner& interner, const std::optional<names::Namespace>& listed,
                    std::optional<std::string_view> ns) {
    if (!ns) return !listed;
    if (ns->empty()) return !listed || interner.text(listed->id).empty();
    return listed && interner.text(listed->id) == *ns;
}

}  // namespace

bool excluded(const names::Interner& interner, const model::Wildcard& wildcard, std::optional<std::string_view> ns,
              std::string_view local) {
    if (wildcard.not_qname.empty()) return false;
    const model::NotQNameIndex::Sets* sets = wildcard.not_qname_index.of(wildcard.not_qname);
    if (sets == nullptr) {
        for (const names::QName& q : wildcard.not_qname) {
            model::count_not_qname_entries(1);
            if (interner.text(q.local) == local && same_namespace(interner, q.namespace_, ns)) return true;
        }
        return false;
    }
    // A long list is asked by its local name, whose text is the child's own. The namespace is
    // compared as text with the few entries of that local name: it may be as long as the
    // document and name countless children, so it is never hashed here.
    const std::optional<std::uint32_t> local_id = interner.lookup(local);
    if (!local_id) return false;
    const auto found = sets->by_local.find(*local_id);
    model::count_not_qname_entries(1);
    if (found == sets->by_local.end()) return false;
    model::count_not_qname_entries(found->second.size());
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const std::optional<names::Namespace>& listed) { return same_namespace(interner, listed, ns); });
}

bool admits(const model::Schemas& schemas, const model::Wildcard& wildcard, const names::QName& name,
            const OrderedSet<names::QName>& named_elements) {
    if (!namespace_admits(schemas.interner, wildcard, name.namespace_)) return false;
    if (wildcard.excludes(name)) return false;
    if (wildcard.not_defined_sibling && named_elements.contains(name)) return false;
    if (wildcard.not_defined && schemas.symbols.elements.contains(name)) return false;
    return true;
}

bool admits_foreign(const model::Schemas& schemas, const model::Wildcard& wildcard,
                    std::optional<std::string_view> ns, std::string_view local) {
    return namespace_admits_text(schemas.interner, wildcard, ns) &&
           !excluded(schemas.interner, wildcard, ns, local);
}

namespace {

// Whether a global attribute declaration of the name is in the set. The instance namespace's four
// count as declared, built in as they are; the XML namespace's only when a document read declares
// them, since the built-in ones merely stand in for a declaration nobody has read.
bool defined_attribute(const model::Schemas& schemas, const names::QName& name) {
    const auto found = schemas.symbols.attributes.find(name);
    return found != schemas.symbols.attributes.end() && found->second.value >= load::kBuiltinXmlAttributeCount;
}

}  // namespace

bool admits_attribute(const model::Schemas& schemas, const model::Wildcard& wildcard,
                      const names::QName& name) {
    if (!namespace_admits(schemas.interner, wildcard, name.namespace_)) return false;
    if (wildcard.excludes(name)) return false;
    if (wildcard.not_defined && defined_attribute(schemas, name)) return false;
    return true;
}

std::optional<names::QName> first_admitted(const model::Schemas& schemas, const model::Wildcard& wildcard,
                                           const std::vector<model::ElementId>& elements,
                                           const OrderedSet<names::QName>& named_elements) {
    for (model::ElementId e : elements) {
        if (e.is_unresolved()) continue;
        const names::QName& name = schemas.elements.at(e).name;
        if (admits(schemas, wildcard, name, named_elements)) return name;
    }
    return std::nullopt;
}

}  // namespace velmor::content
