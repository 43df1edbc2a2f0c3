#include "instance/reader.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "base/xml_names.hpp"
#include "instance/entities.hpp"

namespace velmor::instance {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Byte classes of character data. Everything but `kPlain` leaves the fast loop.
constexpr std::uint8_t kPlain = 0;
constexpr std::uint8_t kStop = 1;      // '<' and '&': the text ends
constexpr std::uint8_t kBracket = 2;   // ']': maybe "]]>"
constexpr std::uint8_t kControl = 3;   // a C0 control XML does not allow
constexpr std::uint8_t kHigh = 4;      // the first byte of a multi-byte character (or a stray)
constexpr std::uint8_t kQuote = 5;     // in attribute values: maybe the closing quote
constexpr std::uint8_t kLess = 6;      // in attribute values: '<'
constexpr std::uint8_t kNormalise = 7; // in attribute values: '&', tab, line feed, return

constexpr bool is_control(int c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

constexpr std::array<std::uint8_t, 256> make_text_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (is_control(c)) t[c] = kControl;
        if (c >= 0x80) t[c] = kHigh;
    }
    t['<'] = t['&'] = kStop;
    t[']'] = kBracket;
    return t;
}
constexpr auto kText = make_text_classes();

constexpr std::array<std::uint8_t, 256> make_value_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (is_control(c)) t[c] = kControl;
        if (c >= 0x80) t[c] = kHigh;
    }
    t['"'] = t['\''] = kQuote;
    t['<'] = kLess;
    t['&'] = t['\t'] = t['\n'] = t['\r'] = kNormalise;
    return t;
}
constexpr auto kValue = make_value_classes();

// Name characters below 0x80, the colon apart: kNameStart may start a name, kNameRest may
// continue one. Bytes from 0x80 have neither and are decoded.
constexpr std::uint8_t kNameStart = 1;
constexpr std::uint8_t kNameRest = 2;
constexpr std::array<std::uint8_t, 256> make_name_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kNameStart | kNameRest;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNameStart | kNameRest;
    for (int c = '0'; c <= '9'; ++c) t[c] = kNameRest;
    t['_'] = kNameStart | kNameRest;
    t['-'] = t['.'] = kNameRest;
    return t;
}
constexpr auto kNameBytes = make_name_classes();

