// The bridge from the loader's Resolver to a Python callable given as `resolver=`. The loader
// calls it on the build thread with the interpreter lock released, so every call takes the lock
// back for its own length. A failed call becomes the error text of the resolution; the exception
// itself is kept in the build's Raised, so that the build call can raise an interrupt again
// after compilation and give the first ordinary exception as the cause of its SchemaError.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "load/resolver.hpp"
#include "python/lock.hpp"

namespace velmor::python {

// What one build's resolver raised. Shared by the build call and its resolver; the mutex is
// taken only with the interpreter lock held, and never while Python code runs.
struct Raised {
    std::mutex mutex;
    // The first exception derived from Exception.
    DeferredRef first_exception;
    // The last exception derived from BaseException only (KeyboardInterrupt, SystemExit, ...).
    // Once set, no later resolution of the build calls the callable.
    DeferredRef interrupt;
};

class PyResolver final : public load::Resolver {
public:
    PyResolver(Ref callable, std::shared_ptr<Raised> raised)
        : callable_(std::move(callable)), raised_(std::move(raised)) {}

    load::Resolution resolve(std::string_view location, std::optional<std::string_view> base) override;

private:
    // Released by the builder at the end of the build, without the lock: hence deferred.
    DeferredRef callable_;
    std::shared_ptr<Raised> raised_;
};

// The document bytes of a resolver's answer (bytes-like, or a str as UTF-8), or the error text.
// The lock must be held; a Python error raised while converting is cleared, never kept.
load::Resolution extract_document(PyObject* object, std::string uri);

}  // namespace velmor::python
