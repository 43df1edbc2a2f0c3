// The decode shapes of one set's types with their keys as interned str, and the rule of the
// root's key, kept with the SchemaSet: each depends on the set alone, so the first decode call
// that needs one makes it and every later call reuses it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/lazy_per_type.hpp"
#include "instance/decode_shape.hpp"
#include "model/model.hpp"
#include "python/ref.hpp"

namespace velmor::python {

struct TypeShape {
    std::unique_ptr<decode::TypeShape> core;
    std::vector<Ref> keys;  // interned str, one per key of `core`
};

// By type id, with the ids outside the set sharing one slot (decode::shape_slot). Used with the
// interpreter lock held; a thread that finds another making the same shape gives the lock up
// while it waits, so the maker can finish. A shape handed out stays until the set goes.
class DecodeShapes {
public:
    explicit DecodeShapes(std::size_t types) : by_type_(types + 1) {}
    // Null with the Python error set.
    const TypeShape* get(const model::Schemas& schemas, model::TypeId type);
    // The global element names whose local name another global element shares.
    const decode::NameSet& ambiguous_globals(const model::Schemas& schemas);

private:
    LazyPerType<TypeShape> by_type_;
    std::optional<decode::NameSet> ambiguous_globals_;
};

}  // namespace velmor::python
