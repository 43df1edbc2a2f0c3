// The facets of one restriction step: read in document order with the namespace bindings their
// enumerations need, checked as a step, and noted for the build's facet checks. Reading a step
// needs only the refusals of its values and the two notes it keeps.
#pragma once

#include "base/diagnostics.hpp"
#include "load/doc_ctx.hpp"
#include "load/loader.hpp"
#include "load/readers/context.hpp"
#include "load/readers/refusals.hpp"
#include "load/xmltree.hpp"
#include "model/model.hpp"

namespace velmor::load {

class FacetSteps {
public:
    FacetSteps(Refusals refusals, diagnostics::Diagnostics& diagnostics, const FacetNotes& notes)
        : refusals_(refusals), diagnostics_(diagnostics), notes_(notes) {}

    // The facets of the step `restriction` declares, in document order, with the problems of
    // the step as a whole reported: repeated kinds, both bounds of one side.
    StepFacets read(xmltree::NodeId restriction, const DocCtx& ctx);
    // Keeps, for the facet checks, which facets `type`'s own step fixes and where they stand.
    void keep(model::TypeId type, const StepFacets& step);

private:
    void check(const StepFacets& step, const diagnostics::Span& span);

    Refusals refusals_;
    diagnostics::Diagnostics& diagnostics_;
    FacetNotes notes_;
};

}  // namespace velmor::load
