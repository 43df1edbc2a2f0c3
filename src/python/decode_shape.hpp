// What decoding into plain data needs of one type: for each child name, the dict key and
// whether the schema lets that child repeat; for each attribute-use name, its "@" key. Keys are
// local names, spelled in Clark notation only where two names of the type share a local name.
// A shape is built once per type per decode call and shared by every element of that type.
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

}  // namespace velmor::python
