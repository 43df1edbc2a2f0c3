/*
 * Parses the restricted path texts of selectors and fields, and matches the parsed paths against
 * element names. parse cuts the text into tokens once, splits the token list at each bar and gives
 * each range to an Alternative, which walks the steps and calls name_test for every name test. The
 * first error met ends the whole parse. Matching uses only the finished Paths: matches compares
 * one path with the tail of a name list, and selects and attribute_for try the alternatives in
 * written order.
 */
#include "model/identity_paths.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "base/unicode_space.hpp"
#include "base/xml_names.hpp"

namespace velmor::identity {

namespace {

using unicode_space::trim;

std::string not_a_name(std::string_view test) { return "`" + std::string(test) + "` is not a name"; }

std::string undeclared(std::string_view prefix) {
    return "undeclared prefix `" + std::string(prefix) + "`";
}

// A Name step without a name is `*` and matches any element; a Namespace step (`p:*`) compares the
// namespace alone, so any local name in it passes.
bool step_matches(const Step& step, const names::QName& name) {
    if (const auto* test = std::get_if<Step::Name>(&step.value)) {
        return !test->name || *test->name == name;
    }
    return std::get<Step::Namespace>(step.value).namespace_ == name.namespace_;
}

// The tokens of the path language. White space (the Unicode white space the loader trims
// everywhere) may stand between any two of them, so the path is cut into tokens first and read
// from those: `. //.` is `.//.` and `child :: a` is `child::a`. A word runs up to white space,
// "/", "|", "@" or "::", so a name test with a single colon (`p:a`, `p:*`) is one word; whether
// a word is a name is for `name_test`.
enum class Kind : std::uint8_t { Slash, DoubleSlash, Bar, At, Axis, Word };

struct Token {
    Kind kind;
    std::size_t begin;  // byte range in the path text
    std::size_t end;
};

// White space is tested first and skipped, so it never enters a token, and `//` is tested before
// `/`. A word stops before `::` but not before a single colon. Example: `child :: p:a` gives Word
// `child`, Axis, Word `p:a`.
std::vector<Token> tokens_of(std::string_view text) {
    std::vector<Token> tokens;
    const auto double_colon = [&](std::size_t i) {
        return text[i] == ':' && i + 1 < text.size() && text[i + 1] == ':';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (const std::size_t space = unicode_space::length_at(text, i)) {
            i += space;
        } else if (c == '/') {
            const bool twice = i + 1 < text.size() && text[i + 1] == '/';
            tokens.push_back({twice ? Kind::DoubleSlash : Kind::Slash, i, i + (twice ? 2u : 1u)});
            i += twice ? 2 : 1;
        } else if (c == '|' || c == '@') {
            tokens.push_back({c == '|' ? Kind::Bar : Kind::At, i, i + 1});
            ++i;
        } else if (double_colon(i)) {
            tokens.push_back({Kind::Axis, i, i + 2});
            i += 2;
        } else {
            const std::size_t start = i;
            while (i < text.size() && unicode_space::length_at(text, i) == 0 && text[i] != '/' && text[i] != '|' &&
                   text[i] != '@' && !double_colon(i)) {
                ++i;
            }
            tokens.push_back({Kind::Word, start, i});
        }
    }
    return tokens;
}

// One alternative: the tokens [first, last) between bars.
class Alternative {
public:
    // Keeps a reference to the token vector and a view of the text, so it must not outlive either;
    // parse builds and uses it within one statement.
    Alternative(std::string_view text, const std::vector<Token>& tokens, std::size_t first, std::size_t last)
        : text_(text), tokens_(tokens), first_(first), last_(last) {}

