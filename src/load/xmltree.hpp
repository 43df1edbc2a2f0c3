// The schema-document tree: one parsed XML document held in flat arrays, built by expat.
// Nodes refer to each other by index, so walking and destroying a tree of any depth needs no
// recursion. Names (element and attribute names, namespace URIs, prefixes) live in the tree's
// own name table; the loader interns into its own table only what it keeps.
//
// The parser is namespace-aware and reads the text as UTF-8 whatever the XML declaration says
// (the loader has decoded it already). A document type declaration is allowed and the general
// entities of its internal subset are expanded; nothing external is ever read, and a reference
// to an external or undeclared entity is an error. Element depth and node count are limited
// while the tree is built, expat's entity amplification guard stays on, and what the tree stores
// is bounded by a multiple of the text's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/hash.hpp"
#include "base/names.hpp"

namespace velmor::xmltree {

using NodeId = std::uint32_t;
using NameId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFF'FFFFu;
inline constexpr NameId kNoName = 0xFFFF'FFFFu;  // no namespace, no prefix

enum class NodeKind : std::uint8_t { Document, Element, Text, Comment, ProcessingInstruction };

struct Attribute {
    NameId namespace_ = kNoName;
    NameId local = kNoName;
    std::string_view value;  // references expanded, normalised as XML attribute values are
};

// One `xmlns` or `xmlns:p` attribute. `prefix` is kNoName for the default namespace; `uri` is
// "" for `xmlns=""`, which takes the default namespace away.
struct NamespaceDecl {
    NameId prefix = kNoName;
    std::string_view uri;
};

struct Limits {
    std::uint32_t nodes_limit = 10'000'000;  // element, text, comment and PI nodes together
    std::uint32_t max_depth = 256;           // element nesting, the root element being level 1
};

class Document;

struct ParseError {
    std::string message;
    // The byte of the parsed text where the error stands, so that a caller with the text's
    // lines can place it without reading the message.
    std::uint64_t offset = 0;
};

// Parses `text` into a tree. The tree's views point into its own storage, not into `text`.
// Only std::bad_alloc and InternalError propagate; every problem of the input is a ParseError.
std::variant<Document, ParseError> parse(std::string_view text, const Limits& limits);
// The same tree, whose texts view `text` itself wherever they stand in it unchanged, so a long
// text is not held twice. `text` must outlive the tree.
std::variant<Document, ParseError> parse_in_place(std::string_view text, const Limits& limits);

// Whether the calling thread keeps a parser for its next document, for the bounds of the tests.
bool thread_keeps_parser();

// Memory whose blocks of a quarter megabyte or more come straight from the system and go back
// to it when freed, rather than staying with the allocator's arena of the thread that freed
// them. For what a small document may expand to.
void* allocate_block(std::size_t bytes);  // null when out of memory
void free_block(void* block) noexcept;
// The bytes of such blocks held now, in the whole process, for the bounds of the tests.
std::uint64_t mapped_block_bytes();

template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* block = allocate_block(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { free_block(block); }
    friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

class Document {
public:
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Node 0 is the document node: its children are the root element and the comments and
    // processing instructions around it.
    static constexpr NodeId kDocumentNode = 0;
    NodeId root() const { return root_; }
    // Element, text, comment and PI nodes, the count the node limit applies to.
    std::size_t node_count() const { return nodes_.size() - 1; }
    // The bytes the tree holds of its own, beside any text it views.
    std::size_t held_bytes() const;

    NodeKind kind(NodeId node) const { return nodes_[node].kind; }
    bool is_element(NodeId node) const { return nodes_[node].kind == NodeKind::Element; }
    NodeId parent(NodeId node) const { return nodes_[node].parent; }
    NodeId first_child(NodeId node) const { return nodes_[node].first_child; }
    NodeId next_sibling(NodeId node) const { return nodes_[node].next_sibling; }
    // The first element child at or after `node` in sibling order (`node` itself included).
    NodeId element_from(NodeId node) const;
    NodeId first_element_child(NodeId node) const { return element_from(first_child(node)); }
    NodeId next_element_sibling(NodeId node) const { return element_from(next_sibling(node)); }

    // Elements.
    NameId namespace_id(NodeId element) const { return elements_[nodes_[element].data].namespace_; }
    NameId local_id(NodeId element) const { return elements_[nodes_[element].data].local; }
    std::optional<std::string_view> namespace_uri(NodeId element) const;
    std::string_view local_name(NodeId element) const { return name(local_id(element)); }
    // Byte offset in the parsed text where the element's start tag begins; for an element that
    // an entity expanded, where the entity reference begins.
    std::uint64_t offset(NodeId element) const { return elements_[nodes_[element].data].offset; }
    std::span<const Attribute> attributes(NodeId element) const;
    // The value of the attribute with that namespace id (kNoName for none) and local-name id.
    std::optional<std::string_view> attribute(NodeId element, NameId namespace_, NameId local) const;
    // The value of the attribute without a namespace whose local name is `local`.
    std::optional<std::string_view> attribute(NodeId element, std::string_view local) const;
    std::optional<std::string_view> attribute(NodeId element, std::string_view namespace_uri,
                                              std::string_view local) const;
    // The declarations written on this element itself.
    std::span<const NamespaceDecl> namespace_declarations(NodeId element) const;
    // The URI a declaration in scope at `element` binds to `prefix` (absent prefix: the default
    // namespace). Only declarations count: the implicit `xml` prefix is the caller's business.
    // `xmlns=""` in scope answers "".
    std::optional<std::string_view> lookup_namespace(NodeId element,
                                                     std::optional<std::string_view> prefix) const;

    // Text nodes (adjacent character data and CDATA sections joined), comments, and the data
    // of processing instructions.
    std::string_view text(NodeId node) const { return texts_[nodes_[node].data].value; }
    std::string_view pi_target(NodeId node) const { return name(texts_[nodes_[node].data].target); }

    // The tree's own name table.
    std::string_view name(NameId id) const { return names_.text(id); }
    std::optional<NameId> find_name(std::string_view text) const { return names_.lookup(text); }
    // Every name id of the tree is below this.
    std::size_t name_count() const { return names_.size(); }

private:
    friend class Builder;
    Document() = default;

    struct Node {
        NodeKind kind = NodeKind::Document;
        NodeId parent = kNoNode;
        NodeId first_child = kNoNode;
        NodeId next_sibling = kNoNode;
        std::uint32_t data = 0;  // index into elements_ or texts_
    };
    struct Element {
        NameId namespace_ = kNoName;
        NameId local = kNoName;
        std::uint32_t attributes_begin = 0;
        std::uint32_t attributes_end = 0;
        std::uint32_t declarations_begin = 0;
        std::uint32_t declarations_end = 0;
        NodeId scope = kNoNode;  // nearest ancestor-or-self element that declares namespaces
        std::uint64_t offset = 0;
    };
    struct Text {
        std::string_view value;
        NameId target = kNoName;  // processing instructions only
    };

    std::vector<Node> nodes_;
    std::vector<Element> elements_;
    std::vector<Text> texts_;
    std::vector<Attribute> attributes_;
    std::vector<NamespaceDecl> declarations_;
    // (declaring element << 32 | prefix) to its index in declarations_: a lookup costs one probe
    // per declaring ancestor, however many declarations each carries.
    struct KeyHash {
        std::size_t operator()(std::uint64_t key) const { return hash_mix(key, 0); }
    };
    std::unordered_map<std::uint64_t, std::uint32_t, KeyHash> declaration_index_;
    static std::uint64_t declaration_key(NodeId element, NameId prefix) {
        return (std::uint64_t{element} << 32) | prefix;
    }
    // Owns every text the views above point to. Filled while parsing; the views are set once
    // parsing is over, so growth of the pool never leaves one dangling. Entities may make it
    // megabytes long from a small document: its large blocks go back to the system when freed.
    std::vector<char, BlockAllocator<char>> pool_;
    names::Interner names_;
    NodeId root_ = kNoNode;
};

}  // namespace velmor::xmltree
