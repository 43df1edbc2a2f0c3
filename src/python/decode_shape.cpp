#include "python/decode_shape.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velmor::python {
namespace {

Ref interned(std::string_view text) {
    PyObject* made = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (made == nullptr) return Ref();
    PyUnicode_InternInPlace(&made);
    return Ref::steal(made);
}

}  // namespace

NameSet ambiguous_names(std::span<const names::QName> names) {
    // Per local name, the first namespace seen and whether a second one was.
    struct Seen {
        std::optional<names::Namespace> namespace_;
        bool mixed = false;
    };
    std::unordered_map<std::uint32_t, Seen> by_local;
    for (const names::QName& name : names) {
        const auto [at, added] = by_local.emplace(name.local, Seen{name.namespace_, false});
        if (!added && at->second.namespace_ != name.namespace_) at->second.mixed = true;
    }
    NameSet out;
    for (const names::QName& name : names) {
        if (by_local[name.local].mixed) out.insert(name);
    }
    return out;
}

std::string decoded_key(const model::Schemas& schemas, const names::QName& name, const NameSet& ambiguous) {
    if (ambiguous.contains(name)) return schemas.interner.display(name);
    return std::string(schemas.interner.text(name.local));
}

std::unique_ptr<TypeShape> shape_of(const model::Schemas& schemas, model::TypeId type) {
    auto shape = std::make_unique<TypeShape>();
    std::vector<names::QName> child_names;
    std::vector<std::pair<names::QName, bool>> flags;
    for (const content::Child& child : schemas.children(type)) {
        const names::QName name = schemas.elements.at(child.element).name;
        child_names.push_back(name);
        flags.emplace_back(name, child.repeats);
    }
    // A name listed twice keeps its later flag; it repeats when that flag says so.
    std::unordered_map<names::QName, bool, names::QNameHash> repeats;
    for (const auto& [name, flag] : flags) repeats[name] = flag;
    shape->ambiguous_children = ambiguous_names(child_names);
    for (const names::QName& name : child_names) {
        if (shape->children.contains(name)) continue;
        const bool flag = repeats[name];
        Ref key = interned(decoded_key(schemas, name, shape->ambiguous_children));
        if (!key) return nullptr;
        PyObject* borrowed = key.get();
        shape->children.emplace(name, ChildKey{std::move(key), flag});
        if (flag) {
            shape->repeating.push_back(name);
            shape->repeating_keys.push_back(borrowed);
        }
    }

    if (schemas.types.contains(type) && schemas.types[type].is_complex()) {
        const model::TypeDefinition& definition = schemas.types[type];
        std::vector<names::QName> attribute_names;
        for (const model::AttributeUse& use : definition.complex().attribute_uses) {
            attribute_names.push_back(schemas.attributes.at(use.attribute).name);
        }
        shape->ambiguous_attributes = ambiguous_names(attribute_names);
        for (const names::QName& name : attribute_names) {
            if (shape->attribute_keys.contains(name)) continue;
            Ref key = interned("@" + decoded_key(schemas, name, shape->ambiguous_attributes));
            if (!key) return nullptr;
            shape->attribute_keys.emplace(name, std::move(key));
        }
    }
    return shape;
}

const TypeShape* DecodeShapes::get(const model::Schemas& schemas, model::TypeId type) {
    const bool by_id = type.value < by_type_.size();
    if (by_id) {
        if (by_type_[type.value]) return by_type_[type.value].get();
    } else if (const auto found = other_.find(type); found != other_.end()) {
        return found->second.get();
    }
    std::unique_ptr<TypeShape> made = shape_of(schemas, type);
    if (!made) return nullptr;
    std::unique_ptr<TypeShape>& cell = by_id ? by_type_[type.value] : other_[type];
    if (!cell) cell = std::move(made);
    return cell.get();
}

}  // namespace velmor::python
