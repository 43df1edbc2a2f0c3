#include "python/instance_args.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_read.hpp"
#include "encoding/encoding.hpp"
#include "instance/run.hpp"
#include "python/lock.hpp"
#include "python/paths.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

constexpr std::string_view kUnnamed = "<instance>";

// The most an instance file may weigh. A document is read whole, and its decoded text may
// take as much again: past this, reading it would more likely end the process than answer.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{4} << 30;

// Why a file could not be read: an error number, or a text when the system gave none.
struct ReadFailure {
    int error = 0;
    std::string text;
};

// An open descriptor, closed with the scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The whole file at `path`, or why not. Opened without blocking and asked what it is once open,
// so a FIFO, a device or a path swapped for one between a look and an open is refused at once
// instead of waiting for a writer or reading without end; a directory keeps the system's own
// answer. A path holding a NUL names no file: the system would read it only up to the NUL, a
// different path from the one the caller gave.
std::optional<ReadFailure> read_file(const std::string& path, std::string& bytes) {
    if (path.find('\0') != std::string::npos) return ReadFailure{0, "embedded null byte"};
    Descriptor file;
    do {
        file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) return ReadFailure{errno, {}};
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return ReadFailure{errno, {}};
    if (S_ISDIR(st.st_mode)) return ReadFailure{EISDIR, {}};
    if (!S_ISREG(st.st_mode)) return ReadFailure{0, "not a regular file"};
    const std::string too_large = "larger than the limit of " + std::to_string(kMaxFileBytes) + " bytes per document";
    const auto claimed = static_cast<std::uint64_t>(st.st_size);
    if (claimed > kMaxFileBytes) return ReadFailure{0, too_large};
    if (const int error = files::read_capped(file.fd, claimed, kMaxFileBytes, bytes)) return ReadFailure{error, {}};
    // A file that grew while it was read.
    if (bytes.size() > kMaxFileBytes) {
        bytes = std::string();
        return ReadFailure{0, too_large};
    }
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
        std::string bytes(data, static_cast<std::size_t>(size));
        Unlocked unlocked;
        out.text = decoded(std::move(bytes), out.name);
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
    out.name = name_of(uri, path);
    std::optional<ReadFailure> failure;
    {
        Unlocked unlocked;
        std::string bytes;
        failure = read_file(path, bytes);
        if (!failure) out.text = decoded(std::move(bytes), out.name);
    }
    if (failure) {
        raise_read_failure(path, *failure);
        return false;
    }
    return true;
}

bool max_diagnostics_arg(const Args& parsed, std::size_t index, std::uint32_t& out) {
    out = instance::kDefaultMaxDiagnostics;
    if (parsed.get(index) != nullptr && !parsed.convert(index, to_u32, out)) return false;
    if (out == 0) {
        PyErr_SetString(PyExc_ValueError, "max_diagnostics must be at least 1");
        return false;
    }
    return true;
}

}  // namespace velmor::python
