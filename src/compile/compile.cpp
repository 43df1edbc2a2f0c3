/*
 * Runs the compiler's passes over a loaded draft in a fixed order and returns everything as one
 * Compilation. The first passes work on the draft itself: they resolve references, expand and
 * merge attribute groups, settle effective attributes, wildcards and content, report cycles and
 * close substitution groups. The draft's component set is then moved into the result, content
 * models are built over it, and the checks run on the finished set. Every pass appends its
 * diagnostics after those before it, so the list keeps pass order.
 */
#include "compile/compile.hpp"

#include <utility>

#include "compile/attribute_clashes.hpp"
#include "compile/attribute_groups.hpp"
#include "compile/attribute_restriction.hpp"
#include "compile/content_build.hpp"
#include "compile/content_kinds.hpp"
#include "compile/declaration_checks.hpp"
#include "compile/derivation_checks.hpp"
#include "compile/derivation_content_checks.hpp"
#include "compile/derivation_cycles.hpp"
#include "compile/effective_attributes.hpp"
#include "compile/effective_wildcard.hpp"
#include "compile/element_consistency.hpp"
#include "compile/facet_checks.hpp"
#include "compile/group_checks.hpp"
#include "compile/merge_groups.hpp"
#include "compile/prune.hpp"
#include "compile/redefine_checks.hpp"
#include "compile/resolve.hpp"
#include "compile/restriction_checks.hpp"
#include "compile/simple_content.hpp"
#include "compile/structural_cycles.hpp"
#include "compile/substitution_checks.hpp"
#include "compile/substitution_groups.hpp"

namespace velmor::compile {

namespace {

// Moves each found diagnostic onto the end of `to`, keeping the order in which the pass found it.
void append(diagnostics::Diagnostics& to, std::vector<diagnostics::Diagnostic>&& found) {
    for (diagnostics::Diagnostic& diagnostic : found) to.push(std::move(diagnostic));
}

}  // namespace

// Takes the draft out of the loader, along with the loading diagnostics it already holds.
Compilation compile(load::Loader&& loader, bool lax) { return compile(std::move(loader).take(), lax); }

Compilation compile(load::Draft&& draft, bool lax, std::uint64_t entry_budget) {
    // The passes append to the draft's list after the loading diagnostics, in pass order.
    Budget budget(draft.diagnostics, entry_budget);
    resolve_references(draft, lax);
    settle_member_types(draft);
    prune(draft);
    // The expansion memo these passes share is read by the merge that follows, so expansion must
    // run first.
    const ExpansionMemo expanded = expand_attribute_groups(draft, budget);
    merge_attribute_groups(draft, expanded, budget);
    report_attribute_clashes(draft, budget);
    settle_effective_attributes(draft, budget);
    report_inherited_clashes(draft);
    settle_effective_wildcards(draft, budget);
    settle_extension_content(draft);
    complete_simple_content(draft);
    report_derivation_cycles(draft);
    report_structural_cycles(draft);
    report_deep_value_nesting(draft);
    report_substitution_cycles(draft);
    check_member_types(draft, budget);
    auto substitution_groups = close_substitution_groups(draft, budget);

    Compilation result;
    // Only the diagnostics and the draft's model::Schemas part move. The draft's own lists (fixed
    // facets, use constraints, redefined groups) stay readable for the checks further down.
    result.diagnostics = std::move(draft.diagnostics);
    result.schemas = std::move(static_cast<model::Schemas&>(draft));
    model::Schemas& schemas = result.schemas;
    schemas.substitution_groups = std::move(substitution_groups);
    schemas.content.clear();
    // Shares the draft passes' budget, so work they already spent limits the content build. Its
    // result replaces the content list, which is cleared just before.
    content::Built built = content::build_all(schemas, lax, schemas.version, budget);
    schemas.content = std::move(built.content);
    // The budget still reports into the draft's list, emptied when it moved to the result.
    append(result.diagnostics, std::move(draft.diagnostics.items));
    append(result.diagnostics, std::move(built.diagnostics));

    // The checks run last, on the schema set with its content built, each appending its findings
    // in this order.
    append(result.diagnostics, facets::check_all(schemas, draft.fixed_facets));
    append(result.diagnostics, declarations::check_all(schemas, draft.use_constraints));
    append(result.diagnostics, derivation::check_all(schemas));
    append(result.diagnostics, derivation::check_content(schemas));
    append(result.diagnostics, groups::check_all(schemas));
    append(result.diagnostics, restriction::check_all(schemas, lax));
    append(result.diagnostics, restriction::check_attributes(schemas));
    append(result.diagnostics, consistency::check_all(schemas));
    append(result.diagnostics, redefine::check_attribute_groups(schemas, draft.redefined_attribute_groups));
    append(result.diagnostics, redefine::check_model_groups(schemas, draft.redefined_model_groups));
    return result;
}

}  // namespace velmor::compile
