// Hash maps and sets that iterate in insertion order. Every map or set the byte form writes is
// one of these, so a set read back from bytes writes the same bytes again.
//
// The values live in a vector rather than the library's default deque: an empty deque allocates
// its block map when it is made and again when it is moved from, and every schema set holds
// about a dozen of these maps, most of them empty or small, so each build paid some forty
// allocations for nothing. Like an iterator, a reference to a value does not survive an
// insertion into the same map.
#pragma once

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmor {

template <class Key, class Value, class Hash = std::hash<Key>>
using OrderedMap = tsl::ordered_map<Key, Value, Hash, std::equal_to<Key>, std::allocator<std::pair<Key, Value>>,
                                    std::vector<std::pair<Key, Value>>>;

template <class Key, class Hash = std::hash<Key>>
using OrderedSet = tsl::ordered_set<Key, Hash, std::equal_to<Key>, std::allocator<Key>, std::vector<Key>>;

}  // namespace velmor
