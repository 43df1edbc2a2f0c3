#include "regex/translate.hpp"

#include <algorithm>
#include <cstdio>

#include "base/utf8.hpp"

namespace velmor::regex {
namespace {

constexpr std::string_view kSingleEscapes = "()*+-.?[\\]^{|}";
constexpr std::string_view kSelfEscapedAtoms = "^$#&-~]{}*+?";
constexpr std::string_view kSpaces = " \\t\\n\\r";
constexpr std::string_view kNameStart =
    ":A-Z_a-z\\u{C0}-\\u{D6}\\u{D8}-\\u{F6}\\u{F8}-\\u{2FF}\\u{370}-\\u{37D}\\u{37F}-\\u{1FFF}"
    "\\u{200C}-\\u{200D}\\u{2070}-\\u{218F}\\u{2C00}-\\u{2FEF}\\u{3001}-\\u{D7FF}"
    "\\u{F900}-\\u{FDCF}\\u{FDF0}-\\u{FFFD}\\u{10000}-\\u{EFFFF}";
constexpr std::string_view kNameExtra = "\\-.0-9\\u{B7}\\u{300}-\\u{36F}\\u{203F}-\\u{2040}";
// Escapes that the engine reads as they stand, inside classes and out.
constexpr std::string_view kEngineEscapes = "nrtwW";

// The class escapes that become sets written out: alone as a class of their own; inside a
// class the positive ones add their members and the negated ones a nested negated class.
struct EscapeSet {
    char letter;
    bool negated;
    std::string_view members;
    std::string_view more_members;
};
constexpr EscapeSet kEscapeSets[] = {
    {'d', false, "0-9", ""},          {'D', true, "0-9", ""},
    {'s', false, kSpaces, ""},        {'S', true, kSpaces, ""},
    {'i', false, kNameStart, ""},     {'I', true, kNameStart, ""},
    {'c', false, kNameStart, kNameExtra}, {'C', true, kNameStart, kNameExtra},
};

struct Block {
    std::string_view name;
    std::uint32_t first;
    std::uint32_t last;
};

constexpr Block kBlocks[] = {
    {"IsBasicLatin", 0x0000, 0x007F},
    {"IsLatin-1Supplement", 0x0080, 0x00FF},
    {"IsLatinExtended-A", 0x0100, 0x017F},
    {"IsLatinExtended-B", 0x0180, 0x024F},
    {"IsIPAExtensions", 0x0250, 0x02AF},
    {"IsSpacingModifierLetters", 0x02B0, 0x02FF},
    {"IsCombiningDiacriticalMarks", 0x0300, 0x036F},
    {"IsGreek", 0x0370, 0x03FF},
    {"IsGreekandCoptic", 0x0370, 0x03FF},
    {"IsCyrillic", 0x0400, 0x04FF},
    {"IsHebrew", 0x0590, 0x05FF},
    {"IsArabic", 0x0600, 0x06FF},
    {"IsThai", 0x0E00, 0x0E7F},
    {"IsGeneralPunctuation", 0x2000, 0x206F},
    {"IsSuperscriptsandSubscripts", 0x2070, 0x209F},
    {"IsCurrencySymbols", 0x20A0, 0x20CF},
    {"IsLetterlikeSymbols", 0x2100, 0x214F},
    {"IsNumberForms", 0x2150, 0x218F},
    {"IsArrows", 0x2190, 0x21FF},
    {"IsMathematicalOperators", 0x2200, 0x22FF},
    {"IsBoxDrawing", 0x2500, 0x257F},
    {"IsGeometricShapes", 0x25A0, 0x25FF},
    {"IsMiscellaneousSymbols", 0x2600, 0x26FF},
    {"IsHiragana", 0x3040, 0x309F},
    {"IsKatakana", 0x30A0, 0x30FF},
    {"IsCJKUnifiedIdeographs", 0x4E00, 0x9FFF},
    {"IsHangulSyllables", 0xAC00, 0xD7AF},
    {"IsSpecials", 0xFFF0, 0xFFFF},
};

bool is_one_of(std::uint32_t c, std::string_view set) {
    return c < 0x80 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string hex_escape(std::uint32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%X}", c);
    return buffer;
}

// The engine text of the escape `\c` other than \p and \P, outside a class or inside one;
// false when XSD has no such escape.
bool escape_text(std::uint32_t c, bool in_class, std::string& out) {
    if (is_one_of(c, kSingleEscapes) || is_one_of(c, kEngineEscapes)) {
        out += '\\';
        out += static_cast<char>(c);
        return true;
    }
    for (const EscapeSet& set : kEscapeSets) {
        if (static_cast<std::uint32_t>(set.letter) != c) continue;
        bool bracketed = set.negated || !in_class;
        if (bracketed) out += set.negated ? "[^" : "[";
        out += set.members;
        out += set.more_members;
        if (bracketed) out += ']';
        return true;
    }
    return false;
}

std::string char_text(std::uint32_t c) {
    std::string text;
    utf8::append_utf8(text, c);
    return text;
}

}  // namespace

Translator::Translator(std::string_view pattern) : pattern_(pattern) {
    chars_.reserve(pattern.size());
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        std::uint32_t c = utf8::decode_utf8(pattern, pos);
        chars_.push_back(c == utf8::kInvalidUtf8 ? 0xFFFD : c);
    }
}

