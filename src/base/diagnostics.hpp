// Diagnostics: every problem found in a schema document, a schema set or an instance document
// is a Diagnostic value appended to a list, never an exception. Codes are stable; their enum
// order is not numeric (XSD1008 and XSD1009 stand before XSD1005) and is relied on by callers
// that index the code table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::diagnostics {

enum class DiagCode : std::uint8_t {
    XSD1001, XSD1002, XSD1003, XSD1004, XSD1008, XSD1009, XSD1005, XSD1006, XSD1007,
    XSD1101, XSD1102, XSD1103, XSD1104,
    XSD1201, XSD1202, XSD1203,
    XSD1301, XSD1302, XSD1303, XSD1304, XSD1305, XSD1306, XSD1307, XSD1308, XSD1309, XSD1310,
    XSD2001, XSD2002, XSD2003, XSD2004, XSD2005, XSD2006, XSD2007, XSD2008, XSD2009,
    XSD2010, XSD2011, XSD2012, XSD2013, XSD2014, XSD2015, XSD2016, XSD2017, XSD2018,
};
inline constexpr std::size_t kDiagCodeCount = 44;

// The seven-character text of a code, e.g. "XSD1201".
std::string_view code_text(DiagCode code);
// The code whose text is exactly `text`, compared byte for byte.
std::optional<DiagCode> code_from_text(std::string_view text);
// The code with enum value `value`, when it is one of the 44.
std::optional<DiagCode> code_from_index(std::uint8_t value);

enum class Severity : std::uint8_t { Error, Warning, Note };

std::string_view severity_text(Severity severity);
std::optional<Severity> severity_from_text(std::string_view text);

// The name of a document, shared by every span that names it: a run that finds a million
// problems in a document with a long name holds the name once, not a million times.
class DocumentName {
public:
    DocumentName() = default;
    DocumentName(std::string_view text);  // NOLINT: a name is written as its text
    DocumentName(const std::string& text) : DocumentName(std::string_view(text)) {}  // NOLINT
    DocumentName(const char* text) : DocumentName(std::string_view(text)) {}        // NOLINT

    const std::string& str() const;
    operator std::string_view() const { return str(); }  // NOLINT
    bool empty() const { return str().empty(); }

    friend bool operator==(const DocumentName& a, const DocumentName& b) {
        return a.text_ == b.text_ || a.str() == b.str();
    }

private:
    std::shared_ptr<const std::string> text_;  // null for the empty name
};

struct Span {
    DocumentName uri;
    std::uint32_t line = 0;  // 1-based; 0 when the place has no line
    std::optional<std::string> label;

    static Span labelled(DocumentName uri, std::uint32_t line, std::string_view label);
    static Span unlabelled(DocumentName uri, std::uint32_t line);
    // "uri:line" (or "uri" when the line is 0), then " (label)" when there is a label.
    std::string render() const;
    friend bool operator==(const Span&, const Span&) = default;
};

struct Diagnostic {
    DiagCode code = DiagCode::XSD1001;
    Severity severity = Severity::Error;
    std::string message;
    std::vector<Span> spans;
    std::optional<std::string> help;

    static Diagnostic error(DiagCode code, std::string_view message);
    Diagnostic with_help(std::string_view help) const&;
    Diagnostic with_help(std::string_view help) &&;
    Diagnostic at(Span span) const&;
    Diagnostic at(Span span) &&;

    bool is_error() const { return severity == Severity::Error; }
    std::string render() const;
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// A list that may be capped: past `limit`, `push` counts what it is given instead of keeping
// it, so a schema with a million problems costs a bounded list rather than a million records.
// The first error is kept whatever the limit, so a list that says a build failed also shows
// why; `close` then appends what was not kept: the one diagnostic whole, or one that counts
// them.
struct Diagnostics {
    std::vector<Diagnostic> items;
    // The most `push` keeps; no limit unless the owner sets one.
    std::size_t limit = static_cast<std::size_t>(-1);

    // What `push` was given past the limit.
    struct Unkept {
        std::uint64_t count = 0;
        std::uint64_t errors = 0;
        DiagCode last_code = DiagCode::XSD1001;
        std::optional<Span> last_place;  // where the last of them was found, unlabelled
        std::optional<Diagnostic> only;  // the first of them, whole while no other came
    };
    Unkept unkept;

    void push(Diagnostic diagnostic);
    // Pushes every diagnostic of `other` in order, then counts those it did not keep.
    void append(Diagnostics&& other);
    // Errors given to `push`, kept or not.
    std::size_t error_count() const;
    // Appends what was not kept, once: the diagnostic itself when it was the only one, else
    // one in its place that says how many there were and that `keeper` (say "a build") keeps
    // `limit`. An error when any of them was.
    void close(std::string_view keeper);
    // The rendered diagnostics joined by "\n"; empty for an empty list.
    std::string render() const;

private:
    void count_unkept(Diagnostic diagnostic);

    // Errors counted but listed in no item: those past the limit, less the one the closing
    // count stands as once `close` has run.
    std::uint64_t unlisted_errors_ = 0;
    bool holds_an_error_ = false;  // known to, that is: set once an error was kept
    bool closed_ = false;
};

}  // namespace velmor::diagnostics
