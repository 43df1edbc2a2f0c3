#include "python/tree.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "python/args.hpp"
#include "python/components.hpp"
#include "python/entry.hpp"
#include "python/html.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

constexpr std::uint32_t kDefaultDepth = 3;
// Shallower for the notebook: it fires on any cell that ends in a component.
constexpr std::uint32_t kNotebookDepth = 2;
constexpr std::string_view kXsPrefix = "{http://www.w3.org/2001/XMLSchema}";
constexpr std::string_view kSeeAbove = " (see above)";

constexpr const char* kElementTreeDoc =
    "tree($self, depth=3)\n--\n\n"
    "A readable tree of what may appear inside, for looking at a schema.\n"
    "\n"
    "Regular-expression markers for how often a child may appear — `?`\n"
    "optional, `+` one or more, `*` any number, nothing for exactly once —\n"
    "and `@name` for attributes, `?` when they are not required. Recursion\n"
    "stops where the shape repeats, so a section containing sections prints\n"
    "once rather than to the depth limit. A type whose content was already\n"
    "shown, as deep as it could be shown here, is printed by reference: its\n"
    "name followed by \"(see above)\". So a tree grows with the number of\n"
    "types and `depth`, never exponentially with `depth`. Lines deeper than\n"
    "32 levels are indented as the 32nd and start with their level in\n"
    "brackets, so the text grows with its lines, not with their depth.\n"
    "\n"
    "    >>> print(schemas[\"{urn:example}report\"].tree())\n"
    "    report\n"
    "      title: xs:string\n"
    "      item+\n"
    "        @sku\n"
    "        price: xs:decimal\n"
    "        note?: xs:string";
constexpr const char* kTypeTreeDoc =
    "tree($self, depth=3)\n--\n\n"
    "A readable tree of what may appear inside this type.\n"
    "\n"
    "The same rendering as `Element.tree`, rooted at the type rather than at\n"
    "a declaration — so the first line is the type's name and the rest is\n"
    "its content.";
constexpr const char* kElementReprHtmlDoc =
    "_repr_html_($self)\n--\n\n"
    "Shows the tree in a notebook, where evaluating a value is how you look\n"
    "at it.\n"
    "\n"
    "Shallower than `tree()` on purpose: this fires on any cell that ends in\n"
    "an element, including by accident, so it shows the shape rather than\n"
    "the whole schema. Call `tree(depth=...)` for more.";
constexpr const char* kTypeReprHtmlDoc =
    "_repr_html_($self)\n--\n\n"
    "Shows the tree in a notebook. Shallower than `tree()`, as on `Element`.";
constexpr const char* kTreeReprHtmlDoc =
    "_repr_html_($self)\n--\n\n"
    "Monospaced and with the whitespace kept, for Jupyter.\n"
    "\n"
    "The leading underscore is IPython's convention, not ours.";
constexpr const char* kSplitlinesDoc =
    "splitlines($self)\n--\n\n"
    "The lines, so a tree can be sliced and searched like the text it is.";
constexpr const char* kCountDoc =
    "count($self, needle, /)\n--\n\n"
    "How many times `needle` occurs, as `str.count` would say.";

constexpr const char* kDepthNames[] = {"depth"};
constexpr Signature kTreeSignature{"tree", kDepthNames, 1, 0};
constexpr const char* kNeedleNames[] = {"needle"};
constexpr Signature kNeedleSignature{"count", kNeedleNames, 1, 1, 1};

std::string_view child_marker(const content::Child& child) {
    if (child.repeats) return child.optional ? "*" : "+";
    return child.optional ? "?" : "";
}

std::string_view use_marker(const model::AttributeUse& use) {
    return use.use == model::AttributeUseKind::Required ? "" : "?";
}

// Built-in names read as "xs:local"; every other name in Clark notation.
std::string type_name_text(const model::Schemas& schemas, const names::QName& name) {
    std::string text = schemas.interner.display(name);
    if (text.starts_with(kXsPrefix)) return "xs:" + text.substr(kXsPrefix.size());
    return text;
}

std::string type_suffix(const model::Schemas& schemas, model::TypeId type) {
    const auto& name = schemas.types[type].name();
    return name ? ": " + type_name_text(schemas, *name) : std::string();
}

const std::vector<model::AttributeUse>& uses_of(const model::Schemas& schemas, model::TypeId type) {
    static const std::vector<model::AttributeUse> none;
    const model::TypeDefinition& definition = schemas.types[type];
    return definition.is_complex() ? definition.complex().attribute_uses : none;
}

// Past this many levels a line is indented no further and starts with its level instead: a
// chain of N nested types would otherwise take N * N bytes of spaces for N lines.
constexpr std::size_t kIndentLevels = 32;

