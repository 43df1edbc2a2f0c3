// Steps a content matcher took from a single automaton position (or from the start), by the
// child's name. Documents repeat their shapes, so the same few steps come again element after
// element; a remembered one costs a hash and a comparison instead of a walk of the candidate
// lists. Owned by whoever drives the matchers of one document on one thread and shared by them:
// a key names the content's index and the list stepped from, so matchers of different contents
// and depths never mix their steps. A fixed number of slots, overwritten on collision: it holds
// what was seen last and never grows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "model/ids.hpp"

namespace velmor::content {

class ContentIndex;

class StepCache {
public:
    struct Step {
        std::uint32_t to;  // the one position reached
        std::optional<model::ElementId> element;
        std::uint8_t wildcard_process;
    };

    const Step* find(const ContentIndex* index, std::uint32_t list, std::uint32_t namespace_key,
                     std::uint32_t local) const {
        if (!slots_) return nullptr;
        const Slot& slot = (*slots_)[slot_of(index, list, namespace_key, local)];
        if (slot.index != index || slot.list != list || slot.namespace_key != namespace_key || slot.local != local) {
            return nullptr;
        }
        return &slot.step;
    }

    void remember(const ContentIndex* index, std::uint32_t list, std::uint32_t namespace_key, std::uint32_t local,
                  const Step& step) {
        if (!slots_) slots_ = std::make_unique<std::array<Slot, kSlots>>();
        (*slots_)[slot_of(index, list, namespace_key, local)] = Slot{index, list, namespace_key, local, step};
    }

private:
    static constexpr std::size_t kSlots = 1024;
    struct Slot {
        const ContentIndex* index = nullptr;
        std::uint32_t list = 0;
        std::uint32_t namespace_key = 0;
        std::uint32_t local = 0;
        Step step{};
    };
    // Keys are ids the set handed out, not text a document chose, and a collision only costs a
    // walk: a plain multiplicative mix will do.
    static std::size_t slot_of(const ContentIndex* index, std::uint32_t list, std::uint32_t namespace_key,
                               std::uint32_t local) {
        std::uint64_t h = (reinterpret_cast<std::uintptr_t>(index) >> 4) * 0x9E3779B97F4A7C15ULL;
        h ^= ((std::uint64_t{list} << 32) | local) * 0xC2B2AE3D27D4EB4FULL;
        h ^= std::uint64_t{namespace_key} * 0x165667B19E3779F9ULL;
        return static_cast<std::size_t>(h >> 54) & (kSlots - 1);
    }
    std::unique_ptr<std::array<Slot, kSlots>> slots_;
};

}  // namespace velmor::content
