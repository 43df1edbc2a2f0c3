// Unique Particle Attribution: two different particles of one content model must never both be
// able to take the same child. The pieces a finding is made of, exposed for the tests; the whole
// check over a built table is `content::check_all` (compile/content/build.hpp).
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::content {

// Why two positions compete. Variant order is the order of the kinds, not to be reordered.
struct Overlap {
    // Both are element positions and can match this name.
    struct SameName {
        names::QName name;
        friend bool operator==(const SameName&, const SameName&) = default;
    };
    // One is an element position, the other a wildcard that admits this element name.
    struct ElementWildcard {
        names::QName name;
        friend bool operator==(const ElementWildcard&, const ElementWildcard&) = default;
    };
    // Two wildcards whose namespace constraints share a namespace.
    struct TwoWildcards {
        friend bool operator==(const TwoWildcards&, const TwoWildcards&) = default;
    };
    std::variant<SameName, ElementWildcard, TwoWildcards> value;
    friend bool operator==(const Overlap&, const Overlap&) = default;
};

// A position or an all member as the check sees it. `elements` is empty for a wildcard.
struct Competitor {
    model::ParticleId particle;
    bool wildcard = false;
    const std::vector<model::ElementId>* elements = nullptr;

    static Competitor of(const Position& p);
    static Competitor of(const AllMember& m);
};

// Whether some namespace passes both constraints; notQName and the ##defined flags are not
// consulted.
bool namespaces_overlap(const model::NamespaceConstraint& a, const model::NamespaceConstraint& b);

std::optional<Overlap> overlap(const model::Schemas& schemas, const Competitor& a, const Competitor& b,
                               const OrderedSet<names::QName>& named_elements);

// The XSD1304 finding for particles `a` ("one candidate") and `b` ("the other") of `type`.
diagnostics::Diagnostic upa_diagnostic(const model::Schemas& schemas, const model::TypeDefinition& type,
                                       model::ParticleId a, model::ParticleId b, const Overlap& overlap,
                                       bool approximate, bool lax);

// Findings kept per type; the rest are counted in the last one's help.
inline constexpr std::size_t kMaxFindingsPerType = 100;

}  // namespace velmor::content
