// A channel that holds one message, between one sending thread and one receiving thread. A send
// waits while the slot is full and fails once the receiver is gone; a receive waits while it is
// empty and gives nothing once the sender is gone and the slot is drained. Either end closes
// its side when it is destroyed, so a side dropped part way never leaves the other waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velmor::python {

template <class T>
class Channel {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<T> slot;
        bool sender_open = true;
        bool receiver_open = true;
        // Why the sending thread ended without finishing, when it did.
        std::optional<std::string> failure;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&&) = delete;
        ~Sender() { close(); }

        // False when the receiver is gone; the message is dropped then.
        bool send(T message) {
            std::unique_lock lock(shared_->mutex);
            shared_->changed.wait(lock, [&] { return !shared_->slot || !shared_->receiver_open; });
            if (!shared_->receiver_open) return false;
            shared_->slot.emplace(std::move(message));
            shared_->changed.notify_all();
            return true;
        }
        // Whether the receiver is still there to read what is sent.
        bool receiver_open() const {
            std::lock_guard lock(shared_->mutex);
            return shared_->receiver_open;
        }
        // Records why the sender ends abnormally, for the receiver to read once closed.
        void fail(std::string message) {
            std::lock_guard lock(shared_->mutex);
            shared_->failure = std::move(message);
        }

    private:
        void close() {
            if (!shared_) return;
            std::lock_guard lock(shared_->mutex);
            shared_->sender_open = false;
            shared_->changed.notify_all();
        }
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            close();
            shared_ = std::move(other.shared_);
            return *this;
        }
        ~Receiver() { close(); }

        // The next message, or nothing once the sender is gone.
        std::optional<T> receive() {
            std::unique_lock lock(shared_->mutex);
            shared_->changed.wait(lock, [&] { return shared_->slot || !shared_->sender_open; });
            if (!shared_->slot) return std::nullopt;
            std::optional<T> message = std::move(shared_->slot);
            shared_->slot.reset();
            shared_->changed.notify_all();
            return message;
        }
        // Waits at most `timeout` for `receive` to have its answer at once; whether it has.
        bool ready_within(std::chrono::milliseconds timeout) {
            std::unique_lock lock(shared_->mutex);
            return shared_->changed.wait_for(lock, timeout, [&] { return shared_->slot || !shared_->sender_open; });
        }
        // The sender's failure message; meaningful once `receive` gave nothing.
        std::optional<std::string> failure() const {
            std::lock_guard lock(shared_->mutex);
            return shared_->failure;
        }

    private:
        void close() {
            if (!shared_) return;
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_open = false;
            shared_->changed.notify_all();
        }
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace velmor::python
