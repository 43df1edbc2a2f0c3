/*
 * Decides whether a sequence of child element names fits a type's compiled content model by
 * feeding them, in order, to a ContentMatcher and then asking whether the model may end there.
 */
#include "compile/type_ref.hpp"

#include "compile/content_matcher.hpp"

namespace velmor::refs {

bool TypeRef::accepts(std::span<const names::QName> children) const {
    if (id.value >= schemas.content.size() || !schemas.content[id.value]) return false;
    content::ContentMatcher matcher(schemas, *schemas.content[id.value]);
    for (const names::QName& name : children) {
        if (!matcher.step(name)) return false;
    }
    return matcher.model_accepts_end();
}

}  // namespace velmor::refs
