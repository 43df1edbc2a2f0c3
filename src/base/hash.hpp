// A fast non-cryptographic hash for names, ids and short texts. Every in-memory index of the
// core uses it; nothing persisted or shown depends on its values. It is keyed with a per-process
// seed: the indexes are filled from untrusted bytes (a serialised schema set), and an unkeyed
// hash would let such bytes pile every key into a few buckets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>

namespace velmor {

inline std::uint64_t hash_seed() {
    static const std::uint64_t seed = [] {
        std::uint64_t value = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            // No entropy source: the clock alone still differs between processes.
        }
        return value;
    }();
    return seed;
}

inline std::uint64_t hash_mix(std::uint64_t a, std::uint64_t b) {
    unsigned __int128 product = static_cast<unsigned __int128>(a ^ 0xa0761d6478bd642fULL ^ hash_seed()) *
                                (b ^ 0xe7037ed1a0b428dbULL);
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t hash_bytes(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = 0x8ebc6af09c88c6e3ULL ^ n;
    while (n >= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        h = hash_mix(a ^ h, b ^ 0x589965cc75374cc3ULL);
        p += 16;
        n -= 16;
    }
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        a = lo;
        b = hi;
    } else if (n > 0) {
        a = (static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
            (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n >> 1])) << 8) |
            static_cast<unsigned char>(p[n - 1]);
    }
    return hash_mix(a ^ h, b ^ 0x1d8e4e27c47d124fULL);
}

inline std::uint64_t hash_u64(std::uint64_t value) { return hash_mix(value, 0x9e3779b97f4a7c15ULL); }

// The hash of a set or map keyed by std::string that is looked up by a view, without a copy
// (with std::equal_to<> as its equality).
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace velmor
