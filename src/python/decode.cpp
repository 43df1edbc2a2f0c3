#include "python/decode.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/xml_space.hpp"
#include "instance/run.hpp"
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

// Events converted per taking of the lock: a fraction of a millisecond of work.
constexpr std::size_t kEventsPerBatch = 2048;

bool to_flag(PyObject* object, bool& out) {
    if (!PyBool_Check(object)) {
        PyErr_Format(PyExc_TypeError, "must be bool, not %.200s", Py_TYPE(object)->tp_name);
        return false;
    }
    out = object == Py_True;
    return true;
}

// Python's cyclic garbage collector off for a scope, then as it was.
class CollectorOff {
public:
    CollectorOff() : was_on_(PyGC_Disable()) {}
    ~CollectorOff() {
        if (was_on_) PyGC_Enable();
    }
    CollectorOff(const CollectorOff&) = delete;
    CollectorOff& operator=(const CollectorOff&) = delete;

private:
    int was_on_;
};

// The lists made for one element's repeated children. Only these take further occurrences: a
// child's own value may be a list too (an xs:list type), and is never appended to. An element
// has seldom more than a few, looked up in a short vector; past `kScanned`, in a hash set.
class MadeLists {
public:
    void add(PyObject* list) {
        if (many_) {
            many_->insert(list);
            return;
        }
        few_.push_back(list);
        if (few_.size() > kScanned) {
            many_ = std::make_unique<std::unordered_set<PyObject*>>(few_.begin(), few_.end());
            few_.clear();
        }
    }
    bool contains(PyObject* list) const {
        return many_ ? many_->contains(list) : std::find(few_.begin(), few_.end(), list) != few_.end();
    }

private:
    static constexpr std::size_t kScanned = 16;
    std::vector<PyObject*> few_;
    std::unique_ptr<std::unordered_set<PyObject*>> many_;
};

// Turns the events of a run into Python data as they come: one dict per element that needs
// one, each placed in its parent's dict as soon as it is made, so that the result holds
// everything made so far and the open elements need only borrowed pointers. The run goes on
// without the lock; every `kEventsPerBatch` events take it for as long as their conversion, so
// other threads run meanwhile, and the first conversion that fails stops the run. Should the
// interpreter end this thread as it asks for the lock, nothing held here may be released.
class Converter {
public:
    static constexpr bool keeps_skipped_text = true;

    Converter(const model::Schemas& schemas, DecodeShapes& shapes) : schemas_(schemas), shapes_(shapes) {
        batch_.reserve(kEventsPerBatch);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter();

    // The sink: true to stop the run, when a conversion failed.
    bool operator()(instance::PsviEvent event);
    // With the lock held: converts the events still waiting. False with the Python error set.
    bool finish();
    // With the lock held: the data, once the document element has ended; else null.
    Ref take_result();
    // The one key of `root=True`.
    Ref root_key();

private:
    // An element whose end has not come yet.
    struct Open {
        names::PsviName name;
        model::TypeId type;
        PyObject* dict = nullptr;  // borrowed from its parent's dict, or the result, once made
        const TypeShape* shape = nullptr;
        bool children = false;
        std::optional<instance::PsviEvent::Text> text;
        MadeLists lists;
    };

    bool convert();
    bool start(instance::PsviEvent::Start& start);
    bool text(instance::PsviEvent::Text& text);
    bool end();
    // Makes the dict of the open element at `at`, which has none yet, and places it.
    bool make_dict(std::size_t at);
    // Places `object`, made for the open element at `at` and named `name`, in the dict of the
    // element below it, or as the result for the document element.
    bool place(std::size_t at, const names::PsviName& name, PyObject* object);

    Ref value(const std::optional<values::Value>& typed, const std::string& lexical);
    Ref attribute_key(const TypeShape& shape, const names::PsviName& name);
    bool fill_repeating(const Open& element);
    bool set_dollar(PyObject* dict, PyObject* value);

    const model::Schemas& schemas_;
    std::vector<instance::PsviEvent> batch_;
    std::vector<Open> open_;
    // Elements inside an element that is nil, whose content the data leaves out, and itself.
    std::size_t skipping_ = 0;
    Ref result_;
    std::optional<names::PsviName> root_name_;
    bool root_ended_ = false;
    // Kept from a conversion that failed inside the run, raised once the run is over.
    DeferredRef error_type_, error_value_, error_traceback_;
    // The set's, kept with its SchemaSet, which outlives the call.
    DecodeShapes& shapes_;
    Ref dollar_;
};

Converter::~Converter() {
    // Ended by the interpreter while it asked for the lock: releasing anything now would touch
    // Python objects without the lock, so everything is left as it is.
    if (!thread_ending()) return;
    static_cast<void>(result_.release());
    static_cast<void>(dollar_.release());
}

bool Converter::operator()(instance::PsviEvent event) {
    if (error_type_) return true;
    batch_.push_back(std::move(event));
    if (batch_.size() < kEventsPerBatch) return false;
    const Locked locked;
    if (convert()) return false;
    PyObject *type = nullptr, *error = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &error, &traceback);
    error_type_ = DeferredRef(Ref::steal(type));
    error_value_ = DeferredRef(Ref::steal(error));
    error_traceback_ = DeferredRef(Ref::steal(traceback));
    return true;
}

