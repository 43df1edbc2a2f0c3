// libFuzzer entry for the instance reader and the validation loop over it. Any bytes go in;
// nothing may crash, hang or break the reader's promises: positions only move forward and stay
// in the text, an error or the end is final, a normalised value is never longer than the
// written one, and the run ends with a report.
//
// Built and run by `make fuzz` with the other targets (see README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instance/attributes.hpp"
#include "instance/entities.hpp"
#include "instance/reader.hpp"
#include "instance/run.hpp"
#include "model/model.hpp"

namespace {

using namespace velmor::instance;

void require(bool condition) {
    if (!condition) std::abort();
}

const DocumentValidator& validator() {
    static const DocumentValidator instance = [] {
        auto schemas = std::make_shared<velmor::model::Schemas>();
        schemas->interner.intern("");
        for (const char* text : {"a", "b", "root", "urn:a", "http://www.w3.org/XML/1998/namespace"}) {
            schemas->interner.intern(text);
        }
        return DocumentValidator::new_(std::move(schemas));
    }();
    return instance;
}

void read_all(std::string_view text) {
    Reader reader(text);
    std::vector<RawAttr> attributes;
    std::vector<Declaration> declarations;
    std::string scratch;
    std::size_t last = 0;
    while (true) {
        const ReaderEvent event = reader.next();
        require(reader.position() >= last && reader.position() <= text.size());
        last = reader.position();
        if (event == ReaderEvent::Error) {
            require(!reader.error().empty());
            require(reader.next() == ReaderEvent::Error);
            return;
        }
        if (event == ReaderEvent::Eof) {
            require(reader.next() == ReaderEvent::Eof);
            return;
        }
        switch (event) {
        case ReaderEvent::Start:
        case ReaderEvent::Empty:
            read_attributes(reader, attributes, scratch);
            declared_namespaces(attributes, declarations);
            for (const ReaderAttribute& a : reader.attributes()) {
                // The reader delivers only values whose references all resolve.
                std::string out;
                require(normalize_attribute_value(a.value, out, reader.xml11()));
                require(out.size() <= a.value.size());
            }
            break;
        case ReaderEvent::Reference: {
            const CharReference ref = resolve_char_reference(reader.text(), reader.xml11());
            if (ref.kind == CharReference::Kind::Malformed) (void)char_reference_error(reader.text());
            (void)predefined_entity(reader.text());
            break;
        }
        case ReaderEvent::Doctype:
            (void)reader.unparsed_entities();
            break;
        default:
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    read_all(text);
    DiscardSink sink;
    const ValidationReport report = validator().run(text, "fuzz.xml", sink);
    for (const auto& diagnostic : report.diagnostics.items) require(diagnostic.spans.size() == 1);
    return 0;
}
