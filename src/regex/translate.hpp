// The translator from the XSD pattern language into the engine's syntax (regex_syntax.hpp).
// It walks the pattern one character at a time and writes engine text; positions in its
// messages count characters (code points) from 0. It holds the pattern to XSD's grammar: what
// the grammar has no reading for (a quantifier with nothing to repeat, an unescaped `[` in a
// class) is refused here rather than given some meaning its author did not write, and every
// character the engine would read as syntax of its own (`&&` in a class) reaches it escaped.
// Groups and class subtractions nest at most kMaxNesting deep: a deeper pattern is refused
// here, before the engine reads it. Nothing here recurses: a group costs a count and a
// subtraction a `]` owed at its end.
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
    explicit Translator(std::string_view pattern, Dialect dialect = Dialect::Xsd10);

    // Translates branches separated by `|`, and the groups they hold, from the current
    // position; stops at the end of the pattern or at a `)` that closes no group it opened,
    // which it leaves unconsumed.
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
    // One member of a class as read: a character, which may start or end a range, or a set
    // (a multi-character escape or a property). `text` is its engine form.
    struct Member {
        bool is_char = false;
        bool bare_hyphen = false;  // an unescaped `-`
        std::uint32_t code_point = 0;
        std::string text;
    };

    std::uint32_t peek() const { return chars_[pos_]; }
    bool peek_is(std::size_t ahead, std::uint32_t c) const {
        return pos_ + ahead < chars_.size() && chars_[pos_ + ahead] == c;
    }
    std::uint32_t next() { return chars_[pos_++]; }
    PatternError error_at(std::size_t position, std::string_view reason) const;
    std::optional<PatternError> atom();
    std::optional<PatternError> quantifier();
    std::optional<PatternError> escape();
    std::optional<PatternError> class_member(Member& member);
    bool starts_range() const;
    bool ends_group() const;
    std::optional<PatternError> enter();

    std::vector<std::uint32_t> chars_;
    std::size_t pos_ = 0;
    std::string out_;
    std::string pattern_;
    std::uint32_t depth_ = 0;
    Dialect dialect_;
};

// The whole pattern in engine syntax; a `)` that closes no group is "unbalanced `)`".
std::variant<std::string, PatternError> translate(std::string_view pattern,
                                                  Dialect dialect = Dialect::Xsd10);

}  // namespace velmor::regex
