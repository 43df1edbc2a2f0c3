#include "python/decode.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/xml_space.hpp"
#include "instance/decoded_tree.hpp"
#include "python/args.hpp"
#include "python/decode_shape.hpp"
#include "python/diagnostic.hpp"
#include "python/entry.hpp"
#include "python/errors.hpp"
#include "python/lock.hpp"
#include "python/instance_args.hpp"
#include "python/schema_set.hpp"
#include "python/signals.hpp"
#include "python/text.hpp"
#include "python/typed_values.hpp"

namespace velmor::python {
namespace {

using decode::Decoded;
using decode::DecodedContent;
using diagnostics::DiagCode;

constexpr const char* kDecodeDoc =
    "decode($self, xml, *, uri=None, lax=False, root=False, max_diagnostics=1000)\n--\n\n"
    "Decodes a document into Python data.\n"
    "\n"
    "Elements become dictionaries, values arrive in their value space —\n"
    "`Decimal`, `datetime`, `int` — and a child the schema allows more than\n"
    "once is always a list, whether the document carries two of them, one,\n"
    "or none. That shape comes from the schema, so it does not change under\n"
    "you when a document leaves something out.\n"
    "\n"
    "Keys are local names, spelled out in Clark notation only where two\n"
    "names under one parent would otherwise collide. Attributes are\n"
    "prefixed with `@`, and where an element has both a value and\n"
    "attributes the value sits under `$`. `xsi:nil` decodes to `None`, or\n"
    "to `None` under `$` when the element carries attributes too.\n"
    "\n"
    "Raises `DocumentError` if the document is invalid; pass `lax=True` to take\n"
    "the data anyway. Unlike `validate`, this one raises, because a caller\n"
    "asking for data has said what it wants and silently handing back data\n"
    "from a document that does not fit its schema is the trap this is meant\n"
    "to remove. Text that is not XML at all raises even with `lax=True`:\n"
    "there is nothing in it to take.\n"
    "\n"
    "The result is the root element's content. Pass `root=True` for\n"
    "`{root name: content}`, which says which global element the document\n"
    "was; the key follows the same rule as every other."
    "\n"
    "At most `max_diagnostics` are kept (at least 1; None for the default):\n"
    "when more are found, the last one kept says how many more there were. The\n"
    "first is always kept whole: with 1, the count follows it.";

constexpr const char* kDecodeNames[] = {"xml", "uri", "lax", "root", "max_diagnostics"};
constexpr Signature kDecodeSignature{"decode", kDecodeNames, 1, 1};

// Codes that no `lax` lets through: the text was not XML, or could not be decoded, or a
// well-formedness rule of the instance was broken.
constexpr DiagCode kAlwaysFatal[] = {DiagCode::XSD1001, DiagCode::XSD1006, DiagCode::XSD1007, DiagCode::XSD2017};

// Making the Python objects of a large tree takes seconds; Ctrl-C is looked for this often.
constexpr std::size_t kNodesPerSignalCheck = 1024;

bool to_flag(PyObject* object, bool& out) {
    if (!PyBool_Check(object)) {
        PyErr_Format(PyExc_TypeError, "must be bool, not %.200s", Py_TYPE(object)->tp_name);
        return false;
    }
    out = object == Py_True;
    return true;
}

// Turns a decoded tree into Python data: one dict per element that needs one, built from the
// root down with an explicit stack of the dicts still being filled.
class Converter {
public:
    explicit Converter(const model::Schemas& schemas) : schemas_(schemas) {}

    // Frees each element's children once they are placed, so `root` is left childless.
    Ref build(Decoded& root);
    // The one key of `root=True`.
    Ref root_key(const Decoded& root);

private:
    struct Open {
        Decoded* element;
        PyObject* dict;  // borrowed: its parent's dict, or the result, holds it
        const TypeShape* shape;
        Decoded* next;
        Decoded* end;
    };