PatternError Translator::error(std::string_view reason) const {
    return PatternError{pattern_, std::string(reason) + " at offset " + std::to_string(pos_)};
}

// Every `(` and every subtracted class goes one level deeper; the bound keeps the recursion
// of the translator (and the engine's parser after it) shallow whatever the pattern.
std::optional<PatternError> Translator::enter() {
    if (++depth_ > kMaxNesting) {
        return error("groups and subtractions nest deeper than " + std::to_string(kMaxNesting));
    }
    return std::nullopt;
}

std::optional<PatternError> Translator::regex() {
    while (true) {
        while (!at_end() && peek() != '|' && peek() != ')') {
            if (auto e = atom()) return e;
            if (auto e = quantifier()) return e;
        }
        if (at_end() || peek() == ')') return std::nullopt;
        next();
        out_ += '|';
    }
}

std::optional<PatternError> Translator::atom() {
    std::uint32_t c = next();
    switch (c) {
        case '(': {
            if (auto e = enter()) return e;
            out_ += "(?:";
            if (auto e = regex()) return e;
            if (at_end()) return error("unterminated `(`");
            next();
            out_ += ')';
            --depth_;
            return std::nullopt;
        }
        case '.': out_ += '.'; return std::nullopt;
        case '[': return char_class();
        case '\\':
            if (at_end()) return error("pattern ends with `\\`");
            return escape();
        default: break;
    }
    if (is_one_of(c, kSelfEscapedAtoms)) out_ += '\\';
    utf8::append_utf8(out_, c);
    return std::nullopt;
}

std::optional<PatternError> Translator::quantifier() {
    if (at_end()) return std::nullopt;
    std::uint32_t c = peek();
    if (c == '*' || c == '+' || c == '?') {
        out_ += static_cast<char>(next());
        return std::nullopt;
    }
    if (c != '{') return std::nullopt;
    next();
    std::string text;
    while (true) {
        if (at_end()) return error("unterminated `{`");
        c = next();
        if (c == '}') break;
        if (!(c == ',' || (c >= '0' && c <= '9'))) {
            return error("a quantifier takes digits and at most one comma");
        }
        text += static_cast<char>(c);
    }
    if (text.empty() || std::count(text.begin(), text.end(), ',') > 1) {
        return error("malformed quantifier");
    }
    out_ += '{';
    out_ += text;
    out_ += '}';
    return std::nullopt;
}

