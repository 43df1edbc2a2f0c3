// The pull reader of instance documents: one pass over decoded text held in memory, one event
// per call, every name and text a view into the input. It checks that the document is
// well-formed XML 1.0 or 1.1 (by its declaration) with Namespaces in XML: names, matched tags,
// the syntax of attributes and of their values, attributes unique by qualified and by expanded
// name, bound prefixes and legal namespace declarations, the characters a document and a
// character reference may hold, comments, processing instructions, "]]>" in text, where
// declarations and DOCTYPEs may stand, and the DOCTYPE by the XML grammar. Every fault ends
// the reading with an error at the offending offset.
//
// What it leaves to its caller, on purpose:
// - text, CDATA sections and references outside the root element, and a second root element,
//   arrive as ordinary events; the event loop decides what they mean;
// - the end of input with elements still open is an ordinary end of input;
// - text comes untrimmed, and each entity or character reference in text is an event of its
//   own, resolved only when asked.
// Text, CDATA sections, comments and processing instructions come with every line end made one
// line feed, as XML asks; they are views into the input unless such a line end stands in them.
// A DOCTYPE is checked, never processed: nothing of it is expanded, read or fetched, and no
// entity it declares is known to the reader. Its unparsed entities are named for the caller;
// and a namespace declaration that an attribute-list declaration types as a token is
// normalised as its type asks.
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

#include "instance/doctype.hpp"
#include "instance/scopes.hpp"
#include "instance/syntax.hpp"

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

struct ReaderAttribute {
    std::string_view name;   // the qualified name as written
    std::string_view value;  // what stands between the quotes, not normalised
    // The namespace of its prefix; absent without a prefix. `xml` and `xmlns` are always bound.
    std::optional<std::string_view> namespace_;
    // The declaration that binds its prefix (NamespaceStack's index, valid until the next
    // event); kNoBinding without a prefix and for `xml` and `xmlns`.
    std::uint32_t binding = NamespaceStack::kNoBinding;
    std::uint32_t colon = 0; // 1 + the position of ':' in `name`, 0 when there is none
    bool plain = true;       // the value holds no reference and no character normalisation turns
                             // into a space

    std::optional<std::string_view> prefix() const {
        return colon ? std::optional<std::string_view>(name.substr(0, colon - 1)) : std::nullopt;
    }
    std::string_view local() const { return name.substr(colon); }
};

// A character reference asked to resolve: `&#` then decimal digits, or `&#x` then hex digits,
// naming a character a reference may name in a document of that version (XML 1.1 adds the
// controls).
struct CharReference {
    enum class Kind : std::uint8_t { NotCharacter, Malformed, Character };
    Kind kind = Kind::NotCharacter;  // NotCharacter: an entity name, no '#'
    char32_t code_point = 0;
};
// `body` is what stands between '&' and ';'.
CharReference resolve_char_reference(std::string_view body, bool xml11);
// The display text of a malformed character reference.
std::string char_reference_error(std::string_view body);

// Attribute-value normalisation for a CDATA attribute: each line end, tab, line feed and
// carriage return becomes one space (in XML 1.1 also NEL and U+2028); character references and
// the five predefined entity references become their characters. Appends to `out` and returns
// true; returns false on a reference that cannot be resolved (another entity, or a malformed
// one), with `out` holding part of the value. The reader refuses such values, so a value it
// delivered always resolves. The result is never longer than `raw`.
bool normalize_attribute_value(std::string_view raw, std::string& out, bool xml11);

class Reader {
public:
    explicit Reader(std::string_view text);

    ReaderEvent next();

