// The interpreter lock around core work. The core runs with the lock released (a build, later a
// validation run); a callback into Python from inside it takes the lock back for its own length.
// A Python reference owned by a core object may be dropped on such a thread without the lock:
// it is queued then, and released the next time this layer takes the lock.
//
// A thread that asks for the lock once the interpreter is finalising never gets it: the
// interpreter ends it there by unwinding its stack. On the way out nothing may take the lock
// again or touch a Python object, so a frame that retakes the lock holds no `Ref` across the
// retake, only DeferredRefs, and the scopes below know the thread is ending.
#pragma once

#include <utility>

#include "python/ref.hpp"

namespace velmor::python {

// Releases the lock for the length of a scope on a thread that holds it. Leaving the scope
// retakes it, also when a C++ exception passes through, and releases the queued references.
class Unlocked {
public:
    Unlocked() : state_(PyEval_SaveThread()) {}
    // May end the thread, by the unwind that must pass.
    ~Unlocked() noexcept(false);
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    PyThreadState* state_;
};

// Takes the lock for the length of a scope on a thread that may not hold it.
class Locked {
public:
    Locked();
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    PyGILState_STATE state_;
};

// Whether the interpreter is ending this thread: it asked for the lock during finalisation.
bool thread_ending() noexcept;
// Takes the lock back for a thread state given up by hand, marking the thread as the scopes
// above do when the interpreter ends it instead.
void restore_thread(PyThreadState* thread);

// Queues one reference for release; any thread, with or without the lock.
void release_later(PyObject* object) noexcept;
// Releases every queued reference. The lock must be held.
void release_pending();

// An owning reference that a core object may drop without the lock: made and read under the
// lock, released at once when the dropping thread holds the lock, else queued.
class DeferredRef {
public:
    DeferredRef() = default;
    explicit DeferredRef(Ref ref) : object_(ref.release()) {}
    DeferredRef(DeferredRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    DeferredRef& operator=(DeferredRef&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    DeferredRef(const DeferredRef&) = delete;
    DeferredRef& operator=(const DeferredRef&) = delete;
    ~DeferredRef() { drop(); }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference over as a Ref; the lock must be held.
    Ref take() { return Ref::steal(std::exchange(object_, nullptr)); }

private:
    void drop() {
        PyObject* object = std::exchange(object_, nullptr);
        if (object == nullptr) return;
        // A thread the interpreter is ending leaks what it holds: the lock is not to be had.
        if (thread_ending()) return;
        if (PyGILState_Check()) {
            Py_DECREF(object);
        } else {
            release_later(object);
        }
    }
    PyObject* object_ = nullptr;
};

}  // namespace velmor::python
