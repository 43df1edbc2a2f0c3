// SipHash-1-3 under the zero key: the hashes of the value classes (Diagnostic, Span, Document)
// are computed over a byte form of their fields with it, so that they are the same in every
// process (a str's hash is not) and cost no allocation beyond the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmor::python {

class SipHash13 {
public:
    static std::uint64_t of(std::string_view data) {
        std::uint64_t v0 = 0x736f6d6570736575ULL;
        std::uint64_t v1 = 0x646f72616e646f6dULL;
        std::uint64_t v2 = 0x6c7967656e657261ULL;
        std::uint64_t v3 = 0x7465646279746573ULL;
        const std::size_t size = data.size();
        std::size_t pos = 0;
        for (; pos + 8 <= size; pos += 8) {
            const std::uint64_t m = little_endian(data.data() + pos, 8);
            v3 ^= m;
            round(v0, v1, v2, v3);
            v0 ^= m;
        }
        const std::uint64_t last = (static_cast<std::uint64_t>(size) << 56) |
                                   little_endian(data.data() + pos, size - pos);
        v3 ^= last;
        round(v0, v1, v2, v3);
        v0 ^= last;
        v2 ^= 0xff;
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        return v0 ^ v1 ^ v2 ^ v3;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
    static std::uint64_t little_endian(const char* p, std::size_t n) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        return value;
    }
    static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};


}  // namespace velmor::python
