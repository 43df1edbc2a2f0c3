#include "instance/root_hint.hpp"

#include <algorithm>
#include <vector>

#include "base/spelling.hpp"

namespace velmor::instance {
namespace {

// The namespaces and the global elements looked at, at most: a refused root costs a set of a
// hundred thousand globals no more than one of a few thousand.
constexpr std::size_t kNamespaces = 64;
constexpr std::size_t kCandidates = 4096;

// The same local name declared in another namespace (or in none), among the set's namespaces.
std::optional<names::QName> in_another_namespace(const model::Schemas& schemas, std::uint32_t local) {
    std::vector<std::optional<names::Namespace>> tried{std::nullopt};
    const auto declared = [&](std::optional<names::Namespace> namespace_) {
        return schemas.symbols.elements.contains(names::QName{namespace_, local});
    };
    if (declared(std::nullopt)) return names::QName{std::nullopt, local};
    for (const model::SourceDocument& document : schemas.documents) {
        if (tried.size() >= kNamespaces) break;
        if (std::find(tried.begin(), tried.end(), document.target_namespace) != tried.end()) continue;
        tried.push_back(document.target_namespace);
        if (declared(document.target_namespace)) return names::QName{document.target_namespace, local};
    }
    return std::nullopt;
}

}  // namespace

std::optional<RootHint> root_hint(const model::Schemas& schemas, std::string_view local) {
    if (const std::optional<std::uint32_t> local_id = schemas.interner.lookup(local)) {
        if (const std::optional<names::QName> other = in_another_namespace(schemas, *local_id)) {
            return RootHint{*other, true};
        }
    }
    std::optional<names::QName> nearest;
    std::size_t best = 3;
    std::size_t looked = 0;
    for (const auto& [name, element] : schemas.symbols.elements) {
        if (++looked > kCandidates) break;
        const std::string_view candidate = schemas.interner.text(name.local);
        // Names whose lengths alone differ by as much as the best so far cannot come nearer.
        const std::size_t apart = candidate.size() > local.size() ? candidate.size() - local.size()
                                                                  : local.size() - candidate.size();
        if (apart >= best) continue;
        const std::size_t distance = names::spelling_distance(local, candidate);
        if (distance < best && names::near_enough(distance, local)) {
            best = distance;
            nearest = name;
        }
    }
    if (!nearest) return std::nullopt;
    return RootHint{*nearest, false};
}

}  // namespace velmor::instance
