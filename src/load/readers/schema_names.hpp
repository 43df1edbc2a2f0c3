// The names a schema document writes in its attributes, QNames and the paths of selectors and
// fields, read against the namespace declarations in scope where they stand: their names go into
// the set's interner and a name that does not read is a diagnostic. Nothing else of the build is
// needed for it.
#pragma once

#include <optional>
#include <string_view>

#include "base/diagnostics.hpp"
#include "base/names.hpp"
#include "load/doc_ctx.hpp"
#include "load/xmltree.hpp"
#include "model/identity_records.hpp"

namespace velmor::load {

class SchemaNames {
public:
    SchemaNames(names::Interner& interner, diagnostics::Diagnostics& diagnostics)
        : interner_(interner), diagnostics_(diagnostics) {}

    // A QName written in an attribute of `element`, resolved against the declarations in
    // scope there; none, after a diagnostic, when its prefix is not declared.
    std::optional<names::QName> attr_qname(const DocCtx& ctx, xmltree::NodeId element, std::string_view text,
                                           const diagnostics::Span& span);
    // The paths of a selector (`field` false) or field; an XSD1005 error at `span` and no path
    // when the text does not parse. Prefixes resolve at `element`.
    identity::Paths read_xpath(const DocCtx& ctx, std::string_view text, bool field, xmltree::NodeId element,
                               const diagnostics::Span& span);
    // Under XSD 1.1, the namespace unprefixed element names take in an XPath written on
    // `element`: its `xpathDefaultNamespace`, else the enclosing `xs:schema`'s; none when neither
    // gives one.
    std::optional<names::Namespace> xpath_default(const DocCtx& ctx, xmltree::NodeId element);

private:
    names::Interner& interner_;
    diagnostics::Diagnostics& diagnostics_;
};

}  // namespace velmor::load
