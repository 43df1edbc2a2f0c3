// Counts the heap allocations of a benchmark executable by replacing the global operator new.
// Include it from exactly one source file of an executable: the replacements are definitions.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace velmor::bench {
inline std::atomic<std::size_t> g_allocations{0};
}  // namespace velmor::bench

void* operator new(std::size_t size) {
    velmor::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacement new allocates with malloc, so free is the matching release; GCC sees only the
// names and warns of a mismatch once these definitions are inlined into their callers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
