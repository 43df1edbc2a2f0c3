#include "compile/restriction_checks.hpp"

namespace velmor::restriction {

// Nothing is checked yet: the pass has its place in the build and finds nothing.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas&) { return {}; }

}  // namespace velmor::restriction
