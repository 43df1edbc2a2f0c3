// What a reader refuses in a schema document and reads past: a value an attribute's type does
// not take, an element no reader knows, an XSD 1.1 construct under 1.0. Each is an error, or a
// warning when lax; the reader goes on as if the refused thing were absent. All a refusal needs
// is where problems go and the modes that decide their severity.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/diagnostics.hpp"
#include "load/doc_ctx.hpp"
#include "load/xmltree.hpp"
#include "model/model.hpp"
#include "model/xsd_version.hpp"

namespace velmor::load {

class Refusals {
public:
    Refusals(diagnostics::Diagnostics& diagnostics, const bool& lax, const Version& version)
        : diagnostics_(diagnostics), lax_(lax), version_(version) {}

    // Attribute `name` of `element` holds a value its XSD type refuses: XSD1005 with `message`
    // at the attribute. Every schema attribute typed boolean, number or enumeration is refused
    // here (readers/support.hpp, `read_typed`).
    void refuse_attribute(const DocCtx& ctx, xmltree::NodeId element, std::string_view name, std::string message,
                          std::optional<std::string_view> help = std::nullopt);
    // A derivation-set attribute (`block`, `final`, `blockDefault`, `finalDefault`) as its type
    // reads it: `#all` alone, or a list of the methods `allowed` holds. Each other word is
    // refused, and then the whole value reads as absent, as does a missing attribute.
    std::optional<model::DerivationSet> read_derivation_set(const DocCtx& ctx, xmltree::NodeId element,
                                                            std::string_view name,
                                                            const model::DerivationSet& allowed);
    // An element of the XML Schema namespace where no reader knows it: XSD1003. The element is
    // left out either way.
    void unrecognised_element(std::string message, diagnostics::Span span,
                              std::optional<std::string> help = std::nullopt);
    // An XSD 1.1 construct met under version 1.0 (`construct` without "xs:"): XSD1104.
    void require_xsd11(std::string_view construct, const diagnostics::Span& span);

private:
    // The refusal of refuse_attribute at a span already found.
    void refuse_at(diagnostics::Span span, std::string message, std::optional<std::string_view> help);

    diagnostics::Diagnostics& diagnostics_;
    const bool& lax_;
    const Version& version_;
};

}  // namespace velmor::load
