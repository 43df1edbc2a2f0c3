// The one wrapper around the body of every function CPython calls into. No C++ exception may
// cross a C frame: a broken invariant of the core becomes the internal-failure exception, a
// failed allocation MemoryError, and the function returns CPython's failure value with the
// error set.
#pragma once

#include <exception>
#include <new>
#include <type_traits>

#include "base/internal_error.hpp"
#include "python/errors.hpp"

namespace velmor::python {

template <class Body>
auto entry(Body&& body) noexcept -> decltype(body()) {
    using Result = decltype(body());
    try {
        return body();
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
