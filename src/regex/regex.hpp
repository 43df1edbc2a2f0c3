// Compiled `pattern` facets. Every pattern of one derivation step is translated into the
// engine's syntax (regex_translate) and the step's patterns become the alternatives of one
// anchored expression; a value must match the expression of every step of its type.
// Compiled steps are immutable and may be shared and matched from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "regex/matcher.hpp"

namespace velmor::regex {

// The XSD version whose pattern rules apply. 1.1 accepts a block name it does not know (the
// block then holds every character) and a lone `-` amid the members of a class; 1.0 refuses
// both.
enum class Dialect : std::uint8_t { Xsd10, Xsd11 };

struct PatternError {
    // The XSD pattern; for an engine refusal, the step's patterns joined by "|".
    std::string pattern;
    std::string message;
    friend bool operator==(const PatternError&, const PatternError&) = default;
};

class PatternStep {
public:
    // Translates and compiles the patterns of one derivation step.
    static std::variant<PatternStep, PatternError> compile(std::span<const std::string> patterns,
                                                           Dialect dialect = Dialect::Xsd10);

    // Whether the whole of `value` matches one of the step's patterns.
    bool matches(std::string_view value) const { return regex_.matches(value); }
    // The anchored expression as handed to the engine, "^(?:(?:...)|(?:...))$".
    const std::string& source() const { return regex_.text(); }
    // The step's patterns as the schema wrote them.
    std::span<const std::string> written() const { return *written_; }
    // What a message quotes: the written patterns, the alternatives of the step joined by " | ".
    // Built on demand, so that matching never pays for it.
    std::string written_text() const;

private:
    PatternStep(Regex regex, std::shared_ptr<const std::vector<std::string>> written)
        : regex_(std::move(regex)), written_(std::move(written)) {}
    Regex regex_;
    // Shared, so that the steps a derived type borrows from its base copy cheaply.
    std::shared_ptr<const std::vector<std::string>> written_;
};

class Patterns {
public:
    // Compiles every step in order, base-most first; the first error ends the work.
    static std::variant<Patterns, PatternError> compile(
        std::span<const std::vector<std::string>> steps, Dialect dialect = Dialect::Xsd10);
    // The steps of `base`, shared, then `steps` compiled: for a type derived from one whose
    // patterns are compiled already.
    static std::variant<Patterns, PatternError> extend(
        const Patterns& base, std::span<const std::vector<std::string>> steps,
        Dialect dialect = Dialect::Xsd10);

    // The first step that `value` does not match, or null when it matches every step.
    const PatternStep* first_mismatch(std::string_view value) const;
    bool matches(std::string_view value) const { return first_mismatch(value) == nullptr; }
    std::span<const PatternStep> steps() const { return steps_; }
    bool empty() const { return steps_.empty(); }

private:
    std::vector<PatternStep> steps_;
};

}  // namespace velmor::regex