void indent(std::string& out, std::size_t level) {
    out.append(2 * std::min(level, kIndentLevels), ' ');
    if (level <= kIndentLevels) return;
    out += '[';
    out += std::to_string(level);
    out += "] ";
}

void open_span(std::string& out, std::string_view style) {
    out += "<span style=\"";
    out += style;
    out += "\">";
}

// One walk over the content, kept on an explicit stack so that a deep schema cannot exhaust
// the native stack; `ancestors` is the path of opened declarations, at most `depth` long.
class TreeWriter {
public:
    explicit TreeWriter(const model::Schemas& schemas) : schemas_(schemas), shown_(schemas.types.size(), 0) {}

    void type_root(model::TypeId type, std::uint32_t depth) {
        const auto& name = schemas_.types[type].name();
        const std::string shown = name ? type_name_text(schemas_, *name) : "(anonymous)";
        out_.text += shown;
        out_.text += '\n';
        out_.html += "<div style=\"";
        out_.html += NAME_COLOR;
        out_.html += "\">";
        append_esc(out_.html, shown);
        out_.html += "</div>\n";
        attribute_lines(uses_of(schemas_, type), 0);
        // As deep as an element of the type given one level more.
        shown_[type.value] = std::uint64_t{depth} + 2;
        frames_.push_back({schemas_.children(type), 0, 1, depth, false});
        run();
    }

    void element_root(model::ElementId element, std::uint32_t depth) {
        element_line(element, 0, depth, "");
        run();
    }

    TreeRecord take() { return std::move(out_); }

private:
    struct Frame {
        std::vector<content::Child> children;
        std::size_t next = 0;
        std::size_t level = 0;   // the level of the children
        std::uint32_t depth = 0;  // what the children may still open
        bool closes = true;       // an opened element, whose block ends after its children
    };

    void run() {
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.next == frame.children.size()) {
                if (frame.closes) {
                    if (!ancestors_.empty()) ancestors_.pop_back();
                    out_.html += "</div></details>\n";
                }
                frames_.pop_back();
                continue;
            }
            const content::Child child = frame.children[frame.next++];
            // May push a frame, so nothing of `frame` is used after it.
            element_line(child.element, frame.level, frame.depth, child_marker(child));
        }
    }

    void element_line(model::ElementId element, std::size_t level, std::uint32_t depth, std::string_view marker) {
        const model::ElementDecl& decl = schemas_.elements[element];
        const std::string_view local = schemas_.interner.text(decl.name.local);
        const std::string suffix = type_suffix(schemas_, decl.type);

        const bool repeated = std::find(ancestors_.begin(), ancestors_.end(), element) != ancestors_.end();
        // Shared types are where a tree would grow exponentially with the depth: each is shown
        // once, and referred to after.
        const bool seen = !repeated && depth > 0 && decl.type.value < shown_.size() && shown_[decl.type.value] > depth;

        indent(out_.text, level);
        out_.text += local;
        out_.text += marker;
        out_.text += suffix;
        if (seen) out_.text += kSeeAbove;
        out_.text += '\n';

        std::string head;
        open_span(head, NAME_COLOR);
        append_esc(head, local);
        head += "</span>";
        open_span(head, FAINT);
        append_esc(head, marker);
        head += "</span>";
        open_span(head, MUTED);
        append_esc(head, suffix);
        head += "</span>";
        if (seen) {
            open_span(head, FAINT);
            head += kSeeAbove;
            head += "</span>";
        }

        if (!repeated && !seen && depth > 0) {
            const std::vector<model::AttributeUse>& uses = uses_of(schemas_, decl.type);
            std::vector<content::Child> children = schemas_.children(decl.type);
            if (!uses.empty() || !children.empty()) {
                out_.html += level <= 1 ? "<details open>" : "<details>";
                out_.html += "<summary style=\"cursor:pointer\">";
                out_.html += head;
                out_.html += "</summary><div style=\"padding-left:.6em;margin-left:.35em;"
                             "border-left:1px solid var(--jp-border-color2,#e0e0e0)\">\n";
                ancestors_.push_back(element);
                if (decl.type.value < shown_.size()) shown_[decl.type.value] = std::uint64_t{depth} + 1;
                attribute_lines(uses, level);
                frames_.push_back({std::move(children), 0, level + 1, depth - 1, true});
                return;
            }
        }
        out_.html += "<div style=\"padding-left:1.15em\">";
        out_.html += head;
        if (repeated) {
            out_.html += " ";
            open_span(out_.html, FAINT);
            out_.html += "…</span>";
        }
        out_.html += "</div>\n";
        if (repeated) {
            indent(out_.text, level + 1);
            out_.text += "...\n";
        }
    }

    void attribute_lines(const std::vector<model::AttributeUse>& uses, std::size_t level) {
        for (const model::AttributeUse& use : uses) {
            const std::string_view local = schemas_.interner.text(schemas_.attributes[use.attribute].name.local);
            const std::string_view marker = use_marker(use);
            indent(out_.text, level + 1);
            out_.text += '@';
            out_.text += local;
            out_.text += marker;
            out_.text += '\n';
            out_.html += "<div style=\"padding-left:1.15em\">";
            open_span(out_.html, ATTR_COLOR);
            out_.html += '@';
            append_esc(out_.html, local);
            out_.html += "</span>";
            open_span(out_.html, FAINT);
            out_.html += marker;
            out_.html += "</span></div>\n";
        }
    }

    const model::Schemas& schemas_;
    TreeRecord out_;
    std::vector<Frame> frames_;
    std::vector<model::ElementId> ancestors_;
    // Per type, one more than the depth its content was shown with, 0 when it was not: a type
    // met again with no more depth to show is referred to, so each type is shown at most once
    // per depth and the tree stays linear in `depth`.
    std::vector<std::uint64_t> shown_;
};

