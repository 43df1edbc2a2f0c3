// What the particle restriction check compares and concludes: the outcome of one comparison,
// the occurrence range of a particle, and the members of a particle with where they came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.hpp"

namespace velmor::restriction {

// A comparison accepts, refuses with a reason, or cannot tell; what it cannot tell is let pass,
// so that only what is positively refuted is ever reported.
struct Outcome {
    enum class Kind : std::uint8_t { Accepted, Refused, NotJudged };
    Kind kind = Kind::Accepted;
    std::string reason;  // only when refused
    // When refused: the derived element or wildcard particle that failed and the base's it was
    // compared with, where one comparison of two such particles decided it.
    model::ParticleId derived = model::ParticleId::unresolved();
    model::ParticleId base = model::ParticleId::unresolved();
    // When refused only because `derived` and an alternative before it in a choice both restrict
    // `base`, which 1.0's mapping in order gives to one alternative alone: that alternative.
    model::ParticleId rival = model::ParticleId::unresolved();

    static Outcome accepted() { return {}; }
    static Outcome refused(std::string reason) { return {Kind::Refused, std::move(reason)}; }
    static Outcome not_judged() { return {Kind::NotJudged, {}}; }
    bool is_accepted() const { return kind == Kind::Accepted; }
    bool is_refused() const { return kind == Kind::Refused; }
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// `min_occurs` and `max_occurs` of a particle, or of a group that stands in for one.
struct Range {
    std::uint32_t min = 1;
    model::MaxOccurs max;

    static Range of(const model::Particle& p) { return {p.min_occurs, p.max_occurs}; }
};

// Where a set of members comes from. Two comparisons of members from the same pair of sources
// under the same pair of ranges are the same comparison, whatever particles hold them, so the
// check keys its memo by these.
struct Source {
    enum class Kind : std::uint8_t {
        Definition,  // a named group; `id` is its GroupId
        Inline,      // an inline group; `id` is the ParticleId that holds it
        Single,      // an element or wildcard taken as a group of one; `id` is its ParticleId
        Synthetic,   // a group made up for one comparison alone: never memoised
    };
    Kind kind = Kind::Synthetic;
    std::uint32_t id = 0;
};

struct Members {
    model::Compositor compositor = model::Compositor::Sequence;
    std::vector<model::ParticleId> particles;  // with pointless groups taken away
    Range range;                               // of the particle they came from
    Source source;
};

// A particle whose `maxOccurs` is 0: it stands for no content at all.
bool never_occurs(const model::Particle& p);

// A particle whose `minOccurs` and `maxOccurs` are both 1.
bool exactly_once(const model::Particle& p);

// The kind of a member source a particle has without building its list: none for an element, a
// wildcard or a reference to no group.
std::optional<Source> source_of(const model::Schemas& schemas, model::ParticleId particle);

// The group of a named or inline source.
const model::ModelGroup& group_of(const model::Schemas& schemas, const Source& source);

// Refused when the derived range reaches below or above the base's; `subject` names the particle.
Outcome range_ok(const Range& derived, const Range& base, std::string_view subject);

// "unbounded", or the number.
std::string show_max(const model::MaxOccurs& max);

// "`{}`" around the name in Clark notation.
std::string quoted(const model::Schemas& schemas, const names::QName& name);

// Why a base member that the derived content leaves out cannot be left out.
std::string describe(const model::Schemas& schemas, model::ParticleId member);

}  // namespace velmor::restriction
