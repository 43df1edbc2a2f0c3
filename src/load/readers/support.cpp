#include "load/readers/support.hpp"

namespace velmor::load {

std::optional<names::Namespace> declaration_namespace(names::Interner& interner, const DocCtx& ctx,
                                                      xmltree::NodeId element, bool global,
                                                      bool qualified) {
    if (!global) {
        // Decided by the attribute alone, whatever the processor version.
        if (auto target = ctx.tree->attribute(element, "targetNamespace")) {
            if (target->empty()) return std::nullopt;
            return names::Namespace{interner.intern(*target)};
        }
    }
    return qualified ? ctx.target_namespace : std::nullopt;
}

void Loader::unrecognised_element(std::string message, diagnostics::Span span) {
    diagnostics::Diagnostic diagnostic =
        diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1003, message).at(std::move(span));
    if (lax) diagnostic.severity = diagnostics::Severity::Warning;
    diagnostics.push(std::move(diagnostic));
}

NestingGuard::NestingGuard(Loader& loader, const DocCtx& ctx, xmltree::NodeId element)
    : loader_(loader) {
    if (loader_.reader_nesting_ >= kMaxReaderNesting) {
        loader_.diagnostics.push(
            diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1001,
                                           "schema components nest deeper than the limit of " +
                                               std::to_string(kMaxReaderNesting) + " levels")
                .at(ctx.span(element)));
        return;
    }
    ++loader_.reader_nesting_;
    entered_ = true;
}

}  // namespace velmor::load
