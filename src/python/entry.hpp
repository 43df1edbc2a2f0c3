// The one wrapper around the body of every function CPython calls into. No C++ exception may
// cross a C frame: a broken invariant of the core becomes the internal-failure exception, a
// failed allocation MemoryError, and the function returns CPython's failure value with the
// error set.
//
// One unwind passes untouched: the interpreter ends a thread that asks for its lock after
// finalisation began (a daemon thread still validating when the program exits) by unwinding it
// to its start, and that unwind may be neither caught for good nor stopped by a frame that may
// not throw, or the process aborts. So the wrapper is not `noexcept`, and rethrows it before
// its catch-all.
#pragma once

#include <cxxabi.h>

#include <exception>
#include <new>
#include <type_traits>

#include "base/internal_error.hpp"
#include "python/errors.hpp"

namespace velmor::python {

template <class Body>
auto entry(Body&& body) -> decltype(body()) {
    using Result = decltype(body());
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const InternalError& error) {
        raise_internal_failure(error.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        raise_internal_failure(error.what());
    } catch (...) {
        raise_internal_failure("an exception of unknown type left the library");
    }
    if constexpr (std::is_pointer_v<Result>) {
        return nullptr;
    } else {
        return static_cast<Result>(-1);
    }
}

}  // namespace velmor::python
