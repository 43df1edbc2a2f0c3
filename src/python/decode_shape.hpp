// What decoding into plain data needs of one type: for each child name, the dict key and
// whether the schema lets that child repeat; for each attribute-use name, its "@" key. Keys are
// local names, spelled in Clark notation only where two names of the type share a local name.
// A shape depends on the set alone: it is built once per type, the first time a decode call meets
// the type, and kept with the SchemaSet for every later call.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/names.hpp"
#include "model/model.hpp"
#include "python/ref.hpp"

namespace velmor::python {

using NameSet = std::unordered_set<names::QName, names::QNameHash>;

struct ChildKey {
    Ref key;  // interned str
    bool repeats = false;
};

struct TypeShape {
    std::unordered_map<names::QName, ChildKey, names::QNameHash> children;
    std::vector<names::QName> repeating;  // child names that repeat, in the children's order
    std::vector<PyObject*> repeating_keys;  // their keys, borrowed from `children`
    NameSet ambiguous_children;
    NameSet ambiguous_attributes;
    std::unordered_map<names::QName, Ref, names::QNameHash> attribute_keys;  // "@" included
};

// The names of `names` that share their local name with a name of another namespace (no
// namespace counting as one of its own).
NameSet ambiguous_names(std::span<const names::QName> names);
// Clark text when `name` is in `ambiguous`, else its local name.
std::string decoded_key(const model::Schemas& schemas, const names::QName& name, const NameSet& ambiguous);

// Null with the Python error set when a key cannot be made.
std::unique_ptr<TypeShape> shape_of(const model::Schemas& schemas, model::TypeId type);

// The shapes of one set's types, by type id (an element without a type, which lax decoding
// keeps, has the unresolved id). Used only with the interpreter lock held, which making a
// shape may give up for a moment: a shape is stored only if no other thread stored one
// meanwhile, so a shape handed out stays until the set goes.
class DecodeShapes {
public:
    explicit DecodeShapes(std::size_t types) : by_type_(types) {}
    // Null with the Python error set.
    const TypeShape* get(const model::Schemas& schemas, model::TypeId type);

private:
    std::vector<std::unique_ptr<TypeShape>> by_type_;
    std::unordered_map<model::TypeId, std::unique_ptr<TypeShape>> other_;
};

}  // namespace velmor::python
