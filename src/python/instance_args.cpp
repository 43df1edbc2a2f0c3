#include "python/instance_args.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "encoding/encoding.hpp"
#include "instance/run.hpp"
#include "instance/syntax.hpp"
#include "python/lock.hpp"
#include "python/paths.hpp"
#include "python/str_utf8.hpp"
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

// A buffer of `size` bytes that is not zeroed: the file's bytes overwrite it. Plain pages, not
// huge ones: a huge page is a whole free block of physical memory, just what a virtual machine
// hands back to its host once another process has freed memory, and zeroing it then waited on
// the host, a hundred milliseconds and more for 40 MB against thirty with plain pages, which
// cost the same when nothing was handed back.
char* allocate_unzeroed(std::size_t size) { return static_cast<char*>(std::malloc(size)); }

using Buffer = MallocBytes;

// Reads the rest of `fd`, `claimed` bytes by its size, keeping at most `cap` + 1 so that a
// file grown past the cap shows it: the bytes, or an error number.
int read_unzeroed(int fd, std::uint64_t claimed, std::uint64_t cap, Buffer& out, std::size_t& filled) {
    const std::uint64_t most = cap + 1;
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(claimed + 1, most));
    Buffer buffer(allocate_unzeroed(capacity));
    if (!buffer) return ENOMEM;
    filled = 0;
    for (;;) {
        if (filled == capacity) {
            if (filled >= most) break;
            const std::uint64_t grown = std::max<std::uint64_t>(std::uint64_t{filled} * 2, 65536);
            capacity = static_cast<std::size_t>(std::min(grown, most));
            char* larger = static_cast<char*>(std::realloc(buffer.get(), capacity));
            if (larger == nullptr) return ENOMEM;
            buffer.release();
            buffer.reset(larger);
        }
        const ssize_t n = ::read(fd, buffer.get() + filled, capacity - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    out = std::move(buffer);
    return 0;
}

// The whole file at `path`, or why not. Opened without blocking and asked what it is once open,
// so a FIFO, a device or a path swapped for one between a look and an open is refused at once
// instead of waiting for a writer or reading without end; a directory keeps the system's own
// answer. A path holding a NUL names no file: the system would read it only up to the NUL, a
// different path from the one the caller gave.
std::optional<ReadFailure> read_file(const std::string& path, Buffer& bytes, std::size_t& size) {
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
    if (const int error = read_unzeroed(file.fd, claimed, kMaxFileBytes, bytes, size)) return ReadFailure{error, {}};
    // A file that grew while it was read.
    if (size > kMaxFileBytes) {
        bytes.reset();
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

// The decoded text of the `size` bytes of `bytes`, in their own buffer when they needed no
// conversion.
std::variant<DocumentText, diagnostics::Diagnostic> decoded(Buffer bytes, std::size_t size, std::string_view name) {
    encoding::Decoded result = encoding::decode_document(std::string_view(bytes.get(), size), name);
    if (auto* failure = std::get_if<diagnostics::Diagnostic>(&result)) return std::move(*failure);
    auto& text = std::get<encoding::DecodedText>(result);
    if (text.storage) return DocumentText(std::move(*text.storage));
    // A view of `bytes`, behind a byte-order mark at most.
    const auto offset = static_cast<std::size_t>(text.text.data() - bytes.get());
    const std::size_t length = text.text.size();
    return DocumentText(bytes.release(), offset, length);
}

std::string name_of(const std::optional<std::string>& uri, std::string_view fallback) {
    return uri ? *uri : std::string(fallback);
}

// A str holding a lone surrogate is text all the same, with a code point XML does not allow: it
// is reported where it stands, as the reader reports any other such character.
diagnostics::Diagnostic lone_surrogate(PyObject* text, std::string_view name) {
    const Py_ssize_t size = PyUnicode_GET_LENGTH(text);
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    std::uint32_t line = 1;
    Py_UCS4 surrogate = 0xD800;
    for (Py_ssize_t i = 0; i < size; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c >= 0xD800 && c <= 0xDFFF) {
            surrogate = c;
            break;
        }
        // A carriage return before a line feed ends the same line.
        if (c == '\n' || (c == '\r' && (i + 1 == size || PyUnicode_READ(kind, data, i + 1) != '\n'))) ++line;
    }
    return diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1001,
                                          instance::syntax::forbidden_char_message(surrogate))
        .at(diagnostics::Span::unlabelled(name, line))
        .with_help("a lone surrogate stands for a byte that was not decoded, as `errors=\"surrogateescape\"` "
                   "leaves it; pass the document's bytes instead");
}

}  // namespace

