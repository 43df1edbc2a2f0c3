#include "parse_memo.hpp"

#include "hash.hpp"

namespace velmor::load {

std::shared_ptr<PreparedDocument> ParseMemo::get(std::string_view uri, std::string_view input, bool bytes) {
    const std::uint64_t key = hash_mix(hash_mix(hash_bytes(uri), hash_bytes(input)), bytes ? 1 : 0);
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
