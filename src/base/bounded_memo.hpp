// Values kept across builds and shared by every thread, by a text key, bounded by the bytes they
// hold: full, the table starts over. Only what is cheaper to look up than to find again, and
// what stays right to hand out, belongs here.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace velmor {

template <class Value>
class BoundedMemo {
public:
    explicit BoundedMemo(std::uint64_t most_bytes) : most_bytes_(most_bytes) {}

    std::optional<Value> find(const std::string& key) {
        std::lock_guard guard(mutex_);
        const auto found = kept_.find(key);
        if (found == kept_.end()) return std::nullopt;
        return found->second;
    }

    // Keeps `value` under `key`, replacing what stood there, counted as `bytes`. An entry of more
    // than an eighth of the bound is not kept, so that one cannot empty the table again and again.
    void keep(std::string key, Value value, std::uint64_t bytes) {
        bytes += key.size();
        if (bytes > most_bytes_ / 8) return;
        std::lock_guard guard(mutex_);
        if (bytes_ + bytes > most_bytes_) {
            kept_.clear();
            bytes_ = 0;
        }
        kept_.insert_or_assign(std::move(key), std::move(value));
        bytes_ += bytes;
    }

private:
    const std::uint64_t most_bytes_;
    std::mutex mutex_;
    std::unordered_map<std::string, Value> kept_;
    std::uint64_t bytes_ = 0;
};

}  // namespace velmor
