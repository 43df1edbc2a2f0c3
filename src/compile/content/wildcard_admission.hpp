// Which names a wildcard admits. One rule serves the content matcher, the Unique Particle
// Attribution check and the assessment of instance elements, so that they never disagree.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "base/ordered_containers.hpp"
#include "model/model.hpp"

namespace velmor::content {

// The absent namespace counts as a list entry of its own; an empty Only list admits nothing.
bool namespace_admits(const model::NamespaceConstraint& constraint, std::optional<names::Namespace> ns);

// The wildcard's namespace test through its index, in time that does not grow with a long list.
bool namespace_admits(const names::Interner& interner, const model::Wildcard& wildcard,
                      std::optional<names::Namespace> ns);

// The namespace test for a namespace given as text that may not be interned (absent or empty
// text is no namespace). A text the interner has never seen can be in no list.
bool namespace_admits_text(const names::Interner& interner, const model::Wildcard& wildcard,
                           std::optional<std::string_view> ns);

// Whether every namespace that `sub` admits, `super` admits too. Linear in the two lists.
bool namespaces_subset(const model::NamespaceConstraint& sub, const model::NamespaceConstraint& super);

// Whether a name given as text is one of the wildcard's `not_qname`, comparing texts through the
// interner; a long list through its index, in time that does not grow with the list.
bool excluded(const names::Interner& interner, const model::Wildcard& wildcard, std::optional<std::string_view> ns,
              std::string_view local);

// An element wildcard and an interned name: namespace, notQName, ##definedSibling against the
// content's named elements, ##defined against the global element declarations.
bool admits(const model::Schemas& schemas, const model::Wildcard& wildcard, const names::QName& name,
            const OrderedSet<names::QName>& named_elements);

// A name the interner has never seen: only the namespace and notQName tests apply, since every
// name the set declares is interned.
bool admits_foreign(const model::Schemas& schemas, const model::Wildcard& wildcard,
                    std::optional<std::string_view> ns, std::string_view local);

// An attribute wildcard and an interned name: namespace, notQName, and ##defined against the
// global attribute declarations (##definedSibling means nothing for attributes).
bool admits_attribute(const model::Schemas& schemas, const model::Wildcard& wildcard,
                      const names::QName& name);

// The name of the first of `elements` that the wildcard admits.
std::optional<names::QName> first_admitted(const model::Schemas& schemas, const model::Wildcard& wildcard,
                                           const std::vector<model::ElementId>& elements,
                                           const OrderedSet<names::QName>& named_elements);

}  // namespace velmor::content
