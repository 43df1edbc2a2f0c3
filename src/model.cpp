/*
 * Splits derivation keywords on any Unicode White_Space and builds a DerivationSet from them, and
 * combines sets member by member. Maps the model's enumerations to their words through arrays
 * indexed by enumerator value. TypeDefinition's accessors read the same-named member of whichever
 * alternative the variant holds. Two Schemas are equal when every table matches, the interners
 * compared through their string lists.
 */
#include "model.hpp"

#include <array>

namespace velmor::model {

namespace {

// The length of the Unicode White_Space character at the front of `text`, or 0. Schema texts
// are UTF-8; the multi-byte white space characters are U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t white_space_at(std::string_view text, std::size_t i) {
    // A position past the end reads as 0, which no test below accepts, so a multi-byte character
    // cut short at the end of the text matches nothing and nothing is read out of range.
    const auto byte = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned b0 = byte(0);
    // Space, and tab through carriage return (0x09 to 0x0D).
    if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;
    // Under E2 80, bytes 80 to 8A are U+2000 to U+200A, A8 and A9 are U+2028 and U+2029, and AF is
    // U+202F.
    if (b0 == 0xE2 && byte(1) == 0x80) {
        const unsigned b2 = byte(2);
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
    }
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
    return 0;
}

}  // namespace

DerivationSet DerivationSet::parse(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        // Skips the whole character, so a separator of several bytes never starts a token:
        // "extension" C2 A0 "list" skips two bytes and yields the tokens "extension" and "list".
        if (std::size_t n = white_space_at(text, i)) {
            i += n;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && white_space_at(text, i) == 0) ++i;
        tokens.push_back(text.substr(start, i - start));
    }
    DerivationSet set;
    // "#all" sets every member only when it stands alone; next to other tokens it matches no
    // keyword in the loop below and adds nothing. Empty or all-white text gives the empty set.
    if (tokens.size() == 1 && tokens[0] == "#all") {
        return DerivationSet{true, true, true, true, true};
    }
    // Unknown tokens are skipped and a repeated keyword sets its member again, so neither is an
    // error.
    for (std::string_view token : tokens) {
        if (token == "extension") set.extension = true;
        else if (token == "restriction") set.restriction = true;
        else if (token == "substitution") set.substitution = true;
        else if (token == "list") set.list = true;
        else if (token == "union") set.union_ = true;
    }
    return set;
}

DerivationSet DerivationSet::operator|(const DerivationSet& other) const {
    // The members are given in the same order as the "#all" case above.
    return DerivationSet{extension || other.extension, restriction || other.restriction,
                         substitution || other.substitution, list || other.list,
                         union_ || other.union_};
}

std::string_view variety_text(Variety variety) {
    static constexpr std::array<std::string_view, 3> kTexts{"atomic", "list", "union"};
    // Each lookup indexes by the enumerator's value, so each array must list its words in the
    // order its enumeration declares them.
    return kTexts[static_cast<std::size_t>(variety)];
}

std::string_view derivation_method_text(DerivationMethod method) {
    static constexpr std::array<std::string_view, 2> kTexts{"extension", "restriction"};
    return kTexts[static_cast<std::size_t>(method)];
}

std::string_view attribute_use_kind_text(AttributeUseKind kind) {
    static constexpr std::array<std::string_view, 3> kTexts{"optional", "required", "prohibited"};
    return kTexts[static_cast<std::size_t>(kind)];
}

std::string_view content_type_text(const ContentType& content_type) {
    static constexpr std::array<std::string_view, 4> kTexts{"empty", "simple", "element-only",
                                                            "mixed"};
    // Indexed by the alternative the content type's variant holds, so the words follow the
    // variant's order of alternatives.
    return kTexts[content_type.value.index()];
}

std::string_view symbol_space_word(SymbolSpace space) {
    static constexpr std::array<std::string_view, 7> kWords{
        "type", "element", "attribute", "model group", "attribute group", "notation",
        "identity constraint"};
    return kWords[static_cast<std::size_t>(space)];
}

TypeId TypeDefinition::base() const {
    return std::visit([](const auto& t) { return t.base; }, value);
}

// The reference points into the alternative held now and stays valid only while that alternative
// stays in place.
const std::optional<names::QName>& TypeDefinition::name() const {
    return std::visit([](const auto& t) -> const std::optional<names::QName>& { return t.name; },
                      value);
}

const std::optional<AnnotationId>& TypeDefinition::annotation() const {
    return std::visit(
        [](const auto& t) -> const std::optional<AnnotationId>& { return t.annotation; }, value);
}

const diagnostics::Span& TypeDefinition::span() const {
    return std::visit([](const auto& t) -> const diagnostics::Span& { return t.span; }, value);
}

bool operator==(const Schemas& a, const Schemas& b) {
    // Every table of the set takes part in the comparison, along with the document list and the
    // version.
    return a.types == b.types && a.elements == b.elements && a.attributes == b.attributes &&
           a.particles == b.particles && a.model_groups == b.model_groups &&
           a.attribute_groups == b.attribute_groups &&
           a.identity_constraints == b.identity_constraints && a.notations == b.notations &&
           a.annotations == b.annotations && a.interner.strings() == b.interner.strings() &&
           a.symbols == b.symbols && a.builtins == b.builtins &&
           a.substitution_groups == b.substitution_groups && a.content == b.content &&
           a.documents == b.documents && a.version == b.version;
}

}  // namespace velmor::model
