/*
 * Decides whether child names satisfy a type's content model by stepping a fresh matcher through
 * them in order and then asking whether the model may end there; the two overloads share that walk
 * and differ only in how each name is stepped.
 */
#include "compile/content/type_ref.hpp"

#include "compile/content/matcher.hpp"

namespace velmor::refs {
namespace {

template <class Name, class Step>
bool accepts_each(const model::Schemas& schemas, model::TypeId id, std::span<const Name> children, Step step) {
    if (id.value >= schemas.content.size() || !schemas.content[id.value]) return false;
    content::ContentMatcher matcher(schemas, *schemas.content[id.value]);
    for (const Name& name : children) {
        // The first name refused ends the walk with false; later names are never stepped.
        if (!step(matcher, name)) return false;
    }
    return matcher.model_accepts_end();
}

}  // namespace

bool TypeRef::accepts(std::span<const names::QName> children) const {
    return accepts_each(schemas, id, children,
                        [](content::ContentMatcher& m, const names::QName& name) { return m.step(name); });
}

bool TypeRef::accepts(std::span<const ChildName> children) const {
    return accepts_each(schemas, id, children, [](content::ContentMatcher& m, const ChildName& name) {
        if (name.interned) return m.step(*name.interned);
        return m.step_foreign(name.namespace_, name.local);
    });
}

}  // namespace velmor::refs
