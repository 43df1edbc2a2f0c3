#include "python/decode_shape.hpp"

#include <string_view>
#include <utility>

namespace velmor::python {
namespace {

Ref interned(std::string_view text) {
    PyObject* made = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (made == nullptr) return Ref();
    PyUnicode_InternInPlace(&made);
    return Ref::steal(made);
}

// Null with the Python error set when a key cannot be made.
std::unique_ptr<TypeShape> shape_of(const model::Schemas& schemas, model::TypeId type) {
    auto shape = std::make_unique<TypeShape>();
    shape->core = decode::shape_of(schemas, type);
    shape->keys.reserve(shape->core->keys.size());
    for (const std::string& text : shape->core->keys) {
        Ref key = interned(text);
        if (!key) return nullptr;
        shape->keys.push_back(std::move(key));
    }
    return shape;
}

}  // namespace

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

const decode::NameSet& DecodeShapes::ambiguous_globals(const model::Schemas& schemas) {
    if (!ambiguous_globals_) ambiguous_globals_ = decode::ambiguous_globals(schemas);
    return *ambiguous_globals_;
}

}  // namespace velmor::python
