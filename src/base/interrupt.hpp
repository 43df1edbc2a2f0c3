// Long work on hostile input (a validation run over a large document, a schema build, a pattern
// matched by simulating its automaton) asks now and then whether whoever started it wants it to
// stop: the binding layer answers from the interpreter's signals, a streaming worker from whether
// anyone still reads its events. The work counts what it does in units of a few nanoseconds each,
// on a counter of its own thread, and the counter asks the thread's poll once per
// `kUnitsPerPoll`. Work that is told to stop ends early with an answer nobody reads: the one
// who asked for the stop throws that answer away.
#pragma once

#include <cstdint>

namespace velmor::interrupt {

// About a tenth of a millisecond of work between two questions: often enough for any deadline
// a person notices, seldom enough to cost nothing.
inline constexpr std::uint64_t kUnitsPerPoll = std::uint64_t{1} << 16;

// What a thread's long work asks. Answered on the working thread.
class Poll {
public:
    // True when the work should stop.
    virtual bool stop() = 0;

protected:
    ~Poll() = default;
};

// The work done on one thread since its poll was installed.
class Counter {
public:
    // Counts `units` of work; asks the poll once enough has gathered. True once it said stop,
    // and from then on until the poll's scope ends.
    bool tick(std::uint64_t units) {
        if (units < left_) {
            left_ -= units;
            return false;
        }
        return ask();
    }
    bool stopped() const { return stopped_; }
    // The times the poll was asked.
    std::uint64_t polls() const { return polls_; }

private:
    friend class Scope;
    bool ask();

    Poll* poll_ = nullptr;
    std::uint64_t left_ = kUnitsPerPoll;
    std::uint64_t polls_ = 0;
    bool stopped_ = false;
};

// This thread's counter.
Counter& counter();

// Asks this thread's poll at once, however little work was counted since it was last asked:
// between the steps of long work whose cost is not counted step by step. True to stop.
inline bool ask_now() { return counter().tick(kUnitsPerPoll); }

// Installs `poll` on this thread for the scope's length, with a fresh count; what was there
// before comes back when the scope ends.
//
// Work whose answer must be whole unless its own caller stops it (building a schema set, whose
// pattern checks match values) runs in a scope of its own, with its caller's poll or none, so
// that a stop meant for the work around it cannot cut it short: a signal handler that builds a
// set while a validation is being stopped would otherwise get pattern checks that gave up half
// way.
class Scope {
public:
    explicit Scope(Poll& poll) : Scope(&poll) {}
    // With no poll (null), a fresh count that never stops.
    explicit Scope(Poll* poll);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Counter saved_;
};

}  // namespace velmor::interrupt
