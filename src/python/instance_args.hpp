// The instance document argument of the document methods of SchemaSet: a str is the document
// text, bytes or a bytearray are the document's bytes, and anything else is a path to a file.
// Reading turns it into the name every diagnostic of the run gives the document and the text,
// or the one diagnostic saying why the bytes are not text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/diagnostics.hpp"
#include "python/args.hpp"
#include "python/ref.hpp"

namespace velmor::python {

struct Instance {
    std::string name;
    // The whole document as UTF-8, or the error of choosing or applying its encoding.
    std::variant<std::string, diagnostics::Diagnostic> text;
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

}  // namespace velmor::python
