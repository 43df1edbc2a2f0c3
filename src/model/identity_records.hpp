// The parsed selector and field paths of an identity constraint: the alternatives of one path
// text, each a chain of element name tests with an optional final attribute test. The path
// reader builds them, the instance validator evaluates them, the byte form stores them.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "base/names.hpp"

namespace velmor::identity {

// One element name test.
struct Step {
    // `*` when the name is absent, else the expanded name the element must have.
    struct Name {
        std::optional<names::QName> name;
        friend bool operator==(const Name&, const Name&) = default;
    };
    // `prefix:*`: any local name in the namespace bound to the prefix.
    struct Namespace {
        std::optional<names::Namespace> namespace_;
        friend bool operator==(const Namespace&, const Namespace&) = default;
    };
    std::variant<Name, Namespace> value;
    friend bool operator==(const Step&, const Step&) = default;
};

struct Path {
    bool descendant = false;  // began with ".//"
    std::vector<Step> steps;  // "." steps are not kept
    // Absent: no attribute step. Present and empty: `@*`. Present with a name: `@name`, or
    // `@prefix:*` when the local name is `*`.
    std::optional<std::optional<names::QName>> attribute;
    friend bool operator==(const Path&, const Path&) = default;
};

// The alternatives of one selector or field, in written order; empty selects nothing.
using Paths = std::vector<Path>;

}  // namespace velmor::identity
