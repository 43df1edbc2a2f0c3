// Conditional inclusion: whether a schema element takes part under this processor version,
// judged by the versioning attributes (`minVersion`, `maxVersion`, `typeAvailable`,
// `typeUnavailable`, `facetAvailable`, `facetUnavailable`). Every reader asks before it looks at an element; an excluded element
// and everything inside it is passed over without a word.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "load/xmltree.hpp"

namespace velmor::load {

inline constexpr std::string_view kVersioningNamespace =
    "http://www.w3.org/2007/XMLSchema-versioning";

// True when `element` is included. `xsd11` is true when the processor version is 1.1.
bool vc_included(const xmltree::Document& doc, xmltree::NodeId element, bool xsd11);

// The elements of one schema document that the checks look at: those of the XML Schema
// namespace that conditional inclusion keeps. Namespaces are compared by the tree's own name
// ids, found once per document.
class CountingElements {
public:
    CountingElements(const xmltree::Document& tree, bool xsd11);
    // Whether `node` is an element, of any namespace, that conditional inclusion keeps.
    bool included(xmltree::NodeId node) const {
        return tree_.is_element(node) && (!versioned_ || vc_included(tree_, node, xsd11_));
    }
    bool counts(xmltree::NodeId node) const {
        return xs_ != xmltree::kNoName && tree_.is_element(node) && tree_.namespace_id(node) == xs_ && included(node);
    }
    // The XML Schema namespace's id in the tree, kNoName when the document never names it.
    xmltree::NameId schema_namespace() const { return xs_; }

private:
    const xmltree::Document& tree_;
    bool xsd11_;
    xmltree::NameId xs_ = xmltree::kNoName;
    // Without a name of the versioning namespace anywhere, nothing can be excluded.
    bool versioned_ = true;
};

// A version number as the versioning attributes write it: an optional sign, then digits with
// an optional fraction and exponent, or inf, infinity or nan in any letter case. Text around
// it must already be trimmed. Absent when the text is no such number.
std::optional<double> parse_version_number(std::string_view text);

// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode_space(std::string_view text);
// The pieces of `text` between runs of Unicode white space; empty pieces are dropped.
std::vector<std::string_view> split_unicode_space(std::string_view text);

}  // namespace velmor::load
