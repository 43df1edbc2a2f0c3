// Read-only data that the layers above derive from one compiled set to speed their hot paths
// (the prepared simple types, the content indexes, the derivation index, the ID roles and
// element-start facts of the types, the plans of the identity constraints). It is built once on
// first use, shared by every thread, and freed with the set it derives from: a dropped set leaves
// nothing behind.
// Never persisted, never compared; a copy or a moved-to set starts without any.
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/internal_error.hpp"

namespace velmor::model {

enum class DerivedKind : std::uint8_t {
    PreparedTypes, ContentIndexes, DerivationIndex, IdRoles, TypeFacts, IdentityPlans
};
inline constexpr std::size_t kDerivedKinds = 6;

template <class T>
concept DerivedType = requires {
    { T::kDerivedKind } -> std::convertible_to<DerivedKind>;
};

class DerivedData {
public:
    DerivedData() = default;
    DerivedData(const DerivedData&) {}
    DerivedData(DerivedData&&) noexcept {}
    // What was derived belongs to the old contents.
    DerivedData& operator=(const DerivedData&) {
        clear();
        return *this;
    }
    DerivedData& operator=(DerivedData&&) noexcept {
        clear();
        return *this;
    }

    // The set's `T`, made by `make()` (which returns a std::unique_ptr<T>) on the first
    // request; every later request gets the same object. A type kept here names its slot as
    // `static constexpr DerivedKind kDerivedKind`, so a caller never picks a slot apart from the
    // type it reads out of it; a second type naming a slot already in use is refused, not misread.
    // Each kind is filled on its own: a slow fill of one kind holds up only the threads that want
    // that kind, and a fill that throws leaves its kind empty for the next request to try again.
    template <DerivedType T, class Make>
    const T& get(Make make) const {
        Slot& slot = slots_[static_cast<std::size_t>(T::kDerivedKind)];
        if (const void* ready = slot.ready.load(std::memory_order_acquire)) return checked<T>(slot, ready);
        const std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.value) {
            std::shared_ptr<const T> made(make());
            slot.tag = tag_of<T>();
            slot.value = std::move(made);
            slot.ready.store(slot.value.get(), std::memory_order_release);
        }
        return checked<T>(slot, slot.value.get());
    }

private:
    // One address per type kept, to tell the types apart without run-time type information.
    template <class T>
    static const void* tag_of() {
        static const char tag = 0;
        return &tag;
    }

    struct Slot {
        std::mutex mutex;
        const void* tag = nullptr;  // the kept type's tag_of, set before `ready`
        // Set once the value is in place, so a reader after the fill takes no lock.
        std::atomic<const void*> ready{nullptr};
        std::shared_ptr<const void> value;
    };

    template <class T>
    static const T& checked(const Slot& slot, const void* value) {
        if (slot.tag != tag_of<T>()) throw InternalError("model: two kinds of derived data share one slot");
        return *static_cast<const T*>(value);
    }

    // Only ever called while the set is being replaced, when no reader can be inside get().
    void clear() {
        for (Slot& slot : slots_) {
            const std::lock_guard<std::mutex> lock(slot.mutex);
            slot.ready.store(nullptr, std::memory_order_relaxed);
            slot.value.reset();
            slot.tag = nullptr;
        }
    }

    mutable std::array<Slot, kDerivedKinds> slots_;
};

}  // namespace velmor::model
