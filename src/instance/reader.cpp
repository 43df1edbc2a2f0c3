/*
 * Pull parser over one XML document held in memory. `next` looks at the bytes under `pos_` and
 * hands off to a reader for text, a reference, a start or end tag, a comment, CDATA, a processing
 * instruction, the XML declaration or the DOCTYPE. Each reader advances `pos_` and returns its
 * event, leaving `name_`, `attributes_` or `text_` as views of the input or of a scratch buffer. A
 * start tag opens a namespace scope, declares its `xmlns` attributes and then resolves prefixes;
 * the matching end tag closes the scope. Every fault goes through `fail`, after which the run is
 * over.
 */
#include "instance/reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/hash.hpp"
#include "base/unaligned.hpp"
#include "base/utf8.hpp"
#include "instance/doctype.hpp"
#include "instance/entities.hpp"

namespace velmor::instance {
namespace {

using syntax::is_space;
using syntax::NameKind;
using syntax::npos;
using syntax::quoted_shown;

// Byte classes of character data. Everything but `kPlain` leaves the fast loop.
constexpr std::uint8_t kPlain = 0;
constexpr std::uint8_t kStop = 1;      // '<' and '&': the text ends
constexpr std::uint8_t kBracket = 2;   // ']': maybe "]]>"
constexpr std::uint8_t kControl = 3;   // a C0 control XML does not allow
constexpr std::uint8_t kHigh = 4;      // decoded and checked: a multi-byte character, a stray
                                       // byte, or DEL (which XML 1.1 refuses)
constexpr std::uint8_t kQuote = 5;     // in attribute values: maybe the closing quote
constexpr std::uint8_t kLess = 6;      // in attribute values: '<'
constexpr std::uint8_t kNormalise = 7; // in attribute values: '&', tab, line feed, return
constexpr std::uint8_t kReturn = 8;    // in text: a carriage return, a line end to normalise

constexpr bool is_control(int c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Every byte from 0x7F up is kHigh, so DEL and all non-ASCII bytes go through the UTF-8 decoder
// rather than the table.
constexpr std::array<std::uint8_t, 256> make_text_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (is_control(c)) t[c] = kControl;
        if (c >= 0x7F) t[c] = kHigh;
    }
    t['<'] = t['&'] = kStop;
    t[']'] = kBracket;
    t['\r'] = kReturn;
    return t;
}
constexpr auto kText = make_text_classes();

// Both quote characters stop the fast loop because only the one that opened the value closes it.
// Tab and line ends stop it only so the value can be marked as needing normalisation.
constexpr std::array<std::uint8_t, 256> make_value_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (is_control(c)) t[c] = kControl;
        if (c >= 0x7F) t[c] = kHigh;
    }
    t['"'] = t['\''] = kQuote;
    t['<'] = kLess;
    t['&'] = t['\t'] = t['\n'] = t['\r'] = kNormalise;
    return t;
}
constexpr auto kValue = make_value_classes();

// `text` is `word`, compared inline: prefixes are short and most are neither `xml` nor `xmlns`.
inline bool is_word(std::string_view text, std::string_view word) {
    return text.size() == word.size() && unaligned::same_bytes(text.data(), word.data(), word.size());
}

std::string ends_inside_start_tag(std::string_view name) {
    return "the document ends inside the start tag " + quoted_shown("<", name);
}

// The first attribute of `count` that `same` finds equal to an earlier one, or `count`;
// attributes that `skip` names take no part. A handful of attributes are compared pairwise;
// past that, a hash set of the ones seen keeps a huge tag linear.
template <class Skip, class Same, class Hash>
std::size_t first_repeat(std::size_t count, std::vector<std::uint32_t>& seen, Skip skip, Same same, Hash hash) {
    // Up to 16 attributes the pairwise scan makes at most 120 calls of `same` and builds no table.
    if (count <= 16) {
        for (std::size_t i = 1; i < count; ++i) {
            if (skip(i)) continue;
            for (std::size_t j = 0; j < i; ++j) {
                if (!skip(j) && same(i, j)) return i;
            }
        }
        return count;
    }
    // The table size is the smallest power of two from 32 up that is at least twice `count`, so it
    // is at most half full. For example, 20 attributes give 64 slots and 40 give 128.
    std::size_t size = 32;
    while (size < count * 2) size *= 2;
    seen.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (skip(i)) continue;
        // Linear probing that wraps through `mask`; each non-empty slot is compared with `same`,
        // so equal hashes of different names cost only a probe.
        std::size_t slot = static_cast<std::size_t>(hash(i)) & mask;
        while (seen[slot] != 0) {
            if (same(i, seen[slot] - 1)) return i;
            slot = (slot + 1) & mask;
        }
        // Stores the index plus one, so 0 stays free to mark an empty slot while index 0 can still
        // be stored.
        seen[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return count;
}

// `text` with its spaces trimmed and each run of them made one, written to `scratch` (which
// `text` may view).
std::string_view collapse_spaces(std::string_view text, std::string& scratch) {
    // The result is built in a local string and moved into `scratch` only at the end, so `text`
    // may view `scratch` without its bytes being overwritten while it is read. For example, "  a
    // b " becomes "a b".
    std::string out;
    for (char c : text) {
        if (c != ' ') {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    // A trailing run of spaces has left one space behind, which is dropped here.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    scratch = std::move(out);
    return scratch;
}

}  // namespace

// A body that does not begin with '#' returns the default kind, which is neither Malformed nor
// Character. Past that point every early return reports Malformed. Only a lowercase 'x' marks hex:
// "#x41" gives 65, while "#X41" fails on 'X'.
CharReference resolve_char_reference(std::string_view body, bool xml11) {
    CharReference out;
    if (body.empty() || body[0] != '#') return out;
    out.kind = CharReference::Kind::Malformed;
    std::string_view digits = body.substr(1);
    const bool hex = !digits.empty() && digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) return out;
    std::uint32_t value = 0;
    bool too_big = false;
    for (char c : digits) {
        std::uint32_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            d = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            d = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return out;
        }
        // Past U+10FFFF the value only needs to stay too big, not exact.
        if (!too_big) {
            value = value * (hex ? 16 : 10) + d;
            if (value > 0x10FFFF) too_big = true;
        }
    }
    // Whether a code point may be referenced depends on the XML version, so the same body can pass
    // in 1.1 and fail in 1.0.
    if (too_big || !syntax::is_reference_char(value, xml11)) return out;
    out.kind = CharReference::Kind::Character;
    out.code_point = value;
    return out;
}

