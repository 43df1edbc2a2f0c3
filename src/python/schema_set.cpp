#include "python/schema_set.hpp"

#include <cstddef>
#include <iterator>
#include <vector>

#include <structmember.h>

#include "python/build.hpp"

namespace velmor::python {
namespace {

void schema_set_dealloc(PyObject* self) {
    auto* record = reinterpret_cast<PySchemaSet*>(self);
    if (record->weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    dealloc<&PySchemaSet::schemas>(self);
}

PyMemberDef kSchemaSetMembers[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(PySchemaSet, weakreflist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace

ClassBody schema_set_body() {
    static std::vector<PyMethodDef> methods = [] {
        std::vector<PyMethodDef> all(std::begin(kSchemaSetConstructors), std::end(kSchemaSetConstructors));
        all.push_back({nullptr, nullptr, 0, nullptr});
        return all;
    }();
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(schema_set_dealloc)},
        {Py_tp_members, kSchemaSetMembers},
        {Py_tp_methods, methods.data()},
    };
    return {sizeof(PySchemaSet), slots};
}

PyObject* new_schema_set(std::shared_ptr<const model::Schemas> schemas) {
    return make_instance<&PySchemaSet::schemas>(Class::SchemaSet, std::move(schemas));
}

}  // namespace velmor::python
