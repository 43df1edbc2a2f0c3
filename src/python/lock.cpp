#include "python/lock.hpp"

#include <cxxabi.h>

#include <mutex>
#include <type_traits>
#include <vector>

namespace velmor::python {
namespace {

// Never destroyed: a reference queued at interpreter shutdown is leaked rather than released
// by a static destructor that runs after the interpreter is gone.
struct PendingReleases {
    std::mutex mutex;
    std::vector<PyObject*> objects;
};

PendingReleases& pending() {
    static PendingReleases* queue = new PendingReleases;
    return *queue;
}

thread_local bool ending = false;

// Runs `take`, which asks for the lock; when the interpreter ends the thread instead, the thread
// stays marked as the unwind goes on. Marked before asking rather than in a handler of the
// unwind, which carries no object a handler could bind to.
template <class Take>
auto take_lock(Take&& take) {
    ending = true;
    if constexpr (std::is_void_v<decltype(take())>) {
        take();
        ending = false;
    } else {
        auto taken = take();
        ending = false;
        return taken;
    }
}

}  // namespace

bool thread_ending() noexcept { return ending; }

void restore_thread(PyThreadState* thread) {
    take_lock([&] { PyEval_RestoreThread(thread); });
}

Unlocked::~Unlocked() noexcept(false) {
    // Left by the unwind that ends the thread: the lock is not to be had.
    if (ending) return;
    take_lock([&] { PyEval_RestoreThread(state_); });
    release_pending();
}

Locked::Locked() : state_(take_lock([] { return PyGILState_Ensure(); })) { release_pending(); }

Locked::~Locked() {
    if (ending) return;
    // Python code run inside the scope (a resolver, a finaliser) may hand the lock on and ask
    // for it again during finalisation; the interpreter then ends the thread from there, and
    // the unwind reaches this scope without the lock. Nothing may take it on the way out.
    if (!PyGILState_Check()) {
        ending = true;
        return;
    }
    PyGILState_Release(state_);
}

void release_later(PyObject* object) noexcept {
    PendingReleases& queue = pending();
    std::lock_guard guard(queue.mutex);
    try {
        queue.objects.push_back(object);
    } catch (...) {
        // No memory to queue it, and no lock to release it: the object is leaked, which is
        // the one safe outcome left.
    }
}

void release_pending() {
    PendingReleases& queue = pending();
    std::vector<PyObject*> objects;
    {
        std::lock_guard guard(queue.mutex);
        if (queue.objects.empty()) return;
        objects.swap(queue.objects);
    }
    // Outside the mutex: a release may run a finaliser that queues again.
    for (PyObject* object : objects) Py_DECREF(object);
}

}  // namespace velmor::python
