#include "base/diagnostics.hpp"

#include <array>
#include <string>
#include <utility>

#include "base/immortal.hpp"

namespace velmor::diagnostics {
namespace {

constexpr std::array<std::string_view, kDiagCodeCount> kCodeTexts = {
    "XSD1001", "XSD1002", "XSD1003", "XSD1004", "XSD1008", "XSD1009", "XSD1005", "XSD1006",
    "XSD1007", "XSD1101", "XSD1102", "XSD1103", "XSD1104", "XSD1201", "XSD1202", "XSD1203",
    "XSD1301", "XSD1302", "XSD1303", "XSD1304", "XSD1305", "XSD1306", "XSD1307", "XSD1308",
    "XSD1309", "XSD1310", "XSD2001", "XSD2002", "XSD2003", "XSD2004", "XSD2005", "XSD2006",
    "XSD2007", "XSD2008", "XSD2009", "XSD2010", "XSD2011", "XSD2012", "XSD2013", "XSD2014",
    "XSD2015", "XSD2016", "XSD2017", "XSD2018",
};
static_assert(static_cast<std::size_t>(DiagCode::XSD2018) + 1 == kDiagCodeCount);

constexpr std::array<std::string_view, 3> kSeverityTexts = {"error", "warning", "note"};

void render_into(const Diagnostic& d, std::string& out) {
    out += severity_text(d.severity);
    out += '[';
    out += code_text(d.code);
    out += "]: ";
    out += d.message;
    for (const Span& span : d.spans) {
        out += "\n  --> ";
        out += span.render();
    }
    if (d.help) {
        out += "\n  help: ";
        out += *d.help;
    }
}

}  // namespace

std::string_view code_text(DiagCode code) { return kCodeTexts[static_cast<std::size_t>(code)]; }

std::optional<DiagCode> code_from_text(std::string_view text) {
    for (std::size_t i = 0; i < kCodeTexts.size(); ++i) {
        if (kCodeTexts[i] == text) return static_cast<DiagCode>(i);
    }
    return std::nullopt;
}

std::optional<DiagCode> code_from_index(std::uint8_t value) {
    if (value >= kDiagCodeCount) return std::nullopt;
    return static_cast<DiagCode>(value);
}

std::string_view severity_text(Severity severity) {
    return kSeverityTexts[static_cast<std::size_t>(severity)];
}

std::optional<Severity> severity_from_text(std::string_view text) {
    for (std::size_t i = 0; i < kSeverityTexts.size(); ++i) {
        if (kSeverityTexts[i] == text) return static_cast<Severity>(i);
    }
    return std::nullopt;
}

DocumentName::DocumentName(std::string_view text) {
    if (!text.empty()) text_ = std::make_shared<const std::string>(text);
}

const std::string& DocumentName::str() const {
    static const Immortal<std::string> kEmpty;
    return text_ ? *text_ : kEmpty.get();
}

Span Span::labelled(DocumentName uri, std::uint32_t line, std::string_view label) {
    return Span{std::move(uri), line, std::string(label)};
}

Span Span::unlabelled(DocumentName uri, std::uint32_t line) {
    return Span{std::move(uri), line, std::nullopt};
}

std::string Span::render() const {
    std::string out = uri.str();
    if (line != 0) {
        out += ':';
        out += std::to_string(line);
    }
    if (label) {
        out += " (";
        out += *label;
        out += ')';
    }
    return out;
}

Diagnostic Diagnostic::error(DiagCode code, std::string_view message) {
    return Diagnostic{code, Severity::Error, std::string(message), {}, std::nullopt};
}

Diagnostic Diagnostic::with_help(std::string_view text) const& { return Diagnostic(*this).with_help(text); }

Diagnostic Diagnostic::with_help(std::string_view text) && {
    help = std::string(text);
    return std::move(*this);
}

Diagnostic Diagnostic::at(Span span) const& { return Diagnostic(*this).at(std::move(span)); }

Diagnostic Diagnostic::at(Span span) && {
    spans.push_back(std::move(span));
    return std::move(*this);
}

std::string Diagnostic::render() const {
    std::string out;
    render_into(*this, out);
    return out;
}

void Diagnostics::push(Diagnostic diagnostic) {
    if (items.size() < limit) {
        holds_an_error_ = holds_an_error_ || diagnostic.is_error();
        items.push_back(std::move(diagnostic));
        return;
    }
    if (diagnostic.is_error() && !holds_an_error_ && !items.empty()) {
        // A list full of warnings would say that a build failed without saying why: the first
        // error takes the place of the last warning, which is counted instead. Looked for once.
        for (const Diagnostic& kept : items) holds_an_error_ = holds_an_error_ || kept.is_error();
        if (!holds_an_error_) {
            holds_an_error_ = true;
            std::swap(items.back(), diagnostic);
        }
    }
    count_unkept(std::move(diagnostic));
}

void Diagnostics::count_unkept(Diagnostic diagnostic) {
    if (diagnostic.is_error()) {
        ++unkept.errors;
        ++unlisted_errors_;
    }
    unkept.last_code = diagnostic.code;
    unkept.last_place.reset();
    if (!diagnostic.spans.empty()) {
        unkept.last_place = Span::unlabelled(diagnostic.spans.front().uri, diagnostic.spans.front().line);
    }
    // Only the first is held whole, for a list that turns out one short; past it, only counts.
    if (++unkept.count == 1) {
        unkept.only = std::move(diagnostic);
    } else {
        unkept.only.reset();
    }
}

void Diagnostics::append(Diagnostics&& other) {
    for (Diagnostic& diagnostic : other.items) push(std::move(diagnostic));
    other.items.clear();
    if (other.unkept.count == 0) return;
    if (other.unkept.only) {
        push(std::move(*other.unkept.only));
    } else {
        // Only counts are left of them: they join this list's count as they are.
        unkept.count += other.unkept.count;
        unkept.errors += other.unkept.errors;
        unlisted_errors_ += other.unkept.errors;
        unkept.last_code = other.unkept.last_code;
        unkept.last_place = other.unkept.last_place;
        unkept.only.reset();
    }
    other.unkept = Unkept{};
    other.unlisted_errors_ = 0;
}

std::size_t Diagnostics::error_count() const {
    std::size_t n = 0;
    for (const Diagnostic& d : items) n += d.is_error() ? 1 : 0;
    return n + static_cast<std::size_t>(unlisted_errors_);
}

void Diagnostics::close(std::string_view keeper) {
    if (closed_ || unkept.count == 0) return;
    closed_ = true;
    if (unkept.only) {
        if (unkept.only->is_error()) --unlisted_errors_;
        items.push_back(std::move(*unkept.only));
        unkept.only.reset();
        return;
    }
    Diagnostic count;
    count.code = unkept.last_code;
    count.severity = unkept.errors != 0 ? Severity::Error : Severity::Warning;
    count.message = std::to_string(unkept.count) + " more problems were found and not kept; " + std::string(keeper) +
                    " keeps " + std::to_string(limit) + " diagnostics";
    if (unkept.last_place) {
        count.spans.push_back(*unkept.last_place);
        count.help = "this is where the last of them was found; raise `max_diagnostics` to keep more";
    } else {
        count.help = "raise `max_diagnostics` to keep more";
    }
    if (count.is_error()) --unlisted_errors_;
    items.push_back(std::move(count));
}

std::string Diagnostics::render() const {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += '\n';
        render_into(items[i], out);
    }
    return out;
}

}  // namespace velmor::diagnostics
