#include "load/readers/support.hpp"

#include <array>
#include <vector>

namespace velmor::load {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;
using diagnostics::Severity;

// The digits of a decimal integer after its sign, or none when anything but digits follows.
std::optional<std::string_view> unsigned_digits(std::string_view value) {
    if (value.empty()) return std::nullopt;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return value;
}

std::string_view without_leading_zeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// The number the digits spell, saturated at `max`.
std::uint64_t saturated(std::string_view digits, std::uint64_t max) {
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return max;
        value = value * 10 + digit;
    }
    return value;
}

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

std::optional<Count> count_form(std::string_view value, std::uint64_t max) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    const std::optional<std::string_view> digits = unsigned_digits(value);
    if (!digits) return std::nullopt;
    const std::string_view exact = without_leading_zeros(*digits);
    // Only zero may carry a minus sign.
    if (negative && exact != "0") return std::nullopt;
    return Count{saturated(exact, max), exact};
}

bool exceeds(const Count& a, const Count& b) {
    if (a.digits.size() != b.digits.size()) return a.digits.size() > b.digits.size();
    return a.digits > b.digits;
}

std::optional<std::int64_t> integer_form(std::string_view value, std::int64_t min, std::int64_t max) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    const std::optional<std::string_view> digits = unsigned_digits(value);
    if (!digits) return std::nullopt;
    if (negative) {
        const std::uint64_t magnitude = saturated(*digits, static_cast<std::uint64_t>(-(min + 1)) + 1);
        if (magnitude == static_cast<std::uint64_t>(-(min + 1)) + 1) return min;
        return -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(saturated(*digits, static_cast<std::uint64_t>(max)));
}

void Readers::refuse_attribute(const DocCtx& ctx, xmltree::NodeId element, std::string_view name, std::string message,
                               std::optional<std::string_view> help) {
    refuse_at(ctx.attribute_span(element, name), std::move(message), help);
}

void Readers::refuse_at(diagnostics::Span span, std::string message, std::optional<std::string_view> help) {
    Diagnostic diagnostic = Diagnostic::error(DiagCode::XSD1005, message).at(std::move(span));
    if (help) diagnostic.help = std::string(*help);
    if (lax) diagnostic.severity = Severity::Warning;
    diagnostics.push(std::move(diagnostic));
}

std::optional<model::DerivationSet> Readers::read_derivation_set(const DocCtx& ctx, xmltree::NodeId element,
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

void Readers::unrecognised_element(std::string message, diagnostics::Span span, std::optional<std::string> help) {
    Diagnostic diagnostic = Diagnostic::error(DiagCode::XSD1003, message).at(std::move(span));
    diagnostic.help = std::move(help);
    if (lax) diagnostic.severity = Severity::Warning;
    diagnostics.push(std::move(diagnostic));
}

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

bool NestingLevels::enter(const DocCtx& ctx, xmltree::NodeId element) {
    if (readers_.reader_nesting >= kMaxReaderNesting) {
        readers_.diagnostics.push(
            diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1001,
                                           "schema components nest deeper than the limit of " +
                                               std::to_string(kMaxReaderNesting) + " levels")
                .at(ctx.span(element)));
        return false;
    }
    ++readers_.reader_nesting;
    ++held_;
    return true;
}

}  // namespace velmor::load
