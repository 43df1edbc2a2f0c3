#include "instance/attribute_list.hpp"

#include <utility>

namespace velmor::instance {

std::vector<AttributePsvi> AttributeList::take() {
    std::vector<AttributePsvi> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.push_back(std::move(entries_[i]));
    count_ = 0;
    return out;
}

}  // namespace velmor::instance
