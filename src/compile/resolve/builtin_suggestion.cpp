#include "compile/resolve/builtin_suggestion.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>
#include <vector>

namespace velmor::compile {
namespace {

// Insertions, deletions and substitutions, one row at a time: the names are short and this runs
// once per unresolved reference.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::optional<std::string> builtin_type_help(const load::Draft& draft, const names::QName& name) {
    if (!name.namespace_ || draft.interner.text(name.namespace_->id) != load::kXsNamespace) return std::nullopt;
    const std::string_view local = draft.interner.text(name.local);
    std::string_view closest;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const auto& [builtin, id] : draft.builtins) {
        const std::string_view candidate = datatypes::xsd_name(builtin);
        const std::size_t distance = edit_distance(local, candidate);
        if (distance < best) {
            best = distance;
            closest = candidate;
        }
    }
    if (closest.empty()) return std::nullopt;
    return "not a built-in type; did you mean `xs:" + std::string(closest) + "`?";
}

}  // namespace velmor::compile
