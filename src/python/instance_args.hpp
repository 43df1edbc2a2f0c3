// The instance document argument of the document methods of SchemaSet: a str is the document
// text, bytes or a bytearray are the document's bytes, and anything else is a path to a file.
// Reading turns it into the name every diagnostic of the run gives the document and the text,
// or the one diagnostic saying why the bytes are not text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/diagnostics.hpp"
#include "instance/run.hpp"
#include "python/args.hpp"
#include "python/lock.hpp"
#include "python/ref.hpp"

namespace velmor::python {

// An instance document's text as UTF-8, without a copy where none is needed: the buffer a file
// was read into, the bytes or str object the caller passed (held while the text is, and only
// when Python cannot change it), or text of its own when decoding changed it. `view()` stays
// valid as long as the object lives, moved or not. It is kept across runs without the lock, so
// the object it holds is released under the lock, or queued for it.
class DocumentText {
public:
    DocumentText() = default;
    explicit DocumentText(std::string text) : owned_(std::move(text)) {}
    // Bytes of `buffer` (allocated by `std::malloc` or `std::aligned_alloc`), which it frees.
    DocumentText(char* buffer, std::size_t offset, std::size_t size)
        : buffer_(buffer), view_(buffer + offset, size) {}
    // A view into the buffer of `holder`, an immutable object whose reference it keeps.
    DocumentText(Ref holder, std::string_view view) : holder_(DeferredRef(std::move(holder))), view_(view) {}
    DocumentText(DocumentText&& other) noexcept { *this = std::move(other); }
    DocumentText& operator=(DocumentText&& other) noexcept;
    ~DocumentText() { std::free(buffer_); }

    std::string_view view() const { return holder_ || buffer_ ? view_ : std::string_view(owned_); }
    // The text in a form a thread may keep past the Python call without a Python object: itself
    // when it holds none (a file's buffer, text of its own), else a copy, made with the
    // interpreter lock released. Call with the interpreter lock held.
    DocumentText detached() &&;

private:
    std::string owned_;
    char* buffer_ = nullptr;
    DeferredRef holder_;
    std::string_view view_;
};

struct Instance {
    std::string name;
    // The whole document as UTF-8, or the error of choosing or applying its encoding.
    std::variant<DocumentText, diagnostics::Diagnostic> text;
    instance::TextOrigin origin = instance::TextOrigin::Given;
};

// False with the Python error set: TypeError for an object that is neither text, bytes nor a
// path, the errors of the path conversion, and OSError for a file that cannot be read: one that
// is not a regular file (a FIFO, a device) or passes the size limit included. The argument is
// looked at with the interpreter lock held; the file is read and the bytes decoded without it,
// so other threads run meanwhile.
bool read_instance(PyObject* xml, const std::optional<std::string>& uri, Instance& out);

// The `max_diagnostics` option of a run, at `index` of the parsed arguments: the default when it
// was not given. False with the Python error set for a value that is not an int in range
// (TypeError, OverflowError) or is 0 (ValueError: a run keeps at least the one that ends it).
bool max_diagnostics_arg(const Args& parsed, std::size_t index, std::uint32_t& out);

// What every document run reads from its arguments: `xml` at 0, `uri` at 1, `max_diagnostics`.
struct RunArgs {
    Instance instance;
    std::uint32_t max_diagnostics = 0;
};
// Converts `uri`, then calls `options` (which converts the run's own options, those between
// `uri` and `max_diagnostics`), then `max_diagnostics` at `max_index`, and only then reads the
// document: a bad option is reported before any file is opened. False with the Python error set.
template <class Options>
bool read_run_args(const Args& parsed, std::size_t max_index, Options options, RunArgs& out) {
    std::optional<std::string> uri;
    if (!parsed.convert_optional(1, to_text, uri) || !options()) return false;
    return max_diagnostics_arg(parsed, max_index, out.max_diagnostics) &&
           read_instance(parsed.get(0), uri, out.instance);
}
// A run of no options of its own: `max_diagnostics` at 2.
inline bool read_run_args(const Args& parsed, RunArgs& out) {
    return read_run_args(parsed, 2, [] { return true; }, out);
}

// Runs the document, text `text` of `run`, against `schemas` into `sink` with the interpreter
// lock released, under the caller's limit; gives back what the run found. The caller holds its
// own copy of the shared set, so Python code run meanwhile cannot release it.
template <class Sink>
std::vector<diagnostics::Diagnostic> run_unlocked(const std::shared_ptr<const model::Schemas>& schemas,
                                                  const RunArgs& run, std::string_view text, Sink& sink) {
    Unlocked unlocked;
    auto validator = instance::DocumentValidator::new_(schemas);
    validator.max_diagnostics = run.max_diagnostics;
    validator.origin = run.instance.origin;
    return validator.run(text, run.instance.name, sink).diagnostics.items;
}

}  // namespace velmor::python
