#include "load/conditional.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/unicode_space.hpp"
#include "load/loader.hpp"
#include "model/datatypes.hpp"

namespace velmor::load {

namespace {

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A QName's prefix, when it has one, and its local part.
std::pair<std::optional<std::string_view>, std::string_view> split_qname(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    if (colon == std::string_view::npos) return {std::nullopt, qname};
    return {qname.substr(0, colon), qname.substr(colon + 1)};
}

// Whether every QName of the list names a built-in type of the version: resolved with the
// namespaces in scope at `element` (an unprefixed name takes the default namespace), it must be
// in the XML Schema namespace and name one of our built-ins, the four that only 1.1 has left out
// under 1.0. A user-defined type is never available, so a document may use these attributes to
// pick one copy of a declaration by the built-ins at hand; a name that does not resolve is not
// available either.
bool all_available(const xmltree::Document& doc, xmltree::NodeId element, std::string_view list, bool xsd11) {
    static constexpr std::array<datatypes::Builtin, 4> kNewIn11 = {
        datatypes::Builtin::AnyAtomicType, datatypes::Builtin::YearMonthDuration,
        datatypes::Builtin::DayTimeDuration, datatypes::Builtin::DateTimeStamp};
    unicode_space::Items tokens(list);
    while (std::optional<std::string_view> token = tokens.next()) {
        const auto [prefix, local] = split_qname(*token);
        const std::optional<std::string_view> uri = doc.lookup_namespace(element, prefix);
        if (uri != kXsNamespace) return false;
        const std::optional<datatypes::Builtin> builtin = datatypes::builtin_from_name(local);
        if (!builtin) return false;
        if (!xsd11 && std::find(kNewIn11.begin(), kNewIn11.end(), *builtin) != kNewIn11.end()) return false;
    }
    return true;
}

// The same for facets: each QName must name a facet of the version in the XML Schema namespace.
// Only XSD 1.1 has `assertion` and `explicitTimezone`; `minScale` and `maxScale` belong to no
// version's list of facets a processor must support, so they count as unavailable.
bool all_facets_available(const xmltree::Document& doc, xmltree::NodeId element, std::string_view list, bool xsd11) {
    static constexpr std::array<std::string_view, 12> kFacets10 = {
        "length", "minLength", "maxLength", "pattern", "enumeration", "whiteSpace", "maxInclusive",
        "maxExclusive", "minInclusive", "minExclusive", "totalDigits", "fractionDigits"};
    unicode_space::Items tokens(list);
    while (std::optional<std::string_view> token = tokens.next()) {
        const auto [prefix, local] = split_qname(*token);
        if (doc.lookup_namespace(element, prefix) != kXsNamespace) return false;
        const bool in10 = std::find(kFacets10.begin(), kFacets10.end(), local) != kFacets10.end();
        const bool in11 = local == "assertion" || local == "explicitTimezone";
        if (!in10 && !(xsd11 && in11)) return false;
    }
    return true;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) { return unicode_space::trim(text); }

std::vector<std::string_view> split_unicode_space(std::string_view text) {
    std::vector<std::string_view> tokens;
    unicode_space::Items items(text);
    while (std::optional<std::string_view> token = items.next()) tokens.push_back(*token);
    return tokens;
}

std::optional<double> parse_version_number(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

    // Digits, then an optional fraction, then an optional exponent; at least one digit in the
    // mantissa.
    std::size_t i = 0;
    std::size_t int_digits = 0;
    std::size_t frac_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    const std::size_t mantissa_end = i;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        const std::size_t exp_start = i;
        while (i < body.size() && is_digit(body[i])) ++i;
        if (i == exp_start) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;

    double value = 0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal position of the first significant
        // digit and the exponent tell which.
        std::int64_t position = 0;
        std::size_t k = 0;
        while (k < int_digits && body[k] == '0') ++k;
        if (k < int_digits) {
            position = static_cast<std::int64_t>(int_digits - k);
        } else {
            std::size_t f = int_digits + 1;
            while (f < mantissa_end && body[f] == '0') ++f;
            position = -static_cast<std::int64_t>(f - int_digits - 1);
        }
        std::int64_t exponent = 0;
        if (mantissa_end < body.size()) {
            std::size_t e = mantissa_end + 1;
            bool exp_negative = false;
            if (body[e] == '+' || body[e] == '-') exp_negative = body[e++] == '-';
            for (; e < body.size(); ++e) {
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[e] - '0');
            }
            if (exp_negative) exponent = -exponent;
        }
        const bool overflow = position + exponent > 0;
        return overflow ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
    }
    if (ec != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
    return sign * value;
}

CountingElements::CountingElements(const xmltree::Document& tree, bool xsd11)
    : tree_(tree),
      xsd11_(xsd11),
      xs_(tree.find_name(kXsNamespace).value_or(xmltree::kNoName)),
      versioned_(tree.find_name(kVersioningNamespace).has_value()) {}

bool vc_included(const xmltree::Document& doc, xmltree::NodeId element, bool xsd11) {
    // Every reader asks for every element; most carry no versioning attribute at all, and one
    // pass over the element's own attributes settles those.
    const std::optional<xmltree::NameId> versioning = doc.find_name(kVersioningNamespace);
    if (!versioning) return true;
    bool marked = false;
    for (const xmltree::Attribute& attribute : doc.attributes(element)) {
        if (attribute.namespace_ == *versioning) {
            marked = true;
            break;
        }
    }
    if (!marked) return true;
    const double version = xsd11 ? 1.1 : 1.0;
    if (auto text = doc.attribute(element, kVersioningNamespace, "minVersion")) {
        const std::optional<double> min = parse_version_number(trim_unicode_space(*text));
        if (min && version < *min) return false;
    }
    if (auto text = doc.attribute(element, kVersioningNamespace, "maxVersion")) {
        const std::optional<double> max = parse_version_number(trim_unicode_space(*text));
        if (max && *max <= version) return false;
    }
    if (auto text = doc.attribute(element, kVersioningNamespace, "typeAvailable")) {
        if (!all_available(doc, element, *text, xsd11)) return false;
    }
    if (auto text = doc.attribute(element, kVersioningNamespace, "typeUnavailable")) {
        if (all_available(doc, element, *text, xsd11)) return false;
    }
    if (auto text = doc.attribute(element, kVersioningNamespace, "facetAvailable")) {
        if (!all_facets_available(doc, element, *text, xsd11)) return false;
    }
    if (auto text = doc.attribute(element, kVersioningNamespace, "facetUnavailable")) {
        if (all_facets_available(doc, element, *text, xsd11)) return false;
    }
    return true;
}

}  // namespace velmor::load
