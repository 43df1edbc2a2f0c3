// The decoded tree of typed elements: a validation run's events assembled into one record per
// element, with its name, declaration, governing type and nil, its attributes and content, each
// value beside its lexical form and whether the schema supplied it. It keeps what decoded data
// (decoded_data.hpp, the shape of `SchemaSet.decode`'s result) leaves out, for callers in C++ that
// want the typed document itself. A tree may be as deep as the run's nesting limit, so releasing
// an element walks its subtree with a work list of its own instead of the native stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/names.hpp"
#include "instance/events.hpp"
#include "instance/run.hpp"
#include "model/ids.hpp"
#include "model/model.hpp"
#include "values/value.hpp"

namespace velmor::decode {

struct Decoded;

struct DecodedAttribute {
    names::PsviName name;
    std::optional<values::Value> value;  // absent when the value did not validate
    std::string lexical;
    bool from_schema = false;
};

// Variant order is the interface: never reorder.
struct DecodedContent {
    // No child element ended inside the element, and no text event came for it.
    struct Empty {};
    // No child element, and a text event came.
    struct Simple {
        std::optional<values::Value> value;
        std::string lexical;
        bool from_schema = false;
    };
    // At least one child element; `text` is the element's own character data, if any.
    struct Children {
        std::vector<Decoded> children;
        std::string text;
    };
    std::variant<Empty, Simple, Children> value;
};

struct Decoded {
    DecodedContent content;
    names::PsviName name;
    std::optional<model::ElementId> declaration;
    std::vector<DecodedAttribute> attributes;
    model::TypeId type = model::TypeId::unresolved();
    bool nil = false;

    Decoded() = default;
    Decoded(Decoded&&) noexcept = default;
    Decoded& operator=(Decoded&&) noexcept = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    // Releases the subtree through a work list: constant native stack at any depth.
    ~Decoded();
};

struct Decoding {
    std::optional<Decoded> root;  // present when the document element's end arrived
    diagnostics::Diagnostics diagnostics;
};

// The sink state: the open elements, innermost last, and the finished document element.
class Builder {
public:
    void event(instance::PsviEvent event);

    std::optional<Decoded> root;
    std::vector<Decoded> stack;
};

// Validates `xml`, naming it `document` in every span, and assembles the decoded tree. Never
// fails: a document that ends before its root does leaves the root absent. At most
// `max_diagnostics` are kept, the last of them counting the rest.
Decoding decode_named(std::shared_ptr<const model::Schemas> schemas, std::string_view xml,
                      std::string_view document, std::uint32_t max_diagnostics = instance::kDefaultMaxDiagnostics);

}  // namespace velmor::decode