    // Each step is the run of tokens up to the next Slash or DoubleSlash. A leading slash, a
    // trailing slash or two slashes in a row leave no tokens for a step and give `an empty step`.
    std::variant<Path, std::string> parse(bool field, PathNames& names) const {
        if (first_ == last_) return std::string("empty path");
        Path path;
        std::size_t i = first_;
        // A `.` followed by a single slash is not taken here; it is read as an ordinary `.` step
        // instead, so `./a` parses like `a`.
        if (is_word(i, ".") && i + 1 < last_ && tokens_[i + 1].kind == Kind::DoubleSlash) {
            path.descendant = true;
            i += 2;
            if (i == last_) return std::string("`.//` needs a step after it");
        }
        while (true) {
            std::size_t end = i;
            while (end < last_ && tokens_[end].kind != Kind::Slash && tokens_[end].kind != Kind::DoubleSlash) ++end;
            if (end == i) return std::string("an empty step");
            const bool last = end == last_;

            std::optional<std::size_t> attribute;  // where the attribute's name test begins
            std::size_t test = i;                  // where the element's name test begins
            // `@` and `attribute::` move the start past their marker into an attribute test, and
            // `child::` only skips the axis; any other step is an element test from its first
            // token.
            if (tokens_[i].kind == Kind::At) {
                attribute = i + 1;
            } else if (end - i >= 2 && tokens_[i + 1].kind == Kind::Axis && is_word(i, "attribute")) {
                attribute = i + 2;
            } else if (end - i >= 2 && tokens_[i + 1].kind == Kind::Axis && is_word(i, "child")) {
                test = i + 2;
            }

            if (attribute) {
                if (!field) return std::string("a selector may not select an attribute");
                if (!last) return std::string("an attribute can only be the last step");
                auto parsed = name_test(slice(*attribute, end), names);
                if (auto* error = std::get_if<std::string>(&parsed)) return std::move(*error);
                // `@prefix:*` is kept as the name `*` in that namespace, which no attribute has:
                // any local name in the namespace matches it.
                if (const auto* name = std::get_if<Step::Name>(&std::get<Step>(parsed).value)) {
                    // Assigning the inner optional keeps `@*` present but empty, and keeps a named
                    // test's name.
                    path.attribute = name->name;
                } else {
                    const auto& any_local = std::get<Step::Namespace>(std::get<Step>(parsed).value);
                    path.attribute = std::optional<names::QName>{names::QName{any_local.namespace_, names.intern("*")}};
                }
                break;
            }
            // A lone `.` adds no step. So `.//.` leaves descendant set with no steps, and it
            // matches every element at any depth, the context element included.
            if (!(end - i == 1 && is_word(i, "."))) {
                auto parsed = name_test(slice(test, end), names, true);
                if (auto* error = std::get_if<std::string>(&parsed)) return std::move(*error);
                path.steps.push_back(std::move(std::get<Step>(parsed)));
            }
            if (last) break;
            // Only the leading `.//` may use a DoubleSlash; between steps it is refused.
            if (tokens_[end].kind == Kind::DoubleSlash) return std::string("an empty step");
            i = end + 1;
            if (i == last_) return std::string("an empty step");
        }
        return path;
    }

private:
    bool is_word(std::size_t i, std::string_view word) const {
        const Token& token = tokens_[i];
        return token.kind == Kind::Word && text_.substr(token.begin, token.end - token.begin) == word;
    }
    // The text from token `from` to the end of token `to - 1`; empty when there is none.
    std::string_view slice(std::size_t from, std::size_t to) const {
        if (from >= to) return {};
        // The slice runs from the first token's start to the last token's end, so white space
        // inside it reaches name_test, which trims only the ends.
        return text_.substr(tokens_[from].begin, tokens_[to - 1].end - tokens_[from].begin);
    }

    std::string_view text_;
    const std::vector<Token>& tokens_;
    std::size_t first_;
    std::size_t last_;
};

}  // namespace

// Picks the form by the first colon: `*`; an unprefixed name checked with is_xml_name; `prefix:*`;
// or `prefix:local`, whose local part must be an NCName. Both prefixed forms fail when names binds
// no namespace to the prefix.
std::variant<Step, std::string> name_test(std::string_view text, PathNames& names, bool element) {
    const std::string_view test = trim(text);
    if (test == "*") return Step{Step::Name{}};
    const std::size_t colon = test.find(':');
    if (colon == std::string_view::npos) {
        if (!values::is_xml_name(test)) return not_a_name(test);
        // The namespace default applies to element names alone, never to attributes.
        const std::optional<names::Namespace> default_ = element ? names.unprefixed_element() : std::nullopt;
        return Step{Step::Name{names::QName{default_, names.intern(test)}}};
    }
    const std::string_view prefix = test.substr(0, colon);
    const std::string_view local = test.substr(colon + 1);
    if (local == "*") {
        const std::optional<names::Namespace> bound = names.namespace_(prefix);
        if (!bound) return undeclared(prefix);
        return Step{Step::Namespace{bound}};
    }
    if (!values::is_ncname(local)) return not_a_name(test);
    const std::optional<names::Namespace> bound = names.namespace_(prefix);
    if (!bound) return undeclared(prefix);
    return Step{Step::Name{names::QName{bound, names.intern(local)}}};
}

// Alternatives are the token ranges between Bar tokens. An empty text, or a leading, trailing or
// doubled bar, gives an empty range and so `empty path`. Paths parsed before a failing alternative
// are dropped.
std::variant<Paths, std::string> parse(std::string_view text, bool field, PathNames& names) {
    const std::vector<Token> tokens = tokens_of(text);
    Paths paths;
    std::size_t first = 0;
    while (true) {
        std::size_t last = first;
        while (last < tokens.size() && tokens[last].kind != Kind::Bar) ++last;
        auto path = Alternative(text, tokens, first, last).parse(field, names);
        if (auto* error = std::get_if<std::string>(&path)) return std::move(*error);
        paths.push_back(std::move(std::get<Path>(path)));
        if (last == tokens.size()) break;
        first = last + 1;
    }
    return paths;
}

// A descendant path needs at least as many names as steps; any other path needs exactly as many.
// The steps are then compared with the last n names. Example: `.//a/b` against [x, a, b] compares
// the tail [a, b] and matches, while `a/b` fails on the length alone.
bool matches(const Path& path, std::span<const names::QName> names) {
    const std::size_t n = path.steps.size();
    if (path.descendant ? names.size() < n : names.size() != n) return false;
    const std::span<const names::QName> tail = names.subspan(names.size() - n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!step_matches(path.steps[i], tail[i])) return false;
    }
    return true;
}

bool selects(const Paths& paths, std::span<const names::QName> names) {
    for (const Path& path : paths) {
        if (matches(path, names)) return true;
    }
    return false;
}

// Paths without an attribute step are skipped even when their element steps match. The search
// stops at the first match, so a later alternative that also matches is never consulted.
std::optional<std::optional<names::QName>> attribute_for(const Paths& paths,
                                                         std::span<const names::QName> names) {
    for (const Path& path : paths) {
        if (path.attribute && matches(path, names)) return *path.attribute;
    }
    return std::nullopt;
}

}  // namespace velmor::identity
