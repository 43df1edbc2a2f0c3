// The diagnostics of one run under its limit: the first `max_diagnostics - 1` are kept whole,
// the rest only counted, and the last place says how many more were found, so a document with
// millions of problems costs the memory of a thousand. A report that is still whole may be told
// more (a help, a span) or rewritten later, by the place `report_placed` gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.hpp"

namespace velmor::instance {

class DiagnosticBudget {
public:
    // No place: the report was only counted.
    static constexpr std::size_t kNoPlace = std::string::npos;
    // The place of the one report held back past the limit while it is the only one.
    static constexpr std::size_t kHeldBack = std::string::npos - 1;

    // `max_diagnostics` is at least 1; every span names `document`.
    DiagnosticBudget(std::string_view document, std::uint32_t max_diagnostics)
        : document_(document), max_(max_diagnostics) {}

    // Appends an error with one span: the document and `line`.
    void error(diagnostics::DiagCode code, std::uint32_t line, std::string message);
    // The same error `times` times over; once no more are kept, the rest is counted at once.
    void errors(diagnostics::DiagCode code, std::uint32_t line, const std::string& message, std::uint64_t times);
    // Keeps a diagnostic while fewer than the limit less one are kept; past that only counts it.
    void keep(diagnostics::Diagnostic diagnostic, std::uint32_t line);
    // `error`, then the report it made where it still stands whole to be told more: the last
    // kept, or the one held back while it is the only one. Null when it was only counted.
    diagnostics::Diagnostic* report(diagnostics::DiagCode code, std::uint32_t line, std::string message);
    // `error`, then the place of its report for `at`: its index, kHeldBack or kNoPlace.
    std::size_t report_placed(diagnostics::DiagCode code, std::uint32_t line, std::string message);
    // The report at `place` while it still stands whole; null otherwise.
    diagnostics::Diagnostic* at(std::size_t place);

    // The diagnostics found so far past those kept.
    std::uint64_t not_kept() const { return unkept_.count; }
    std::span<const diagnostics::Diagnostic> kept() const { return kept_; }
    const diagnostics::DocumentName& document() const { return document_; }
    std::uint32_t limit() const { return max_; }
    // After the run: the last kept diagnostic says how many more were found. Leaves none.
    std::vector<diagnostics::Diagnostic> close();

private:
    // The diagnostics found past what is kept, the first of them while it is the only one, the
    // code the count carries and the line of the last.
    struct Unkept {
        std::uint64_t count = 0;
        std::optional<diagnostics::Diagnostic> first;
        diagnostics::DiagCode code = diagnostics::DiagCode::XSD1001;
        std::uint32_t line = 0;
    };

    std::vector<diagnostics::Diagnostic> kept_;
    Unkept unkept_;
    diagnostics::DocumentName document_;  // shared by the spans of every diagnostic
    std::uint32_t max_;
};

}  // namespace velmor::instance
