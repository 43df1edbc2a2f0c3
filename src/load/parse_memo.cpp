#include "load/parse_memo.hpp"

#include <utility>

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

std::uint64_t key_of(std::string_view uri, std::string_view input, bool bytes) {
    return hash_mix(hash_mix(hash_bytes(uri), sampled_hash(input)), bytes ? 1 : 0);
}

}  // namespace

std::size_t ParseMemo::IdentityHash::operator()(const FileIdentity& id) const {
    return static_cast<std::size_t>(
        hash_mix(hash_mix(hash_mix(id.device, id.inode), id.size), static_cast<std::uint64_t>(id.modified_ns)));
}

std::shared_ptr<PreparedDocument> ParseMemo::lookup(std::uint64_t key, std::string_view uri,
                                                    std::string_view input, bool bytes) const {
    const auto [first, last] = entries_.equal_range(key);
    for (auto at = first; at != last; ++at) {
        const std::shared_ptr<PreparedDocument>& entry = at->second;
        if (entry->bytes == bytes && entry->uri == uri && entry->input == input) return entry;
    }
    return nullptr;
}

std::shared_ptr<PreparedDocument> ParseMemo::add(std::uint64_t key, std::string_view uri, std::string input,
                                                 bool bytes) {
    auto entry = std::make_shared<PreparedDocument>();
    entry->uri = std::string(uri);
    entry->input = std::move(input);
    entry->bytes = bytes;
    if (retained_ + entry->input.size() <= kParseMemoBudget) {
        retained_ += entry->input.size();
        entry->kept = true;
        entries_.emplace(key, entry);
    }
    return entry;
}

std::shared_ptr<PreparedDocument> ParseMemo::get(std::string_view uri, std::string_view input, bool bytes) {
    const std::uint64_t key = key_of(uri, input, bytes);
    if (auto found = lookup(key, uri, input, bytes)) return found;
    return add(key, uri, std::string(input), bytes);
}

std::shared_ptr<PreparedDocument> ParseMemo::take(std::string_view uri, std::string&& input, bool bytes) {
    const std::uint64_t key = key_of(uri, input, bytes);
    if (auto found = lookup(key, uri, input, bytes)) return found;
    return add(key, uri, std::move(input), bytes);
}

std::shared_ptr<PreparedDocument> ParseMemo::find(const FileIdentity& identity, std::string_view uri) const {
    const auto [first, last] = files_.equal_range(identity);
    for (auto at = first; at != last; ++at) {
        if (at->second->uri == uri) return at->second;
    }
    return nullptr;
}

void ParseMemo::remember(const FileIdentity& identity, const std::shared_ptr<PreparedDocument>& entry) {
    if (!entry->kept || find(identity, entry->uri) != nullptr) return;
    files_.emplace(identity, entry);
}

void ParseMemo::keep_tree(PreparedDocument& entry, const std::shared_ptr<const ParsedTree>& tree, bool reusable) {
    if (entry.tree == tree) return;
    if (entry.tree) retained_trees_ -= entry.tree->bytes;
    entry.tree = nullptr;
    if (!entry.kept || !reusable || retained_trees_ + tree->bytes > kParseMemoTreeBudget) return;
    retained_trees_ += tree->bytes;
    entry.tree = tree;
}

}  // namespace velmor::load
