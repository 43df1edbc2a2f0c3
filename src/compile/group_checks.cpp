#include "compile/group_checks.hpp"

namespace velmor::groups {

// Nothing is checked yet: the pass has its place in the build and finds nothing.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas&) { return {}; }

}  // namespace velmor::groups
