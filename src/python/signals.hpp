// Ctrl-C during core work. Validation runs without the interpreter lock, and a signal's Python
// handler runs only when someone asks the interpreter to run it; until the run ended nobody did,
// so a long run could not be interrupted. The core asks its thread's interrupt poll now and then
// (base/interrupt.hpp); this poll takes the lock for a moment, at most once per `kSignalCheck`
// of time, and runs the pending handlers. When one raises (KeyboardInterrupt for Ctrl-C) the
// work stops, and the exception is held here until the entry point, the lock back, raises it in
// place of an answer.
//
// Handlers run on the main thread only, so the poll is installed there only: on any other thread
// it would find nothing, and taking the lock to find it would slow the work of every thread (and
// end a daemon thread at interpreter exit in the middle of the core's work).
#pragma once

#include <chrono>
#include <optional>

#include "base/interrupt.hpp"
#include "python/held_exception.hpp"

namespace velmor::python {

inline constexpr std::chrono::milliseconds kSignalCheck{50};

// Made and dropped with the lock held; in between, asked with or without it.
class SignalPoll final : public interrupt::Poll {
public:
    SignalPoll() : last_(coarse_now()) {}
    bool stop() override;
    // With the lock held: true, with the handler's exception raised again, when one raised.
    bool raise_held();

private:
    // The monotonic clock at the resolution of the system's tick (a few milliseconds, far finer
    // than kSignalCheck), read without the cost of the precise one: a small build asks at each
    // of its steps, and the precise clock was a visible part of its time.
    static std::chrono::nanoseconds coarse_now();

    std::chrono::nanoseconds last_;
    HeldException raised_;
};

// Records the interpreter's main thread; with the lock held, at module execution. False with
// the Python error set.
bool note_main_thread();
// Whether the calling thread is the one that runs signal handlers; with or without the lock.
bool on_main_thread();

// The poll for a scope on the calling thread: the signal poll on the main thread, elsewhere a
// fresh count that never stops. Made and dropped with the lock held.
class SignalChecks {
public:
    SignalChecks();
    bool raise_held() { return poll_.raise_held(); }
    // The poll for work that installs its own scope (a build); null off the main thread.
    interrupt::Poll* poll() { return main_ ? &poll_ : nullptr; }

private:
    bool main_;
    SignalPoll poll_;
    interrupt::Scope scope_;
};

}  // namespace velmor::python
