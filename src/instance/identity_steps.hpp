// The run's side of identity constraints: the tracker sees the names of the open elements and
// hands back its problems, which become the run's diagnostics.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/names.hpp"
#include "instance/diagnostic_budget.hpp"
#include "instance/identity.hpp"
#include "model/model.hpp"

namespace velmor::instance {

class IdentitySteps {
public:
    // `path` holds the names of the open elements, outermost first, as the run keeps them;
    // problems are reported into `budget`.
    IdentitySteps(const model::Schemas& schemas, const std::vector<names::QName>& path, DiagnosticBudget& budget)
        : schemas_(schemas), path_(path), budget_(budget), tracker_(schemas) {}

    // Whether some open scope waits for fields or selections below the current element.
    bool has_targets() const { return tracker_.has_targets(); }
    bool idle() const { return tracker_.idle(); }
    const identity::Tracker& tracker() const { return tracker_; }

    // In the order element assessment calls them. Element start, once the element's name is on
    // the path and its declaration is known, before the attributes (never for a skip frame):
    // the open scopes select it, its own constraints open scopes.
    void open(std::optional<model::ElementId> declaration, std::uint32_t line);
    // Element start, right after attribute assessment: attribute fields. `unlisted` counts the
    // instance attributes the list leaves out, which `@*` reaches all the same.
    void attribute_fields(std::span<const AttributePsvi> attributes, std::uint32_t unlisted, std::uint32_t line);
    // Element end of an assessed element, before the Text event: element fields. `value` is
    // the simple content's value when `reached` says it has one.
    void element_field(const values::Value* value, identity::Reached reached, std::uint32_t line);
    // Element end, after the End event and the namespace scope's removal, while the path still
    // holds the ending element: judges its targets and closes its scopes, reporting at `line`.
    void close(std::uint32_t line);

private:
    // The problems the tracker handed back, reported.
    void report();

    const model::Schemas& schemas_;
    const std::vector<names::QName>& path_;
    DiagnosticBudget& budget_;
    identity::Tracker tracker_;
    std::vector<identity::Problem> problems_;  // scratch of each step
};

}  // namespace velmor::instance
