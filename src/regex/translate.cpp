#include "regex/translate.hpp"

#include <algorithm>
#include <cstdio>

#include "base/immortal.hpp"
#include "base/utf8.hpp"
#include "regex/unicode.hpp"

namespace velmor::regex {
namespace {

constexpr std::string_view kSingleEscapes = "()*+-.?[\\]^{|}";
constexpr std::string_view kSelfEscapedAtoms = "^$#&-~";
constexpr std::string_view kSpaces = " \\t\\n\\r";
constexpr std::string_view kNameStart =
    ":A-Z_a-z\\u{C0}-\\u{D6}\\u{D8}-\\u{F6}\\u{F8}-\\u{2FF}\\u{370}-\\u{37D}\\u{37F}-\\u{1FFF}"
    "\\u{200C}-\\u{200D}\\u{2070}-\\u{218F}\\u{2C00}-\\u{2FEF}\\u{3001}-\\u{D7FF}"
    "\\u{F900}-\\u{FDCF}\\u{FDF0}-\\u{FFFD}\\u{10000}-\\u{EFFFF}";
constexpr std::string_view kNameExtra = "\\-.0-9\\u{B7}\\u{300}-\\u{36F}\\u{203F}-\\u{2040}";
// Escapes that the engine reads as they stand, inside classes and out.
constexpr std::string_view kEngineEscapes = "nrt";
// XSD's word characters are every character but punctuation, separators and "other"
// characters: symbols and other numbers are in, the low line and format controls are out,
// which is not the engine's own `\w`.
constexpr std::string_view kNonWord = "\\p{P}\\p{Z}\\p{C}";

// The class escapes that become sets written out: alone as a class of their own; inside a
// class the positive ones add their members and the negated ones a nested negated class.
struct EscapeSet {
    char letter;
    bool negated;
    std::string_view members;
    std::string_view more_members;
};
constexpr EscapeSet kEscapeSets[] = {
    {'d', false, "\\p{Nd}", ""},     {'D', true, "\\p{Nd}", ""},
    {'w', true, kNonWord, ""},        {'W', false, kNonWord, ""},
    {'s', false, kSpaces, ""},        {'S', true, kSpaces, ""},
    {'i', false, kNameStart, ""},     {'I', true, kNameStart, ""},
    {'c', false, kNameStart, kNameExtra}, {'C', true, kNameStart, kNameExtra},
};

// The general categories XSD names, and their groups. The engine knows Cs as well, which XSD
// leaves out: a surrogate is never a character of a value.
constexpr std::string_view kCategories[] = {
    "L",  "Lu", "Ll", "Lt", "Lm", "Lo", "M",  "Mn", "Mc", "Me", "N",  "Nd",
    "Nl", "No", "P",  "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Z",  "Zs",
    "Zl", "Zp", "S",  "Sm", "Sc", "Sk", "So", "C",  "Cc", "Cf", "Co", "Cn",
};

// What the engine reads as class syntax when it stands alone in a class; each such member is
// written escaped, so that `&&` or `^` in an XSD class stays two ampersands or a caret.
constexpr std::string_view kClassSyntax = "\\[]^-&";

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

std::string class_char_text(std::uint32_t c) {
    std::string text;
    if (is_one_of(c, kClassSyntax)) text += '\\';
    utf8::append_utf8(text, c);
    return text;
}

// The character a single-character escape stands for (`\n` for a line feed, `\*` for a star),
// or 0 for an escape that stands for a set or none at all.
std::uint32_t escaped_char(std::uint32_t c) {
    if (is_one_of(c, kSingleEscapes)) return c;
    switch (c) {
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

// A name 1.1 takes for a block it may not know: "Is" and letters, digits and hyphens.
bool is_block_name(std::string_view name) {
    return name.size() > 2 && std::all_of(name.begin() + 2, name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
           });
}

bool is_category(std::string_view name) {
    return std::find(std::begin(kCategories), std::end(kCategories), name) !=
           std::end(kCategories);
}

}  // namespace

Translator::Translator(std::string_view pattern, Dialect dialect)
    : pattern_(pattern), dialect_(dialect) {
    chars_.reserve(pattern.size());
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        std::uint32_t c = utf8::decode_utf8(pattern, pos);
        chars_.push_back(c == utf8::kInvalidUtf8 ? 0xFFFD : c);
    }
}

PatternError Translator::error(std::string_view reason) const { return error_at(pos_, reason); }

PatternError Translator::error_at(std::size_t position, std::string_view reason) const {
    return PatternError{pattern_, std::string(reason) + " at offset " + std::to_string(position)};
}

// Every `(` and every subtracted class goes one level deeper; the bound keeps the engine's
// parser, and the stacks of the translator and the engine's builder, small whatever the pattern.
std::optional<PatternError> Translator::enter() {
    if (++depth_ > kMaxNesting) {
        return error("groups and subtractions nest deeper than " + std::to_string(kMaxNesting));
    }
    return std::nullopt;
}

// Groups are counted rather than recursed into: a thread's stack holds any pattern the bound
// admits. A `)` that closes a group of this call is consumed, with its quantifier; one that
// closes none ends the call.
std::optional<PatternError> Translator::regex() {
    std::uint32_t open = 0;
    while (true) {
        if (at_end()) {
            if (open > 0) return error("unterminated `(`");
            return std::nullopt;
        }
        switch (peek()) {
            case '|':
                next();
                out_ += '|';
                continue;
            case ')':
                if (open == 0) return std::nullopt;
                next();
                out_ += ')';
                --open;
                --depth_;
                break;
            case '(':
                next();
                if (auto e = enter()) return e;
                out_ += "(?:";
                ++open;
                continue;
            default:
                if (auto e = atom()) return e;
                break;
        }
        if (auto e = quantifier()) return e;
    }
}

// The grammar has no atom made of a quantifier character, a `]` or a `}`: each is refused
// where it stands rather than taken for itself, so `a+?` or `a**` never quietly means
// something else than their author meant. A `(` is regex()'s to read.
std::optional<PatternError> Translator::atom() {
    switch (peek()) {
        case '*': case '+': case '?': case '{':
            return error("a quantifier must follow something it repeats");
        case ']': return error("unescaped `]` outside a class");
        case '}': return error("unescaped `}` outside a quantifier");
        default: break;
    }
    std::uint32_t c = next();
    switch (c) {
        // Every character but the two line ends; the engine's `.` keeps a carriage return.
        case '.': out_ += "[^\\n\\r]"; return std::nullopt;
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

// At most one quantifier: a second one is read as the next atom, and refused there.
std::optional<PatternError> Translator::quantifier() {
    if (at_end()) return std::nullopt;
    std::uint32_t c = peek();
    if (c == '*' || c == '+' || c == '?') {
        out_ += static_cast<char>(next());
        return std::nullopt;
    }
    if (c != '{') return std::nullopt;
    next();
    if (peek_is(0, ',')) return error("a bounded quantifier needs its minimum");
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

// Reads the class after its `[` and writes it. A subtraction is the last thing its class holds,
// so `[M0-[M1-[M2]]]` nests only to the right: the operands are written in the order they are
// read, outer minus subtracted as outer and not subtracted, each side with its own negation
// (`[M0&&[^M1&&[^M2]]]`), and all that waits at the innermost `]` is a `]` per level. Members
// are written one by one in engine form, so no character of the pattern is left for the
// engine to give a meaning of its own.
std::optional<PatternError> Translator::char_class() {
    std::uint32_t subtractions = 0;
    bool negated = false;
    std::string members;  // of the operand being read
    auto begin_operand = [&] {
        negated = peek_is(0, '^');
        if (negated) next();
        members.clear();
    };
    begin_operand();
    while (true) {
        if (at_end()) return error("unterminated `[`");
        std::uint32_t c = peek();
        if (c == ']') {
            next();
            if (members.empty()) return error("an empty character class matches nothing");
            // The outermost operand keeps its negation as the class's own; a subtracted one is
            // written negated, and a negated subtracted one plain.
            if (subtractions == 0) {
                out_ += negated ? "[^" : "[";
            } else {
                out_ += negated ? "[" : "[^";
            }
            out_ += members;
            out_ += ']';
            for (; subtractions > 0; --subtractions) {
                --depth_;
                if (at_end() || next() != ']') {
                    return error("a subtraction must close its outer `[`");
                }
                out_ += ']';
            }
            return std::nullopt;
        }
        if (c == '[') return error("unescaped `[` inside a class");
        if (c == '-' && peek_is(1, '[')) {
            if (members.empty()) return error("a subtraction needs members to subtract from");
            next();
            next();
            if (auto e = enter()) return e;
            // The operand's class opens plain when it is the outermost, whose negation goes
            // around this operand alone, and negated when it is subtracted itself.
            out_ += subtractions == 0 ? "[" : "[^";
            if (negated) {
                out_ += "[^";
                out_ += members;
                out_ += ']';
            } else {
                out_ += members;
            }
            out_ += "&&";
            ++subtractions;
            begin_operand();
            continue;
        }
        const std::size_t start = pos_;
        Member first;
        if (auto e = class_member(first)) return e;
        if (!first.is_char) {
            members += first.text;
            continue;
        }
        if (starts_range()) {
            if (first.bare_hyphen) return error_at(start, "an unescaped `-` cannot start a range");
            next();
            const std::size_t end = pos_;
            Member last;
            if (auto e = class_member(last)) return e;
            if (!last.is_char) return error_at(end, "a range must end in a single character");
            if (last.bare_hyphen) return error_at(end, "an unescaped `-` cannot end a range");
            if (last.code_point < first.code_point) {
                return error_at(end, "class range out of order");
            }
            members += first.text;
            members += '-';
            members += last.text;
            continue;
        }
        // XSD 1.0 takes a lone `-` only as the first or the last member, where it cannot be
        // read as a range; 1.1 takes it anywhere.
        if (first.bare_hyphen && dialect_ == Dialect::Xsd10 && !members.empty() &&
            !ends_group()) {
            return error_at(start, "an unescaped `-` must come first or last in a class");
        }
        members += first.text;
    }
}

// Whether a `-` after the member just read joins it to the next one. Before `]`, `[` or
// `-[` the `-` is a member of its own or a subtraction.
bool Translator::starts_range() const {
    if (!peek_is(0, '-') || pos_ + 1 >= chars_.size()) return false;
    std::uint32_t after = chars_[pos_ + 1];
    return after != ']' && after != '[' && !(after == '-' && peek_is(2, '['));
}

bool Translator::ends_group() const {
    return peek_is(0, ']') || (peek_is(0, '-') && peek_is(1, '['));
}

std::optional<PatternError> Translator::class_member(Member& member) {
    std::uint32_t c = next();
    if (c != '\\') {
        member.is_char = true;
        member.bare_hyphen = c == '-';
        member.code_point = c;
        member.text = class_char_text(c);
        return std::nullopt;
    }
    if (at_end()) return error("class ends with `\\`");
    c = next();
    if (c == 'p' || c == 'P') {
        // The property writes to the output; move what it wrote into the member.
        std::size_t mark = out_.size();
        if (auto e = unicode_property(c == 'P')) return e;
        member.text = out_.substr(mark);
        out_.resize(mark);
        return std::nullopt;
    }
    if (!escape_text(c, true, member.text)) {
        return error("unknown class escape `\\" + char_text(c) + "`");
    }
    member.code_point = escaped_char(c);
    member.is_char = member.code_point != 0;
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
        const RangeSet* block = unicode_block(name);
        if (block == nullptr) {
            if (dialect_ == Dialect::Xsd10 || !is_block_name(name)) {
                return error("unknown Unicode block `" + name + "`");
            }
            // 1.1 lets a schema name a block of a later Unicode version than ours.
            static const Immortal<RangeSet> everything(RangeSet::of(0, kMaxCodePoint));
            block = &everything.get();
        }
        out_ += negated ? "[^" : "[";
        for (CodeRange range : block->ranges()) {
            out_ += hex_escape(range.first);
            out_ += '-';
            out_ += hex_escape(range.last);
        }
        out_ += ']';
        return std::nullopt;
    }
    if (!is_category(name)) return error("unknown Unicode category `" + name + "`");
    out_ += negated ? "\\P{" : "\\p{";
    out_ += name;
    out_ += '}';
    return std::nullopt;
}

std::variant<std::string, PatternError> translate(std::string_view pattern, Dialect dialect) {
    Translator translator(pattern, dialect);
    if (auto e = translator.regex()) return std::move(*e);
    if (!translator.at_end()) return translator.error("unbalanced `)`");
    return translator.output();
}

}  // namespace velmor::regex
