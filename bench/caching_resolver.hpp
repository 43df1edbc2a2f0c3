// A resolver that answers from memory what a file resolver answered once, so that repeated
// loads of one vocabulary leave the file system out of the figures.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "load/resolver.hpp"

namespace velmor::bench {

class CachingResolver final : public load::Resolver {
public:
    load::FileResolver files;
    std::map<std::pair<std::string, std::string>, load::Resolution> answers;
    std::set<std::string> uris;
    std::size_t bytes = 0;  // of the distinct documents

    load::Resolution resolve(std::string_view location, std::optional<std::string_view> base) override {
        const auto key = std::make_pair(std::string(location), std::string(base.value_or("")));
        auto it = answers.find(key);
        if (it == answers.end()) {
            load::Resolution answer = files.resolve(location, base);
            if (const auto* resolved = std::get_if<load::Resolved>(&answer)) {
                if (uris.insert(resolved->uri).second) bytes += resolved->bytes.size();
            }
            it = answers.emplace(key, std::move(answer)).first;
        }
        return it->second;
    }
};

// Hands every call on to a resolver that outlives the build, so one cache serves many builds.
class Borrowed final : public load::Resolver {
public:
    explicit Borrowed(load::Resolver& to) : to_(to) {}
    load::Resolution resolve(std::string_view location, std::optional<std::string_view> base) override {
        return to_.resolve(location, base);
    }

private:
    load::Resolver& to_;
};

}  // namespace velmor::bench
