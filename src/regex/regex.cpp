/*
 * Turns the patterns of each derivation step into one anchored expression for the engine, compiles
 * it, and keeps the compiled steps in order, so a value is checked step by step until the first
 * step it fails. Translated expressions are memoized across calls under a key of the dialect and
 * the length-prefixed patterns. A step met again skips translation but is still compiled anew, and
 * a translation error returns at once without being kept.
 */
#include "regex/regex.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/bounded_memo.hpp"
#include "base/immortal.hpp"
#include "regex/translate.hpp"

namespace velmor::regex {

namespace {

// The engine's expressions of pattern steps translated before, by dialect and patterns: the
// translation of a step met again is looked up (the engine keeps what it compiled the same way).
// Only steps that translated are kept. Shared, so that finding one copies nothing.
BoundedMemo<std::shared_ptr<const std::string>>& translated_steps() {
    static Immortal<BoundedMemo<std::shared_ptr<const std::string>>> kept(std::uint64_t{1} << 20);
    return kept.get();
}

// Each pattern with its length before it, so that no two lists of patterns give one key.
void write_step_key(std::string& key, std::span<const std::string> patterns, Dialect dialect) {
    // The dialect byte leads, so one list of patterns under Xsd10 and under Xsd11 gives two keys.
    // Each size is written as its eight raw bytes, so {"ab","c"} and {"a","bc"} join to the same
    // text but still differ in their prefixes.
    key.assign(1, static_cast<char>(dialect));
    for (const std::string& pattern : patterns) {
        const std::uint64_t size = pattern.size();
        key.append(reinterpret_cast<const char*>(&size), sizeof(size));
        key += pattern;
    }
}

}  // namespace

std::variant<PatternStep, PatternError> PatternStep::compile(
    std::span<const std::string> patterns, Dialect dialect) {
    thread_local std::string key_buffer;
    const KeyScratch scratch(key_buffer);
    write_step_key(scratch.text, patterns, dialect);
    const std::string_view key = scratch.text;
    std::optional<std::shared_ptr<const std::string>> source = translated_steps().find(key);
    if (!source) {
        // For "a" and "b+" this builds "^(?:(?:a)|(?:b+))$", and for no patterns "^(?:)$". Giving
        // each pattern its own group keeps a `|` inside one translated pattern within that
        // alternative.
        std::string made = "^(?:";
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            std::variant<std::string, PatternError> translated = translate(patterns[i], dialect);
            if (auto* error = std::get_if<PatternError>(&translated)) return std::move(*error);
            if (i > 0) made += '|';
            made += "(?:";
            made += std::get<std::string>(translated);
            made += ')';
        }
        made += ")$";
        // Measured here, before `made` is moved out.
        const std::uint64_t bytes = made.size();
        source = std::make_shared<const std::string>(std::move(made));
        translated_steps().keep(key, *source, bytes);
    }
    std::variant<Regex, std::string> compiled = Regex::compile(**source);
    // The translation stays memoized. The error quotes the patterns joined by "|" with no spaces,
    // unlike written_text.
    if (auto* message = std::get_if<std::string>(&compiled)) {
        std::string joined;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (i > 0) joined += '|';
            joined += patterns[i];
        }
        return PatternError{std::move(joined), std::move(*message)};
    }
    return PatternStep(std::move(std::get<Regex>(compiled)),
                       std::make_shared<const std::vector<std::string>>(patterns.begin(), patterns.end()));
}

std::string PatternStep::written_text() const {
    std::string out;
    for (std::size_t i = 0; i < written_->size(); ++i) {
        if (i > 0) out += " | ";
        out += (*written_)[i];
    }
    return out;
}

std::variant<Patterns, PatternError> Patterns::compile(
    std::span<const std::vector<std::string>> steps, Dialect dialect) {
    return extend(Patterns{}, steps, dialect);
}

std::variant<Patterns, PatternError> Patterns::extend(
    const Patterns& base, std::span<const std::vector<std::string>> steps, Dialect dialect) {
    Patterns patterns;
    // The base steps go first, so base-most steps are checked first. On an error no partial
    // Patterns is returned, and `base` is left as it was.
    patterns.steps_.reserve(base.steps_.size() + steps.size());
    patterns.steps_.insert(patterns.steps_.end(), base.steps_.begin(), base.steps_.end());
    for (const std::vector<std::string>& step : steps) {
        std::variant<PatternStep, PatternError> compiled = PatternStep::compile(step, dialect);
        if (auto* error = std::get_if<PatternError>(&compiled)) return std::move(*error);
        patterns.steps_.push_back(std::move(std::get<PatternStep>(compiled)));
    }
    return patterns;
}

// Steps are tried in order, so the pointer names the earliest step that fails. It points into
// steps_, and it is null when there are no steps.
const PatternStep* Patterns::first_mismatch(std::string_view value) const {
    for (const PatternStep& step : steps_) {
        if (!step.matches(value)) return &step;
    }
    return nullptr;
}

}  // namespace velmor::regex