// Chooses the message by repeating the digit check of `resolve_char_reference`. A body without
// valid digits is called malformed; otherwise the digits were fine and the code point itself was
// refused or too large.
std::string char_reference_error(std::string_view body) {
    const std::string shown = quoted_shown("&", body, ";");
    std::string_view digits = body.substr(body.empty() ? 0 : 1);
    const bool hex = !digits.empty() && digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    bool digits_ok = !digits.empty();
    for (char c : digits) {
        const bool dec = c >= '0' && c <= '9';
        const bool hexd = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!dec && !(hex && hexd)) digits_ok = false;
    }
    if (!digits_ok) return shown + " is not a well-formed character reference";
    return "the character reference " + shown + " names a character that is not allowed in XML";
}

// Appends to `out` without clearing it. Each line end, as `line_end_length` measures it, and each
// tab becomes one space, and references are replaced. Returns false on an unterminated or
// malformed reference, or on a named one that is not predefined.
bool normalize_attribute_value(std::string_view raw, std::string& out, bool xml11) {
    std::size_t i = 0;
    const std::size_t n = raw.size();
    // Bytes that may begin something to replace: XML 1.1's NEL and U+2028 begin with these.
    const auto special = [xml11](char c) {
        return c == '&' || c == '\r' || c == '\n' || c == '\t' ||
               (xml11 && (c == '\xC2' || c == '\xE2'));
    };
    while (i < n) {
        const char c = raw[i];
        if (const std::size_t line_end = syntax::line_end_length(raw, i, xml11)) {
            out += ' ';
            i += line_end;
        } else if (c == '\t') {
            out += ' ';
            ++i;
        } else if (c == '&') {
            const std::size_t semi = raw.find(';', i + 1);
            if (semi == npos) return false;
            const std::string_view body = raw.substr(i + 1, semi - i - 1);
            const CharReference ref = resolve_char_reference(body, xml11);
            if (ref.kind == CharReference::Kind::Character) {
                utf8::append_utf8(out, ref.code_point);
            } else if (ref.kind == CharReference::Kind::Malformed) {
                return false;
            } else if (const std::optional<char> ch = predefined_entity(body)) {
                out += *ch;
            } else {
                return false;
            }
            i = semi + 1;
        } else {
            // Copies a run of ordinary bytes at once, stopping at the next byte that might begin a
            // replacement.
            std::size_t j = i + 1;
            while (j < n && !special(raw[j])) ++j;
            out.append(raw.data() + i, j - i);
            i = j;
        }
    }
    return true;
}

