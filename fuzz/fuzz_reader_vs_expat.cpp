// libFuzzer entry that gives the same bytes to our instance reader (through the whole validation
// run, so the rules the event loop keeps count too) and to expat, namespace-aware, and stops
// when they disagree on whether the text is well-formed XML. A disagreement that the table of
// documented differences below explains is let through; any other aborts with both verdicts.
//
// The reader reads decoded text, so only valid UTF-8 goes in; expat is told the same encoding.
// Built and run by `make fuzz` with the other targets (see README.md).
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "instance/reader.hpp"
#include "instance/run.hpp"
#include "model/model.hpp"

namespace {

using namespace velmor::instance;

const DocumentValidator& validator() {
    static const DocumentValidator instance = [] {
        auto schemas = std::make_shared<velmor::model::Schemas>();
        schemas->interner.intern("");
        return DocumentValidator::new_(std::move(schemas));
    }();
    return instance;
}

// Our verdict: the first diagnostic of the event loop and the reader (XSD1001), empty when the
// text is well-formed.
std::string our_fault(std::string_view text) {
    DiscardSink sink;
    const ValidationReport report = validator().run(text, "fuzz.xml", sink);
    for (const auto& diagnostic : report.diagnostics.items) {
        if (diagnostic.code == velmor::diagnostics::DiagCode::XSD1001) return diagnostic.message;
    }
    return "";
}

struct ExpatVerdict {
    bool ok = true;
    XML_Error code = XML_ERROR_NONE;
    std::size_t at = 0;  // the byte where expat stopped
};

ExpatVerdict expat_verdict(std::string_view text) {
    XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
    ExpatVerdict verdict;
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
        verdict.ok = false;
        verdict.code = XML_GetErrorCode(parser);
        const XML_Index index = XML_GetCurrentByteIndex(parser);
        verdict.at = index < 0 ? 0 : static_cast<std::size_t>(index);
    }
    XML_ParserFree(parser);
    return verdict;
}

bool declares_version_11(std::string_view text) {
    Reader reader(text);
    return reader.next() == ReaderEvent::XmlDecl && reader.xml11();
}

// The internal subset holds what expat processes and we do not: entity and attribute-list
// declarations (expansion, defaults, declared types), and parameter-entity references.
bool subset_is_processed_by_expat(std::string_view text) {
    const std::size_t doctype = text.find("<!DOCTYPE");
    if (doctype == std::string_view::npos) return false;
    const std::string_view rest = text.substr(doctype);
    return rest.find("<!ENTITY") != std::string_view::npos || rest.find("<!ATTLIST") != std::string_view::npos ||
           rest.find('%') != std::string_view::npos;
}

// Non-ASCII bytes in the markup where expat stopped: expat's name characters are those of
// XML 1.0's earlier editions, narrower than the fifth edition's that we read.
bool expat_stopped_at_a_wide_name(std::string_view text, std::size_t at) {
    const std::size_t end = text.find('>', at);
    const std::string_view markup = text.substr(at, end == std::string_view::npos ? end : end - at + 1);
    for (char c : markup) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Our faults for a name in the DOCTYPE that Namespaces in XML refuses (a colon where none may
// stand, or a part that is no NCName) but that expat does not look at.
constexpr std::string_view kDoctypeNameFaults[] = {
    "expected the root element's name after `<!DOCTYPE`",
    "expected an element name after `<!ELEMENT`",
    "expected an element name after `|`",
    "expected an element name or `(` in a content model",
    "expected an element name after `<!ATTLIST`",
    "expected an attribute name in the `<!ATTLIST` declaration",
    "expected an entity name in the `<!ENTITY` declaration",
    "expected a notation name after `<!NOTATION`",
    "expected a notation name after `NDATA`",
    "expected a parameter-entity name after `%`",
    "expected a name in the enumeration",
};

// The documented differences, each a reason a disagreement is expected. `ours` is our fault
// (empty when we accept), `expat` expat's verdict.
struct Difference {
    const char* why;
    bool (*applies)(std::string_view text, const std::string& ours, const ExpatVerdict& expat);
};

constexpr Difference kDifferences[] = {
    {"entity references to declarations of the DOCTYPE are refused: nothing expands them",
     [](std::string_view text, const std::string& ours, const ExpatVerdict&) {
         return ours.starts_with("cannot expand the entity reference") &&
                text.find("<!DOCTYPE") != std::string_view::npos;
     }},
    {"the internal subset is checked, not processed: no expansion of parameter entities, no "
     "attribute defaults or declared types",
     [](std::string_view text, const std::string&, const ExpatVerdict&) { return subset_is_processed_by_expat(text); }},
    {"XML 1.1 documents are read by the rules of XML 1.1, which expat does not know",
     [](std::string_view text, const std::string&, const ExpatVerdict&) { return declares_version_11(text); }},
    {"the name characters of XML 1.0's fifth edition, which expat does not have",
     [](std::string_view text, const std::string& ours, const ExpatVerdict& expat) {
         return ours.empty() && expat_stopped_at_a_wide_name(text, expat.at);
     }},
    {"expat takes any version number; XML asks for 1.x",
     [](std::string_view, const std::string& ours, const ExpatVerdict& expat) {
         return expat.ok && ours.starts_with("the XML version");
     }},
    {"expat does not hold the names of the DOCTYPE to Namespaces in XML",
     [](std::string_view, const std::string& ours, const ExpatVerdict& expat) {
         for (std::string_view fault : kDoctypeNameFaults) {
             if (expat.ok && ours == fault) return true;
         }
         return false;
     }},
    {"elements nest no deeper than the validation run allows",
     [](std::string_view, const std::string& ours, const ExpatVerdict&) {
         return ours.starts_with("elements nest deeper than");
     }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velmor::utf8::is_utf8(text)) return 0;
    const std::string ours = our_fault(text);
    const ExpatVerdict expat = expat_verdict(text);
    if (ours.empty() == expat.ok) return 0;
    for (const Difference& difference : kDifferences) {
        if (difference.applies(text, ours, expat)) return 0;
    }
    std::fprintf(stderr, "well-formedness verdicts differ\n  ours:  %s\n  expat: %s at byte %zu\n",
                 ours.empty() ? "well-formed" : ours.c_str(),
                 expat.ok ? "well-formed" : XML_ErrorString(expat.code), expat.at);
    std::abort();
}