// Short byte comparisons inline: names are a few bytes, and a call to memcmp costs more than
// comparing them.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n != 0; ++a, ++b, --n) {
        if (*a != *b) return false;
    }
    return true;
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string code_point_text(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

std::string forbidden_char_message(char32_t c) {
    return "the character " + code_point_text(c) + " is not allowed in XML";
}

std::string quoted(std::string_view open, std::string_view text, std::string_view close = "") {
    std::string out = "`";
    out += open;
    out += text;
    out += close;
    out += '`';
    return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string attribute_fault_text(AttributeFault fault, std::string_view name) {
    const std::string who = "attribute " + quoted("", name);
    switch (fault) {
    case AttributeFault::None: return who + " is well-formed";
    case AttributeFault::Name: return "expected an attribute name";
    case AttributeFault::NoEquals: return "expected `=` after " + who;
    case AttributeFault::NoQuote: return "the value of " + who + " must be in quotes";
    case AttributeFault::LessThan: return "`<` is not allowed in the value of " + who;
    case AttributeFault::Character:
        return "the value of " + who + " holds a character that is not allowed in XML";
    case AttributeFault::NoSpace: return who + " must be separated from the one before by white space";
    case AttributeFault::Repeated: return who + " is repeated";
    }
    return who;
}

CharReference resolve_char_reference(std::string_view body) {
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
    if (too_big || !is_xml_char(value)) return out;
    out.kind = CharReference::Kind::Character;
    out.code_point = value;
    return out;
}

std::string char_reference_error(std::string_view body) {
    const std::string shown = quoted("&", body, ";");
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

bool normalize_attribute_value(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (i < n) {
        const char c = raw[i];
        if (c == '\r') {
            out += ' ';
            i += (i + 1 < n && raw[i + 1] == '\n') ? 2 : 1;
        } else if (c == '\n' || c == '\t') {
            out += ' ';
            ++i;
        } else if (c == '&') {
            const std::size_t semi = raw.find(';', i + 1);
            if (semi == npos) return false;
            const std::string_view body = raw.substr(i + 1, semi - i - 1);
            const CharReference ref = resolve_char_reference(body);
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
            std::size_t j = i + 1;
            while (j < n && raw[j] != '&' && raw[j] != '\r' && raw[j] != '\n' && raw[j] != '\t') ++j;
            out.append(raw.data() + i, j - i);
            i = j;
        }
    }
    return true;
}

Reader::Reader(std::string_view text) : in_(text) {
    if (in_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    start_ = pos_;
}

ReaderEvent Reader::fail(std::string message) {
    error_ = std::move(message);
    phase_ = Phase::Done;
    last_ = ReaderEvent::Error;
    return ReaderEvent::Error;
}

ReaderEvent Reader::next() {
    if (phase_ == Phase::Done) return last_;
    if (close_scope_) {
        namespaces_.close();
        close_scope_ = false;
    }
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

ReaderEvent Reader::read_text() {
    const char* p = in_.data();
    const std::size_t n = in_.size();
    std::size_t i = pos_;
    bool utf8_ok = true;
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
            if (i + 2 < n && p[i + 1] == ']' && p[i + 2] == '>') {
                return fail("`]]>` is not allowed in character data");
            }
            ++i;
        } else if (cls == kControl) {
            return fail(forbidden_char_message(static_cast<unsigned char>(p[i])));
        } else {
            std::size_t j = i;
            const std::uint32_t cp = utf8::decode_utf8(in_, j);
            if (cp == utf8::kInvalidUtf8) {
                utf8_ok = false;
            } else if (cp == 0xFFFE || cp == 0xFFFF) {
                return fail(forbidden_char_message(cp));
            }
            i = j;
        }
    }
    text_ = std::string_view(p + pos_, i - pos_);
    text_utf8_ = utf8_ok;
    pos_ = i;
    return last_ = ReaderEvent::Text;
}

ReaderEvent Reader::read_reference() {
    const std::size_t n = in_.size();
    std::size_t j = pos_ + 1;
    while (j < n) {
        const char c = in_[j];
        if (c == ';' || c == '<' || c == '&' || is_space(c)) break;
        ++j;
    }
    if (j >= n || in_[j] != ';' || j == pos_ + 1) {
        return fail("an `&` that begins no reference; write `&amp;` for an ampersand");
    }
    const std::string_view body = in_.substr(pos_ + 1, j - pos_ - 1);
    if (body[0] != '#' && !values::is_ncname(body)) {
        return fail(quoted("&", body, ";") + " is not a well-formed entity reference");
    }
    text_ = body;
    pos_ = j + 1;
    return last_ = ReaderEvent::Reference;
}

ReaderEvent Reader::read_markup() {
    const std::string_view rest = in_.substr(pos_);
    if (rest.size() < 2) return fail("the document ends inside a tag");
    switch (rest[1]) {
    case '/':
        return read_end_tag();
    case '?':
        return read_pi();
    case '!':
        if (rest.starts_with("<!--")) return read_comment();
        if (rest.starts_with("<![CDATA[")) return read_cdata();
        if (rest.starts_with("<!DOCTYPE")) return read_doctype();
        for (std::string_view whole : {"<!--", "<![CDATA[", "<!DOCTYPE"}) {
            if (whole.starts_with(rest)) return fail("the document ends inside markup");
        }
        return fail("`<!` must begin a comment, a CDATA section or a DOCTYPE");
    default:
        return read_start_tag();
    }
}

std::size_t Reader::scan_qname(std::size_t i, std::uint32_t& colon) const {
    const char* p = in_.data();
    const std::size_t n = in_.size();
    const std::size_t start = i;
    std::size_t part = i;
    colon = 0;
    while (i < n) {
        // ASCII name characters by table first: names are nearly always ASCII.
        if (i == part) {
            if (!(kNameBytes[static_cast<unsigned char>(p[i])] & kNameStart)) {
                if (static_cast<unsigned char>(p[i]) < 0x80) break;
            } else {
                ++i;
            }
        }
        while (i < n && (kNameBytes[static_cast<unsigned char>(p[i])] & kNameRest)) ++i;
        if (i >= n) break;
        const unsigned char b = static_cast<unsigned char>(p[i]);
        if (b == ':') {
            if (colon != 0 || i == part) return npos;
            colon = static_cast<std::uint32_t>(i - start + 1);
            part = ++i;
            continue;
        }
        if (b < 0x80) break;
        std::size_t j = i;
        const std::uint32_t cp = utf8::decode_utf8(in_, j);
        if (cp == utf8::kInvalidUtf8) break;
        if (!(i == part ? values::is_name_start_char(cp) : values::is_name_char(cp))) break;
        i = j;
    }
    return i == part ? npos : i;
}

std::size_t Reader::skip_attribute(std::size_t i, bool* less_than) const {
    const std::size_t n = in_.size();
    while (i < n) {
        const char c = in_[i];
        if (is_space(c) || c == '>') return i;
        if (c == '/' && i + 1 < n && in_[i + 1] == '>') return i;
        if (c == '<') {
            *less_than = true;
            return i;
        }
        if (c == '"' || c == '\'') {
            const std::size_t close = in_.find(c, i + 1);
            if (close == npos) return npos;
            i = close + 1;
            continue;
        }
        ++i;
    }
    return npos;
}

ReaderEvent Reader::read_start_tag() {
    const char* p = in_.data();
    const std::size_t n = in_.size();
    const std::size_t name_at = pos_ + 1;
    std::uint32_t colon = 0;
    std::size_t i = scan_qname(name_at, colon);
    const auto unclosed = [&] {
        return fail("the document ends inside the start tag " + quoted("<", name_));
    };
    if (i == npos || (i < n && !is_space(p[i]) && p[i] != '>' && p[i] != '/')) {
        std::size_t end = name_at;
        while (end < n && !is_space(p[end]) && p[end] != '>' && p[end] != '/' && p[end] != '<') ++end;
        if (end == name_at) {
            return fail(end >= n ? "the document ends inside a tag" : "expected an element name after `<`");
        }
        return fail(quoted("", in_.substr(name_at, end - name_at)) + " is not a valid element name");
    }
    name_ = std::string_view(p + name_at, i - name_at);
    attributes_.clear();
    bool empty = false;
    while (true) {
        bool space = false;
        while (i < n && is_space(p[i])) {
            ++i;
            space = true;
        }
        if (i >= n) return unclosed();
        const char c = p[i];
        if (c == '>') {
            ++i;
            break;
        }
        if (c == '/' && i + 1 < n && p[i + 1] == '>') {
            i += 2;
            empty = true;
            break;
        }
        if (c == '<') return fail("`<` is not allowed inside the start tag " + quoted("<", name_));
        ReaderAttribute a;
        const std::size_t at = i;
        std::size_t end = scan_qname(at, a.colon);
        if (end != npos && end < n && !is_space(p[end]) && p[end] != '=' && p[end] != '>' &&
            p[end] != '/') {
            end = npos;  // the name runs into a character no name holds
        }
        if (end == npos) {
            bool less_than = false;
            const std::size_t stop = skip_attribute(at, &less_than);
            if (stop == npos) return unclosed();
            if (less_than) return fail("`<` is not allowed inside the start tag " + quoted("<", name_));
            a.name = in_.substr(at, stop - at);
            a.colon = 0;
            a.fault = AttributeFault::Name;
            attributes_.push_back(a);
            i = stop;
            continue;
        }
        a.name = std::string_view(p + at, end - at);
        std::size_t j = end;
        while (j < n && is_space(p[j])) ++j;
        if (j >= n) return unclosed();
        if (p[j] != '=') {
            // A name alone: refused, and whatever follows is read as the next attribute.
            a.fault = AttributeFault::NoEquals;
            attributes_.push_back(a);
            i = end;
            continue;
        }
        ++j;
        while (j < n && is_space(p[j])) ++j;
        if (j >= n) return unclosed();
        const char quote = p[j];
        if (quote != '"' && quote != '\'') {
            bool less_than = false;
            const std::size_t stop = skip_attribute(j, &less_than);
            if (stop == npos) return unclosed();
            if (less_than) return fail("`<` is not allowed inside the start tag " + quoted("<", name_));
            a.fault = AttributeFault::NoQuote;
            attributes_.push_back(a);
            i = stop;
            continue;
        }
        std::size_t k = j + 1;
        while (true) {
            while (k < n && kValue[static_cast<unsigned char>(p[k])] == kPlain) ++k;
            if (k >= n) return unclosed();
            const std::uint8_t cls = kValue[static_cast<unsigned char>(p[k])];
            if (cls == kQuote) {
                if (p[k] == quote) break;
                ++k;
            } else if (cls == kNormalise) {
                a.plain = false;
                ++k;
            } else if (cls == kLess) {
                if (a.fault == AttributeFault::None) a.fault = AttributeFault::LessThan;
                ++k;
            } else if (cls == kControl) {
                if (a.fault == AttributeFault::None) a.fault = AttributeFault::Character;
                ++k;
            } else {
                std::size_t next = k;
                const std::uint32_t cp = utf8::decode_utf8(in_, next);
                if ((cp == utf8::kInvalidUtf8 || cp == 0xFFFE || cp == 0xFFFF) &&
                    a.fault == AttributeFault::None) {
                    a.fault = AttributeFault::Character;
                }
                k = next;
            }
        }
        a.value = std::string_view(p + j + 1, k - j - 1);
        if (!space && a.fault == AttributeFault::None) a.fault = AttributeFault::NoSpace;
        attributes_.push_back(a);
        i = k + 1;
    }
    pos_ = i;
    mark_repeated_attributes();
    namespaces_.open();
    if (!declare_namespaces()) return last_;
    element_namespace_.reset();
    if (colon != 0) {
        const std::string_view prefix(name_.data(), colon - 1);
        if (prefix == "xmlns") return fail("the prefix `xmlns` cannot qualify an element name");
        if (prefix == "xml") {
            element_namespace_ = kXmlNamespace;
        } else {
            element_namespace_ = namespaces_.find(prefix);
        }
    } else {
        element_namespace_ = namespaces_.find(std::nullopt);
    }
    if (element_namespace_ && element_namespace_->empty()) element_namespace_.reset();
    phase_ = Phase::Root;
    if (empty) {
        close_scope_ = true;
        if (open_.empty()) phase_ = Phase::Epilog;
        return last_ = ReaderEvent::Empty;
    }
    open_.push_back(name_);
    return last_ = ReaderEvent::Start;
}

void Reader::mark_repeated_attributes() {
    const std::size_t count = attributes_.size();
    if (count < 2) return;
    if (count <= 16) {
        for (std::size_t i = 1; i < count; ++i) {
            ReaderAttribute& a = attributes_[i];
            if (a.fault != AttributeFault::None) continue;
            for (std::size_t j = 0; j < i; ++j) {
                const ReaderAttribute& b = attributes_[j];
                if (b.fault == AttributeFault::None && b.name == a.name) {
                    a.fault = AttributeFault::Repeated;
                    break;
                }
            }
        }
        return;
    }
    // Many attributes: a hash set of the names seen, so a huge tag costs linear time.
    std::size_t size = 32;
    while (size < count * 2) size *= 2;
    seen_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < count; ++i) {
        ReaderAttribute& a = attributes_[i];
        if (a.fault != AttributeFault::None) continue;
        std::size_t slot = static_cast<std::size_t>(hash_bytes(a.name)) & mask;
        while (seen_[slot] != 0) {
            if (attributes_[seen_[slot] - 1].name == a.name) {
                a.fault = AttributeFault::Repeated;
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (a.fault == AttributeFault::None) seen_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

bool Reader::declare_namespaces() {
    for (const ReaderAttribute& a : attributes_) {
        if (a.fault != AttributeFault::None || a.name.size() < 5 || !same_bytes(a.name.data(), "xmlns", 5)) {
            continue;
        }
        std::optional<std::string_view> prefix;
        if (a.colon == 0) {
            if (a.name != "xmlns") continue;
        } else {
            if (a.name.substr(0, a.colon - 1) != "xmlns") continue;
            prefix = a.local();
        }
        std::string_view uri = a.value;
        if (!a.plain) {
            value_scratch_.clear();
            if (!normalize_attribute_value(a.value, value_scratch_)) value_scratch_.clear();
            uri = value_scratch_;
        }
        if (prefix && *prefix == "xmlns") {
            fail("the prefix `xmlns` cannot be declared");
            return false;
        }
        if (prefix && *prefix == "xml") {
            if (uri != kXmlNamespace) {
                fail("the prefix `xml` cannot be bound to any namespace but `" +
                     std::string(kXmlNamespace) + "`");
                return false;
            }
        } else if (uri == kXmlNamespace) {
            fail("only the prefix `xml` can be bound to `" + std::string(kXmlNamespace) + "`");
            return false;
        }
        if (uri == kXmlnsNamespace) {
            fail("nothing can be bound to `" + std::string(kXmlnsNamespace) + "`");
            return false;
        }
        if (prefix && uri.empty()) {
            fail("the prefix " + quoted("", *prefix) + " cannot be declared with an empty namespace");
            return false;
        }
        namespaces_.declare(prefix, uri);
    }
    return true;
}

std::optional<std::string_view> Reader::attribute_namespace(const ReaderAttribute& attribute) const {
    const std::optional<std::string_view> prefix = attribute.prefix();
    if (!prefix) return std::nullopt;
    if (*prefix == "xml") return kXmlNamespace;
    if (*prefix == "xmlns") return kXmlnsNamespace;
    std::optional<std::string_view> uri = namespaces_.find(prefix);
    if (uri && uri->empty()) uri.reset();
    return uri;
}

ReaderEvent Reader::read_end_tag() {
    const std::size_t n = in_.size();
    const std::size_t name_at = pos_ + 2;
    // Nearly every end tag is the open name followed at once by '>': compare, do not scan.
    if (!open_.empty()) {
        const std::string_view expected = open_.back();
        const std::size_t close = name_at + expected.size();
        if (close < n && in_[close] == '>' &&
            same_bytes(in_.data() + name_at, expected.data(), expected.size())) {
            name_ = expected;
            open_.pop_back();
            namespaces_.close();
            if (open_.empty()) phase_ = Phase::Epilog;
            pos_ = close + 1;
            return last_ = ReaderEvent::End;
        }
    }
    std::uint32_t colon = 0;
    const std::size_t end = scan_qname(name_at, colon);
    if (end == npos) {
        return fail(name_at >= n ? "the document ends inside an end tag"
                                 : "expected an element name after `</`");
    }
    name_ = in_.substr(name_at, end - name_at);
    std::size_t j = end;
    while (j < n && is_space(in_[j])) ++j;
    if (j >= n) return fail("the document ends inside the end tag " + quoted("</", name_));
    if (in_[j] != '>') return fail("expected `>` to close the end tag " + quoted("</", name_));
    if (open_.empty()) {
        return fail("the end tag " + quoted("</", name_, ">") + " has no start tag");
    }
    if (open_.back() != name_) {
        return fail("the end tag " + quoted("</", name_, ">") + " does not match the start tag " +
                    quoted("<", open_.back(), ">"));
    }
    open_.pop_back();
    namespaces_.close();
    if (open_.empty()) phase_ = Phase::Epilog;
    pos_ = j + 1;
    return last_ = ReaderEvent::End;
}

ReaderEvent Reader::read_comment() {
    const std::size_t close = in_.find("-->", pos_ + 4);
    if (close == npos) return fail("the document ends inside a comment");
    text_ = in_.substr(pos_ + 4, close - pos_ - 4);
    pos_ = close + 3;
    return last_ = ReaderEvent::Comment;
}

bool Reader::check_chars(std::size_t from, std::size_t end, bool& utf8) {
    const char* p = in_.data();
    std::size_t i = from;
    while (i < end) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        if (b < 0x80) {
            if (is_control(b)) {
                fail(forbidden_char_message(b));
                return false;
            }
            ++i;
            continue;
        }
        std::size_t j = i;
        const std::uint32_t cp = utf8::decode_utf8(in_.substr(0, end), j);
        if (cp == utf8::kInvalidUtf8) {
            utf8 = false;
        } else if (cp == 0xFFFE || cp == 0xFFFF) {
            fail(forbidden_char_message(cp));
            return false;
        }
        i = j;
    }
    return true;
}

ReaderEvent Reader::read_cdata() {
    const std::size_t from = pos_ + 9;
    const std::size_t close = in_.find("]]>", from);
    if (close == npos) return fail("the document ends inside a CDATA section");
    bool utf8_ok = true;
    if (!check_chars(from, close, utf8_ok)) return last_;
    text_ = in_.substr(from, close - from);
    text_utf8_ = utf8_ok;
    pos_ = close + 3;
    return last_ = ReaderEvent::CData;
}

ReaderEvent Reader::read_pi() {
    const std::size_t n = in_.size();
    const std::size_t target_at = pos_ + 2;
    std::uint32_t colon = 0;
    const std::size_t end = scan_qname(target_at, colon);
    if (end == npos || colon != 0) {
        return fail(target_at >= n ? "the document ends inside a processing instruction"
                                   : "expected a processing-instruction target after `<?`");
    }
    const std::string_view target = in_.substr(target_at, end - target_at);
    if (end >= n) return fail("the document ends inside a processing instruction");
    if (!is_space(in_[end]) && !in_.substr(end).starts_with("?>")) {
        return fail("expected white space or `?>` after " + quoted("<?", target));
    }
    const std::size_t close = in_.find("?>", end);
    if (close == npos) return fail("the document ends inside a processing instruction");
    if (target == "xml") {
        if (pos_ != start_) {
            return fail("an XML declaration is allowed only at the very start of the document");
        }
        if (!check_xml_declaration(end, close)) return last_;
        pos_ = close + 2;
        return last_ = ReaderEvent::XmlDecl;
    }
    if (ascii_equal_ignoring_case(target, "xml")) {
        return fail("the processing-instruction target " + quoted("", target) + " is reserved");
    }
    text_ = in_.substr(target_at, close - target_at);
    pos_ = close + 2;
    return last_ = ReaderEvent::Pi;
}

// VersionInfo, then an optional EncodingDecl and SDDecl, in that order, each after white space.
bool Reader::check_xml_declaration(std::size_t from, std::size_t end) {
    const std::string_view body = in_.substr(from, end - from);
    std::size_t i = 0;
    const auto spaces = [&] {
        const std::size_t before = i;
        while (i < body.size() && is_space(body[i])) ++i;
        return i > before;
    };
    // ` name = 'value'` at i; the value, or absent (i unchanged) when `name` does not stand there.
    const auto pseudo = [&](std::string_view name) -> std::optional<std::string_view> {
        const std::size_t at = i;
        if (!spaces() || !body.substr(i).starts_with(name)) {
            i = at;
            return std::nullopt;
        }
        i += name.size();
        spaces();
        if (i >= body.size() || body[i] != '=') {
            i = at;
            return std::nullopt;
        }
        ++i;
        spaces();
        if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) {
            i = at;
            return std::nullopt;
        }
        const std::size_t close = body.find(body[i], i + 1);
        if (close == npos) {
            i = at;
            return std::nullopt;
        }
        const std::string_view value = body.substr(i + 1, close - i - 1);
        i = close + 1;
        return value;
    };
    const std::optional<std::string_view> version = pseudo("version");
    if (!version) {
        fail("the XML declaration must begin with the version");
        return false;
    }
    bool version_ok = version->size() > 2 && version->starts_with("1.");
    for (std::size_t k = 2; version_ok && k < version->size(); ++k) {
        version_ok = (*version)[k] >= '0' && (*version)[k] <= '9';
    }
    if (!version_ok) {
        fail("the XML version " + quoted("", *version) + " is not 1.x");
        return false;
    }
    if (const std::optional<std::string_view> encoding = pseudo("encoding")) {
        bool ok = !encoding->empty() && (((*encoding)[0] >= 'a' && (*encoding)[0] <= 'z') ||
                                         ((*encoding)[0] >= 'A' && (*encoding)[0] <= 'Z'));
        for (char c : *encoding) {
            ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-');
        }
        if (!ok) {
            fail("the encoding name " + quoted("", *encoding) + " of the XML declaration is malformed");
            return false;
        }
    }
    if (const std::optional<std::string_view> standalone = pseudo("standalone")) {
        if (*standalone != "yes" && *standalone != "no") {
            fail("standalone in the XML declaration must be `yes` or `no`");
            return false;
        }
    }
    spaces();
    if (i != body.size()) {
        fail("the XML declaration holds something besides version, encoding and standalone");
        return false;
    }
    return true;
}

ReaderEvent Reader::read_doctype() {
    if (phase_ != Phase::Prolog) return fail("a DOCTYPE is allowed only before the root element");
    if (doctype_seen_) return fail("a document has only one DOCTYPE");
    const std::size_t n = in_.size();
    const std::size_t body = pos_ + 9;
    std::size_t i = body;
    const auto ended = [&] { return fail("the document ends inside the DOCTYPE"); };
    if (i >= n) return ended();
    if (!is_space(in_[i])) return fail("expected white space and the root element's name after `<!DOCTYPE`");
    while (i < n && is_space(in_[i])) ++i;
    std::uint32_t colon = 0;
    const std::size_t name_end = scan_qname(i, colon);
    if (name_end == npos) {
        return i >= n ? ended() : fail("expected the root element's name after `<!DOCTYPE`");
    }
    i = name_end;
    // Quoted literals, comments and processing instructions may hold '>' or ']', so they are
    // passed over whole; nothing else of the declarations is looked at.
    bool in_subset = false;
    bool subset_done = false;
    while (true) {
        if (i >= n) return ended();
        const char c = in_[i];
        if (c == '"' || c == '\'') {
            const std::size_t close = in_.find(c, i + 1);
            if (close == npos) return ended();
            i = close + 1;
        } else if (in_subset) {
            if (c == ']') {
                in_subset = false;
                subset_done = true;
                ++i;
            } else if (in_.substr(i).starts_with("<!--")) {
                const std::size_t close = in_.find("-->", i + 4);
                if (close == npos) return ended();
                i = close + 3;
            } else if (in_.substr(i).starts_with("<?")) {
                const std::size_t close = in_.find("?>", i + 2);
                if (close == npos) return ended();
                i = close + 2;
            } else {
                ++i;
            }
        } else if (c == '>') {
            break;
        } else if (c == '[' && !subset_done) {
            in_subset = true;
            ++i;
        } else if (subset_done && !is_space(c)) {
            return fail("expected `>` after the internal subset of the DOCTYPE");
        } else if (c == '<' || c == '[') {
            return fail("the DOCTYPE is malformed");
        } else {
            ++i;
        }
    }
    text_ = in_.substr(body, i - body);
    doctype_seen_ = true;
    pos_ = i + 1;
    return last_ = ReaderEvent::Doctype;
}

}  // namespace velmor::instance
