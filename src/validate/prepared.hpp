// The prepared types of one compiled set, shared by all its value validators. Each slot is
// filled the first time its type is asked for, after the slots of its simple bases, from whose
// facts it is built; two threads that race build the same facts and one copy is kept.
// Internal to the validator.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "validate/validate.hpp"

namespace velmor::validate {

class PreparedSet {
public:
    explicit PreparedSet(const model::Schemas& schemas);
    ~PreparedSet();
    PreparedSet(const PreparedSet&) = delete;
    PreparedSet& operator=(const PreparedSet&) = delete;

    // The shared set for `schemas`, made on the first request.
    static std::shared_ptr<const PreparedSet> for_schemas(
        const std::shared_ptr<const model::Schemas>& schemas);

    // Null for a complex type and an id outside the set.
    const Prepared* get(model::TypeId type) const;
    const std::vector<std::pair<model::TypeId, regex::PatternError>>& pattern_errors() const;
    // Whether no list or union cycle can be reached from the type through item and member
    // types. Such a type validates a text the same way wherever it is met, at a given depth.
    bool reaches_no_cycle(model::TypeId type) const;

private:
    // Prepares the type and the simple bases above it that are not prepared yet.
    const Prepared* prepare_chain(model::TypeId type) const;
    // Fills the slot unless another thread did; returns what the slot holds.
    const Prepared* publish(model::TypeId type, const Prepared* made) const;

    const model::Schemas& schemas_;
    std::size_t size_;
    std::unique_ptr<std::atomic<const Prepared*>[]> slots_;
    enum : std::uint8_t { kUnknown, kAcyclic, kCyclic };
    std::unique_ptr<std::atomic<std::uint8_t>[]> cycle_status_;
    mutable std::once_flag pattern_errors_once_;
    mutable std::vector<std::pair<model::TypeId, regex::PatternError>> pattern_errors_;
};

}  // namespace velmor::validate
