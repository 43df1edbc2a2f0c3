// A name or text as the run's messages show it: in backticks.
#pragma once

#include <string>
#include <string_view>

namespace velmor::instance {

inline std::string quoted(std::string_view name) {
    std::string out = "`";
    out += name;
    out += '`';
    return out;
}

}  // namespace velmor::instance