std::optional<PatternError> Translator::escape() {
    std::uint32_t c = next();
    if (c == 'p' || c == 'P') return unicode_property(c == 'P');
    if (!escape_text(c, false, out_)) return error("unknown escape `\\" + char_text(c) + "`");
    return std::nullopt;
}

std::optional<PatternError> Translator::char_class() {
    ClassText cls;
    if (auto e = read_class(cls)) return e;
    out_ += cls.negated ? "[^" : "[";
    out_ += cls.members;
    out_ += ']';
    return std::nullopt;
}

// Reads the class after its `[` into `cls` instead of the output, so that a subtraction can
// place each operand's negation around that operand alone.
std::optional<PatternError> Translator::read_class(ClassText& cls) {
    if (!at_end() && peek() == '^') {
        next();
        cls.negated = true;
    }
    while (true) {
        if (at_end()) return error("unterminated `[`");
        std::uint32_t c = next();
        if (c == ']') {
            if (cls.members.empty()) return error("an empty character class matches nothing");
            return std::nullopt;
        }
        if (c == '-' && !at_end() && peek() == '[') {
            next();
            if (auto e = enter()) return e;
            ClassText subtracted;
            if (auto e = read_class(subtracted)) return e;
            --depth_;
            if (at_end() || next() != ']') return error("a subtraction must close its outer `[`");
            // outer minus subtracted = outer and not subtracted, each side with its own
            // negation.
            std::string group = cls.negated ? "[^" + cls.members + "]" : std::move(cls.members);
            // A group that ends in `&` would lend it to the `&&` written next, and the engine
            // would read `&&&`; that `&` is a member.
            if (!cls.negated && !group.empty() && group.back() == '&') {
                group.back() = '\\';
                group += '&';
            }
            std::string rest = subtracted.negated ? "[" + subtracted.members + "]"
                                                  : "[^" + subtracted.members + "]";
            cls.negated = false;
            cls.members = std::move(group) + "&&" + rest;
            return std::nullopt;
        }
        if (c == '\\') {
            if (at_end()) return error("class ends with `\\`");
            if (auto e = class_escape(cls.members)) return e;
            continue;
        }
        if (c == '[' || c == '^') cls.members += '\\';
        utf8::append_utf8(cls.members, c);
    }
}

std::optional<PatternError> Translator::class_escape(std::string& members) {
    std::uint32_t c = next();
    if (c == 'p' || c == 'P') {
        // The property writes to the output; move what it wrote into the members.
        std::size_t mark = out_.size();
        if (auto e = unicode_property(c == 'P')) return e;
        members += out_.substr(mark);
        out_.resize(mark);
        return std::nullopt;
    }
    if (!escape_text(c, true, members)) {
        return error("unknown class escape `\\" + char_text(c) + "`");
    }
    return std::nullopt;
}

std::optional<PatternError> Translator::unicode_property(bool negated) {
    if (at_end() || next() != '{') return error("`\\p` must be followed by `{`");
    std::string name;
    while (true) {
        if (at_end()) return error("unterminated `\\p{`");
        std::uint32_t c = next();
        if (c == '}') break;
        utf8::append_utf8(name, c);
    }
    if (name.starts_with("Is")) {
        for (const Block& block : kBlocks) {
            if (block.name != name) continue;
            out_ += negated ? "[^" : "[";
            out_ += hex_escape(block.first);
            out_ += '-';
            out_ += hex_escape(block.last);
            out_ += ']';
            return std::nullopt;
        }
        return error("unknown Unicode block `" + name + "`");
    }
    out_ += negated ? "\\P{" : "\\p{";
    out_ += name;
    out_ += '}';
    return std::nullopt;
}

std::variant<std::string, PatternError> translate(std::string_view pattern) {
    Translator translator(pattern);
    if (auto e = translator.regex()) return std::move(*e);
    if (!translator.at_end()) return translator.error("unbalanced `)`");
    return translator.output();
}

}  // namespace velmor::regex
