#include "python/str_utf8.hpp"

#include <cstdint>
#include <optional>

#include "base/utf8.hpp"
#include "python/lock.hpp"

namespace velmor::python {
namespace {

constexpr std::uint32_t kSurrogateFirst = 0xD800;
constexpr std::uint32_t kSurrogateLast = 0xDFFF;

bool is_surrogate(std::uint32_t cp) { return cp >= kSurrogateFirst && cp <= kSurrogateLast; }

// The bytes the UTF-8 form of `count` code units takes; none for a lone surrogate.
template <class Unit>
std::optional<std::size_t> encoded_size(const Unit* units, std::size_t count) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t cp = units[i];
        if constexpr (sizeof(Unit) > 1) {
            if (is_surrogate(cp)) return std::nullopt;
        }
        size += utf8::utf8_length(cp);
    }
    return size;
}

template <class Unit>
void encode(const Unit* units, std::size_t count, char* out) {
    for (std::size_t i = 0; i < count; ++i) out = utf8::write_utf8(out, units[i]);
}

enum class Encoded { Done, Surrogate, NoMemory };

template <class Unit>
Encoded encode_units(const void* data, std::size_t count, StrUtf8& out) {
    const auto* units = static_cast<const Unit*>(data);
    const std::optional<std::size_t> size = encoded_size(units, count);
    if (!size) return Encoded::Surrogate;
    MallocBytes bytes(static_cast<char*>(std::malloc(*size == 0 ? 1 : *size)));
    if (!bytes) return Encoded::NoMemory;
    encode(units, count, bytes.get());
    out.text = std::string_view(bytes.get(), *size);
    out.owned = std::move(bytes);
    return Encoded::Done;
}

}  // namespace

bool str_utf8_unlocked(PyObject* str, StrUtf8& out) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(str) != 0) return false;
#endif
    const auto count = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    const void* data = PyUnicode_DATA(str);
    if (PyUnicode_IS_ASCII(str)) {
        out.text = std::string_view(static_cast<const char*>(data), count);
        return true;
    }
    const int kind = PyUnicode_KIND(str);
    Encoded result;
    {
        Unlocked unlocked;
        switch (kind) {
            case PyUnicode_1BYTE_KIND: result = encode_units<Py_UCS1>(data, count, out); break;
            case PyUnicode_2BYTE_KIND: result = encode_units<Py_UCS2>(data, count, out); break;
            default: result = encode_units<Py_UCS4>(data, count, out); break;
        }
    }
    if (result == Encoded::NoMemory) PyErr_NoMemory();
    return result == Encoded::Done;
}

}  // namespace velmor::python
