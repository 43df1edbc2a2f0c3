// A namespace bound once may be used by every name of a document, and a URI may be as long as
// the document. What the reader and the run do per use must not grow with the URI: these tests
// count what the code itself reports (bytes of URIs looked up, copies of URIs held by events,
// probes of the typed declarations), never time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assess_util.hpp"
#include "instance/reader.hpp"
#include "instance/run.hpp"
#include "run_probe.hpp"

using namespace velmor;
using namespace velmor::instance;

namespace {

// A root that takes any attribute and any child, and an element `x` of no namespace, so that
// the local name `x` is interned and only its namespace decides whether a name is known.
const std::string kSchema = velmor::testing::no_namespace_schema(
    "<xs:element name='r'><xs:complexType><xs:sequence>"
    "<xs:any processContents='lax' namespace='##any' minOccurs='0' maxOccurs='unbounded'/>"
    "</xs:sequence><xs:anyAttribute processContents='lax'/></xs:complexType></xs:element>"
    "<xs:element name='x'/>");

const std::string kUri = "urn:" + std::string(50000, 'u');
constexpr std::size_t kUses = 2000;

std::string repeat(const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// Keeps every event.
struct KeepAll {
    std::vector<PsviEvent> events;
    bool operator()(PsviEvent event) {
        events.push_back(std::move(event));
        return false;
    }
};

// The distinct copies of namespace texts that the names of `events` hold, and their bytes.
struct Copies {
    std::size_t names = 0;  // foreign names with a namespace
    std::size_t copies = 0;
    std::size_t bytes = 0;
};

Copies copies_held(const std::vector<PsviEvent>& events) {
    Copies out;
    std::set<const std::string*> seen;
    const auto count = [&](const names::PsviName& name) {
        const auto* foreign = std::get_if<names::PsviName::Foreign>(&name.value);
        if (!foreign || !foreign->namespace_) return;
        ++out.names;
        if (seen.insert(&*foreign->namespace_).second) {
            ++out.copies;
            out.bytes += foreign->namespace_->size();
        }
    };
    for (const PsviEvent& event : events) {
        if (const auto* start = std::get_if<PsviEvent::Start>(&event.value)) {
            count(start->name);
            for (const AttributePsvi& a : start->attributes) count(a.name);
        } else if (const auto* end = std::get_if<PsviEvent::End>(&event.value)) {
            count(end->name);
        }
    }
    return out;
}

}  // namespace

// Each binding's URI is looked up in the set's interner once, however many element names use
// it, by prefix or as the default namespace, and whatever other declarations come and go.
TEST(NamespaceBounds, EachBindingIsLookedUpOnce) {
    const DocumentValidator validator = DocumentValidator::new_(velmor::testing::compiled(kSchema));
    struct Case {
        const char* what;
        std::string document;
    };
    const Case cases[] = {
        {"prefixed", "<r xmlns:p='" + kUri + "'>" + repeat("<p:x/>", kUses) + "</r>"},
        {"default", "<r><y xmlns='" + kUri + "'>" + repeat("<x/>", kUses) + "</y></r>"},
        {"other declarations between",
         "<r xmlns:p='" + kUri + "'>" + repeat("<p:x xmlns:q='urn:q'><q:x/></p:x>", kUses) + "</r>"},
    };
    for (const Case& c : cases) {
        DiscardSink sink;
        instance::Run run(validator, "doc.xml", SinkRef(sink));
        const ValidationReport report = run.read(c.document);
        EXPECT_GT(RunProbe::elements(run), kUses) << c.what;
        // The URI once, and the short `urn:q` once per element that declares it.
        EXPECT_LE(RunProbe::namespace_bytes_looked_up(run), kUri.size() + 5 * kUses) << c.what;
    }
}

// Names that outlive their start tag (in events, and in the attribute list of an element) share
// their binding's one copy of the URI: a document of many prefixed attributes, or of many
// prefixed elements, holds the URI once.
TEST(NamespaceBounds, NamesShareTheirBindingsCopy) {
    const DocumentValidator validator = DocumentValidator::new_(velmor::testing::compiled(kSchema));
    std::string attributes;
    for (std::size_t i = 0; i < kUses; ++i) attributes += " p:a" + std::to_string(i) + "=''";
    struct Case {
        const char* what;
        std::string document;
        std::size_t names;
    };
    const Case cases[] = {
        {"attributes", "<r xmlns:p='" + kUri + "'" + attributes + "/>", kUses},
        {"elements", "<r xmlns:p='" + kUri + "'>" + repeat("<p:y/>", kUses) + "</r>", 2 * kUses},
        {"two bindings of one URI",
         "<r xmlns:p='" + kUri + "'><p:y/><s xmlns:q='" + kUri + "'><q:y/><p:y/></s></r>", 6},
    };
    for (const Case& c : cases) {
        KeepAll sink;
        const ValidationReport report = validator.run(c.document, "doc.xml", sink);
        EXPECT_TRUE(report.diagnostics.items.empty()) << c.what;
        const Copies held = copies_held(sink.events);
        EXPECT_EQ(held.names, c.names) << c.what;
        // One copy per declaration, however many names use it.
        const std::size_t declarations = c.document.find("xmlns:q") == std::string::npos ? 1 : 2;
        EXPECT_EQ(held.copies, declarations) << c.what;
        EXPECT_EQ(held.bytes, declarations * kUri.size()) << c.what;
    }
}

// A DOCTYPE that types countless namespace declarations: each declaration of the document
// finds whether it is typed by halving the set, not by a scan.
TEST(NamespaceBounds, TypedDeclarationsAreASet) {
    constexpr std::size_t kDeclarations = 4000;
    std::string subset;
    std::string body;
    for (std::size_t i = 0; i < kDeclarations; ++i) {
        const std::string element = "e" + std::to_string(i);
        subset += "<!ATTLIST " + element + " xmlns:p NMTOKEN #IMPLIED>";
        body += "<" + element + " xmlns:p=' urn:p '/>";
    }
    const std::string document = "<!DOCTYPE r [" + subset + "]><r>" + body + "<f xmlns:p=' urn:p '/></r>";
    Reader reader(document);
    std::size_t starts = 0;
    ReaderEvent event;
    while ((event = reader.next()) != ReaderEvent::Eof && event != ReaderEvent::Error) {
        if (event != ReaderEvent::Empty) continue;
        ++starts;
        // Typed as a token, the URI is trimmed; untyped (on `f`), a URI with spaces is left alone.
        const bool typed = reader.name() != "f";
        EXPECT_EQ(reader.namespaces().find("p"), typed ? "urn:p" : " urn:p ") << reader.name();
    }
    ASSERT_EQ(event, ReaderEvent::Eof) << reader.error();
    EXPECT_EQ(starts, kDeclarations + 1);
    // log2(4000) is under 12: a dozen comparisons and one for the probe itself.
    EXPECT_LE(reader.tokenized_probes(), (kDeclarations + 1) * 14);
}
