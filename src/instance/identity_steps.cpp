// The run's side of identity constraints: the tracker sees the name path and hands back its
// problems, which become the run's diagnostics.
#include "instance/run.hpp"

namespace velmor::instance {

void Run::open_identity_scopes(std::optional<model::ElementId> declaration, std::uint32_t line) {
    // A set without identity constraints never opens a scope.
    if (validator.schemas.identity_constraints.size() == 0) return;
    identity.starting_at(line);
    identity.start(path, declaration);
}

void Run::identity_attribute_fields(std::span<const AttributePsvi> attributes, std::uint32_t unlisted,
                                    std::uint32_t line) {
    if (!identity.has_targets()) return;
    identity_problems_.clear();
    identity.attributes(path, attributes, unlisted, line, identity_problems_);
    report_identity_problems();
}

void Run::identity_element_field(const values::Value* value, identity::Reached reached, std::uint32_t line) {
    if (!identity.has_targets()) return;
    identity_problems_.clear();
    identity.element(path, value, reached, line, identity_problems_);
    report_identity_problems();
}

void Run::report_identity_problems() {
    for (identity::Problem& problem : identity_problems_) {
        if (problem.earlier != 0) {
            // A duplicate points back at where its key first appeared; past the kept ones only
            // the count is left, as for any other.
            std::uint64_t times = problem.times;
            for (; times > 0 && budget_.not_kept() == 0; --times) {
                if (diagnostics::Diagnostic* report = budget_.report(problem.code, problem.line, problem.message)) {
                    report->spans.push_back(
                        diagnostics::Span::labelled(budget_.document(), problem.earlier, "first appeared here"));
                }
            }
            if (times > 0) budget_.errors(problem.code, problem.line, problem.message, times);
        } else if (problem.times == 1) {
            error(problem.code, problem.line, std::move(problem.message));
        } else {
            budget_.errors(problem.code, problem.line, problem.message, problem.times);
        }
    }
}

void Run::close_identity_scopes(std::uint32_t line) {
    if (identity.idle()) return;
    identity_problems_.clear();
    identity.close(path.size(), line, identity_problems_);
    report_identity_problems();
}

}  // namespace velmor::instance
