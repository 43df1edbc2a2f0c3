// What the passes that copy inherited content may build in all. Expanding attribute groups,
// merging them into types, inheriting attribute uses, wildcards and content-model positions along
// a base chain and closing substitution groups each copy what comes before a link into the link, so a chain of N groups,
// types or heads asks for N * N / 2 entries: a few hundred kilobytes of schema could ask for
// gigabytes. Those passes spend from one budget before they build, and once it runs out they
// leave every further component with its own content (a content model only where that is small)
// and the build has one error saying so. The walks of the restriction check that compare two
// contents pay each pair of states they meet from what is left, and past it decide nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/diagnostics.hpp"

namespace velmor::compile {

// Entries (attribute uses, namespace and name entries of wildcards, substitution-group members,
// each counted once whether kept or dropped) one compilation may copy. An attribute use takes
// 56 bytes, the largest of these, and every list the passes copy is sized once to what it holds
// (one grown by appending would keep up to as much again in spare room), so this caps those
// lists near 560 MB; a whole build at the edge peaks there too. Real schema sets stay below a
// hundredth of it.
inline constexpr std::uint64_t kEntryBudget = 10'000'000;

class Budget {
public:
    // The diagnostic of the first refusal goes to `out`.
    explicit Budget(diagnostics::Diagnostics& out, std::uint64_t limit = kEntryBudget)
        : out_(out), limit_(limit) {}

    // Takes `entries` from what is left. A request that does not fit is refused, and so is every
    // later one: a component is built whole or not at all, and the components after it are left
    // alone even when a smaller one would still fit, so what got built does not depend on sizes.
    // The first refusal appends the error; `where()` gives what it names (for example
    // "type `{a}T`") and its span, and is called only then.
    template <class Where>
    bool spend(std::uint64_t entries, Where&& where) {
        if (!exhausted_ && entries <= limit_ - spent_) {
            spent_ += entries;
            return true;
        }
        if (!exhausted_) {
            exhausted_ = true;
            const auto [what, span] = where();
            report(what, span);
        }
        return false;
    }
    // Takes `entries` for work that may stop short and say so itself, as a walk comparing two
    // contents leaves its answer open: a request that does not fit is refused without the
    // error. Such work comes after every pass that builds, which it would leave nothing.
    bool spend_quietly(std::uint64_t entries) {
        if (exhausted_ || entries > limit_ - spent_) return false;
        spent_ += entries;
        return true;
    }
    bool exhausted() const { return exhausted_; }
    std::uint64_t spent() const { return spent_; }
    std::uint64_t limit() const { return limit_; }

private:
    void report(std::string_view what, const diagnostics::Span& span);

    diagnostics::Diagnostics& out_;
    std::uint64_t limit_;
    std::uint64_t spent_ = 0;
    bool exhausted_ = false;
};

}  // namespace velmor::compile
