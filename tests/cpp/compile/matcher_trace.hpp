// Steps a content matcher through a list of child names and reads back, per child, what took it,
// then whether the content may end: the short form the matcher tests compare against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "compile/content/index.hpp"
#include "compile/content/matcher.hpp"

namespace velmor::testing {

// "a" is {urn:t}a, "{urn:o}x" a name in urn:o, "{}x" a name with an empty namespace text.
struct Token {
    std::string ns = "urn:t";
    std::string local;

    explicit Token(const std::string& token) : local(token) {
        if (!token.starts_with("{")) return;
        const std::size_t close = token.find('}');
        ns = token.substr(1, close - 1);
        local = token.substr(close + 1);
    }
};

// A name the set interned is stepped as such, any other as a foreign name.
inline bool step_token(content::ContentMatcher& m, const model::Schemas& s, const std::string& token) {
    const Token t(token);
    if (const auto name = s.qname(t.ns, t.local)) return m.step(*name);
    return m.step_foreign(t.ns, t.local);
}

// After a refused step of the same token: the local name of the first element left out before
// the model takes it further on, or none.
inline std::optional<std::string> skip_token(content::ContentMatcher& m, const model::Schemas& s,
                                             const std::string& token) {
    const Token t(token);
    const auto name = s.qname(t.ns, t.local);
    std::size_t budget = SIZE_MAX;
    const std::optional<content::Skipped> skipped =
        name ? m.skip_to(*name, budget) : m.skip_to_foreign(t.ns, t.local, budget);
    if (!skipped) return std::nullopt;
    return std::string(s.interner.text(s.elements[skipped->missing].name.local));
}

// Per child: the local name of the declaration that took it, "*skip", "*lax" or "*strict" for
// a wildcard, "!" for a refusal; then "$" when the content may end there, "-" when not. The
// matcher with an index must agree with the plain one at every step, count ranges included.
// With `skip`, a refused child is looked for further on: "(m)" before what took it names the
// first element left out.
inline std::string trace(const model::Schemas& s, const content::Content& content, const std::string& children,
                         bool skip = false) {
    using content::ContentMatcher;
    const content::ContentIndex index(s, content);
    ContentMatcher m(s, content);
    ContentMatcher indexed(s, content, &index);
    std::istringstream in(children);
    std::string out;
    for (std::string token; in >> token;) {
        static constexpr const char* kProcess[] = {"*skip", "*lax", "*strict"};
        bool ok = step_token(m, s, token);
        EXPECT_EQ(step_token(indexed, s, token), ok) << token;
        if (!ok && skip) {
            const std::optional<std::string> missing = skip_token(m, s, token);
            EXPECT_EQ(skip_token(indexed, s, token), missing) << token;
            if (missing) out += "(" + *missing + ")";
            ok = missing.has_value();
        }
        EXPECT_EQ(indexed.matched_element(), m.matched_element()) << token;
        EXPECT_EQ(indexed.wildcard_process(), m.wildcard_process()) << token;
        EXPECT_TRUE(std::ranges::equal(indexed.current(), m.current())) << token;
        EXPECT_TRUE(std::ranges::equal(indexed.ranges(), m.ranges())) << token;
        EXPECT_TRUE(std::ranges::equal(indexed.counts(), m.counts())) << token;
        if (!ok) {
            EXPECT_EQ(m.wildcard_process(), content::kNoWildcard);
            out += "! ";
        } else if (m.matched_element()) {
            EXPECT_EQ(m.wildcard_process(), content::kNoWildcard);
            out += std::string(s.interner.text(s.elements[*m.matched_element()].name.local)) + " ";
        } else {
            out += std::string(kProcess[m.wildcard_process()]) + " ";
        }
    }
    EXPECT_EQ(indexed.model_accepts_end(), m.model_accepts_end());
    return out + (m.model_accepts_end() ? "$" : "-");
}

}  // namespace velmor::testing
