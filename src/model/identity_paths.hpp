// The restricted path language of identity-constraint selectors and fields: parsing a path
// text into identity::Paths (the loader does it while it reads a constraint), and matching the
// parsed paths against the names of the elements below a selected element (the instance
// validator does it while it evaluates the constraint).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "model/identity_records.hpp"
#include "base/names.hpp"

namespace velmor::identity {

// How the parser resolves prefixes and interns local names.
class PathNames {
public:
    virtual ~PathNames() = default;
    // The namespace bound to `prefix`; absent when nothing binds it.
    virtual std::optional<names::Namespace> namespace_(std::string_view prefix) = 0;
    virtual std::uint32_t intern(std::string_view local) = 0;
    // The namespace of an unprefixed element name test (XSD 1.1 `xpathDefaultNamespace`);
    // absent: no namespace.
    virtual std::optional<names::Namespace> unprefixed_element() { return std::nullopt; }
};

// The paths of a selector (`field` false) or a field (`field` true), or the text of the first
// error met.
std::variant<Paths, std::string> parse(std::string_view text, bool field, PathNames& names);

// One element or attribute name test: `*`, `name`, `prefix:name` or `prefix:*`.
// Only an element's unprefixed name (`element`) takes the default of `names`.
std::variant<Step, std::string> name_test(std::string_view text, PathNames& names, bool element = false);

// Whether the element steps of `path` match `names`, the names of the elements from the
// context element's child down to the element examined (empty for the context element).
bool matches(const Path& path, std::span<const names::QName> names);

// Whether a selector selects the element that `names` lead to.
bool selects(const Paths& paths, std::span<const names::QName> names);

// The attribute test of the first path of a field that has one and matches `names`: absent
// when none does; present and empty for `@*`.
std::optional<std::optional<names::QName>> attribute_for(const Paths& paths,
                                                         std::span<const names::QName> names);

}  // namespace velmor::identity
