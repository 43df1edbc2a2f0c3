// What the schema and byte-form targets do with a set once they have one: the value validator
// on its simple types with a few texts, which prepares their chains (rings, long chains, lists
// and unions of one another) the way validating an instance would.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "model/model.hpp"
#include "validate/validate.hpp"

namespace velmor::fuzz {

// Types past this many are left alone: each input should stay quick.
inline constexpr std::size_t kProbedTypes = 256;

inline void probe_values(const std::shared_ptr<const model::Schemas>& schemas) {
    const validate::ValueValidator validator = validate::ValueValidator::new_(schemas);
    const values::NoNamespaces none;
    const std::size_t n = schemas->types.size();
    constexpr std::string_view kTexts[] = {"", "1", " a b ", "2001-01-01T00:00:00Z", "x:y"};
    for (std::size_t k = 0; k < n && k < kProbedTypes; ++k) {
        // The user-defined types come last; probe from the end.
        const model::TypeId type(static_cast<std::uint32_t>(n - 1 - k));
        for (std::string_view text : kTexts) {
            validate::Validated v = validator.validate_within(type, text, 0, none);
            if (!v.ok()) (void)v.error().text();
        }
    }
    (void)validator.pattern_errors();
}

}  // namespace velmor::fuzz
