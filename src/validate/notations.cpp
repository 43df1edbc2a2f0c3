#include "validate/notations.hpp"

#include <cstdint>
#include <optional>

namespace velmor::validate {

bool names_declared_notation(const model::Schemas& schemas, const values::Value::QName& name) {
    // A text the interner never saw names nothing of the set.
    const std::optional<std::uint32_t> local = schemas.interner.lookup(name.local);
    if (!local) return false;
    names::QName key{std::nullopt, *local};
    if (name.namespace_) {
        const std::optional<std::uint32_t> uri = schemas.interner.lookup(*name.namespace_);
        if (!uri) return false;
        key.namespace_ = names::Namespace{*uri};
    }
    return schemas.symbols.notations.contains(key);
}

}  // namespace velmor::validate
