// What loading makes of one document before reading it: the decoded text, the result of the
// nesting pre-scan, what a load needs to know of the parsed root, and the parsed tree. A large
// vocabulary names its shared documents from many places, and every `schemaLocation` is
// resolved and loaded again, mostly only to find that the document was read already; the memo
// keeps what the first load prepared, keyed by the uri and the exact input (or, for a file, by
// the file itself), so the later loads repeat every check and diagnostic of their own without
// decoding, scanning or parsing again.
//
// A tree is kept only while it can be read again: a document with a `targetNamespace` is read
// once per build, so its tree goes when that read ends; a document without one is read again
// in every namespace that includes it, and its tree is kept within a budget of its own.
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
#include "load/resolver.hpp"
#include "load/xmltree.hpp"

namespace velmor::load {

struct ParsedTree {
    std::variant<xmltree::Document, xmltree::ParseError> result;
    std::size_t bytes = 0;  // what the tree holds
};

// What a load asks of a parsed document before it reads the body.
struct ParsedRoot {
    std::optional<std::string> parse_error;
    bool schema = false;  // the root is `xs:schema`
    std::string local;    // the root's local name
    std::uint32_t line = 1;  // the root element's, or the parse error's when there is one
    bool included = true;  // the root passes conditional inclusion
    bool included_in_other_version = true;  // it would pass under the other of XSD 1.0 and 1.1
    std::optional<std::string> target_namespace;
};

struct PreparedDocument {
    std::string uri;
    std::string input;   // the bytes or text as given
    bool bytes = false;  // `input` is undecoded bytes
    bool kept = false;   // held by the memo for later loads
    // Filled by the loader on first use, each at most once.
    bool decoded = false;
    std::optional<diagnostics::Diagnostic> decode_failure;
    std::unique_ptr<std::string> decoded_storage;  // null when `text` views `input`
    std::string_view text;
    std::optional<std::uint64_t> depth;
    // Set by each parse; a parse under other limits replaces them.
    std::optional<ParsedRoot> root;
    xmltree::Limits parsed_with;
    std::shared_ptr<const LineIndex> lines;
    // While the memo keeps it; a load holds its own reference while it reads.
    std::shared_ptr<const ParsedTree> tree;
};

// Documents past this much retained input are prepared for one load only, so the memo never
// holds more than a bounded amount beside what the build itself keeps.
inline constexpr std::size_t kParseMemoBudget = std::size_t{64} << 20;
// Trees kept for later reads in other namespaces, in bytes of the trees.
inline constexpr std::size_t kParseMemoTreeBudget = std::size_t{64} << 20;

class ParseMemo {
public:
    // The entry for this input: the one made before for the same uri, kind and exact input,
    // else a new empty one (kept for later loads while the budget allows).
    std::shared_ptr<PreparedDocument> get(std::string_view uri, std::string_view input, bool bytes);
    // The same, taking the input over when it makes an entry.
    std::shared_ptr<PreparedDocument> take(std::string_view uri, std::string&& input, bool bytes);

    // The kept entry of the file a resolver read as `uri`, or null.
    std::shared_ptr<PreparedDocument> find(const FileIdentity& identity, std::string_view uri) const;
    // Whether any kept entry is known by its file: until one is, `find` finds nothing.
    bool knows_files() const { return !files_.empty(); }
    // Notes which file a kept entry was read from.
    void remember(const FileIdentity& identity, const std::shared_ptr<PreparedDocument>& entry);

    // Keeps `tree` with a kept entry when it may be read again and the tree budget allows;
    // otherwise the entry holds no tree and the load's own reference is the last.
    void keep_tree(PreparedDocument& entry, const std::shared_ptr<const ParsedTree>& tree, bool reusable);

    // Input and trees the memo holds.
    std::size_t retained_bytes() const { return retained_ + retained_trees_; }

private:
    std::shared_ptr<PreparedDocument> lookup(std::uint64_t key, std::string_view uri, std::string_view input,
                                             bool bytes) const;
    std::shared_ptr<PreparedDocument> add(std::uint64_t key, std::string_view uri, std::string input, bool bytes);

    struct IdentityHash {
        std::size_t operator()(const FileIdentity& id) const;
    };
    // A look-up matches at most one entry of a key (they share it only when hashes collide) or of
    // a file (its entries differ in their uri), so the order among them does not matter.
    std::unordered_multimap<std::uint64_t, std::shared_ptr<PreparedDocument>> entries_;
    std::unordered_multimap<FileIdentity, std::shared_ptr<PreparedDocument>, IdentityHash> files_;
    std::size_t retained_ = 0;
    std::size_t retained_trees_ = 0;
};

}  // namespace velmor::load
