#include "compile/facet_checks.hpp"

namespace velmor::facets {

// Nothing is checked yet: the pass has its place in the build and finds nothing.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas&) { return {}; }

}  // namespace velmor::facets
