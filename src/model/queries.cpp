// Read-only questions about a compiled set and the wildcard algebra. A loaded set with errors
// may still hold derivation cycles, so every walk is bounded by the number of types.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "model/model.hpp"

namespace velmor::model {

std::vector<TypeId> Schemas::base_chain(TypeId type) const {
    std::vector<TypeId> chain{type};
    const std::size_t max_steps = types.size() + 1;
    TypeId current = type;
    for (std::size_t steps = 0; steps < max_steps && types.contains(current); ++steps) {
        const TypeId base = types[current].base();
        if (base == current || base.is_unresolved()) break;
        chain.push_back(base);
        current = base;
    }
    return chain;
}

bool Schemas::derives_from(TypeId derived, TypeId ancestor) const {
    // The walk of base_chain without building the list.
    if (derived == ancestor) return true;
    const std::size_t max_steps = types.size() + 1;
    TypeId current = derived;
    for (std::size_t steps = 0; steps < max_steps && types.contains(current); ++steps) {
        const TypeId base = types[current].base();
        if (base == current || base.is_unresolved()) return false;
        if (base == ancestor) return true;
        current = base;
    }
    return false;
}

bool Schemas::derives_from_unblocked(TypeId derived, TypeId ancestor,
                                     DerivationSet blocked) const {
    const std::size_t max_steps = types.size();
    TypeId current = derived;
    for (std::size_t steps = 0;; ++steps) {
        if (current == ancestor) return true;
        if (current.is_unresolved() || !types.contains(current) || steps > max_steps) {
            return false;
        }
        const TypeDefinition& type = types[current];
        const TypeId base = type.base();
        if (base == current || base.is_unresolved()) return false;
        bool may_step = true;
        if (blocked.extension && blocked.restriction) {
            may_step = false;
        } else if (blocked.extension) {
            may_step = type.is_simple() || type.complex().derivation == DerivationMethod::Restriction;
        } else if (blocked.restriction) {
            may_step = type.is_complex() && type.complex().derivation == DerivationMethod::Extension;
        }
        if (!may_step) return false;
        current = base;
    }
}

std::vector<ElementId> Schemas::substitution_group(ElementId head) const {
    std::vector<ElementId> group;
    if (!elements.at(head).abstract) group.push_back(head);
    if (auto it = substitution_groups.find(head); it != substitution_groups.end()) {
        group.insert(group.end(), it->second.begin(), it->second.end());
    }
    return group;
}

std::vector<ElementId> Schemas::permitted_substitutes(ElementId head) const {
    const ElementDecl& decl = elements.at(head);
    DerivationSet blocked = decl.block;
    if (types.contains(decl.type) && types[decl.type].is_complex()) {
        blocked = blocked | types[decl.type].complex().block;
    }
    std::vector<ElementId> group = substitution_group(head);
    if (!blocked.any()) return group;
    std::erase_if(group, [&](ElementId member) {
        if (member == head) return false;
        if (blocked.substitution) return true;
        if (blocked.extension || blocked.restriction) {
            return !derives_from_unblocked(elements.at(member).type, decl.type, blocked);
        }
        return false;
    });
    return group;
}

std::optional<names::QName> Schemas::qname(std::optional<std::string_view> namespace_,
                                           std::string_view local) const {
    const std::optional<std::uint32_t> local_id = interner.lookup(local);
    if (!local_id) return std::nullopt;
    if (!namespace_ || namespace_->empty()) return names::QName{std::nullopt, *local_id};
    const std::optional<std::uint32_t> ns_id = interner.lookup(*namespace_);
    if (!ns_id) return std::nullopt;
    return names::QName{names::Namespace{*ns_id}, *local_id};
}

std::string Schemas::display_psvi_name(const names::PsviName& name) const {
    if (const auto* interned = std::get_if<names::PsviName::Interned>(&name.value)) {
        return interner.display(interned->name);
    }
    const auto& foreign = std::get<names::PsviName::Foreign>(name.value);
    if (!foreign.namespace_) return foreign.local;
    std::string out;
    out.reserve(foreign.namespace_->size() + foreign.local.size() + 2);
    out += '{';
    out += *foreign.namespace_;
    out += '}';
    out += foreign.local;
    return out;
}

namespace {

using List = NamespaceConstraint::List;

struct NamespaceHash {
    std::size_t operator()(const std::optional<names::Namespace>& entry) const {
        return static_cast<std::size_t>(hash_u64(entry ? entry->id : std::uint64_t{1} << 32));
    }
};

// Whether a list holds a value. The lists come from schema text and are as long as it makes
// them, so a long one is indexed once: filtering one list by another then costs the sum of
// their lengths, not the product.
template <class T, class Hash>
class Members {
public:
    explicit Members(const std::vector<T>& list) : list_(list) {
        if (list.size() > kScanLimit) index_.insert(list.begin(), list.end());
    }
    bool contains(const T& value) const {
        if (list_.size() > kScanLimit) return index_.contains(value);
        return std::find(list_.begin(), list_.end(), value) != list_.end();
    }

private:
    static constexpr std::size_t kScanLimit = 16;
    const std::vector<T>& list_;
    std::unordered_set<T, Hash> index_;
};

using Namespaces = Members<std::optional<names::Namespace>, NamespaceHash>;
using Names = Members<names::QName, std::hash<names::QName>>;

// The entries of `from` that are (keep_common) or are not (!keep_common) in `other`.
List filter(const List& from, const List& other, bool keep_common) {
    const Namespaces in_other(other);
    List out;
    for (const auto& entry : from) {
        if (in_other.contains(entry) == keep_common) out.push_back(entry);
    }
    return out;
}

// `first` followed by the entries of `second` that `first` does not hold.
List concat_new(const List& first, const List& second) {
    const Namespaces in_first(first);
    List out = first;
    for (const auto& entry : second) {
        if (!in_first.contains(entry)) out.push_back(entry);
    }
    return out;
}

enum Kind : std::size_t { kAny = 0, kNot = 1, kOnly = 2 };

const List& list_of(const NamespaceConstraint& c) {
    if (const auto* n = std::get_if<NamespaceConstraint::Not>(&c.value)) return n->namespaces;
    return std::get<NamespaceConstraint::Only>(c.value).namespaces;
}

// Whether a namespace constraint admits a namespace, its list indexed once.
class AdmittedNamespace {
public:
    explicit AdmittedNamespace(const NamespaceConstraint& c)
        : kind_(c.value.index()), listed_(kind_ == kAny ? kNoList : list_of(c)) {}
    bool operator()(const std::optional<names::Namespace>& ns) const {
        if (kind_ == kAny) return true;
        return listed_.contains(ns) == (kind_ == kOnly);
    }

private:
    static inline const List kNoList{};
    std::size_t kind_;
    Namespaces listed_;
};

NamespaceConstraint make_not(List list) { return {NamespaceConstraint::Not{std::move(list)}}; }
NamespaceConstraint make_only(List list) { return {NamespaceConstraint::Only{std::move(list)}}; }

}  // namespace

const NotQNameIndex::Sets* NotQNameIndex::of(const std::vector<names::QName>& list) const {
    if (list.size() <= kScanLimit) return nullptr;
    return sets_.get([&] {
        auto made = std::make_unique<Sets>();
        made->names.reserve(list.size());
        for (const names::QName& name : list) {
            if (made->names.insert(name).second) made->by_local[name.local].push_back(name.namespace_);
        }
        return made;
    });
}

const NamespaceListIndex::Sets* NamespaceListIndex::of(const std::vector<std::optional<names::Namespace>>& list,
                                                       const names::Interner& interner) const {
    if (list.size() <= kScanLimit) return nullptr;
    return sets_.get([&] {
        auto made = std::make_unique<Sets>();
        made->ids.reserve(list.size());
        for (const std::optional<names::Namespace>& ns : list) {
            if (!made->ids.insert(key(ns)).second || !ns) continue;
            const std::string_view text = interner.text(ns->id);
            made->texts.emplace(text);
            made->longest = std::max(made->longest, text.size());
        }
        return made;
    });
}

namespace {
thread_local std::uint64_t entries_compared = 0;
}  // namespace

std::uint64_t not_qname_entries_compared() { return entries_compared; }
void count_not_qname_entries(std::uint64_t entries) { entries_compared += entries; }

bool Wildcard::excludes(const names::QName& name) const {
    if (const NotQNameIndex::Sets* sets = not_qname_index.of(not_qname)) {
        ++entries_compared;
        return sets->names.contains(name);
    }
    const auto found = std::find(not_qname.begin(), not_qname.end(), name);
    entries_compared += static_cast<std::uint64_t>(found - not_qname.begin()) + (found != not_qname.end() ? 1 : 0);
    return found != not_qname.end();
}

Wildcard Wildcard::union_(const Wildcard& a, const Wildcard& b) {
    Wildcard out;
    const std::size_t ka = a.namespaces.value.index();
    const std::size_t kb = b.namespaces.value.index();
    if (ka == kAny || kb == kAny) {
        out.namespaces = {NamespaceConstraint::Any{}};
    } else {
        const List& la = list_of(a.namespaces);
        const List& lb = list_of(b.namespaces);
        if (ka == kNot && kb == kNot) out.namespaces = make_not(filter(la, lb, true));
        else if (ka == kNot) out.namespaces = make_not(filter(la, lb, false));
        else if (kb == kNot) out.namespaces = make_not(filter(lb, la, false));
        else out.namespaces = make_only(concat_new(la, lb));
    }
    out.process_contents = a.process_contents;
    // The union admits what either admits: a name one leaves out stays out only where the other
    // does not admit it either, by its own list of names or by its namespaces.
    const Names in_a(a.not_qname);
    const Names in_b(b.not_qname);
    const AdmittedNamespace a_admits(a.namespaces);
    const AdmittedNamespace b_admits(b.namespaces);
    for (const names::QName& name : a.not_qname) {
        if (in_b.contains(name) || !b_admits(name.namespace_)) out.not_qname.push_back(name);
    }
    for (const names::QName& name : b.not_qname) {
        if (!in_a.contains(name) && !a_admits(name.namespace_)) out.not_qname.push_back(name);
    }
    out.not_defined = a.not_defined && b.not_defined;
    out.not_defined_sibling = a.not_defined_sibling && b.not_defined_sibling;
    return out;
}

Wildcard Wildcard::intersect(const Wildcard& a, const Wildcard& b) {
    Wildcard out;
    const std::size_t ka = a.namespaces.value.index();
    const std::size_t kb = b.namespaces.value.index();
    if (ka == kAny) {
        out.namespaces = b.namespaces;
    } else if (kb == kAny) {
        out.namespaces = a.namespaces;
    } else {
        const List& la = list_of(a.namespaces);
        const List& lb = list_of(b.namespaces);
        if (ka == kNot && kb == kNot) out.namespaces = make_not(concat_new(la, lb));
        else if (ka == kNot) out.namespaces = make_only(filter(lb, la, false));
        else if (kb == kNot) out.namespaces = make_only(filter(la, lb, false));
        else out.namespaces = make_only(filter(la, lb, true));
    }
    out.process_contents = a.process_contents;
    out.not_qname = a.not_qname;
    const Names in_a(a.not_qname);
    for (const names::QName& name : b.not_qname) {
        if (!in_a.contains(name)) out.not_qname.push_back(name);
    }
    out.not_defined = a.not_defined || b.not_defined;
    out.not_defined_sibling = a.not_defined_sibling || b.not_defined_sibling;
    return out;
}

}  // namespace velmor::model
