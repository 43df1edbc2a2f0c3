#include "base/interrupt.hpp"

#include <utility>

namespace velmor::interrupt {

bool Counter::ask() {
    if (stopped_) return true;
    left_ = kUnitsPerPoll;
    if (poll_ == nullptr) return false;
    ++polls_;
    if (!poll_->stop()) return false;
    // Every later tick comes straight back here, and says stop again.
    stopped_ = true;
    left_ = 0;
    return true;
}

Counter& counter() {
    thread_local Counter mine;
    return mine;
}

Scope::Scope(Poll* poll) : saved_(std::exchange(counter(), Counter{})) { counter().poll_ = poll; }

Scope::~Scope() { counter() = saved_; }

}  // namespace velmor::interrupt
