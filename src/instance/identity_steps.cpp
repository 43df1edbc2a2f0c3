#include "instance/identity_steps.hpp"

#include <string>
#include <utility>

namespace velmor::instance {

void IdentitySteps::open(std::optional<model::ElementId> declaration, std::uint32_t line) {
    // A set without identity constraints never opens a scope.
    if (schemas_.identity_constraints.size() == 0) return;
    tracker_.starting_at(line);
    tracker_.start(path_, declaration);
}

void IdentitySteps::attribute_fields(std::span<const AttributePsvi> attributes, std::uint32_t unlisted,
                                     std::uint32_t line) {
    if (!tracker_.has_targets()) return;
    problems_.clear();
    tracker_.attributes(path_, attributes, unlisted, line, problems_);
    report();
}

void IdentitySteps::element_field(const values::Value* value, identity::Reached reached, std::uint32_t line) {
    if (!tracker_.has_targets()) return;
    problems_.clear();
    tracker_.element(path_, value, reached, line, problems_);
    report();
}

void IdentitySteps::report() {
    for (identity::Problem& problem : problems_) {
        if (problem.earlier != 0) {
            // A duplicate points back at where its key first appeared. Under a key whose scopes
            // nest, it repeats the key in each scope around it that holds both: one duplicate,
            // reported once, the other scopes counted on its label.
            if (diagnostics::Diagnostic* report = budget_.report(problem.code, problem.line, std::move(problem.message))) {
                std::string label = "first appeared here";
                if (const std::uint64_t around = problem.times - 1; around > 0) {
                    label += "; a duplicate in " + std::to_string(around) +
                             (around == 1 ? " enclosing scope too" : " enclosing scopes too");
                }
                report->spans.push_back(diagnostics::Span::labelled(budget_.document(), problem.earlier, label));
            }
        } else if (problem.times == 1) {
            budget_.error(problem.code, problem.line, std::move(problem.message));
        } else {
            budget_.errors(problem.code, problem.line, problem.message, problem.times);
        }
    }
}

void IdentitySteps::close(std::uint32_t line) {
    if (tracker_.idle()) return;
    problems_.clear();
    tracker_.close(path_.size(), line, problems_);
    report();
}

}  // namespace velmor::instance
