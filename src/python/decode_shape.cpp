#include "python/decode_shape.hpp"

#include <optional>
#include <string_view>
#include <thread>
#include <utility>

namespace velmor::python {
namespace {

Ref interned(std::string_view text) {
    PyObject* made = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (made == nullptr) return Ref();
    PyUnicode_InternInPlace(&made);
    return Ref::steal(made);
}

// Nothing, with the Python error set, when a key cannot be made.
std::optional<TypeShape> shape_of(const model::Schemas& schemas, model::TypeId type) {
    TypeShape shape;
    shape.core = decode::shape_of(schemas, type);
    shape.keys.reserve(shape.core->keys.size());
    for (const std::string& text : shape.core->keys) {
        Ref key = interned(text);
        if (!key) return std::nullopt;
        shape.keys.push_back(std::move(key));
    }
    return shape;
}

// Lets the thread that is making a shape take the lock while this one waits for it.
bool wait_unlocked() {
    Py_BEGIN_ALLOW_THREADS
    std::this_thread::yield();
    Py_END_ALLOW_THREADS
    return true;
}

}  // namespace

const TypeShape* DecodeShapes::get(const model::Schemas& schemas, model::TypeId type) {
    const std::size_t slot = decode::shape_slot(by_type_.size() - 1, type);
    return by_type_.fill(slot, [&] { return shape_of(schemas, type); }, wait_unlocked);
}

const decode::NameSet& DecodeShapes::ambiguous_globals(const model::Schemas& schemas) {
    if (!ambiguous_globals_) ambiguous_globals_ = decode::ambiguous_globals(schemas);
    return *ambiguous_globals_;
}

}  // namespace velmor::python
