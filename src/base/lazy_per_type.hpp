// One value per type of a compiled set, each made the first time it is asked for and read
// without a lock afterwards, by whichever threads hold the set. Every slot is published the same
// way: its state byte is stored with release once the value is in place and read with acquire,
// so a thread that sees a slot filled sees the whole value. A slot is filled once, by the one
// thread that claims it; a thread asking for that slot meanwhile waits for that fill only, so a
// slow value never holds up another slot.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace velmor {

template <class T>
class LazyPerType {
public:
    explicit LazyPerType(std::size_t size) : size_(size), slots_(std::make_unique<Slot[]>(size)) {}
    LazyPerType(const LazyPerType&) = delete;
    LazyPerType& operator=(const LazyPerType&) = delete;

    std::size_t size() const { return size_; }

    // The value of slot `i` once filled; null while it is not, and for `i` outside the table.
    const T* find(std::size_t i) const {
        if (i >= size_) return nullptr;
        const Slot& slot = slots_[i];
        return slot.state.load(std::memory_order_acquire) == kFilled ? &slot.value : nullptr;
    }

    // The value of slot `i`, filled first with what `make()` gives (a std::optional<T>) unless
    // the slot is filled already. Null for `i` outside the table, and when `make` gives nothing
    // or throws: the slot then stays empty, for the next caller to fill. A caller that finds
    // another thread filling the slot waits for it, asking `keep_waiting()` between pauses that
    // grow to a millisecond, and gets null as soon as that says no.
    template <class Make, class KeepWaiting>
    const T* fill(std::size_t i, Make&& make, KeepWaiting&& keep_waiting) const {
        if (i >= size_) return nullptr;
        Slot& slot = slots_[i];
        std::chrono::microseconds pause{1};
        for (;;) {
            std::uint8_t state = slot.state.load(std::memory_order_acquire);
            if (state == kFilled) return &slot.value;
            if (state == kFilling) {
                if (!keep_waiting()) return nullptr;
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::microseconds{1000});
                continue;
            }
            if (!slot.state.compare_exchange_weak(state, kFilling, std::memory_order_acquire)) continue;
            Claim claim{slot.state};
            std::optional<T> made = make();
            if (!made) return nullptr;
            slot.value = std::move(*made);
            claim.filled = true;
            slot.state.store(kFilled, std::memory_order_release);
            return &slot.value;
        }
    }

    // The same, waiting for another thread's fill as long as it takes.
    template <class Make>
    const T* fill(std::size_t i, Make&& make) const {
        return fill(i, std::forward<Make>(make), [] { return true; });
    }

private:
    enum : std::uint8_t { kEmpty, kFilling, kFilled };
    struct Slot {
        std::atomic<std::uint8_t> state{kEmpty};
        T value{};
    };
    // Gives a claimed slot back unless it was filled.
    struct Claim {
        std::atomic<std::uint8_t>& state;
        bool filled = false;
        ~Claim() {
            if (!filled) state.store(kEmpty, std::memory_order_release);
        }
    };

    std::size_t size_;
    std::unique_ptr<Slot[]> slots_;
};

}  // namespace velmor
