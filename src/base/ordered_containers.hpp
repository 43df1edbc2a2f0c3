// Hash maps and sets that iterate in insertion order. Every map or set the byte form writes is
// one of these, so a set read back from bytes writes the same bytes again.
#pragma once

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <functional>

namespace velmor {

template <class Key, class Value, class Hash = std::hash<Key>>
using OrderedMap = tsl::ordered_map<Key, Value, Hash>;

template <class Key, class Hash = std::hash<Key>>
using OrderedSet = tsl::ordered_set<Key, Hash>;

}  // namespace velmor