// Skips a UTF-8 byte order mark. `start_` records the first position after it, so an XML
// declaration is still accepted right after a mark.
Reader::Reader(std::string_view text) : in_(text) {
    if (in_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    start_ = pos_;
}

// Clamps the position to the input. The Done phase makes every later `next` return this Error
// again without reading on.
ReaderEvent Reader::fail(std::string message, std::size_t at) {
    error_ = std::move(message);
    pos_ = at < in_.size() ? at : in_.size();
    phase_ = Phase::Done;
    last_ = ReaderEvent::Error;
    return ReaderEvent::Error;
}

// White space inside tags: the four ASCII characters inline, the wider line ends of XML 1.1
// out of line.
inline std::size_t Reader::skip_space(std::size_t i) const {
    const std::size_t n = in_.size();
    while (i < n && is_space(in_[i])) ++i;
    return xml11_ ? syntax::skip_space(in_, i, true) : i;
}

ReaderEvent Reader::next() {
    if (phase_ == Phase::Done) return last_;
    // Scope closing for an empty element is deferred to the following call, so that the element's
    // own declarations stay in force while the caller handles its Empty event.
    if (close_scope_) {
        namespaces_.close();
        close_scope_ = false;
    }
    // At end of input the run is done, and later calls repeat Eof.
    if (pos_ >= in_.size()) {
        phase_ = Phase::Done;
        last_ = ReaderEvent::Eof;
        return ReaderEvent::Eof;
    }
    const char c = in_[pos_];
    if (c == '<') {
        // Tags first, without a call: they are most of the events.
        if (pos_ + 1 < in_.size()) {
            const char d = in_[pos_ + 1];
            if (d == '/') return read_end_tag();
            if (d != '!' && d != '?') return read_start_tag();
        }
        return read_markup();
    }
    if (c == '&') return read_reference();
    return read_text();
}

// Reads character data up to the next '<' or '&', or to the end of input. It fails on "]]>", on a
// control character XML forbids, or on a decoded character that is not allowed.
ReaderEvent Reader::read_text() {
    const char* p = in_.data();
    const std::size_t n = in_.size();
    std::size_t i = pos_;
    bool utf8_ok = true;
    bool line_ends = false;  // a line end other than a lone line feed stands in the text
    while (true) {
        // Unrolled by four: text runs are short but this loop carries most of the bytes.
        while (i + 4 <= n && kText[static_cast<unsigned char>(p[i])] == kPlain &&
               kText[static_cast<unsigned char>(p[i + 1])] == kPlain &&
               kText[static_cast<unsigned char>(p[i + 2])] == kPlain &&
               kText[static_cast<unsigned char>(p[i + 3])] == kPlain) {
            i += 4;
        }
        while (i < n && kText[static_cast<unsigned char>(p[i])] == kPlain) ++i;
        if (i >= n) break;
        const std::uint8_t cls = kText[static_cast<unsigned char>(p[i])];
        if (cls == kStop) break;
        if (cls == kBracket) {
            // A lone ']' or "]]" not followed by '>' is ordinary text.
            if (i + 2 < n && p[i + 1] == ']' && p[i + 2] == '>') {
                return fail("`]]>` is not allowed in character data", i);
            }
            ++i;
        } else if (cls == kReturn) {
            line_ends = true;
            ++i;
        } else if (cls == kControl) {
            return fail(syntax::forbidden_char_message(static_cast<unsigned char>(p[i])), i);
        } else {
            std::size_t j = i;
            const std::uint32_t cp = utf8::decode_utf8(in_, j);
            // Invalid UTF-8 does not end the text here; it is only recorded in `text_utf8_` for
            // the caller to judge.
            if (cp == utf8::kInvalidUtf8) {
                utf8_ok = false;
            } else if (!syntax::is_literal_char(cp, xml11_)) {
                return fail(syntax::forbidden_char_message(cp), i);
            } else if (xml11_ && (cp == 0x85 || cp == 0x2028)) {
                line_ends = true;
            }
            i = j;
        }
    }
    // `text_` views the input unless line ends need normalising; then it views `text_scratch_`,
    // which later events reuse.
    text_ = std::string_view(p + pos_, i - pos_);
    if (line_ends) text_ = syntax::normalise_line_ends(text_, text_scratch_, xml11_);
    text_utf8_ = utf8_ok;
    pos_ = i;
    return last_ = ReaderEvent::Text;
}

// Copies into `text_scratch_` only when the text holds line ends to normalise; otherwise `text_`
// views the input as written.
void Reader::set_data(std::string_view written) {
    text_ = syntax::has_line_ends_to_normalise(written, xml11_)
                ? syntax::normalise_line_ends(written, text_scratch_, xml11_)
                : written;
}

ReaderEvent Reader::read_reference() {
    syntax::Fault fault;
    const std::size_t end = syntax::reference_end(in_, pos_, fault);
    if (end == npos) return fail(fault);
    // `end` is one past the ';', so "&amp;" at position 0 gives end 5 and `text_` "amp".
    text_ = in_.substr(pos_ + 1, end - pos_ - 2);
    pos_ = end;
    return last_ = ReaderEvent::Reference;
}

// Reached from `next` when '<' is followed by '!' or '?' or is the last byte.
ReaderEvent Reader::read_markup() {
    const std::string_view rest = in_.substr(pos_);
    if (rest.size() < 2) return fail("the document ends inside a tag", pos_);
    switch (rest[1]) {
    case '/':
        return read_end_tag();
    case '?':
        return read_pi();
    case '!':
        if (rest.starts_with("<!--")) return read_comment();
        if (rest.starts_with("<![CDATA[")) return read_cdata();
        if (rest.starts_with("<!DOCTYPE")) return read_doctype();
        // A tail that is an unfinished keyword, such as "<!DOC" at the end of input, is reported
        // as the end of the document. Any other "<!" form is refused.
        for (std::string_view whole : {"<!--", "<![CDATA[", "<!DOCTYPE"}) {
            if (whole.starts_with(rest)) return fail("the document ends inside markup", pos_);
        }
        return fail("`<!` must begin a comment, a CDATA section or a DOCTYPE", pos_);
    default:
        return read_start_tag();
    }
}

// Reads one attribute and appends it to `attributes_`. Returns the position after its closing
// quote, or npos once the attribute has been refused; `read_start_tag` then stops and returns
// `last_`.
inline std::size_t Reader::read_attribute(std::size_t at) {
    const char* p = in_.data();
    const std::size_t n = in_.size();
    ReaderAttribute a;
    const std::size_t end = syntax::scan_name(in_, at, NameKind::QName, a.colon);
    // The name must end at '=', '>', '/' or white space. The `skip_space` comparison also accepts
    // XML 1.1's wider spaces.
    if (end == npos ||
        (end < n && p[end] != '=' && p[end] != '>' && p[end] != '/' && !is_space(p[end]) && skip_space(end) == end)) {
        // Scans to the end of the bad token so the message can show it whole.
        std::size_t stop = at;
        while (stop < n && !is_space(p[stop]) && p[stop] != '=' && p[stop] != '>' && p[stop] != '/' &&
               p[stop] != '<') {
            ++stop;
        }
        if (stop == at) return refuse("expected an attribute name", at);
        return refuse(quoted_shown("", in_.substr(at, stop - at)) + " is not a valid attribute name", at);
    }
    a.name = std::string_view(p + at, end - at);
    std::size_t j = skip_space(end);
    // When input runs out inside the tag, the fault is placed at the tag's start rather than at
    // the end of the input.
    if (j >= n) return refuse(ends_inside_start_tag(name_), pos_);
    if (p[j] != '=') return refuse("expected `=` after attribute " + quoted_shown("", a.name), j);
    j = skip_space(j + 1);
    if (j >= n) return refuse(ends_inside_start_tag(name_), pos_);
    const char quote = p[j];
    if (quote != '"' && quote != '\'') {
        return refuse("the value of attribute " + quoted_shown("", a.name) + " must be in quotes", j);
    }
    const std::size_t close = read_value(j + 1, quote, a);
    if (close == npos) return npos;
    // The value is kept raw, between the quotes. `plain` tells later steps whether it still needs
    // `normalize_attribute_value`.
    a.value = std::string_view(p + j + 1, close - j - 1);
    attributes_.push_back(a);
    return close + 1;
}

// Returns the index of the quote that closes the value. Every reference and character in between
// is checked, but nothing is rewritten.
inline std::size_t Reader::read_value(std::size_t k, char quote, ReaderAttribute& a) {
    const char* p = in_.data();
    const std::size_t n = in_.size();
    while (true) {
        while (k < n && kValue[static_cast<unsigned char>(p[k])] == kPlain) ++k;
        if (k >= n) return refuse(ends_inside_start_tag(name_), pos_);
        const std::uint8_t cls = kValue[static_cast<unsigned char>(p[k])];
        if (cls == kQuote) {
            // The other quote character is ordinary text, as with the apostrophe in "it's" inside
            // double quotes.
            if (p[k] == quote) return k;
            ++k;
        } else if (cls == kNormalise) {
            // Tab and line ends only mark the value for normalisation; the scan goes on past them.
            a.plain = false;
            if (p[k] != '&') {
                ++k;
                continue;
            }
            // Every reference must resolve here: no entity but the five predefined ones is
            // known, and a value is never delivered with a hole in it.
            syntax::Fault fault;
            const std::size_t end = syntax::reference_end(in_, k, fault);
            if (end == npos) return refuse(fault);
            const std::string_view body = in_.substr(k + 1, end - k - 2);
            if (body[0] == '#') {
                if (resolve_char_reference(body, xml11_).kind != CharReference::Kind::Character) {
                    return refuse(char_reference_error(body), k);
                }
            } else if (!predefined_entity(body)) {
                return refuse(unexpanded_entity_message(body), k);
            }
            k = end;
        } else if (cls == kLess) {
            return refuse("`<` is not allowed in the value of attribute " + quoted_shown("", a.name), k);
        } else if (cls == kControl) {
            return refuse(syntax::forbidden_char_message(static_cast<unsigned char>(p[k])), k);
        } else {
            // Unlike text, an attribute value holding invalid UTF-8 is refused outright.
            std::size_t next = k;
            const std::uint32_t cp = utf8::decode_utf8(in_, next);
            if (cp == utf8::kInvalidUtf8) {
                return refuse(
                    "the value of attribute " + quoted_shown("", a.name) + " holds bytes that are not valid UTF-8", k);
            }
            if (!syntax::is_literal_char(cp, xml11_)) return refuse(syntax::forbidden_char_message(cp), k);
            if (xml11_ && (cp == 0x85 || cp == 0x2028)) a.plain = false;
            k = next;
        }
    }
}

// Reads a start tag or an empty-element tag. The order is fixed: attributes, then a check for
// repeats, then the scope is opened and declarations made, then the element's prefix is resolved,
// then attribute prefixes are bound. Because of this order, a tag can use a prefix that it
// declares itself.
ReaderEvent Reader::read_start_tag() {
    const char* p = in_.data();
    const std::size_t n = in_.size();
    const std::size_t tag_at = pos_;
    const std::size_t name_at = pos_ + 1;
    std::uint32_t colon = 0;
    std::size_t i = syntax::scan_name(in_, name_at, NameKind::QName, colon);
    // Same shape of name check as for attributes. A '<' or the end of input right after the name
    // also fails here.
    if (i == npos || (i < n && p[i] != '>' && p[i] != '/' && !is_space(p[i]) && skip_space(i) == i)) {
        std::size_t end = name_at;
        while (end < n && !is_space(p[end]) && p[end] != '>' && p[end] != '/' && p[end] != '<') ++end;
        if (end == name_at) {
            return end >= n ? fail("the document ends inside a tag", tag_at)
                            : fail("expected an element name after `<`", name_at);
        }
        return fail(quoted_shown("", in_.substr(name_at, end - name_at)) + " is not a valid element name", name_at);
    }
    name_ = std::string_view(p + name_at, i - name_at);
    attributes_.clear();
    bool empty = false;
    // Most tags hold no attribute with a prefix and none that may declare a namespace: their
    // checks are then passed over without a call.
    bool prefixed = false;
    bool may_declare = false;
    while (true) {
        const std::size_t after = skip_space(i);
        const bool space = after != i;
        i = after;
        if (i >= n) return fail(ends_inside_start_tag(name_), pos_);
        const char c = p[i];
        if (c == '>') {
            ++i;
            break;
        }
        if (c == '/') {
            if (i + 1 >= n) return fail(ends_inside_start_tag(name_), pos_);
            if (p[i + 1] != '>') return fail("expected `>` after `/` in the start tag " + quoted_shown("<", name_), i);
            i += 2;
            empty = true;
            break;
        }
        if (c == '<') return fail("`<` is not allowed inside the start tag " + quoted_shown("<", name_), i);
        // Only reached after an attribute: the name check above already demands a space, '>' or
        // '/' right after the element name, so `attributes_` is not empty here.
        if (!space) {
            return fail(
                "expected white space after the value of attribute " + quoted_shown("", attributes_.back().name), i);
        }
        i = read_attribute(i);
        if (i == npos) return last_;
        const ReaderAttribute& read = attributes_.back();
        prefixed |= read.colon != 0;
        // Any name beginning with 'x' may be `xmlns` or `xmlns:…`; `declare_namespaces` makes the
        // exact test.
        may_declare |= read.name[0] == 'x';
    }
    pos_ = i;
    // Repeated qualified names are refused before any namespace is declared, so a repeated
    // `xmlns:p` never reaches the scope.
    if (attributes_.size() > 1 && !check_repeated_attributes()) return last_;
    namespaces_.open();
    if (may_declare && !declare_namespaces()) return last_;
    element_namespace_.reset();
    element_binding_ = NamespaceStack::kNoBinding;
    if (colon != 0) {
        const std::string_view prefix(name_.data(), colon - 1);
        // The `xml` prefix is bound without a declaration and `xmlns` may not name elements; both
        // are compared before the scope is searched.
        if (is_word(prefix, "xmlns")) return fail("the prefix `xmlns` cannot qualify an element name", tag_at);
        if (is_word(prefix, "xml")) {
            element_namespace_ = kXmlNamespace;
        } else {
            element_binding_ = namespaces_.find_binding(prefix);
            // A binding with an empty URI is an XML 1.1 undeclaration, so the prefix counts as
            // undeclared.
            if (element_binding_ == NamespaceStack::kNoBinding || namespaces_.uri(element_binding_).empty()) {
                return fail(
                    "the prefix " + quoted_shown("", prefix) + " of " + quoted_shown("", name_) + " is not declared",
                    tag_at);
            }
            element_namespace_ = namespaces_.uri(element_binding_);
        }
    } else {
        element_binding_ = namespaces_.find_binding(std::nullopt);
        if (element_binding_ != NamespaceStack::kNoBinding) {
            // A default namespace declared empty means no namespace, so the element keeps neither
            // a binding nor a URI.
            if (namespaces_.uri(element_binding_).empty()) {
                element_binding_ = NamespaceStack::kNoBinding;
            } else {
                element_namespace_ = namespaces_.uri(element_binding_);
            }
        }
    }
    // Prefixed attributes are bound only after this tag's declarations have been made, so they may
    // use prefixes the tag declares.
    if (prefixed && !bind_attributes()) return last_;
    phase_ = Phase::Root;
    if (empty) {
        close_scope_ = true;
        // An empty root element moves from the root phase straight to the epilog.
        if (open_.empty()) phase_ = Phase::Epilog;
        return last_ = ReaderEvent::Empty;
    }
    // The name views the input, so the end tag can be compared with it byte for byte.
    open_.push_back(name_);
    return last_ = ReaderEvent::Start;
}

bool Reader::check_repeated_attributes() {
    const std::size_t count = attributes_.size();
    if (count < 2) return true;
    // Compares qualified names byte for byte and skips none; namespace-level repeats are left to
    // `bind_attributes`.
    const std::size_t repeated = first_repeat(
        count, seen_, [](std::size_t) { return false; },
        [this](std::size_t i, std::size_t j) { return is_word(attributes_[i].name, attributes_[j].name); },
        [this](std::size_t i) { return hash_bytes(attributes_[i].name); });
    if (repeated == count) return true;
    const ReaderAttribute& a = attributes_[repeated];
    // The fault is placed at the repeated attribute's name, found by the offset of its view into
    // the input.
    fail("attribute " + quoted_shown("", a.name) + " is repeated",
         static_cast<std::size_t>(a.name.data() - in_.data()));
    return false;
}

// Declares each `xmlns` and `xmlns:p` attribute of the tag in the scope that was just opened,
// refusing the reserved namespaces and prefixes.
bool Reader::declare_namespaces() {
    for (const ReaderAttribute& a : attributes_) {
        // A five-byte comparison screens out most names. "xmlnsfoo" passes it but is dropped by
        // the exact tests below.
        if (a.name.size() < 5 || !unaligned::same_bytes(a.name.data(), "xmlns", 5)) continue;
        std::optional<std::string_view> prefix;
        if (a.colon == 0) {
            if (a.name != "xmlns") continue;
        } else {
            if (a.name.substr(0, a.colon - 1) != "xmlns") continue;
            prefix = a.local();
        }
        const std::size_t at = static_cast<std::size_t>(a.name.data() - in_.data());
        std::string_view uri = a.value;
        // Values with references or line ends are normalised into `value_scratch_`, and the URI
        // then views it.
        if (!a.plain) {
            value_scratch_.clear();
            normalize_attribute_value(a.value, value_scratch_, xml11_);
            uri = value_scratch_;
        }
        // Applies when the DOCTYPE declares this attribute of this element tokenized.
        // `collapse_spaces` may read `uri` from `value_scratch_` while writing back into it.
        if (!doctype_.tokenized.empty() && is_tokenized(a.name)) uri = collapse_spaces(uri, value_scratch_);
        if (prefix && *prefix == "xmlns") {
            fail("the prefix `xmlns` cannot be declared", at);
            return false;
        }
        if (prefix && *prefix == "xml") {
            if (uri != kXmlNamespace) {
                fail("the prefix `xml` cannot be bound to any namespace but `" + std::string(kXmlNamespace) + "`", at);
                return false;
            }
        } else if (uri == kXmlNamespace) {
            fail("only the prefix `xml` can be bound to `" + std::string(kXmlNamespace) + "`", at);
            return false;
        }
        if (uri == kXmlnsNamespace) {
            fail("nothing can be bound to `" + std::string(kXmlnsNamespace) + "`", at);
            return false;
        }
        // XML 1.1 undeclares a prefix with an empty value; XML 1.0 has no such thing.
        if (prefix && uri.empty() && !xml11_) {
            fail("the prefix " + quoted_shown("", *prefix) + " cannot be declared with an empty namespace", at);
            return false;
        }
        // An empty URI without a prefix undeclares the default namespace. With a prefix it
        // undeclares that prefix in XML 1.1, the only case the check above lets through.
        namespaces_.declare(prefix, uri);
    }
    return true;
}

// Binary search, so `doctype_.tokenized` must be sorted by `tokenized_before`; `tokenized_probes_`
// counts the calls.
bool Reader::is_tokenized(std::string_view attribute) const {
    const TokenizedDeclaration key{name_, attribute};
    ++tokenized_probes_;
    return std::binary_search(doctype_.tokenized.begin(), doctype_.tokenized.end(), key, tokenized_before);
}

// Sets the namespace of every prefixed attribute and refuses undeclared prefixes. Then it refuses
// two attributes whose namespace and local name are the same, such as `a:x` and `b:x` when `a` and
// `b` are bound to one URI.
bool Reader::bind_attributes() {
    std::size_t bound = 0;  // prefixed attributes other than `xml:` and `xmlns:` ones
    for (ReaderAttribute& a : attributes_) {
        if (a.colon == 0) continue;
        const std::string_view prefix = a.name.substr(0, a.colon - 1);
        if (is_word(prefix, "xml")) {
            a.namespace_ = kXmlNamespace;
        } else if (is_word(prefix, "xmlns")) {
            a.namespace_ = kXmlnsNamespace;
        } else {
            a.binding = namespaces_.find_binding(prefix);
            if (a.binding == NamespaceStack::kNoBinding || namespaces_.uri(a.binding).empty()) {
                fail("the prefix " + quoted_shown("", prefix) + " of " + quoted_shown("", a.name) + " is not declared",
                     static_cast<std::size_t>(a.name.data() - in_.data()));
                return false;
            }
            a.namespace_ = namespaces_.uri(a.binding);
            ++bound;
        }
    }
    // No other prefix can be bound to the namespaces of `xml` and `xmlns`, so only attributes
    // with other prefixes can share an expanded name under different qualified names.
    if (bound < 2) return true;
    const auto skip = [this](std::size_t i) {
        const ReaderAttribute& a = attributes_[i];
        return a.colon == 0 || *a.namespace_ == kXmlNamespace || *a.namespace_ == kXmlnsNamespace;
    };
    // Attributes of one binding share its URI: neither the comparison nor the hash reads a URI
    // again for each attribute, since one may be as long as the document.
    const auto same = [this](std::size_t i, std::size_t j) {
        const ReaderAttribute& a = attributes_[i];
        const ReaderAttribute& b = attributes_[j];
        if (a.local() != b.local()) return false;
        // The same binding means the same URI, so no comparison is needed.
        if (a.binding == b.binding) return true;
        // Different bindings are compared by their stored URI hashes first; the URI text itself is
        // read only when those hashes agree.
        return namespaces_.uri_hash(a.binding) == namespaces_.uri_hash(b.binding) && *a.namespace_ == *b.namespace_;
    };
    const std::size_t repeated = first_repeat(
        attributes_.size(), seen_, skip, same,
        [this](std::size_t i) {
            // Probes by the local name's hash mixed with the binding's URI hash.
            return hash_mix(hash_bytes(attributes_[i].local()), namespaces_.uri_hash(attributes_[i].binding));
        });
    if (repeated == attributes_.size()) return true;
    const ReaderAttribute& a = attributes_[repeated];
    // `first_repeat` returns only the later attribute, so the earlier one it matches is found
    // again to be named in the message.
    for (std::size_t j = 0; j < repeated; ++j) {
        const ReaderAttribute& b = attributes_[j];
        if (!skip(j) && same(repeated, j)) {
            fail("attributes " + quoted_shown("", b.name) + " and " + quoted_shown("", a.name) +
                     " have the same namespace and local name",
                 static_cast<std::size_t>(a.name.data() - in_.data()));
            return false;
        }
    }
    return true;
}

ReaderEvent Reader::read_end_tag() {
    const std::size_t n = in_.size();
    const std::size_t name_at = pos_ + 2;
    // Nearly every end tag is the open name followed at once by '>': compare, do not scan.
    if (!open_.empty()) {
        const std::string_view expected = open_.back();
        const std::size_t close = name_at + expected.size();
        // The fast path needs '>' at once. With "a" open, "</a>" matches here, while "</a >" or a
        // different name falls to the full scan below.
        if (close < n && in_[close] == '>' &&
            unaligned::same_bytes(in_.data() + name_at, expected.data(), expected.size())) {
            name_ = expected;
            open_.pop_back();
            namespaces_.close();
            if (open_.empty()) phase_ = Phase::Epilog;
            pos_ = close + 1;
            return last_ = ReaderEvent::End;
        }
    }
    std::uint32_t colon = 0;
    const std::size_t end = syntax::scan_name(in_, name_at, NameKind::QName, colon);
    if (end == npos) {
        return name_at >= n ? fail("the document ends inside an end tag", pos_)
                            : fail("expected an element name after `</`", name_at);
    }
    name_ = in_.substr(name_at, end - name_at);
    // Only the full path allows white space between the name and '>'.
    const std::size_t j = skip_space(end);
    if (j >= n) return fail("the document ends inside the end tag " + quoted_shown("</", name_), pos_);
    if (in_[j] != '>') return fail("expected `>` to close the end tag " + quoted_shown("</", name_), j);
    if (open_.empty()) {
        return fail("the end tag " + quoted_shown("</", name_, ">") + " has no start tag", pos_);
    }
    if (open_.back() != name_) {
        return fail("the end tag " + quoted_shown("</", name_, ">") + " does not match the start tag " +
                        quoted_shown("<", open_.back(), ">"),
                    pos_);
    }
    open_.pop_back();
    namespaces_.close();
    if (open_.empty()) phase_ = Phase::Epilog;
    pos_ = j + 1;
    return last_ = ReaderEvent::End;
}

ReaderEvent Reader::read_comment() {
    syntax::Fault fault;
    const std::size_t end = syntax::comment_end(in_, pos_, xml11_, fault);
    if (end == npos) return fail(fault);
    // `end` is past "-->", so "<!--x-->" at position 0 gives end 8 and data "x".
    set_data(in_.substr(pos_ + 4, end - 3 - pos_ - 4));
    pos_ = end;
    return last_ = ReaderEvent::Comment;
}

ReaderEvent Reader::read_cdata() {
    // Nine is the length of "<![CDATA["; the section's bytes are checked in place before they are
    // delivered.
    const std::size_t from = pos_ + 9;
    const std::size_t close = in_.find("]]>", from);
    if (close == npos) return fail("the document ends inside a CDATA section", pos_);
    bool utf8_ok = true;
    syntax::Fault fault;
    if (!syntax::check_chars(in_, from, close, xml11_, utf8_ok, fault)) return fail(fault);
    set_data(in_.substr(from, close - from));
    text_utf8_ = utf8_ok;
    pos_ = close + 3;
    return last_ = ReaderEvent::CData;
}

ReaderEvent Reader::read_pi() {
    syntax::Fault fault;
    const syntax::Pi pi = syntax::read_pi(in_, pos_, xml11_, fault);
    if (pi.text_end == npos) return fail(fault);
    if (pi.target == "xml") {
        // Compared with `start_`, so only a byte order mark may come before the declaration.
        if (pos_ != start_) {
            return fail("an XML declaration is allowed only at the very start of the document", pos_);
        }
        // Skips "<?" and the target; `text_end` is where "?>" begins, hence the +2 after it.
        const std::size_t target_end = pos_ + 2 + pi.target.size();
        if (!check_xml_declaration(target_end, pi.text_end)) return last_;
        pos_ = pi.text_end + 2;
        return last_ = ReaderEvent::XmlDecl;
    }
    if (syntax::reserved_target(pi.target)) {
        return fail("the processing-instruction target " + quoted_shown("", pi.target) + " is reserved", pos_);
    }
    // The data holds the target and the text together, everything between "<?" and "?>".
    set_data(in_.substr(pos_ + 2, pi.text_end - pos_ - 2));
    pos_ = pi.text_end + 2;
    return last_ = ReaderEvent::Pi;
}

// VersionInfo, then an optional EncodingDecl and SDDecl, in that order, each after white space.
bool Reader::check_xml_declaration(std::size_t from, std::size_t end) {
    const std::string_view body = in_.substr(from, end - from);
    const std::size_t at = pos_;
    std::size_t i = 0;
    // Counts white space by ASCII only, whatever the version, since the version is not yet known
    // here.
    const auto spaces = [&] {
        const std::size_t before = i;
        while (i < body.size() && is_space(body[i])) ++i;
        return i > before;
    };
    // ` name = 'value'` at i; the value, or absent (i unchanged) when `name` does not stand there.
    const auto pseudo = [&](std::string_view name) -> std::optional<std::string_view> {
        const std::size_t start = i;
        // On any failure `i` returns to `start`, so a missing optional item leaves the text for
        // the next check.
        if (!spaces() || !body.substr(i).starts_with(name)) {
            i = start;
            return std::nullopt;
        }
        i += name.size();
        spaces();
        if (i >= body.size() || body[i] != '=') {
            i = start;
            return std::nullopt;
        }
        ++i;
        spaces();
        if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) {
            i = start;
            return std::nullopt;
        }
        // The value closes at the same quote character that opened it.
        const std::size_t close = body.find(body[i], i + 1);
        if (close == npos) {
            i = start;
            return std::nullopt;
        }
        const std::string_view value = body.substr(i + 1, close - i - 1);
        i = close + 1;
        return value;
    };
    const std::optional<std::string_view> version = pseudo("version");
    if (!version) {
        fail("the XML declaration must begin with the version", at);
        return false;
    }
    // "1.0" and "1.7" pass; "1." is refused for having no digit after the dot, and "1.x" for a
    // non-digit.
    bool version_ok = version->size() > 2 && version->starts_with("1.");
    for (std::size_t k = 2; version_ok && k < version->size(); ++k) {
        version_ok = (*version)[k] >= '0' && (*version)[k] <= '9';
    }
    if (!version_ok) {
        fail("the XML version " + quoted_shown("", *version) + " is not 1.x", at);
        return false;
    }
    // Any other 1.x is read as 1.0, as XML 1.0 asks.
    xml11_ = *version == "1.1";
    if (const std::optional<std::string_view> encoding = pseudo("encoding")) {
        // The encoding name must begin with a letter and continue with letters, digits, '.', '_'
        // or '-'.
        bool ok = !encoding->empty() && (((*encoding)[0] >= 'a' && (*encoding)[0] <= 'z') ||
                                         ((*encoding)[0] >= 'A' && (*encoding)[0] <= 'Z'));
        for (char c : *encoding) {
            ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-');
        }
        if (!ok) {
            fail("the encoding name " + quoted_shown("", *encoding) + " of the XML declaration is malformed", at);
            return false;
        }
    }
    if (const std::optional<std::string_view> standalone = pseudo("standalone")) {
        if (*standalone != "yes" && *standalone != "no") {
            fail("standalone in the XML declaration must be `yes` or `no`", at);
            return false;
        }
        standalone_ = *standalone == "yes";
    }
    // Trailing white space is allowed; anything else left over is refused.
    spaces();
    if (i != body.size()) {
        fail("the XML declaration holds something besides version, encoding and standalone", at);
        return false;
    }
    return true;
}

ReaderEvent Reader::read_doctype() {
    if (phase_ != Phase::Prolog) return fail("a DOCTYPE is allowed only before the root element", pos_);
    if (doctype_seen_) return fail("a document has only one DOCTYPE", pos_);
    syntax::Fault fault;
    // `doctype_end` fills `doctype_`, including the tokenized declarations that
    // `declare_namespaces` consults later.
    const std::size_t close = doctype_end(in_, pos_, xml11_, standalone_, doctype_, fault);
    if (close == npos) return fail(fault);
    // Nine is the length of "<!DOCTYPE"; `text_` is the rest of the DOCTYPE up to its closing '>'.
    const std::size_t body = pos_ + 9;
    text_ = in_.substr(body, close - body);
    doctype_seen_ = true;
    pos_ = close + 1;
    return last_ = ReaderEvent::Doctype;
}

}  // namespace velmor::instance