bool parse_depth(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, std::uint32_t& depth) {
    Args parsed;
    if (!parsed.match(kTreeSignature, args, nargs, kwnames)) return false;
    depth = kDefaultDepth;
    // An explicit None is refused like any other non-int: depth has no "unset" value.
    return parsed.get(0) == nullptr || parsed.convert(0, to_u32, depth);
}

// The argument as UTF-8, or false with TypeError "argument 'needle': ...".
bool needle_text(PyObject* object, std::string& out) {
    Args parsed;
    PyObject* const args[] = {object};
    return parsed.match(kNeedleSignature, args, 1, nullptr) && parsed.convert(0, to_text, out);
}

const Handle& handle_of_record(PyObject* self, Class which) {
    return which == Class::Element ? reinterpret_cast<PyElement*>(self)->handle
                                   : reinterpret_cast<PyType_*>(self)->handle;
}

PyObject* element_tree_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        const Handle& h = handle_of_record(self, Class::Element);
        return element_tree_call(*h.schemas, model::ElementId(h.id), args, nargs, kwnames);
    });
}

PyObject* type_tree_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        std::uint32_t depth = 0;
        if (!parse_depth(args, nargs, kwnames, depth)) return nullptr;
        const Handle& h = handle_of_record(self, Class::Type);
        return new_tree(type_tree(*h.schemas, model::TypeId(h.id), depth));
    });
}

PyObject* element_repr_html_method(PyObject* self, PyObject*) {
    return entry([&]() -> PyObject* {
        const Handle& h = handle_of_record(self, Class::Element);
        return element_repr_html(*h.schemas, model::ElementId(h.id));
    });
}

PyObject* type_repr_html_method(PyObject* self, PyObject*) {
    return entry([&]() -> PyObject* {
        const Handle& h = handle_of_record(self, Class::Type);
        return new_text(monospace_block(type_tree(*h.schemas, model::TypeId(h.id), kNotebookDepth).html));
    });
}

// Tree members.

const TreeRecord& tree_of(PyObject* self) { return reinterpret_cast<PyTree*>(self)->tree; }

