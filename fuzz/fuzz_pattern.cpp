// An XSD pattern and a text: the bytes up to the first NUL are the pattern, the rest the text.
// The pattern is translated, compiled and matched against the text, itself and the empty
// text; the lazy DFA must agree with the automaton simulated alone on every one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "regex/regex.hpp"
#include "regex/translate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view pattern = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);

    auto translated = velmor::regex::translate(pattern);
    if (auto* error = std::get_if<velmor::regex::PatternError>(&translated)) {
        (void)error->message.size();
        return 0;
    }
    const std::string source = "^(?:" + std::get<std::string>(translated) + ")$";
    auto with_dfa = velmor::regex::Regex::compile(source);
    velmor::regex::Limits no_cache;
    no_cache.cache = 0;
    auto simulated = velmor::regex::Regex::compile(source, no_cache);
    if (with_dfa.index() != simulated.index()) std::abort();
    if (std::holds_alternative<std::string>(with_dfa)) return 0;
    const auto& a = std::get<velmor::regex::Regex>(with_dfa);
    const auto& b = std::get<velmor::regex::Regex>(simulated);
    for (std::string_view subject : {text, pattern, std::string_view{}}) {
        if (a.matches(subject) != b.matches(subject)) std::abort();
    }
    // The facet's own path: the step's patterns joined as alternatives.
    const std::string step[] = {std::string(pattern), std::string(text.substr(0, text.find('\0')))};
    auto compiled = velmor::regex::PatternStep::compile(step);
    if (auto* s = std::get_if<velmor::regex::PatternStep>(&compiled)) (void)s->matches(text);
    return 0;
}
