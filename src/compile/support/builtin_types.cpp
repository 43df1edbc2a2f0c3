/*
 * Checks that a set's type and particle arenas begin with the loader's prototype records.
 */
#include "compile/support/builtin_types.hpp"

#include <algorithm>

#include "load/loader.hpp"

namespace velmor::compile {

namespace {

template <class Arena>
bool same_prefix(const Arena& set, const Arena& prototype) {
    // A set shorter than the prototype fails before std::equal runs; records beyond the
    // prototype's are not compared.
    return set.size() >= prototype.size() &&
           std::equal(prototype.items().begin(), prototype.items().end(), set.items().begin());
}

}  // namespace

bool builtins_are_prototype(const model::Schemas& schemas) {
    const load::Draft& prototype = load::builtin_set();
    return same_prefix(schemas.types, prototype.types) && same_prefix(schemas.particles, prototype.particles);
}

}  // namespace velmor::compile
