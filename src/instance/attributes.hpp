// The attributes and names of an instance element in the validator's terms: attributes as
// read (values normalised, prefixes resolved), the namespace declarations
// among them, and the names that events report.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "instance/reader.hpp"

namespace velmor::instance {

// One attribute of a start tag as read. The texts are views: into the document, or into the
// scratch buffer `read_attributes` was given.
struct RawAttr {
    std::string_view local;
    std::string_view value;  // after attribute-value normalisation
    std::optional<std::string_view> namespace_;  // absent without a prefix
    // The note of the declaration that binds the prefix, while the reader holds the tag; null
    // when none does (no prefix, `xml`, `xmlns`) or the attribute was not read by a reader.
    NamespaceNote* note = nullptr;
    friend bool operator==(const RawAttr& a, const RawAttr& b) {
        return a.local == b.local && a.value == b.value && a.namespace_ == b.namespace_;
    }
};

// The attributes of the reader's current start tag. The reader delivers only attributes whose
// values resolve; should one not, it becomes empty. `out` is cleared first; the normalised
// values live in `scratch`, so `out` is valid until `scratch` changes and the reader moves on.
void read_attributes(const Reader& reader, std::vector<RawAttr>& out, std::string& scratch);

// A namespace declaration; an absent prefix declares the default namespace, an empty URI
// undeclares.
struct Declaration {
    std::optional<std::string_view> prefix;
    std::string_view uri;
    friend bool operator==(const Declaration&, const Declaration&) = default;
};

// The declarations among a start tag's attributes, in order: `xmlns` without a namespace
// declares the default namespace, any attribute in the xmlns namespace declares its local name.
void declared_namespaces(std::span<const RawAttr> attributes, std::vector<Declaration>& out);

// The name an event reports: the interned name when there is one, else the texts. With the
// note of the namespace's binding, the namespace is the one copy the binding shares with every
// name it gives, made at the first; without, a copy of its own.
names::PsviName psvi_name(std::optional<names::QName> resolved,
                          std::optional<std::string_view> namespace_, std::string_view local,
                          NamespaceNote* note = nullptr);
// The same, written into an existing name so that its buffers are reused.
void assign_psvi_name(names::PsviName& into, std::optional<names::QName> resolved,
                      std::optional<std::string_view> namespace_, std::string_view local,
                      NamespaceNote* note = nullptr);

}  // namespace velmor::instance
