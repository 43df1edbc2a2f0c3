#include "load/readers/support.hpp"

#include <string>

namespace velmor::load {

namespace {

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
    if (levels_ >= kMaxReaderNesting) {
        diagnostics_.push(
            diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1001,
                                           "schema components nest deeper than the limit of " +
                                               std::to_string(kMaxReaderNesting) + " levels")
                .at(ctx.span(element)));
        return false;
    }
    ++levels_;
    ++held_;
    return true;
}

}  // namespace velmor::load
