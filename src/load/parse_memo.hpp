// What loading makes of one document before reading it: the decoded text, the result of the
// nesting pre-scan and the parsed tree. A large vocabulary names its shared documents from
// many places, and every `schemaLocation` is resolved and loaded again, mostly only to find
// that the document was read already; the memo keeps what the first load prepared, keyed by
// the uri and the exact input, so the later loads repeat every check and diagnostic of their
// own without decoding, scanning or parsing again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/line_index.hpp"
#include "load/xmltree.hpp"

namespace velmor::load {

struct PreparedDocument {
    std::string uri;
    std::string input;   // the bytes or text as given
    bool bytes = false;  // `input` is undecoded bytes
    // Filled by the loader on first use, each at most once.
    bool decoded = false;
    std::optional<diagnostics::Diagnostic> decode_failure;
    std::unique_ptr<std::string> decoded_storage;  // null when `text` views `input`
    std::string_view text;
    std::optional<std::uint64_t> depth;
    std::optional<std::variant<xmltree::Document, xmltree::ParseError>> parsed;
    xmltree::Limits parsed_with;
    std::shared_ptr<const LineIndex> lines;
};

// Documents past this much retained input are prepared for one load only, so the memo never
// holds more than a bounded amount beside what the build itself keeps.
inline constexpr std::size_t kParseMemoBudget = std::size_t{64} << 20;

class ParseMemo {
public:
    // The entry for this input: the one made before for the same uri, kind and exact input,
    // else a new empty one (kept for later loads while the budget allows).
    std::shared_ptr<PreparedDocument> get(std::string_view uri, std::string_view input, bool bytes);

private:
    std::unordered_map<std::uint64_t, std::vector<std::shared_ptr<PreparedDocument>>> entries_;
    std::size_t retained_ = 0;
};

}  // namespace velmor::load
