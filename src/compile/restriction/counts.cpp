#include "compile/restriction/counts.hpp"

#include <algorithm>
#include <variant>

namespace velmor::restriction {

namespace {

// Far beyond any count a document can show, and small enough that a sum of two stays exact.
constexpr std::uint64_t kCap = std::uint64_t{1} << 62;

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kCap); }

std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kCap / b ? kCap : std::min(a * b, kCap);
}

// The count of content matched `range` times over.
Count repeated(const Count& once, const Range& range) {
    const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&range.max.value);
    if (bounded && bounded->value == 0) return Count{0, 0};
    Count out{mul(once.least, range.min), std::nullopt};
    if (once.most && *once.most == 0) {
        out.most = 0;
    } else if (once.most && bounded) {
        out.most = mul(*once.most, bounded->value);
    }
    return out;
}

}  // namespace

Counts::Counts(const model::Schemas& schemas)
    : schemas_(schemas),
      state_(schemas.particles.size(), kUnknown),
      known_(schemas.particles.size()),
      open_(schemas.model_groups.size()) {}

std::optional<Count> Counts::of(model::ParticleId particle) { return this->particle(particle, 0); }

std::optional<Count> Counts::of(const Members& members) {
    const model::ModelGroup group{members.compositor, members.particles};
    const std::optional<Count> once = this->group(group, 0);
    if (!once) return std::nullopt;
    return repeated(*once, members.range);
}

std::optional<Count> Counts::particle(model::ParticleId id, unsigned depth) {
    if (!schemas_.particles.contains(id)) return std::nullopt;
    if (state_[id.value] == kKnown) return known_[id.value];
    if (state_[id.value] == kUntold || depth > kMaxDepth) return std::nullopt;

    const model::Particle& p = schemas_.particles[id];
    std::optional<Count> once;
    bool cycle = false;
    if (std::holds_alternative<model::Term::Element>(p.term.value) ||
        std::holds_alternative<model::Term::Wildcard>(p.term.value)) {
        once = Count{1, 1};
    } else if (const auto* g = std::get_if<model::Term::Group>(&p.term.value)) {
        once = group(g->group, depth + 1);
    } else if (const auto* ref = std::get_if<model::Term::GroupRef>(&p.term.value)) {
        if (schemas_.model_groups.contains(ref->group)) {
            if (open_.insert(ref->group)) {
                once = group(schemas_.model_groups[ref->group].group, depth + 1);
                open_.erase(ref->group);
            } else {
                cycle = true;
            }
        }
    }
    if (!once) {
        // Only what fails for itself is remembered: a cycle or the depth seen from one path may
        // not be met from another.
        if (!cycle && depth <= kMaxDepth) state_[id.value] = kUntold;
        return std::nullopt;
    }
    const Count out = repeated(*once, Range::of(p));
    state_[id.value] = kKnown;
    known_[id.value] = out;
    return out;
}

std::optional<Count> Counts::group(const model::ModelGroup& group, unsigned depth) {
    const bool choice = group.compositor == model::Compositor::Choice;
    if (choice && group.particles.empty()) return std::nullopt;
    Count out{choice ? kCap : 0, 0};
    for (const model::ParticleId member : group.particles) {
        const std::optional<Count> c = particle(member, depth);
        if (!c) return std::nullopt;
        if (choice) {
            out.least = std::min(out.least, c->least);
            out.most = out.most && c->most ? std::optional<std::uint64_t>(std::max(*out.most, *c->most)) : std::nullopt;
        } else {
            out.least = add(out.least, c->least);
            out.most = out.most && c->most ? std::optional<std::uint64_t>(add(*out.most, *c->most)) : std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> count_outside(const Count& derived, const Count& base) {
    if (base.most && (!derived.most || *derived.most > *base.most)) {
        const std::string most = derived.most ? std::to_string(*derived.most) : std::string("any number of");
        return "it admits " + most + " elements where its base admits at most " + std::to_string(*base.most);
    }
    if (derived.least < base.least) {
        return "it admits as few as " + std::to_string(derived.least) + " elements where its base needs " +
               std::to_string(base.least);
    }
    return std::nullopt;
}

}  // namespace velmor::restriction
