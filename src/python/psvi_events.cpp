#include "python/psvi_events.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/interrupt.hpp"
#include "instance/run.hpp"
#include "python/args.hpp"
#include "python/channel.hpp"
#include "python/entry.hpp"
#include "python/errors.hpp"
#include "python/instance_args.hpp"
#include "python/lock.hpp"
#include "python/report.hpp"
#include "python/schema_set.hpp"
#include "python/signals.hpp"
#include "python/text.hpp"
#include "python/typed_events.hpp"

namespace velmor::python {

const char* const kIterTypedDoc =
    "iter_typed($self, xml, *, uri=None, max_diagnostics=1000)\n--\n\n"
    "Reads a document into typed PSVI events, as it is validated.\n"
    "\n"
    "`for ev in schemas.iter_typed(xml)` composes with everything Python has\n"
    "for iterables. Validation runs on a thread of its own and hands events\n"
    "over a batch at a time, so memory stays flat however large the\n"
    "document is, and an iterator dropped part way stops the reading.\n"
    "\n"
    "The outcome is on `report` once every event has been read. To know\n"
    "whether a document is valid before reading it, call `validate`.\n"
    "\n"
    "At most `max_diagnostics` are kept (at least 1; None for the default):\n"
    "when more are found, the last one kept says how many more there were. The\n"
    "first is always kept whole: with 1, the count follows it.";

namespace {

using diagnostics::Diagnostic;

constexpr const char* kReportDoc =
    "The outcome, once every event has been read.\n"
    "\n"
    "Whether a document is valid is only known at its end, which is where\n"
    "this is too. Raises `RuntimeError` before then; to know first, call\n"
    "`validate`.";
constexpr const char* kNotReady =
    "the report is ready once every event has been read; to know whether a document is valid before "
    "reading it, call validate()";
constexpr const char* kSecondReader = "these events are already being read in another thread";
constexpr const char* kPanicked = "validation panicked";
constexpr const char* kNoOutcome = "validation ended without an outcome";

constexpr const char* kIterTypedNames[] = {"xml", "uri", "max_diagnostics"};
constexpr Signature kIterTypedSignature{"iter_typed", kIterTypedNames, 1, 1};

// Channel traffic and the release of the interpreter lock happen once per this many events.
constexpr std::size_t kBatch = 256;
// The platform keeps 15 bytes of a thread's name.
constexpr std::string_view kThreadName = "velmor-iter-typed";
constexpr std::size_t kThreadNameBytes = 15;

using Batch = std::vector<instance::PsviEvent>;

struct Done {
    std::vector<Diagnostic> diagnostics;
    bool valid = false;
};

using Streamed = std::variant<Batch, Done>;
using StreamChannel = Channel<Streamed>;

// The worker's join handle. Joined only once the worker has said its last word or closed the
// channel; dropped before that, it lets the worker go on alone until its next send fails, so a
// deallocator never waits on it.
class Worker {
public:
    explicit Worker(std::thread thread) : thread_(std::move(thread)) {}
    Worker(Worker&&) noexcept = default;
    Worker& operator=(Worker&& other) noexcept {
        if (thread_.joinable()) thread_.detach();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~Worker() {
        if (thread_.joinable()) thread_.detach();
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

struct Reading {
    StreamChannel::Receiver receiver;
    Worker worker;
};
struct InUse {};
struct Finished {
    bool valid = false;
    std::vector<Diagnostic> diagnostics;
};
struct Failed {
    std::string message;
};
using Stream = std::variant<Reading, InUse, Finished, Failed>;

struct Iteration {
    Stream stream;
    std::deque<instance::PsviEvent> events;  // received, not yet handed out; oldest first
};

// Taken only with the interpreter lock held, and let go before anything that may release it.
struct IterationState {
    IterationState(std::shared_ptr<const model::Schemas> schemas, Stream stream)
        : schemas(std::move(schemas)), iteration{std::move(stream), {}} {}
    std::shared_ptr<const model::Schemas> schemas;
    std::mutex mutex;
    Iteration iteration;
};

struct PyPsviEvents {
    PyObject_HEAD
    IterationState state;
};

IterationState& state_of(PyObject* self) { return reinterpret_cast<PyPsviEvents*>(self)->state; }

void name_this_thread() {
    const std::string name(kThreadName.substr(0, kThreadNameBytes));
    pthread_setname_np(pthread_self(), name.c_str());
}

// Stops the worker's run once nobody reads its events: an iterator dropped part way, or left
// after an interrupt, does not keep a long run going until its next batch.
class ReaderGone final : public interrupt::Poll {
public:
    explicit ReaderGone(const StreamChannel::Sender& sender) : sender_(sender) {}
    bool stop() override { return !sender_.receiver_open(); }

private:
    const StreamChannel::Sender& sender_;
};

// The worker: validates on its own thread, without the interpreter lock and without a single
// Python object, and hands every event over through the channel. Whatever it owns is plain C++,
// so it may end at any time, interpreter or not.
void work(std::shared_ptr<const model::Schemas> schemas, DocumentText text, std::string name,
          std::uint32_t max_diagnostics, instance::TextOrigin origin, StreamChannel::Sender sender) {
    name_this_thread();
    ReaderGone reader_gone(sender);
    const interrupt::Scope checks(reader_gone);
    try {
        Batch batch;
        batch.reserve(kBatch);
        bool receiver_gone = false;
        auto sink = [&](instance::PsviEvent event) {
            batch.push_back(std::move(event));
            if (batch.size() < kBatch) return false;
            Batch full = std::exchange(batch, Batch{});
            batch.reserve(kBatch);
            receiver_gone = !sender.send(Streamed(std::move(full)));
            return receiver_gone;
        };
        std::vector<Diagnostic> found;
        {
            auto validator = instance::DocumentValidator::new_(schemas);
            validator.max_diagnostics = max_diagnostics;
            validator.origin = origin;
            found = validator.run(text.view(), name, sink).diagnostics.items;
        }
        if (receiver_gone || interrupt::counter().stopped()) return;
        if (!batch.empty() && !sender.send(Streamed(std::move(batch)))) return;
        Done done;
        done.valid = std::none_of(found.begin(), found.end(), [](const Diagnostic& d) { return d.is_error(); });
        done.diagnostics = std::move(found);
        sender.send(Streamed(std::move(done)));
    } catch (const std::exception& error) {
        sender.fail(error.what());
    } catch (...) {
        sender.fail(kPanicked);
    }
}

PyObject* new_psvi_events(std::shared_ptr<const model::Schemas> schemas, Stream stream) {
    return make_instance<&PyPsviEvents::state>(Class::PsviEvents, std::move(schemas), std::move(stream));
}

PyObject* iter_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Args parsed;
    if (!parsed.match(kIterTypedSignature, args, nargs, kwnames)) return nullptr;
    RunArgs run;
    if (!read_run_args(parsed, run)) return nullptr;
    Instance& instance = run.instance;
    std::shared_ptr<const model::Schemas> schemas = reinterpret_cast<PySchemaSet*>(self)->schemas;
    if (auto* failure = std::get_if<Diagnostic>(&instance.text)) {
        Finished finished;
        finished.diagnostics.push_back(std::move(*failure));
        return new_psvi_events(std::move(schemas), Stream(std::move(finished)));
    }
    auto [sender, receiver] = StreamChannel::make();
    std::thread thread;
    try {
        thread = std::thread(work, schemas, std::move(std::get<DocumentText>(instance.text)).detached(), std::move(instance.name),
                             run.max_diagnostics, instance.origin, std::move(sender));
    } catch (const std::system_error& error) {
        const std::string message = "cannot start a thread to read the document: " + error.code().message();
        Ref text = Ref::steal(new_text(message));
        if (text) PyErr_SetObject(PyExc_OSError, text.get());
        return nullptr;
    }
    return new_psvi_events(std::move(schemas), Stream(Reading{std::move(receiver), Worker(std::move(thread))}));
}

// The first half of `__next__`: an event from the queue, the end, a refusal, or the Reading
// state taken out (left InUse) when the caller must wait on the channel.
PyObject* take(PyObject* self, std::optional<Reading>& wait) {
    IterationState& state = state_of(self);
    std::unique_lock lock(state.mutex);
    Iteration& iteration = state.iteration;
    if (!iteration.events.empty()) {
        instance::PsviEvent event = std::move(iteration.events.front());
        iteration.events.pop_front();
        lock.unlock();
        return psvi_to_py(state.schemas, std::move(event));
    }
    Stream taken = std::exchange(iteration.stream, Stream(InUse{}));
    if (std::holds_alternative<InUse>(taken)) {
        lock.unlock();
        PyErr_SetString(PyExc_ValueError, kSecondReader);
        return nullptr;
    }
    if (!std::holds_alternative<Reading>(taken)) {
        iteration.stream = std::move(taken);
        return nullptr;
    }
    wait.emplace(std::get<Reading>(std::move(taken)));
    return nullptr;
}

// Between the halves, when the wait was interrupted: the reading goes back as it was. Always 0.
int put_back(PyObject* self, Reading reading) {
    IterationState& state = state_of(self);
    std::lock_guard lock(state.mutex);
    state.iteration.stream = std::move(reading);
    return 0;
}

// The second half: what the channel gave. 1 when a batch was queued, 0 at the end, -1 with the
// Python error set.
int settle(PyObject* self, Reading reading, std::optional<Streamed> message) {
    IterationState& state = state_of(self);
    Iteration& iteration = state.iteration;
    if (message && std::holds_alternative<Batch>(*message)) {
        Batch& batch = std::get<Batch>(*message);
        std::lock_guard lock(state.mutex);
        try {
            for (instance::PsviEvent& event : batch) iteration.events.push_back(std::move(event));
        } catch (...) {
            iteration.stream = std::move(reading);
            throw;
        }
        iteration.stream = std::move(reading);
        return 1;
    }
    // The worker has said its last word or is gone: nothing is left for it but to release its
    // data, so the join is short.
    reading.worker.join();
    if (message) {
        Done& done = std::get<Done>(*message);
        std::lock_guard lock(state.mutex);
        iteration.stream = Finished{done.valid, std::move(done.diagnostics)};
        return 0;
    }
    std::optional<std::string> failure = reading.receiver.failure();
    std::string text =
        failure ? (failure->empty() ? std::string(kPanicked) : std::move(*failure)) : std::string(kNoOutcome);
    {
        std::lock_guard lock(state.mutex);
        iteration.stream = Failed{text};
    }
    raise_internal_failure(text);
    return -1;
}

// Not wrapped whole in `entry`: a thread waiting here when the interpreter finalises is ended by
// the interpreter as it takes the lock back, by an unwind that must pass through this frame, and
// a frame that may not throw would turn that into an abort. Only the halves before and after
// the wait run inside `entry`, and nothing here needs the lock to be released.
PyObject* events_next(PyObject* self) {
    // A caller waiting on the channel keeps the iterator alive, whatever other threads drop.
    const DeferredRef keep(Ref::borrow(self));
    while (true) {
        std::optional<Reading> wait;
        PyObject* result = entry([&] { return take(self, wait); });
        if (!wait) return result;
        std::optional<Streamed> message;
        // Never wait, nor give up the interpreter lock, with the mutex held: another thread
        // holding the lock would then wait on the mutex while this one waits on the lock.
        // On the main thread the wait takes the lock back now and then for the signal handlers,
        // since a batch can be long in coming; one that raises leaves the reading where it was,
        // to go on later. Elsewhere no handler runs, and the wait is one wait.
        const bool handles_signals = on_main_thread();
        PyThreadState* thread = PyEval_SaveThread();
        while (handles_signals && !wait->receiver.ready_within(kSignalCheck)) {
            restore_thread(thread);
            release_pending();
            if (PyErr_CheckSignals() < 0) {
                entry([&] { return put_back(self, std::move(*wait)); });
                return nullptr;
            }
            thread = PyEval_SaveThread();
        }
        message = wait->receiver.receive();
        restore_thread(thread);
        release_pending();
        const int outcome = entry([&] { return settle(self, std::move(*wait), std::move(message)); });
        if (outcome <= 0) return nullptr;
    }
}

PyObject* events_iter(PyObject* self) { return Py_NewRef(self); }

// What the repr and the report read of the state, copied out under the mutex so that the Python
// objects are made without it.
struct Snapshot {
    enum class Kind { Reading, Finished, Failed } kind = Kind::Reading;
    bool valid = false;
    std::vector<Diagnostic> diagnostics;
    std::string message;
};

Snapshot snapshot(PyObject* self, bool with_diagnostics) {
    IterationState& state = state_of(self);
    std::lock_guard lock(state.mutex);
    Snapshot out;
    if (auto* finished = std::get_if<Finished>(&state.iteration.stream)) {
        out.kind = Snapshot::Kind::Finished;
        out.valid = finished->valid;
        if (with_diagnostics) out.diagnostics = finished->diagnostics;
    } else if (auto* failed = std::get_if<Failed>(&state.iteration.stream)) {
        out.kind = Snapshot::Kind::Failed;
        out.message = failed->message;
    }
    return out;
}

PyObject* events_repr(PyObject* self) {
    return entry([&]() -> PyObject* {
        const Snapshot now = snapshot(self, false);
        switch (now.kind) {
        case Snapshot::Kind::Reading: return new_text("<PsviEvents reading>");
        case Snapshot::Kind::Failed: return new_text("<PsviEvents failed>");
        case Snapshot::Kind::Finished:
            return new_text(now.valid ? "<PsviEvents finished, valid>" : "<PsviEvents finished, invalid>");
        }
        return nullptr;
    });
}

PyObject* events_report(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        Snapshot now = snapshot(self, true);
        switch (now.kind) {
        case Snapshot::Kind::Reading: PyErr_SetString(PyExc_RuntimeError, kNotReady); return nullptr;
        case Snapshot::Kind::Failed: {
            Ref text = Ref::steal(new_text("validation did not finish: " + now.message));
            if (text) PyErr_SetObject(PyExc_RuntimeError, text.get());
            return nullptr;
        }
        case Snapshot::Kind::Finished: break;
        }
        ReportRecord record;
        record.valid = now.valid;
        record.diagnostics = std::move(now.diagnostics);
        return new_validation_report(std::move(record));
    });
}

PyGetSetDef kEventsGetters[] = {
    {"report", events_report, nullptr, kReportDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot kEventsSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<&PyPsviEvents::state>)},
    {Py_tp_iter, reinterpret_cast<void*>(events_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(events_next)},
    {Py_tp_repr, reinterpret_cast<void*>(events_repr)},
    {Py_tp_getset, kEventsGetters},
};

}  // namespace

ClassBody psvi_events_body() { return {sizeof(PyPsviEvents), kEventsSlots}; }

PyObject* schema_set_iter_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] { return iter_typed(self, args, nargs, kwnames); });
}

}  // namespace velmor::python
