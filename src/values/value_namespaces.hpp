// The namespace lookup that QName and NOTATION values are read with, and the context every
// lexical parse takes. The instance validator implements `Namespaces` over its scope stack;
// the two implementations here serve schema literals and callers that pass explicit bindings.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/datatypes.hpp"
#include "model/xsd_version.hpp"

namespace velmor::values {

class Namespaces {
public:
    virtual ~Namespaces() = default;
    // The URI bound to `prefix`; an absent prefix asks for the default namespace. The answer
    // borrows from the implementation and stays valid while it is unchanged.
    virtual std::optional<std::string_view> resolve(std::optional<std::string_view> prefix) const = 0;
};

// Binds nothing, not even "xml": schema literals read without their element's bindings.
class NoNamespaces final : public Namespaces {
public:
    std::optional<std::string_view> resolve(std::optional<std::string_view>) const override {
        return std::nullopt;
    }
};

// An ordered list of (optional prefix, URI) pairs: the first pair with an equal prefix wins,
// an absent prefix matching only a pair without one. An empty URI counts as bound. Borrows the
// pairs, so facet sets and callers keep ownership and nothing is copied per value.
class BindingList final : public Namespaces {
public:
    explicit BindingList(std::span<const datatypes::NamespaceBinding> bindings)
        : bindings_(bindings) {}
    std::optional<std::string_view> resolve(std::optional<std::string_view> prefix) const override;

private:
    std::span<const datatypes::NamespaceBinding> bindings_;
};

struct ParseContext {
    const Namespaces& namespaces;
    load::Version version;
};

}  // namespace velmor::values
