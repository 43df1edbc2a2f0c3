/*
 * Builds the one error a Budget appends at its first refusal, naming the limit and what asked for
 * more.
 */
#include "compile/support/budget.hpp"

#include <string>

namespace velmor::compile {

void Budget::report(std::string_view what, const diagnostics::Span& span) {
    // The message uses code XSD1203, the same code the structural-cycle pass uses.
    out_.push(diagnostics::Diagnostic::error(
                  diagnostics::DiagCode::XSD1203,
                  "compiling needs more than the limit of " + std::to_string(limit_) +
                      " copied entries, reached at " + std::string(what))
                  .at(span)
                  .with_help("every link of a long chain of attribute groups, derivations or "
                             "substitution groups holds a copy of all before it; shorten the chain"));
}

}  // namespace velmor::compile