    const TypeShape* shape(model::TypeId type);
    Ref value(const std::optional<values::Value>& typed, const std::string& lexical);
    Ref attribute_key(const TypeShape& shape, const names::PsviName& name);
    bool open(Decoded& element, Ref& object, std::optional<Open>& opened);
    bool place(const Open& parent, const Decoded& child, PyObject* object);
    bool close(const Open& open);
    bool set_dollar(PyObject* dict, PyObject* value);
    void release_children(DecodedContent::Children& children);

    static constexpr std::size_t kTrimEvery = 32768;

    const model::Schemas& schemas_;
    std::unordered_map<model::TypeId, std::unique_ptr<TypeShape>> shapes_;
    // The lists this call made for repeated children. Only these take further occurrences: a
    // child's own value may be a list too (an xs:list type), and is never appended to.
    std::unordered_set<PyObject*> repetitions_;
    Ref dollar_;
    std::size_t released_ = 0;  // elements freed since the allocator last gave pages back
};

const TypeShape* Converter::shape(model::TypeId type) {
    auto found = shapes_.find(type);
    if (found != shapes_.end()) return found->second.get();
    std::unique_ptr<TypeShape> made = shape_of(schemas_, type);
    if (!made) return nullptr;
    return shapes_.emplace(type, std::move(made)).first->second.get();
}

Ref Converter::value(const std::optional<values::Value>& typed, const std::string& lexical) {
    return Ref::steal(typed ? value_to_py(*typed) : new_text(lexical));
}

Ref Converter::attribute_key(const TypeShape& shape, const names::PsviName& name) {
    if (const auto* interned = std::get_if<names::PsviName::Interned>(&name.value)) {
        const auto found = shape.attribute_keys.find(interned->name);
        if (found != shape.attribute_keys.end()) return found->second;
        return Ref::steal(new_text("@" + decoded_key(schemas_, interned->name, shape.ambiguous_attributes)));
    }
    return Ref::steal(new_text("@" + schemas_.display_psvi_name(name)));
}

bool Converter::set_dollar(PyObject* dict, PyObject* value) {
    if (!dollar_) {
        dollar_ = Ref::steal(PyUnicode_InternFromString("$"));
        if (!dollar_) return false;
    }
    return PyDict_SetItem(dict, dollar_.get(), value) == 0;
}

bool Converter::open(Decoded& element, Ref& object, std::optional<Open>& opened) {
    const TypeShape* shape_ = shape(element.type);
    if (shape_ == nullptr) return false;
    const auto* simple = std::get_if<DecodedContent::Simple>(&element.content.value);
    if (element.attributes.empty()) {
        if (element.nil) {
            object = Ref::borrow(Py_None);
            return true;
        }
        if (simple != nullptr) {
            object = value(simple->value, simple->lexical);
            return static_cast<bool>(object);
        }
    }
    object = Ref::steal(PyDict_New());
    if (!object) return false;
    for (const decode::DecodedAttribute& attribute : element.attributes) {
        Ref key = attribute_key(*shape_, attribute.name);
        if (!key) return false;
        Ref item = value(attribute.value, attribute.lexical);
        if (!item || PyDict_SetItem(object.get(), key.get(), item.get()) < 0) return false;
    }
    if (element.nil) return set_dollar(object.get(), Py_None);
    if (simple != nullptr) {
        Ref item = value(simple->value, simple->lexical);
        return item && set_dollar(object.get(), item.get());
    }
    auto* children = std::get_if<DecodedContent::Children>(&element.content.value);
    Decoded* first = children != nullptr ? children->children.data() : nullptr;
    Decoded* last = children != nullptr ? first + children->children.size() : nullptr;
    opened = Open{&element, object.get(), shape_, first, last};
    return true;
}

bool Converter::place(const Open& parent, const Decoded& child, PyObject* object) {
    PyObject* key = nullptr;
    Ref own_key;
    bool repeats = false;
    const auto* interned = std::get_if<names::PsviName::Interned>(&child.name.value);
    const auto found = interned != nullptr ? parent.shape->children.find(interned->name) : parent.shape->children.end();
    if (found != parent.shape->children.end()) {
        key = found->second.key.get();
        repeats = found->second.repeats;
    } else {
        own_key = Ref::steal(new_text(schemas_.display_psvi_name(child.name)));
        if (!own_key) return false;
        key = own_key.get();
    }
    PyObject* existing = PyDict_GetItemWithError(parent.dict, key);
    if (existing == nullptr) {
        if (PyErr_Occurred()) return false;
        if (!repeats) return PyDict_SetItem(parent.dict, key, object) == 0;
        Ref list = Ref::steal(PyList_New(1));
        if (!list) return false;
        PyList_SET_ITEM(list.get(), 0, Py_NewRef(object));
        if (PyDict_SetItem(parent.dict, key, list.get()) < 0) return false;
        repetitions_.insert(list.get());
        return true;
    }
    if (repetitions_.contains(existing)) return PyList_Append(existing, object) == 0;
    Ref list = Ref::steal(PyList_New(2));
    if (!list) return false;
    PyList_SET_ITEM(list.get(), 0, Py_NewRef(existing));
    PyList_SET_ITEM(list.get(), 1, Py_NewRef(object));
    if (PyDict_SetItem(parent.dict, key, list.get()) < 0) return false;
    repetitions_.insert(list.get());
    return true;
}

bool Converter::close(const Open& open) {
    for (PyObject* key : open.shape->repeating_keys) {
        const int present = PyDict_Contains(open.dict, key);
        if (present < 0) return false;
        if (present == 1) continue;
        Ref empty = Ref::steal(PyList_New(0));
        if (!empty || PyDict_SetItem(open.dict, key, empty.get()) < 0) return false;
    }
    auto* children = std::get_if<DecodedContent::Children>(&open.element->content.value);
    if (children == nullptr) return true;
    if (!xml_space::trim(children->text).empty()) {
        Ref text = Ref::steal(new_text(children->text));
        if (!text || !set_dollar(open.dict, text.get())) return false;
    }
    release_children(*children);
    return true;
}

// The children are in the result now, and each of them has already dropped its own: freeing
// them costs one step each. Without this the whole tree would sit beside the whole result.
// Freed small blocks stay with the allocator, so its free pages go back to the system every
// so often, or the peak would not fall.
void Converter::release_children(DecodedContent::Children& children) {
    released_ += children.children.size();
    std::vector<Decoded>().swap(children.children);
#ifdef __GLIBC__
    if (released_ >= kTrimEvery) {
        released_ = 0;
        malloc_trim(0);
    }
#endif
}

Ref Converter::build(Decoded& root) {
    Ref result;
    std::optional<Open> opened;
    if (!open(root, result, opened)) return Ref();
    std::vector<Open> stack;
    if (opened) stack.push_back(*opened);
    std::size_t built = 0;
    while (!stack.empty()) {
        // The lock is held all along, so the interpreter runs no signal handler unless asked.
        if (++built % kNodesPerSignalCheck == 0 && PyErr_CheckSignals() < 0) return Ref();
        Open& innermost = stack.back();
        if (innermost.next == innermost.end) {
            if (!close(innermost)) return Ref();
            stack.pop_back();
            continue;
        }
        Decoded& child = *innermost.next++;
        Ref object;
        std::optional<Open> child_open;
        if (!open(child, object, child_open) || !place(innermost, child, object.get())) return Ref();
        if (child_open) stack.push_back(*child_open);
    }
    return result;
}

Ref Converter::root_key(const Decoded& root) {
    if (const auto* interned = std::get_if<names::PsviName::Interned>(&root.name.value)) {
        if (schemas_.symbols.elements.find(interned->name) != schemas_.symbols.elements.end()) {
            std::vector<names::QName> globals;
            globals.reserve(schemas_.symbols.elements.size());
            for (const auto& entry : schemas_.symbols.elements) globals.push_back(entry.first);
            return Ref::steal(new_text(decoded_key(schemas_, interned->name, ambiguous_names(globals))));
        }
    }
    return Ref::steal(new_text(schemas_.display_psvi_name(root.name)));
}

PyObject* decode(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Args parsed;
    if (!parsed.match(kDecodeSignature, args, nargs, kwnames)) return nullptr;
    std::optional<bool> lax;
    std::optional<bool> keyed;
    const auto flags = [&] {
        return parsed.convert_optional(2, to_flag, lax) && parsed.convert_optional(3, to_flag, keyed);
    };
    RunArgs run;
    if (!read_run_args(parsed, 4, flags, run)) return nullptr;
    Instance& document = run.instance;
    if (auto* failure = std::get_if<diagnostics::Diagnostic>(&document.text)) {
        std::vector<diagnostics::Diagnostic> one;
        one.push_back(std::move(*failure));
        return raise_document_error(std::move(one));
    }
    const std::string_view text = std::get<DocumentText>(document.text).view();

    std::shared_ptr<const model::Schemas> schemas = reinterpret_cast<PySchemaSet*>(self)->schemas;
    decode::Decoding decoding;
    {
        SignalChecks signals;
        {
            Unlocked unlocked;
            decoding = decode::decode_named(schemas, text, document.name, run.max_diagnostics);
        }
        if (signals.raise_held()) return nullptr;
    }

    std::vector<diagnostics::Diagnostic>& found = decoding.diagnostics.items;
    bool invalid = false;
    bool fatal = false;
    for (const diagnostics::Diagnostic& diagnostic : found) {
        invalid |= diagnostic.is_error();
        for (const DiagCode code : kAlwaysFatal) fatal |= diagnostic.code == code;
    }
    Ref result;
    if (!decoding.root || (invalid && (!lax.value_or(false) || fatal))) {
        raise_document_error(std::move(found));
    } else {
        Converter converter(*schemas);
        // Every container made here is reachable from the result as soon as it is made, so no
        // collection could free one; left on, the collector would rescan the growing result
        // again and again.
        const int collecting = PyGC_Disable();
        result = converter.build(*decoding.root);
        if (collecting) PyGC_Enable();
        if (result && keyed.value_or(false)) {
            Ref key = converter.root_key(*decoding.root);
            Ref wrapped = key ? Ref::steal(PyDict_New()) : Ref();
            result = wrapped && PyDict_SetItem(wrapped.get(), key.get(), result.get()) == 0 ? wrapped : Ref();
        }
    }

    // What is left of the tree (all of it when nothing was built) may take a while to release:
    // other threads run meanwhile. The pending error, if any, waits outside the unlocked stretch.
    // The result waits as a DeferredRef: should the interpreter end this thread as it takes the
    // lock back, nothing on the way out may release it.
    PyObject *type = nullptr, *error = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &error, &traceback);
    DeferredRef waiting(std::move(result));
    {
        Unlocked unlocked;
        decoding.root.reset();
        schemas.reset();
    }
    PyErr_Restore(type, error, traceback);
    return waiting.take().release();
}

PyObject* schema_set_decode(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] { return decode(self, args, nargs, kwnames); });
}

}  // namespace

PyObject* raise_document_error(std::vector<diagnostics::Diagnostic>&& found) {
    diagnostics::Diagnostics all;
    all.items = std::move(found);
    Ref text = Ref::steal(new_text(all.render()));
    if (!text) return nullptr;
    PyObject* error_class = document_error();
    if (error_class == nullptr) return nullptr;
    Ref error = Ref::steal(PyObject_CallOneArg(error_class, text.get()));
    if (!error) return nullptr;
    Ref list = Ref::steal(diagnostic_list(std::move(all.items)));
    // The message already holds every diagnostic: an exception without the attribute is
    // better than none.
    if (!list || PyObject_SetAttrString(error.get(), "diagnostics", list.get()) < 0) PyErr_Clear();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
    return nullptr;
}

PyMethodDef decode_method() {
    return {"decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(schema_set_decode)),
            METH_FASTCALL | METH_KEYWORDS, kDecodeDoc};
}

}  // namespace velmor::python
