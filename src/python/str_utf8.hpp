// The UTF-8 form of a long str, made with the interpreter lock released. CPython makes it under
// the lock and keeps it with the str, so a 50 MB text stalled every other thread for the length
// of the conversion. A str never changes, and the caller's arguments hold it for the call, so its
// characters can be read by a thread that has given the lock up.
#pragma once

#include <string_view>

#include "base/malloc_bytes.hpp"
#include "python/ref.hpp"

namespace velmor::python {

// The UTF-8 of a str, in one of two places: the str's own buffer when it is ASCII (valid while
// the str lives), else bytes of its own.
struct StrUtf8 {
    std::string_view text;
    MallocBytes owned;  // set when `text` lies here
};

// The UTF-8 form of `str` (a str, with the lock held): an ASCII str is viewed where it lies, any
// other is encoded into bytes of its own with the lock released for the length of the encoding.
// False, with no Python error set, for a str holding a lone surrogate, which UTF-8 cannot carry;
// also false with MemoryError set when the bytes cannot be had (`PyErr_Occurred` tells).
bool str_utf8_unlocked(PyObject* str, StrUtf8& out);

}  // namespace velmor::python