std::size_t code_points(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Non-overlapping, from the left. UTF-8 synchronises, so a byte match is a character match.
std::size_t occurrences(std::string_view text, std::string_view needle) {
    if (needle.empty()) return code_points(text) + 1;
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

PyObject* tree_str(PyObject* self) {
    return entry([&] { return new_text(tree_of(self).text); });
}

Py_ssize_t tree_length(PyObject* self) { return static_cast<Py_ssize_t>(code_points(tree_of(self).text)); }

int tree_contains(PyObject* self, PyObject* needle) {
    return entry([&]() -> int {
        std::string text;
        if (!needle_text(needle, text)) return -1;
        return tree_of(self).text.find(text) != std::string::npos ? 1 : 0;
    });
}

PyObject* tree_count(PyObject* self, PyObject* needle) {
    return entry([&]() -> PyObject* {
        std::string text;
        if (!needle_text(needle, text)) return nullptr;
        return PyLong_FromSize_t(occurrences(tree_of(self).text, text));
    });
}

PyObject* tree_splitlines(PyObject* self, PyObject*) {
    return entry([&]() -> PyObject* {
        const std::string_view text = tree_of(self).text;
        Ref list = Ref::steal(PyList_New(0));
        if (!list) return nullptr;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t feed = text.find('\n', start);
            std::string_view line = text.substr(start, feed == std::string_view::npos ? feed : feed - start);
            if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            Ref item = Ref::steal(new_text(line));
            if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
            if (feed == std::string_view::npos) break;
            start = feed + 1;
        }
        return list.release();
    });
}

PyObject* tree_repr_html(PyObject* self, PyObject*) {
    return entry([&] { return new_text(monospace_block(tree_of(self).html)); });
}

Py_hash_t tree_hash(PyObject* self) {
    return entry([&]() -> Py_hash_t {
        Ref text = Ref::steal(new_text(tree_of(self).text));
        if (!text) return -1;
        return PyObject_Hash(text.get());
    });
}

// Equal to the str of its text, from either side; never to another object, not even a Tree.
PyObject* tree_compare(PyObject* self, PyObject* other, int op) {
    return entry([&]() -> PyObject* {
        if (op == Py_NE) {
            Ref equal = Ref::steal(PyObject_RichCompare(self, other, Py_EQ));
            if (!equal) return nullptr;
            const int truth = PyObject_IsTrue(equal.get());
            if (truth < 0) return nullptr;
            return PyBool_FromLong(!truth);
        }
        if (op != Py_EQ) Py_RETURN_NOTIMPLEMENTED;
        if (!PyUnicode_Check(other)) Py_RETURN_FALSE;
        Ref text = Ref::steal(new_text(tree_of(self).text));
        if (!text) return nullptr;
        const int equal = PyUnicode_Compare(text.get(), other);
        if (equal == -1 && PyErr_Occurred()) return nullptr;
        return PyBool_FromLong(equal == 0);
    });
}

PyObject* tree_add(PyObject* left, PyObject* right) {
    return entry([&]() -> PyObject* {
        PyTypeObject* tree_type = class_type(Class::Tree);
        if (tree_type == nullptr) return nullptr;
        const bool left_tree = Py_TYPE(left) == tree_type;
        const bool right_tree = Py_TYPE(right) == tree_type;
        if (left_tree && !right_tree && PyUnicode_Check(right)) {
            Ref text = Ref::steal(new_text(tree_of(left).text));
            return text ? PyUnicode_Concat(text.get(), right) : nullptr;
        }
        if (right_tree && !left_tree && PyUnicode_Check(left)) {
            Ref text = Ref::steal(new_text(tree_of(right).text));
            return text ? PyUnicode_Concat(left, text.get()) : nullptr;
        }
        Py_RETURN_NOTIMPLEMENTED;
    });
}

PyMethodDef kTreeMethods[] = {
    {"_repr_html_", tree_repr_html, METH_NOARGS, kTreeReprHtmlDoc},
    {"splitlines", tree_splitlines, METH_NOARGS, kSplitlinesDoc},
    {"count", tree_count, METH_O, kCountDoc},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot kTreeSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyTree::tree>)},
    {Py_tp_methods, kTreeMethods},
    {Py_tp_str, reinterpret_cast<void*>(tree_str)},
    {Py_tp_repr, reinterpret_cast<void*>(tree_str)},
    {Py_tp_hash, reinterpret_cast<void*>(tree_hash)},
    {Py_tp_richcompare, reinterpret_cast<void*>(tree_compare)},
    {Py_sq_length, reinterpret_cast<void*>(tree_length)},
    {Py_sq_contains, reinterpret_cast<void*>(tree_contains)},
    {Py_nb_add, reinterpret_cast<void*>(tree_add)},
};

template <class F>
PyCFunction fast(F* function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

ClassBody tree_body() { return {sizeof(PyTree), kTreeSlots}; }

TreeRecord element_tree(const model::Schemas& schemas, model::ElementId element, std::uint32_t depth) {
    TreeWriter writer(schemas);
    writer.element_root(element, depth);
    return writer.take();
}

TreeRecord type_tree(const model::Schemas& schemas, model::TypeId type, std::uint32_t depth) {
    TreeWriter writer(schemas);
    writer.type_root(type, depth);
    return writer.take();
}

PyObject* new_tree(TreeRecord tree) { return make_instance<&PyTree::tree>(Class::Tree, std::move(tree)); }

PyObject* element_tree_call(const model::Schemas& schemas, model::ElementId element, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames) {
    std::uint32_t depth = 0;
    if (!parse_depth(args, nargs, kwnames, depth)) return nullptr;
    return new_tree(element_tree(schemas, element, depth));
}

PyObject* element_repr_html(const model::Schemas& schemas, model::ElementId element) {
    return new_text(monospace_block(element_tree(schemas, element, kNotebookDepth).html));
}

PyMethodDef tree_method(Class which) {
    if (which == Class::Type) return {"tree", fast(type_tree_method), METH_FASTCALL | METH_KEYWORDS, kTypeTreeDoc};
    return {"tree", fast(element_tree_method), METH_FASTCALL | METH_KEYWORDS, kElementTreeDoc};
}

PyMethodDef tree_repr_html_method(Class which) {
    if (which == Class::Type) return {"_repr_html_", type_repr_html_method, METH_NOARGS, kTypeReprHtmlDoc};
    return {"_repr_html_", element_repr_html_method, METH_NOARGS, kElementReprHtmlDoc};
}

}  // namespace velmor::python
