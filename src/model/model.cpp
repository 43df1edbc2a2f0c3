/*
 * Holds the out-of-line members of the compiled set's records: reading a derivation-set value, the
 * words that messages use for enum values, accessors for the fields shared by every kind of type
 * definition, and equality of whole sets. Each word table is indexed by the enum's number, so its
 * order must follow the enum's members.
 */
#include "model/model.hpp"

#include <array>

#include "base/unicode_space.hpp"

namespace velmor::model {

// `#all` counts only when it is the sole token, and then sets all five flags. Any other word,
// `#all` among others included, sets nothing, so `#all restriction` sets restriction alone. An
// empty value sets no flag, and duplicates are harmless.
DerivationSet DerivationSet::parse(std::string_view text) {
    std::vector<std::string_view> tokens;
    unicode_space::Items items(text);
    while (std::optional<std::string_view> token = items.next()) tokens.push_back(*token);
    DerivationSet set;
    if (tokens.size() == 1 && tokens[0] == "#all") {
        return DerivationSet{true, true, true, true, true};
    }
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
    return DerivationSet{extension || other.extension, restriction || other.restriction,
                         substitution || other.substitution, list || other.list,
                         union_ || other.union_};
}

std::string_view variety_text(Variety variety) {
    static constexpr std::array<std::string_view, 3> kTexts{"atomic", "list", "union"};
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
    // The index of the held alternative picks the word, so the four words follow the order of
    // ContentType's variant alternatives.
    return kTexts[content_type.value.index()];
}

std::string_view symbol_space_word(SymbolSpace space) {
    static constexpr std::array<std::string_view, 7> kWords{
        "type", "element", "attribute", "model group", "attribute group", "notation",
        "identity constraint"};
    return kWords[static_cast<std::size_t>(space)];
}

// Each accessor visits the held alternative with a generic lambda, so every alternative must carry
// the field under the same name.
TypeId TypeDefinition::base() const {
    return std::visit([](const auto& t) { return t.base; }, value);
}

// The lambda's explicit reference return type keeps it from returning a copy; the result points
// into the held alternative and lives as long as the definition.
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

// Every field except derived is compared, because derived holds only data built from the rest; the
// interner is compared by its strings.
bool operator==(const Schemas& a, const Schemas& b) {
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
