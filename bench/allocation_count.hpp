// Counts the heap allocations of a benchmark executable by replacing the global operator new,
// and the bytes they hold (live and at the peak, as the allocator sized them). Include it from
// exactly one source file of an executable: the replacements are definitions.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace velmor::bench {
inline std::atomic<std::size_t> g_allocations{0};
inline std::atomic<std::size_t> g_live_bytes{0};
inline std::atomic<std::size_t> g_peak_bytes{0};

// Starts a new peak from the bytes live now.
inline void reset_peak() { g_peak_bytes.store(g_live_bytes.load()); }
}  // namespace velmor::bench

void* operator new(std::size_t size) {
    velmor::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t live =
        velmor::bench::g_live_bytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
        malloc_usable_size(p);
    std::size_t peak = velmor::bench::g_peak_bytes.load(std::memory_order_relaxed);
    while (live > peak &&
           !velmor::bench::g_peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}
// The replacement new allocates with malloc, so free is the matching release; GCC sees only the
// names and warns of a mismatch once these definitions are inlined into their callers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    velmor::bench::g_live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
