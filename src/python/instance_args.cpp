#include "python/instance_args.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/file_read.hpp"
#include "encoding/encoding.hpp"
#include "python/paths.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

constexpr std::string_view kUnnamed = "<instance>";

// Why a file could not be read: an error number, or a text when the system gave none.
struct ReadFailure {
    int error = 0;
    std::string text;
};

// The whole file at `path`, or why not. A path holding a NUL names no file: the system would
// read it only up to the NUL, a different path from the one the caller gave.
std::optional<ReadFailure> read_file(const std::string& path, std::string& bytes) {
    if (path.find('\0') != std::string::npos) return ReadFailure{0, "embedded null byte"};
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ReadFailure{errno, {}};
    struct stat st {};
    // Only a regular file's size is worth sizing the buffer by.
    const std::uint64_t claimed =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    const int error = files::read_capped(fd, claimed, UINT64_MAX, bytes);
    ::close(fd);
    if (error != 0) return ReadFailure{error, {}};
    return std::nullopt;
}

// The message of an error number as os.strerror gives it; the C library's text when asking
// Python fails.
Ref error_text(int error) {
    Ref os = Ref::steal(PyImport_ImportModule("os"));
    Ref text = os ? Ref::steal(PyObject_CallMethod(os.get(), "strerror", "i", error)) : Ref();
    if (text && PyUnicode_Check(text.get())) return text;
    PyErr_Clear();
    return Ref::steal(new_text(std::strerror(error)));
}

// Sets OSError(errno, strerror, path), which CPython turns into the subclass of the number.
void raise_read_failure(const std::string& path, const ReadFailure& failure) {
    if (failure.error == 0) {
        const std::string message = path + ": " + failure.text;
        Ref text = Ref::steal(new_text(message));
        if (text) PyErr_SetObject(PyExc_OSError, text.get());
        return;
    }
    Ref strerror = error_text(failure.error);
    Ref filename = Ref::steal(new_text(path));
    if (!strerror || !filename) return;
    Ref error = Ref::steal(PyObject_CallFunction(PyExc_OSError, "iOO", failure.error, strerror.get(), filename.get()));
    if (!error) return;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

// The decoded text of `bytes`, reusing their buffer when they needed no conversion.
std::variant<std::string, diagnostics::Diagnostic> decoded(std::string bytes, std::string_view name) {
    encoding::Decoded result = encoding::decode_document(bytes, name);
    if (auto* failure = std::get_if<diagnostics::Diagnostic>(&result)) return std::move(*failure);
    auto& text = std::get<encoding::DecodedText>(result);
    if (text.storage) return std::move(*text.storage);
    // A view of `bytes`, behind a byte-order mark at most.
    const auto offset = static_cast<std::size_t>(text.text.data() - bytes.data());
    const std::size_t size = text.text.size();
    bytes.erase(0, offset);
    bytes.resize(size);
    return bytes;
}

std::string name_of(const std::optional<std::string>& uri, std::string_view fallback) {
    return uri ? *uri : std::string(fallback);
}

}  // namespace

bool read_instance(PyObject* xml, const std::optional<std::string>& uri, Instance& out) {
    if (PyUnicode_Check(xml)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(xml, &size);
        if (utf8 != nullptr) {
            out.name = name_of(uri, kUnnamed);
            out.text = std::string(utf8, static_cast<std::size_t>(size));
            return true;
        }
        // Lone surrogates: not text, so it is tried as a path like any other object.
        PyErr_Clear();
    } else if (PyBytes_Check(xml) || PyByteArray_Check(xml)) {
        const bool is_bytes = PyBytes_Check(xml);
        const char* data = is_bytes ? PyBytes_AS_STRING(xml) : PyByteArray_AS_STRING(xml);
        const Py_ssize_t size = is_bytes ? PyBytes_GET_SIZE(xml) : PyByteArray_GET_SIZE(xml);
        out.name = name_of(uri, kUnnamed);
        out.text = decoded(std::string(data, static_cast<std::size_t>(size)), out.name);
        return true;
    }

    std::string path;
    if (!path_from(xml, path)) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            Ref type_name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(xml)), "__name__"));
            if (!type_name) return false;
            PyErr_Format(PyExc_TypeError, "a document must be str, bytes or a path, not %S", type_name.get());
        }
        return false;
    }
    std::string bytes;
    if (auto failure = read_file(path, bytes)) {
        raise_read_failure(path, *failure);
        return false;
    }
    out.name = name_of(uri, path);
    out.text = decoded(std::move(bytes), out.name);
    return true;
}

}  // namespace velmor::python
