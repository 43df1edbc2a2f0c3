#include "compile/declaration_checks.hpp"

namespace velmor::declarations {

// Nothing is checked yet: the pass has its place in the build and finds nothing.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas&) { return {}; }

}  // namespace velmor::declarations
