// Follows the element children of one element through its type's compiled content, one child at
// a time: whether each child is allowed there, the declaration or wildcard that took it, and
// whether the content may end. The instance validator keeps one per open element; a type's
// `accepts` steps one over a list of names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "compile/transition_memo.hpp"
#include "model/model.hpp"

namespace velmor::content {

class ContentIndex;

// `wildcard_process()` after an element position or member took the child, or after a refusal.
inline constexpr std::uint8_t kNoWildcard = 255;

class ContentMatcher {
public:
    // Borrows the set, the content and the index; all must outlive the matcher. Without an index
    // every step scans the candidate positions, which gives the same answers more slowly.
    ContentMatcher(const model::Schemas& schemas, const Content& content, const ContentIndex* index = nullptr);

    // Starts afresh on another content of the same set, keeping the buffers' capacity, so that a
    // matcher reused from element to element allocates nothing once warm.
    void reset(const Content& content, const ContentIndex* index = nullptr);

    // A child whose name the set has interned. True when it is allowed at this point.
    bool step(const names::QName& name);
    // A child whose name the set never interned: only wildcards and the open content admit it.
    bool step_foreign(std::optional<std::string_view> namespace_, std::string_view local);

    // Whether the content may end after the children stepped so far (a refusal is not consulted).
    bool model_accepts_end() const;
    // The declaration the content model gives `name`, used for a child a wildcard admitted.
    std::optional<model::ElementId> sibling_declaration(const names::QName& name) const;

    // After an accepted step: the declaration that took it through an element position or
    // member, absent when a wildcard or the open content admitted it. A refusal keeps the value.
    std::optional<model::ElementId> matched_element() const { return matched_element_; }
    // The process contents (Skip 0, Lax 1, Strict 2) of the admitting wildcard, else kNoWildcard.
    std::uint8_t wildcard_process() const { return wildcard_process_; }
    bool started() const { return started_; }
    bool failed() const { return failed_; }
    // The automaton positions reached by the last child the model took, in the order found.
    std::span<const std::uint32_t> current() const { return current_; }
    // One count per member of an all group.
    std::span<const std::uint32_t> counts() const { return counts_; }

private:
    template <class Probe>
    bool step_with(const Probe& probe);
    template <class Probe>
    bool step_positions(const Probe& probe);
    template <class Probe>
    bool step_automaton(const Automaton& automaton, const Probe& probe);
    template <class Probe>
    bool step_indexed(const Probe& probe);
    template <class Probe>
    bool step_all_indexed(const ContentModel::All& all, const Probe& probe);
    template <class Probe>
    bool step_all(const ContentModel::All& all, const Probe& probe);
    template <class Probe>
    bool step_open(const Probe& probe);
    void push_unique(std::uint32_t position);
    bool first_visit(std::uint32_t list);
    // After a walk: the positions reached become current, when there are any.
    bool advance(std::optional<model::ElementId> element, std::optional<std::uint8_t> wildcard);
    void commit(std::optional<model::ElementId> element, std::optional<std::uint8_t> wildcard);

    const model::Schemas* schemas_;
    const Content* content_;
    const ContentIndex* index_;

    std::vector<std::uint32_t> current_;
    std::vector<std::uint32_t> counts_;
    std::optional<model::ElementId> matched_element_;
    bool started_ = false;
    bool failed_ = false;
    // A suffix open content has admitted a child: from then on the model takes nothing more.
    bool suffix_begun_ = false;
    std::uint8_t wildcard_process_ = kNoWildcard;

    // Scratch of one step, kept for its capacity: the positions reached, and the stamps that
    // keep that list free of duplicates once it grows past a few entries.
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t generation_ = 0;
    bool stamping_ = false;
    // The candidate lists already gone through in this step, when several positions are current.
    std::vector<std::uint32_t> lists_;
    std::vector<std::uint32_t> lists_seen_;
    // Steps taken from large position sets, and the memo's state `current_` is known to be.
    TransitionMemo memo_;
    std::optional<std::uint32_t> current_state_;
    std::uint32_t lists_generation_ = 0;
    bool lists_stamping_ = false;
};

}  // namespace velmor::content
