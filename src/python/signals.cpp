#include "python/signals.hpp"

#include <pthread.h>
#include <ctime>

#include <atomic>

#include "python/lock.hpp"

namespace velmor::python {
namespace {

std::atomic<unsigned long> main_thread{0};
std::atomic<bool> fork_noted{false};

// The child of a fork has one thread, the one that forked, and the interpreter makes it the
// main thread.
void after_fork_in_child() { main_thread.store(PyThread_get_thread_ident(), std::memory_order_relaxed); }

}  // namespace

bool on_main_thread() { return PyThread_get_thread_ident() == main_thread.load(std::memory_order_relaxed); }

std::chrono::nanoseconds SignalPoll::coarse_now() {
    struct timespec now {};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool SignalPoll::stop() {
    const auto now = coarse_now();
    if (now - last_ < kSignalCheck) return false;
    last_ = now;
    // Taken again when this thread holds the lock already (a run that builds Python objects as
    // it goes): the check is then only a check.
    Locked locked;
    if (PyErr_CheckSignals() == 0) return false;
    raised_.fetch();
    return true;
}

bool SignalPoll::raise_held() {
    if (!raised_) return false;
    raised_.restore();
    return true;
}

bool note_main_thread() {
    // The interpreter keeps its main thread to itself; the threading module tells it.
    Ref threading = Ref::steal(PyImport_ImportModule("threading"));
    if (!threading) return false;
    Ref main = Ref::steal(PyObject_CallMethod(threading.get(), "main_thread", nullptr));
    if (!main) return false;
    Ref ident = Ref::steal(PyObject_GetAttrString(main.get(), "ident"));
    if (!ident) return false;
    const unsigned long value = PyLong_AsUnsignedLong(ident.get());
    if (value == static_cast<unsigned long>(-1) && PyErr_Occurred()) return false;
    main_thread.store(value, std::memory_order_relaxed);
    if (!fork_noted.exchange(true)) pthread_atfork(nullptr, nullptr, after_fork_in_child);
    return true;
}

SignalChecks::SignalChecks() : main_(on_main_thread()), scope_(main_ ? &poll_ : nullptr) {}

}  // namespace velmor::python
