// Refusals in a schema document: each an error, or a warning when lax.
#include "load/readers/refusals.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/xml_space.hpp"
#include "load/readers/support.hpp"

namespace velmor::load {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;
using diagnostics::Severity;

// The derivation methods in the order the messages list them.
struct Method {
    std::string_view word;
    bool model::DerivationSet::*flag;
};
constexpr std::array<Method, 5> kMethods = {{
    {"extension", &model::DerivationSet::extension},
    {"restriction", &model::DerivationSet::restriction},
    {"substitution", &model::DerivationSet::substitution},
    {"list", &model::DerivationSet::list},
    {"union", &model::DerivationSet::union_},
}};

// "expected `#all`, or a list of `extension` and `restriction`": the words `allowed` admits.
std::string derivation_help(const model::DerivationSet& allowed) {
    std::vector<std::string_view> words;
    for (const Method& method : kMethods) {
        if (allowed.*method.flag) words.push_back(method.word);
    }
    std::string help = "expected `#all`, or a list of ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) help += i + 1 == words.size() ? " and " : ", ";
        help += '`';
        help += words[i];
        help += '`';
    }
    return help;
}

}  // namespace

void Refusals::refuse_attribute(const DocCtx& ctx, xmltree::NodeId element, std::string_view name,
                                std::string message, std::optional<std::string_view> help) {
    refuse_at(ctx.attribute_span(element, name), std::move(message), help);
}

void Refusals::refuse_at(diagnostics::Span span, std::string message, std::optional<std::string_view> help) {
    Diagnostic diagnostic = Diagnostic::error(DiagCode::XSD1005, message).at(std::move(span));
    if (help) diagnostic.help = std::string(*help);
    if (lax_) diagnostic.severity = Severity::Warning;
    diagnostics_.push(std::move(diagnostic));
}

std::optional<model::DerivationSet> Refusals::read_derivation_set(const DocCtx& ctx, xmltree::NodeId element,
                                                                  std::string_view name,
                                                                  const model::DerivationSet& allowed) {
    const std::optional<std::string_view> written = ctx.tree->attribute(element, name);
    if (!written) return std::nullopt;
    std::vector<std::string_view> tokens;
    xml_space::Items items(*written);
    while (std::optional<std::string_view> token = items.next()) tokens.push_back(*token);
    if (tokens.size() == 1 && tokens[0] == "#all") return model::DerivationSet{true, true, true, true, true};

    model::DerivationSet set;
    // Found once: a long list of bad words must not read the start tag again for each.
    std::optional<diagnostics::Span> span;
    for (std::string_view token : tokens) {
        const Method* method = nullptr;
        for (const Method& m : kMethods) {
            if (m.word == token) method = &m;
        }
        if (method != nullptr && allowed.*method->flag) {
            set.*method->flag = true;
            continue;
        }
        if (!span) span = ctx.attribute_span(element, name);
        const std::string start = "`" + std::string(name) + "` contains `" + std::string(token) + "`, which ";
        if (method != nullptr) {
            const std::string owner = xs_name(ctx.tree->local_name(element));
            refuse_at(*span, start + "does not apply to " + owner, derivation_help(allowed));
        } else {
            refuse_at(*span, start + "is not a derivation method",
                      token == "#all" ? "`#all` is the whole value or none of it" : derivation_help(allowed));
        }
    }
    if (span) return std::nullopt;
    return set;
}

void Refusals::unrecognised_element(std::string message, diagnostics::Span span,
                                    std::optional<std::string> help) {
    Diagnostic diagnostic = Diagnostic::error(DiagCode::XSD1003, message).at(std::move(span));
    diagnostic.help = std::move(help);
    if (lax_) diagnostic.severity = Severity::Warning;
    diagnostics_.push(std::move(diagnostic));
}

void Refusals::require_xsd11(std::string_view construct, const diagnostics::Span& span) {
    if (version_ != Version::Xsd10) return;
    // The XSD 1.0 schema for schemas has no such thing, so a strict build refuses it.
    diagnostics::Diagnostic warning = diagnostics::Diagnostic::error(
        diagnostics::DiagCode::XSD1104,
        "`xs:" + std::string(construct) + "` is an XSD 1.1 construct and is ignored");
    if (lax_) warning.severity = diagnostics::Severity::Warning;
    diagnostics_.push(std::move(warning).at(span).with_help("build with `version=\"1.1\"` to process it"));
}

}  // namespace velmor::load
