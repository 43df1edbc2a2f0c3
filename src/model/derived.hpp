// Read-only data that the layers above derive from one compiled set to speed their hot paths
// (the prepared simple types, the content indexes, the ID roles and element-start facts of the types). It is built once on first use, shared by
// every thread, and freed with the set it derives from: a dropped set leaves nothing behind.
// Never persisted, never compared; a copy or a moved-to set starts without any.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velmor::model {

enum class DerivedKind : std::uint8_t { PreparedTypes, ContentIndexes, DerivationIndex, IdRoles, TypeFacts };
inline constexpr std::size_t kDerivedKinds = 5;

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
    // request; every later request gets the same object.
    template <class T, class Make>
    const T& get(DerivedKind kind, Make make) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<const void>& slot = slots_[static_cast<std::size_t>(kind)];
        if (!slot) slot = std::shared_ptr<const T>(make());
        return *static_cast<const T*>(slot.get());
    }

private:
    void clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (auto& slot : slots_) slot.reset();
    }

    mutable std::mutex mutex_;
    mutable std::array<std::shared_ptr<const void>, kDerivedKinds> slots_;
};

}  // namespace velmor::model
