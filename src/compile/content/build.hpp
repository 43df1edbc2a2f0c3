// The content models of all types, with the Unique Particle Attribution check over them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/diagnostics.hpp"
#include "compile/support/budget.hpp"
#include "model/model.hpp"

namespace velmor::content {

struct Built {
    std::vector<std::optional<Content>> content;  // one entry per type, in id order
    std::vector<diagnostics::Diagnostic> diagnostics;
    // The entries the construction of every model copied or linked, for the tests that bound
    // what a build does once the budget is spent.
    std::uint64_t work = 0;
};

inline constexpr std::uint64_t kUnlimitedWork = ~std::uint64_t{0};

// Once the build budget is spent, a type's own model is built only while it takes no more than
// this many entries; one that needs more is left without content, as one scattered past the
// allowance is. The set has an error by then: what remains of the build takes time linear in
// the types, not types times the largest model (hundreds of types sharing one large model).
inline constexpr std::uint64_t kPastBudgetWork = std::uint64_t{1} << 18;

// The particles that make up a type's element content, base-most first: an extension adds its
// own particle after its base's, a restriction stands alone.
std::vector<model::ParticleId> effective_particles(const model::Schemas& schemas, model::TypeId type);

// The same for many types of one set: each link of the extension chains is followed once in all,
// where a call of effective_particles per type would walk the whole type table every time.
class EffectiveParticles {
public:
    explicit EffectiveParticles(const model::Schemas& schemas);
    ~EffectiveParticles();
    std::vector<model::ParticleId> of(model::TypeId type);

private:
    struct Memo;
    std::unique_ptr<Memo> memo_;
};

// Over the assembled set, whose content table is still empty and whose substitution groups are
// closed. Every complex type gets a Content, a simple type none. The positions a type copies from
// the particles of its extension chain are spent from `budget`; past it a type's content is
// built from its own particle alone, within kPastBudgetWork.
Built build_all(const model::Schemas& schemas, bool lax, load::Version version, compile::Budget& budget);

// A particle is unrolled into at most this many copies of its term; one that needs more is
// counted instead.
inline constexpr std::uint32_t kMaxCopies = 64;

// One type's content, built alone with a copy cap of `max_copies`: the same particle can be
// built both unrolled and counted, so that tests can set the two side by side.
Content build_content_of(const model::Schemas& schemas, model::TypeId type, load::Version version,
                         std::uint32_t max_copies = kMaxCopies);

// Unique Particle Attribution over every built model, in type order; the findings are appended
// to `built.diagnostics`.
void check_all(const model::Schemas& schemas, Built& built, bool lax, load::Version version);

}  // namespace velmor::content
