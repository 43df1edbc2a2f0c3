#include "python/signals.hpp"

#include "python/lock.hpp"

namespace velmor::python {

bool SignalPoll::stop() {
    const auto now = std::chrono::steady_clock::now();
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

}  // namespace velmor::python
