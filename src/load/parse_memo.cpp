#include "load/parse_memo.hpp"

#include "base/hash.hpp"

namespace velmor::load {

namespace {

// A hash of the size, both ends and evenly spaced samples of `input`: equal inputs hash alike,
// and the full comparison that follows decides. Hashing all of a shared document of megabytes
// at each of its many loads cost more than the comparison.
std::uint64_t sampled_hash(std::string_view input) {
    constexpr std::size_t kEnd = 4096;
    constexpr std::size_t kSamples = 64;
    constexpr std::size_t kSample = 64;
    if (input.size() <= 2 * kEnd + kSamples * kSample) return hash_bytes(input);
    std::uint64_t h = hash_mix(input.size(), hash_bytes(input.substr(0, kEnd)));
    h = hash_mix(h, hash_bytes(input.substr(input.size() - kEnd)));
    const std::size_t stride = (input.size() - 2 * kEnd) / kSamples;
    for (std::size_t k = 0; k < kSamples; ++k) {
        h = hash_mix(h, hash_bytes(input.substr(kEnd + k * stride, kSample)));
    }
    return h;
}

}  // namespace

std::shared_ptr<PreparedDocument> ParseMemo::get(std::string_view uri, std::string_view input, bool bytes) {
    const std::uint64_t key = hash_mix(hash_mix(hash_bytes(uri), sampled_hash(input)), bytes ? 1 : 0);
    auto& bucket = entries_[key];
    for (const auto& entry : bucket) {
        if (entry->bytes == bytes && entry->uri == uri && entry->input == input) return entry;
    }
    auto entry = std::make_shared<PreparedDocument>();
    entry->uri = std::string(uri);
    entry->input = std::string(input);
    entry->bytes = bytes;
    if (retained_ + input.size() <= kParseMemoBudget) {
        retained_ += input.size();
        bucket.push_back(entry);
    } else if (bucket.empty()) {
        entries_.erase(key);
    }
    return entry;
}

}  // namespace velmor::load
