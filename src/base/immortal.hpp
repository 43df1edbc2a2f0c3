// A process-wide value that is made once and never destroyed. Builds and runs go on without the
// interpreter lock, so a thread may still be using such a value while the process exits and runs
// the destructors of statics; this one has none to run.
#pragma once

#include <new>
#include <utility>

namespace velmor {

template <class T>
class Immortal {
public:
    template <class... Args>
    explicit Immortal(Args&&... args) {
        ::new (static_cast<void*>(bytes_)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(bytes_)); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(bytes_)); }

private:
    alignas(T) unsigned char bytes_[sizeof(T)];
};

}  // namespace velmor
