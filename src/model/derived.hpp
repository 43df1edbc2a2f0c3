// Read-only data that the layers above derive from one compiled set to speed their hot paths
// (the prepared simple types, the content indexes, the derivation index, the ID roles and
// element-start facts of the types, the plans of the identity constraints). It is built once on
// first use, shared by every thread, and freed with the set it derives from: a dropped set leaves
// nothing behind.
// Never persisted, never compared; a copy or a moved-to set starts without any.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velmor::model {

enum class DerivedKind : std::uint8_t {
    PreparedTypes, ContentIndexes, DerivationIndex, IdRoles, TypeFacts, IdentityPlans
};
inline constexpr std::size_t kDerivedKinds = 6;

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

    // The data of `kind`, made by `make()` (which returns a std::unique_ptr<T>) on the first
    // request; every later request gets the same object. Each kind is filled on its own: a
    // slow fill of one kind holds up only the threads that want that kind, and a fill that
    // throws leaves its kind empty for the next request to try again.
    template <class T, class Make>
    const T& get(DerivedKind kind, Make make) const {
        Slot& slot = slots_[static_cast<std::size_t>(kind)];
        if (const void* ready = slot.ready.load(std::memory_order_acquire)) return *static_cast<const T*>(ready);
        const std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.value) {
            slot.value = std::shared_ptr<const T>(make());
            slot.ready.store(slot.value.get(), std::memory_order_release);
        }
        return *static_cast<const T*>(slot.value.get());
    }

private:
    struct Slot {
        std::mutex mutex;
        // Set once the value is in place, so a reader after the fill takes no lock.
        std::atomic<const void*> ready{nullptr};
        std::shared_ptr<const void> value;
    };

    // Only ever called while the set is being replaced, when no reader can be inside get().
    void clear() {
        for (Slot& slot : slots_) {
            const std::lock_guard<std::mutex> lock(slot.mutex);
            slot.ready.store(nullptr, std::memory_order_relaxed);
            slot.value.reset();
        }
    }

    mutable std::array<Slot, kDerivedKinds> slots_;
};

}  // namespace velmor::model
