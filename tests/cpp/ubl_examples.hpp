// The UBL 2.4 Invoice vocabulary and its example invoice, kept in the repository under
// examples/ubl-2.4 so that these tests run from a clone alone.
#pragma once

#include <filesystem>

namespace velmor::testing {

inline std::filesystem::path ubl_examples() { return std::filesystem::path(VELMOR_EXAMPLES) / "ubl-2.4"; }

}  // namespace velmor::testing
