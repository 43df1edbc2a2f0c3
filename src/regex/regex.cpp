#include "regex/regex.hpp"

#include "regex/translate.hpp"

namespace velmor::regex {

std::variant<PatternStep, PatternError> PatternStep::compile(
    std::span<const std::string> patterns, Dialect dialect) {
    std::string source = "^(?:";
    std::string joined;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::variant<std::string, PatternError> translated = translate(patterns[i], dialect);
        if (auto* error = std::get_if<PatternError>(&translated)) return std::move(*error);
        if (i > 0) {
            source += '|';
            joined += '|';
        }
        source += "(?:";
        source += std::get<std::string>(translated);
        source += ')';
        joined += patterns[i];
    }
    source += ")$";
    std::variant<Regex, std::string> compiled = Regex::compile(source);
    if (auto* message = std::get_if<std::string>(&compiled)) {
        return PatternError{std::move(joined), std::move(*message)};
    }
    return PatternStep(std::move(std::get<Regex>(compiled)));
}

std::variant<Patterns, PatternError> Patterns::compile(
    std::span<const std::vector<std::string>> steps, Dialect dialect) {
    return extend(Patterns{}, steps, dialect);
}

std::variant<Patterns, PatternError> Patterns::extend(
    const Patterns& base, std::span<const std::vector<std::string>> steps, Dialect dialect) {
    Patterns patterns;
    patterns.steps_.reserve(base.steps_.size() + steps.size());
    patterns.steps_.insert(patterns.steps_.end(), base.steps_.begin(), base.steps_.end());
    for (const std::vector<std::string>& step : steps) {
        std::variant<PatternStep, PatternError> compiled = PatternStep::compile(step, dialect);
        if (auto* error = std::get_if<PatternError>(&compiled)) return std::move(*error);
        patterns.steps_.push_back(std::move(std::get<PatternStep>(compiled)));
    }
    return patterns;
}

const PatternStep* Patterns::first_mismatch(std::string_view value) const {
    for (const PatternStep& step : steps_) {
        if (!step.matches(value)) return &step;
    }
    return nullptr;
}

}  // namespace velmor::regex
