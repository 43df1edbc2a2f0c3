#include "instance/diagnostic_budget.hpp"

#include <algorithm>
#include <utility>

namespace velmor::instance {

using diagnostics::DiagCode;

void DiagnosticBudget::error(DiagCode code, std::uint32_t line, std::string message) {
    // Past the kept ones, only the code and line of a problem are looked at.
    if (unkept_.count > 0) {
        diagnostics::Diagnostic counted;
        counted.code = code;
        keep(std::move(counted), line);
        return;
    }
    keep(diagnostics::Diagnostic::error(code, std::move(message)).at(diagnostics::Span::unlabelled(document_, line)),
         line);
}

void DiagnosticBudget::errors(DiagCode code, std::uint32_t line, const std::string& message, std::uint64_t times) {
    for (; times > 0 && unkept_.count == 0; --times) error(code, line, message);
    if (times == 0) return;
    // What `keep` does to the count for each one past the first not kept.
    if (unkept_.code != DiagCode::XSD1001) unkept_.code = code;
    unkept_.line = line;
    unkept_.count += times;
    unkept_.first.reset();
}

void DiagnosticBudget::keep(diagnostics::Diagnostic diagnostic, std::uint32_t line) {
    // The last place kept counts the rest, but the first problem is always kept whole: with a
    // limit of 1, the count comes after it.
    if (kept_.size() + 1 < std::max<std::uint32_t>(max_, 2)) {
        kept_.push_back(std::move(diagnostic));
        return;
    }
    // A document that could not be read whole stays marked so in the count: the code of the
    // last problem, unless one not kept was a failure of well-formedness.
    if (unkept_.code != DiagCode::XSD1001 || unkept_.count == 0) unkept_.code = diagnostic.code;
    unkept_.line = line;
    // The first one past the others is kept whole in case no other comes.
    if (++unkept_.count == 1) {
        unkept_.first = std::move(diagnostic);
    } else {
        unkept_.first.reset();
    }
}

std::size_t DiagnosticBudget::report_placed(DiagCode code, std::uint32_t line, std::string message) {
    const std::size_t kept_before = kept_.size();
    const std::uint64_t unkept_before = unkept_.count;
    error(code, line, std::move(message));
    if (kept_.size() > kept_before) return kept_before;
    if (unkept_before == 0 && unkept_.count == 1 && unkept_.first) return kHeldBack;
    return kNoPlace;
}

diagnostics::Diagnostic* DiagnosticBudget::report(DiagCode code, std::uint32_t line, std::string message) {
    return at(report_placed(code, line, std::move(message)));
}

diagnostics::Diagnostic* DiagnosticBudget::at(std::size_t place) {
    if (place < kept_.size()) return &kept_[place];
    // Still the only one past the kept ones, so still the one held back whole.
    if (place == kHeldBack && unkept_.count == 1 && unkept_.first) return &*unkept_.first;
    return nullptr;
}

std::vector<diagnostics::Diagnostic> DiagnosticBudget::close() {
    if (unkept_.first) {
        kept_.push_back(std::move(*unkept_.first));
    } else if (unkept_.count != 0) {
        // With a limit of 1 this count is the second one kept.
        const std::size_t kept = kept_.size() + 1;
        kept_.push_back(
            diagnostics::Diagnostic::error(unkept_.code, std::to_string(unkept_.count) +
                                                             " more problems were found and not kept; a run keeps " +
                                                             std::to_string(kept) + " diagnostics")
                .at(diagnostics::Span::unlabelled(document_, unkept_.line))
                .with_help("this is where the last of them was found; raise `max_diagnostics` to keep more"));
    }
    unkept_ = Unkept{};
    return std::move(kept_);
}

}  // namespace velmor::instance
