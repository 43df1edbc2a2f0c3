// The pattern engine's compiled expression and its matcher. An expression is parsed
// (regex_syntax), built into a Thompson automaton (regex_program) and matched against whole
// texts by a lazy DFA over classes of equivalent code points, with an ASCII fast path; when
// the alphabet or the cache cannot serve, the automaton is simulated state set by state set.
// Either way the time is linear in the text, whatever the expression.
//
// A compiled Regex is immutable and may be shared by any number of threads: the mutable DFA
// caches live in scratch spaces that a lock-free pool inside the expression lends out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace velmor::regex {

struct Limits {
    std::uint64_t size = 10 * 1024 * 1024;  // bytes of the compiled program, classes included
    // Instructions of the compiled program. When the lazy DFA cannot serve, each character of
    // the text costs up to a step per instruction, so this bounds the price of a character:
    // `[ab]*a[ab]{16378}`, the worst case, takes some 27 seconds over 210,000 characters, and
    // a run that long can be interrupted. It admits a counted repeat of a character into the
    // thousands (`.{0,8000}`), and eight times the largest pattern met in published schemas,
    // which takes some 2,000.
    std::uint64_t instructions = 16'384;
    std::uint64_t cache = 2 * 1024 * 1024;  // bytes of lazy-DFA states per scratch space
    std::uint32_t nesting = 250;            // groups and classes inside one another
};

class Regex {
public:
    // The compiled expression, or the engine's reason for refusing `text`.
    static std::variant<Regex, std::string> compile(std::string_view text,
                                                    const Limits& limits = {});

    // Whether the whole of `text` (UTF-8) matches. Text that is not valid UTF-8 never does.
    bool matches(std::string_view text) const;
    // The expression text as compiled.
    const std::string& text() const;
    // Bytes of lazy-DFA states the expression's idle scratch spaces hold, room kept for them
    // included, for the bounds of the tests.
    std::uint64_t idle_cache_bytes() const;

    struct Impl;

private:
    explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

// Bytes of lazy-DFA states a thread keeps outside any scope, over all the expressions it
// matched there: a value checked again and again, outside a document, finds its states built,
// and many patterns that met long values keep no more than this between them.
inline constexpr std::uint64_t kKeptStatesPerThread = std::uint64_t{8} << 20;

// While a scope is open on a thread, the expressions matched there keep the states they build
// from one text to the next: a document's values reuse them. When the outermost scope ends,
// each of those expressions gives back what its states hold past a small amount, so that a set
// of many patterns does not keep what one large document made them build. Outside any scope an
// expression keeps its states within the thread's bound above, the least recently matched
// giving theirs back first, and gives them back at once when its cache thrashed.
class WorkingMemoryScope {
public:
    WorkingMemoryScope();
    ~WorkingMemoryScope();
    WorkingMemoryScope(const WorkingMemoryScope&) = delete;
    WorkingMemoryScope& operator=(const WorkingMemoryScope&) = delete;
};

}  // namespace velmor::regex