    // The byte offset in the text after the last event; for Error, where the fault stands.
    std::size_t position() const { return pos_; }
    // The XML declaration says version 1.1: the document is read by the rules of XML 1.1.
    bool xml11() const { return xml11_; }
    // Start, Empty, End: the qualified name as written.
    std::string_view name() const { return name_; }
    // Text, CData, Reference, Comment, Pi, Doctype: see ReaderEvent. Valid until the next event.
    std::string_view text() const { return text_; }
    // Text and CData: false when the text holds bytes that are not UTF-8.
    bool text_is_utf8() const { return text_utf8_; }
    // Start and Empty: every attribute of the tag in written order.
    std::span<const ReaderAttribute> attributes() const { return attributes_; }
    // Start and Empty: the namespace of the element's prefix, or of the default namespace
    // when it has none; absent when no declaration (or an empty one) binds the default.
    std::optional<std::string_view> element_namespace() const { return element_namespace_; }
    // Start and Empty: the declaration that gives element_namespace(), kNoBinding when none
    // does (no namespace, or `xml`).
    std::uint32_t element_binding() const { return element_binding_; }
    // The declarations in scope, whose notes a user may fill for the bindings it is given.
    const NamespaceStack& namespaces() const { return namespaces_; }
    // After the Doctype event: the names of the unparsed entities it declares, in order, by
    // the declarations XML has a processor take (doctype.hpp).
    std::span<const std::string_view> unparsed_entities() const { return doctype_.unparsed_entities; }
    // How many times a namespace declaration was looked up among the ones the DOCTYPE types.
    std::uint64_t tokenized_probes() const { return tokenized_probes_; }
    // Error: what went wrong, one lower-case sentence.
    const std::string& error() const { return error_; }
    // Open elements after the last event.
    std::size_t depth() const { return open_.size(); }
    // The qualified name, as written, of the innermost open element; depth() must not be 0.
    std::string_view innermost_open() const { return open_.back(); }

private:
    enum class Phase : std::uint8_t { Prolog, Root, Epilog, Done };

    // Ends the reading with `message` at offset `at`.
    ReaderEvent fail(std::string message, std::size_t at);
    ReaderEvent fail(const syntax::Fault& fault) { return fail(fault.message, fault.at); }
    // The same, for the steps that answer with a position: npos.
    std::size_t refuse(std::string message, std::size_t at) {
        fail(std::move(message), at);
        return syntax::npos;
    }
    std::size_t refuse(const syntax::Fault& fault) { return refuse(fault.message, fault.at); }
    ReaderEvent read_text();
    // text_ for character data found at `written`: the written text itself, or its line ends
    // normalised into text_scratch_.
    void set_data(std::string_view written);
    ReaderEvent read_reference();
    ReaderEvent read_markup();
    ReaderEvent read_start_tag();
    // One attribute at `at` (a name's first byte), appended to attributes_; the position
    // after its closing quote, or npos after a failure.
    std::size_t read_attribute(std::size_t at);
    // The value's closing quote for the value at `at` (after its opening quote); npos after
    // a failure.
    std::size_t read_value(std::size_t at, char quote, ReaderAttribute& attribute);
    ReaderEvent read_end_tag();
    ReaderEvent read_comment();
    ReaderEvent read_cdata();
    ReaderEvent read_doctype();
    ReaderEvent read_pi();
    bool check_xml_declaration(std::size_t from, std::size_t end);
    std::size_t skip_space(std::size_t i) const;

    bool check_repeated_attributes();
    bool declare_namespaces();
    // Binds the prefixes of the tag's attributes; false (failed) for an unbound one or two
    // attributes with the same expanded name.
    bool bind_attributes();
    // The DOCTYPE types `attribute` of the current element as a token.
    bool is_tokenized(std::string_view attribute) const;

    std::string_view in_;
    std::size_t pos_ = 0;
    Phase phase_ = Phase::Prolog;
    std::size_t start_ = 0;     // after a byte-order mark: where an XML declaration may stand
    bool doctype_seen_ = false;
    bool xml11_ = false;
    bool standalone_ = false;   // the XML declaration says standalone="yes"
    bool close_scope_ = false;  // the last event was an empty-element tag
    ReaderEvent last_ = ReaderEvent::Eof;

    std::string_view name_;
    std::string_view text_;
    bool text_utf8_ = true;
    std::optional<std::string_view> element_namespace_;
    std::uint32_t element_binding_ = NamespaceStack::kNoBinding;
    std::string error_;

    std::vector<std::string_view> open_;
    std::vector<ReaderAttribute> attributes_;
    std::vector<std::uint32_t> seen_;  // hash slots of the repeated-name checks
    std::string value_scratch_;        // a declaration's normalised URI
    std::string text_scratch_;         // text whose line ends were normalised
    DoctypeDeclarations doctype_;      // nearly always empty
    mutable std::uint64_t tokenized_probes_ = 0;
    NamespaceStack namespaces_;
};

}  // namespace velmor::instance
