// The decode shapes of one set's types with their keys as interned str, and the rule of the
// root's key, kept with the SchemaSet: each depends on the set alone, so the first decode call
// that needs one makes it and every later call reuses it.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "instance/decode_shape.hpp"
#include "model/model.hpp"
#include "python/ref.hpp"

namespace velmor::python {

struct TypeShape {
    std::unique_ptr<decode::TypeShape> core;
    std::vector<Ref> keys;  // interned str, one per key of `core`
};

// By type id (an element without a type, which lax decoding keeps, has the unresolved id). Used
// only with the interpreter lock held, which making a shape may give up for a moment: a shape is
// stored only if no other thread stored one meanwhile, so a shape handed out stays until the set
// goes.
class DecodeShapes {
public:
    explicit DecodeShapes(std::size_t types) : by_type_(types) {}
    // Null with the Python error set.
    const TypeShape* get(const model::Schemas& schemas, model::TypeId type);
    // The global element names whose local name another global element shares.
    const decode::NameSet& ambiguous_globals(const model::Schemas& schemas);

private:
    std::vector<std::unique_ptr<TypeShape>> by_type_;
    std::unordered_map<model::TypeId, std::unique_ptr<TypeShape>> other_;
    std::optional<decode::NameSet> ambiguous_globals_;
};

}  // namespace velmor::python
