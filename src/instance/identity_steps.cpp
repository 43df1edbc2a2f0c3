// The run's side of identity constraints: the tracker sees the name path and hands back its
// problems, which become the run's diagnostics.
#include "instance/run.hpp"

namespace velmor::instance {

void Run::open_identity_scopes(std::optional<model::ElementId> declaration) {
    identity.start(path, declaration);
}

void Run::identity_attribute_fields(std::span<const AttributePsvi> attributes) {
    identity.attributes(path, attributes);
}

void Run::identity_element_field(const values::Value& value) { identity.element_value(path, value); }

void Run::close_identity_scopes(std::uint32_t line) {
    identity_problems_.clear();
    identity.close(path.size(), line, identity_problems_);
    for (identity::Problem& problem : identity_problems_) error(problem.code, problem.line, std::move(problem.message));
}

}  // namespace velmor::instance
