// The translator from the XSD pattern language into the engine's syntax (regex_syntax.hpp).
// It walks the pattern one character at a time and writes engine text; positions in its
// messages count characters (code points) from 0. Groups and class subtractions nest at most
// kMaxNesting deep: a deeper pattern is refused here, before anything recurses further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "regex/regex.hpp"

namespace velmor::regex {

inline constexpr std::uint32_t kMaxNesting = 250;

class Translator {
public:
    explicit Translator(std::string_view pattern);

    // Translates branches separated by `|` from the current position; stops at the end of the
    // pattern or at a `)` that it leaves unconsumed.
    std::optional<PatternError> regex();
    // Translates a character class; called just after its `[`.
    std::optional<PatternError> char_class();
    // Translates what follows `\p` or `\P`.
    std::optional<PatternError> unicode_property(bool negated);
    // "{reason} at offset {position}".
    PatternError error(std::string_view reason) const;

    bool at_end() const { return pos_ >= chars_.size(); }
    std::size_t position() const { return pos_; }
    const std::string& output() const { return out_; }

private:
    struct ClassText {
        bool negated = false;
        std::string members;
    };

    std::uint32_t peek() const { return chars_[pos_]; }
    std::uint32_t next() { return chars_[pos_++]; }
    std::optional<PatternError> atom();
    std::optional<PatternError> quantifier();
    std::optional<PatternError> escape();
    std::optional<PatternError> read_class(ClassText& cls);
    std::optional<PatternError> class_escape(std::string& members);
    std::optional<PatternError> enter();

    std::vector<std::uint32_t> chars_;
    std::size_t pos_ = 0;
    std::string out_;
    std::string pattern_;
    std::uint32_t depth_ = 0;
};

// The whole pattern in engine syntax; a `)` that closes no group is "unbalanced `)`".
std::variant<std::string, PatternError> translate(std::string_view pattern);

}  // namespace velmor::regex
