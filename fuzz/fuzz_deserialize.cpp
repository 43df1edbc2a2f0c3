// Untrusted bytes through `Schemas::deserialize`: the reader and the consistency check. A set
// that reads must write a byte form that reads back to the same bytes, and its simple types
// validate a few texts (a small body can describe a long derivation chain or ring).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "probe_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = velmor::model::Schemas::deserialize(
        std::string_view(reinterpret_cast<const char*>(data), size));
    auto* schemas = std::get_if<velmor::model::Schemas>(&read);
    if (schemas == nullptr) {
        (void)std::get<velmor::model::ReadError>(read).message.size();
        return 0;
    }
    // The input may spell a number in more bytes than needed; what the set writes may not.
    std::string written;
    schemas->serialize(written);
    auto again = velmor::model::Schemas::deserialize(written);
    if (!std::holds_alternative<velmor::model::Schemas>(again)) std::abort();
    std::string rewritten;
    std::get<velmor::model::Schemas>(again).serialize(rewritten);
    if (rewritten != written) std::abort();
    velmor::fuzz::probe_values(std::make_shared<const velmor::model::Schemas>(std::move(*schemas)));
    return 0;
}