bool Converter::finish() {
    if (error_type_) {
        PyErr_Restore(error_type_.take().release(), error_value_.take().release(), error_traceback_.take().release());
        return false;
    }
    return convert();
}

Ref Converter::take_result() { return root_ended_ ? std::move(result_) : Ref(); }

bool Converter::convert() {
    // Every container made here is reachable from the result as soon as it is made, so no
    // collection could free one; left on, the collector would rescan the growing result
    // again and again. Other threads run only between batches, with it on.
    const CollectorOff collector_off;
    bool converted = true;
    for (instance::PsviEvent& event : batch_) {
        if (auto* started = std::get_if<instance::PsviEvent::Start>(&event.value)) {
            converted = start(*started);
        } else if (auto* read = std::get_if<instance::PsviEvent::Text>(&event.value)) {
            converted = text(*read);
        } else {
            converted = end();
        }
        if (!converted) break;
    }
    batch_.clear();
    return converted;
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

// An element with attributes, or nil, is decided at its start; any other waits for its first
// child (a dict) or its end (a value, or a dict of its repeating children alone).
bool Converter::start(instance::PsviEvent::Start& start) {
    if (skipping_ > 0) {
        ++skipping_;
        return true;
    }
    if (open_.empty()) {
        root_name_ = start.name;
    } else {
        Open& parent = open_.back();
        // A child after the parent's text never happens in a run (text comes at the end), and
        // would leave the text out.
        parent.text.reset();
        parent.children = true;
        if (parent.dict == nullptr && !make_dict(open_.size() - 1)) return false;
    }
    const std::size_t at = open_.size();
    Open& element = open_.emplace_back();
    element.name = std::move(start.name);
    element.type = start.type;
    if (start.attributes.empty()) {
        if (!start.nil) return true;
        skipping_ = 1;
        return place(at, element.name, Py_None);
    }
    const TypeShape* type_shape = shapes_.get(schemas_, element.type);
    if (type_shape == nullptr) return false;
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return false;
    for (instance::AttributePsvi& attribute : start.attributes) {
        Ref key = attribute_key(*type_shape, attribute.name);
        if (!key) return false;
        Ref item = value(attribute.value, attribute.lexical);
        if (!item || PyDict_SetItem(dict.get(), key.get(), item.get()) < 0) return false;
    }
    if (start.nil) {
        skipping_ = 1;
        return set_dollar(dict.get(), Py_None) && place(at, element.name, dict.get());
    }
    element.dict = dict.get();
    element.shape = type_shape;
    return place(at, element.name, dict.get());
}

bool Converter::make_dict(std::size_t at) {
    Open& element = open_[at];
    element.shape = shapes_.get(schemas_, element.type);
    if (element.shape == nullptr) return false;
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return false;
    element.dict = dict.get();
    return place(at, element.name, dict.get());
}

bool Converter::text(instance::PsviEvent::Text& text) {
    if (skipping_ > 0 || open_.empty()) return true;
    open_.back().text = std::move(text);
    return true;
}

bool Converter::end() {
    if (skipping_ > 0) {
        if (--skipping_ == 0) {
            open_.pop_back();
            if (open_.empty()) root_ended_ = true;
        }
        return true;
    }
    if (open_.empty()) return true;
    const std::size_t at = open_.size() - 1;
    Open& element = open_[at];
    bool done = true;
    if (element.dict == nullptr && element.text) {
        Ref object = value(element.text->value, element.text->lexical);
        done = object && place(at, element.name, object.get());
    } else {
        if (element.dict == nullptr) done = make_dict(at);
        if (done && element.text && !element.children) {
            Ref item = value(element.text->value, element.text->lexical);
            done = item && set_dollar(element.dict, item.get());
        } else if (done) {
            done = fill_repeating(element);
            if (done && element.text && !xml_space::trim(element.text->lexical).empty()) {
                Ref text = Ref::steal(new_text(element.text->lexical));
                done = text && set_dollar(element.dict, text.get());
            }
        }
    }
    open_.pop_back();
    if (open_.empty()) root_ended_ = true;
    return done;
}

bool Converter::fill_repeating(const Open& element) {
    for (PyObject* key : element.shape->repeating_keys) {
        const int present = PyDict_Contains(element.dict, key);
        if (present < 0) return false;
        if (present == 1) continue;
        Ref empty = Ref::steal(PyList_New(0));
        if (!empty || PyDict_SetItem(element.dict, key, empty.get()) < 0) return false;
    }
    return true;
}

bool Converter::place(std::size_t at, const names::PsviName& name, PyObject* object) {
    if (at == 0) {
        result_ = Ref::borrow(object);
        return true;
    }
    Open& parent = open_[at - 1];
    PyObject* key = nullptr;
    Ref own_key;
    bool repeats = false;
    const auto* interned = std::get_if<names::PsviName::Interned>(&name.value);
    const auto found = interned != nullptr ? parent.shape->children.find(interned->name) : parent.shape->children.end();
    if (found != parent.shape->children.end()) {
        key = found->second.key.get();
        repeats = found->second.repeats;
    } else {
        own_key = Ref::steal(new_text(schemas_.display_psvi_name(name)));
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
        parent.lists.add(list.get());
        return true;
    }
    if (parent.lists.contains(existing)) return PyList_Append(existing, object) == 0;
    Ref list = Ref::steal(PyList_New(2));
    if (!list) return false;
    PyList_SET_ITEM(list.get(), 0, Py_NewRef(existing));
    PyList_SET_ITEM(list.get(), 1, Py_NewRef(object));
    if (PyDict_SetItem(parent.dict, key, list.get()) < 0) return false;
    parent.lists.add(list.get());
    return true;
}

Ref Converter::root_key() {
    if (!root_name_) return Ref();
    if (const auto* interned = std::get_if<names::PsviName::Interned>(&root_name_->value)) {
        if (schemas_.symbols.elements.find(interned->name) != schemas_.symbols.elements.end()) {
            std::vector<names::QName> globals;
            globals.reserve(schemas_.symbols.elements.size());
            for (const auto& entry : schemas_.symbols.elements) globals.push_back(entry.first);
            return Ref::steal(new_text(decoded_key(schemas_, interned->name, ambiguous_names(globals))));
        }
    }
    return Ref::steal(new_text(schemas_.display_psvi_name(*root_name_)));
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

    // A copy of the shared set: Python code run by another thread cannot release it mid-run.
    PySchemaSet& set = *reinterpret_cast<PySchemaSet*>(self);
    const std::shared_ptr<const model::Schemas> schemas = set.schemas;
    Converter converter(*schemas, decode_shapes(set));
    SignalChecks signals;
    std::vector<diagnostics::Diagnostic> found = run_unlocked(schemas, run, text, converter);
    if (signals.raise_held() || !converter.finish()) return nullptr;
    Ref result = converter.take_result();

    bool invalid = false;
    bool fatal = false;
    for (const diagnostics::Diagnostic& diagnostic : found) {
        invalid |= diagnostic.is_error();
        for (const DiagCode code : kAlwaysFatal) fatal |= diagnostic.code == code;
    }
    if (!result || (invalid && (!lax.value_or(false) || fatal))) return raise_document_error(std::move(found));
    if (!keyed.value_or(false)) return result.release();
    Ref key = converter.root_key();
    Ref wrapped = key ? Ref::steal(PyDict_New()) : Ref();
    if (!wrapped || PyDict_SetItem(wrapped.get(), key.get(), result.get()) < 0) return nullptr;
    return wrapped.release();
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