bool read_instance(PyObject* xml, const std::optional<std::string>& uri, Instance& out) {
    if (PyUnicode_Check(xml)) {
        StrUtf8 utf8;
        if (str_utf8_unlocked(xml, utf8)) {
            out.name = name_of(uri, kUnnamed);
            const std::string_view text = utf8.text;
            // An ASCII str is read where it lies: it never changes, and is kept as long as the text.
            out.text = utf8.owned ? DocumentText(utf8.owned.release(), 0, text.size())
                                  : DocumentText(Ref::borrow(xml), text);
            return true;
        }
        if (PyErr_Occurred()) return false;
        out.name = name_of(uri, kUnnamed);
        out.text = lone_surrogate(xml, out.name);
        return true;
    } else if (PyBytes_Check(xml)) {
        out.name = name_of(uri, kUnnamed);
        const std::string_view bytes(PyBytes_AS_STRING(xml), static_cast<std::size_t>(PyBytes_GET_SIZE(xml)));
        encoding::Decoded result;
        {
            // The caller's arguments hold the bytes meanwhile.
            Unlocked unlocked;
            result = encoding::decode_document(bytes, out.name);
        }
        if (auto* failure = std::get_if<diagnostics::Diagnostic>(&result)) {
            out.text = std::move(*failure);
        } else if (auto& text = std::get<encoding::DecodedText>(result); text.storage) {
            out.text = DocumentText(std::move(*text.storage));
        } else {
            // Bytes never change: the text is read where it lies unless decoding made another.
            out.text = DocumentText(Ref::borrow(xml), text.text);
        }
        return true;
    } else if (PyByteArray_Check(xml)) {
        // A bytearray may change while the run goes on without the lock: it is copied.
        const std::size_t size = static_cast<std::size_t>(PyByteArray_GET_SIZE(xml));
        out.name = name_of(uri, kUnnamed);
        Buffer bytes(allocate_unzeroed(size == 0 ? 1 : size));
        if (!bytes) {
            PyErr_NoMemory();
            return false;
        }
        std::memcpy(bytes.get(), PyByteArray_AS_STRING(xml), size);
        Unlocked unlocked;
        out.text = decoded(std::move(bytes), size, out.name);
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
    out.origin = instance::TextOrigin::File;
    std::optional<ReadFailure> failure;
    {
        Unlocked unlocked;
        Buffer bytes;
        std::size_t size = 0;
        failure = read_file(path, bytes, size);
        if (!failure) out.text = decoded(std::move(bytes), size, out.name);
    }
    if (failure) {
        raise_read_failure(path, *failure);
        return false;
    }
    return true;
}

DocumentText& DocumentText::operator=(DocumentText&& other) noexcept {
    if (this == &other) return *this;
    std::free(buffer_);
    owned_ = std::move(other.owned_);
    buffer_ = std::exchange(other.buffer_, nullptr);
    holder_ = std::move(other.holder_);
    view_ = std::exchange(other.view_, std::string_view());
    return *this;
}

DocumentText DocumentText::detached() && {
    if (!holder_) return std::move(*this);
    std::string copy;
    {
        // The held object keeps the bytes, and never changes them.
        Unlocked unlocked;
        copy.assign(view_);
    }
    return DocumentText(std::move(copy));
}

bool max_diagnostics_arg(const Args& parsed, std::size_t index, std::uint32_t& out) {
    out = instance::kDefaultMaxDiagnostics;
    // None is the default, as builds take it.
    if (parsed.get(index) == Py_None) return true;
    if (parsed.get(index) != nullptr && !parsed.convert(index, to_u32, out)) return false;
    if (out == 0) {
        PyErr_SetString(PyExc_ValueError, "max_diagnostics must be at least 1");
        return false;
    }
    return true;
}

}  // namespace velmor::python
