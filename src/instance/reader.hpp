// The pull reader of instance documents: one pass over decoded text held in memory, one event
// per call, every name and text a view into the input. It checks what makes a document
// well-formed XML with namespaces as far as validation needs it: names, matched tags, the
// syntax and uniqueness of each attribute, the characters a document and a character reference
// may hold, "]]>" in text, and where declarations and DOCTYPEs may stand.
//
// What it leaves to its caller, on purpose:
// - text, CDATA sections and references outside the root element, and a second root element,
//   arrive as ordinary events; the event loop decides what they mean;
// - the end of input with elements still open is an ordinary end of input;
// - text comes as written (untrimmed, line ends untouched), and each entity or character
//   reference is an event of its own, resolved only when asked;
// - an attribute that breaks the syntax or repeats an earlier name stays in the list with its
//   fault, so the caller can drop it and go on;
// - a prefix that nothing declares resolves to no namespace.
// A DOCTYPE is delimited, never processed: nothing of it is expanded, read or fetched.
//
// Memory is the open elements' names and namespace declarations plus the current tag's
// attributes; scratch buffers are kept from tag to tag, so a steady stream of elements
// allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instance/scopes.hpp"

namespace velmor::instance {

enum class ReaderEvent : std::uint8_t {
    Start,      // a start tag: name(), attributes(), element_namespace()
    Empty,      // an empty-element tag: one event, no End follows
    End,        // an end tag matching the innermost open start tag: name()
    Text,       // character data up to the next markup or reference: text()
    CData,      // the content of a CDATA section: text()
    Reference,  // `&name;` or `&#...;`: text() is what stands between '&' and ';'
    Comment,    // text(): the comment's content
    Pi,         // text(): the target and everything up to "?>"
    XmlDecl,    // the XML declaration at the very start
    Doctype,    // text(): everything between "<!DOCTYPE" and its closing '>'
    Eof,
    Error,      // error(): what went wrong; every later call gives Error again
};

// Why an attribute of a start tag was refused; the tag itself stands.
enum class AttributeFault : std::uint8_t {
    None,
    Name,        // no name, or one that is not a qualified name
    NoEquals,    // the name is not followed by '='
    NoQuote,     // the value does not start with a quote
    LessThan,    // '<' inside the value
    Character,   // a character XML does not allow, or bytes that are not UTF-8, in the value
    NoSpace,     // no white space between it and the attribute before
    Repeated,    // an earlier attribute of the tag has the same name
};

// The display text of a fault, e.g. "attribute `x` is repeated".
std::string attribute_fault_text(AttributeFault fault, std::string_view name);

struct ReaderAttribute {
    std::string_view name;   // the qualified name as written (possibly empty for a bad name)
    std::string_view value;  // what stands between the quotes, not normalised
    std::uint32_t colon = 0; // 1 + the position of ':' in `name`, 0 when there is none
    bool plain = true;       // the value holds no '&', tab, line feed or carriage return
    AttributeFault fault = AttributeFault::None;

    std::optional<std::string_view> prefix() const {
        return colon ? std::optional<std::string_view>(name.substr(0, colon - 1)) : std::nullopt;
    }
    std::string_view local() const { return name.substr(colon); }
};

// A character reference asked to resolve: `&#` then decimal digits, or `&#x` then hex digits,
// naming a character XML allows.
struct CharReference {
    enum class Kind : std::uint8_t { NotCharacter, Malformed, Character };
    Kind kind = Kind::NotCharacter;  // NotCharacter: an entity name, no '#'
    char32_t code_point = 0;
};
// `body` is what stands between '&' and ';'.
CharReference resolve_char_reference(std::string_view body);
// The display text of a malformed character reference.
std::string char_reference_error(std::string_view body);

// Attribute-value normalisation for a CDATA attribute: each line end, tab, line feed and
// carriage return becomes one space; character references and the five predefined entity
// references become their characters. Appends to `out` and returns true; returns false on a
// reference that cannot be resolved (another entity, or a malformed one), with `out` holding
// part of the value. The result is never longer than `raw`.
bool normalize_attribute_value(std::string_view raw, std::string& out);

class Reader {
public:
    explicit Reader(std::string_view text);

    ReaderEvent next();

    // The byte offset in the text after the last event.
    std::size_t position() const { return pos_; }
    // Start, Empty, End: the qualified name as written.
    std::string_view name() const { return name_; }
    // Text, CData, Reference, Comment, Pi, Doctype: see ReaderEvent.
    std::string_view text() const { return text_; }
    // Text and CData: false when the text holds bytes that are not UTF-8.
    bool text_is_utf8() const { return text_utf8_; }
    // Start and Empty: every attribute of the tag in written order, refused ones included.
    std::span<const ReaderAttribute> attributes() const { return attributes_; }
    // Start and Empty: the namespace of the element's prefix, or of the default namespace
    // when it has none; absent when nothing (or an empty declaration) binds it.
    std::optional<std::string_view> element_namespace() const { return element_namespace_; }
    // The namespace of an attribute of the current tag: absent without a prefix and for a
    // prefix nothing binds; `xml` and `xmlns` are always bound.
    std::optional<std::string_view> attribute_namespace(const ReaderAttribute& attribute) const;
    // Error: what went wrong, one lower-case sentence.
    const std::string& error() const { return error_; }
    // Open elements after the last event.
    std::size_t depth() const { return open_.size(); }

private:
    enum class Phase : std::uint8_t { Prolog, Root, Epilog, Done };

    ReaderEvent fail(std::string message);
    ReaderEvent read_text();
    ReaderEvent read_reference();
    ReaderEvent read_markup();
    ReaderEvent read_start_tag();
    ReaderEvent read_end_tag();
    ReaderEvent read_comment();
    ReaderEvent read_cdata();
    ReaderEvent read_doctype();
    ReaderEvent read_pi();
    bool check_xml_declaration(std::size_t from, std::size_t end);

    // Reads a qualified name at `i`; its end, or npos (with `colon` unspecified) for a name that
    // is not one. `colon` is set as in ReaderAttribute.
    std::size_t scan_qname(std::size_t i, std::uint32_t& colon) const;
    // Skips the rest of a refused attribute up to white space, '>' or "/>" outside quotes; npos
    // when the document ends first, or stops at a '<' (then `*less_than` is set).
    std::size_t skip_attribute(std::size_t i, bool* less_than) const;
    // Checks every character of [from, end): false with error_ set for one XML forbids.
    // `utf8` turns false for bytes that are not UTF-8; such bytes are not refused here.
    bool check_chars(std::size_t from, std::size_t end, bool& utf8);
    void mark_repeated_attributes();
    bool declare_namespaces();

    std::string_view in_;
    std::size_t pos_ = 0;
    Phase phase_ = Phase::Prolog;
    std::size_t start_ = 0;     // after a byte-order mark: where an XML declaration may stand
    bool doctype_seen_ = false;
    bool close_scope_ = false;  // the last event was an empty-element tag
    ReaderEvent last_ = ReaderEvent::Eof;

    std::string_view name_;
    std::string_view text_;
    bool text_utf8_ = true;
    std::optional<std::string_view> element_namespace_;
    std::string error_;

    std::vector<std::string_view> open_;
    std::vector<ReaderAttribute> attributes_;
    std::vector<std::uint32_t> seen_;  // hash slots of the repeated-name check
    std::string value_scratch_;        // a declaration's normalised URI
    NamespaceStack namespaces_;
};

}  // namespace velmor::instance
