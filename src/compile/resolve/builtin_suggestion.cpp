#include "compile/resolve/builtin_suggestion.hpp"

#include <limits>
#include <string_view>

#include "base/spelling.hpp"

namespace velmor::compile {

std::optional<std::string> builtin_type_help(const load::Draft& draft, const names::QName& name) {
    if (!name.namespace_ || draft.interner.text(name.namespace_->id) != load::kXsNamespace) return std::nullopt;
    const std::string_view local = draft.interner.text(name.local);
    std::string_view closest;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const auto& [builtin, id] : draft.builtins) {
        const std::string_view candidate = datatypes::xsd_name(builtin);
        const std::size_t distance = names::spelling_distance(local, candidate);
        if (distance < best) {
            best = distance;
            closest = candidate;
        }
    }
    if (closest.empty()) return std::nullopt;
    return "not a built-in type; did you mean `xs:" + std::string(closest) + "`?";
}

}  // namespace velmor::compile
