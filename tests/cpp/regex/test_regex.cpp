/*
 * Tests the path from an XSD pattern to a match and the parts beneath it. The path runs as
 * follows: `translate` rewrites XSD syntax into the engine's syntax. `PatternStep` joins a list of
 * patterns as anchored alternatives and compiles them. `Patterns` requires every one of several
 * steps to match. `Regex` compiles engine syntax under `Limits`. The helpers below turn each
 * variant result into a string or a usable step, so the case tables stay flat. A slow evaluator
 * over the parsed tree serves as the reference that random patterns are checked against, on the
 * lazy, simulated and thrashing engines alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "regex/regex.hpp"
#include "regex/matcher.hpp"
#include "regex/syntax.hpp"
#include "regex/translate.hpp"
#include "regex/unicode.hpp"
#include "base/utf8.hpp"
#include "counting_poll.hpp"
#include "small_stack.hpp"

using namespace velmor::regex;
using velmor::testing::CountingPoll;
using velmor::testing::kSanitized;
using velmor::testing::on_small_stack;
using velmor::utf8::append_utf8;

namespace {

// Returns the translation, or the message prefixed with "error: ", so a table can hold successes
// and refusals as plain strings; the dialect defaults to XSD 1.0.
std::string translated(std::string_view pattern, Dialect dialect = Dialect::Xsd10) {
    auto result = translate(pattern, dialect);
    if (auto* e = std::get_if<PatternError>(&result)) return "error: " + e->message;
    return std::get<std::string>(result);
}

// On a refusal it records a non-fatal failure naming the pattern, then returns the step compiled
// from the empty pattern. That step matches only the empty text, so the test runs on with wrong
// answers instead of stopping.
PatternStep step_of(std::vector<std::string> patterns, Dialect dialect = Dialect::Xsd10) {
    auto result = PatternStep::compile(patterns, dialect);
    if (auto* e = std::get_if<PatternError>(&result)) {
        ADD_FAILURE() << e->pattern << ": " << e->message;
        return std::get<PatternStep>(PatternStep::compile(std::vector<std::string>{""}));
    }
    // `result` is local, so the step is moved out of the variant rather than copied.
    return std::move(std::get<PatternStep>(result));
}

// Compiles raw engine syntax with the given limits and returns its error text, or an empty string
// when it compiles, so "" in a case means accepted.
std::string engine_error(std::string_view text, const Limits& limits = {}) {
    auto result = Regex::compile(text, limits);
    if (auto* e = std::get_if<std::string>(&result)) return *e;
    return "";
}

}  // namespace

// Each pair is an XSD pattern and the engine text it must become. `^` and `$` are literals in XSD,
// so they get escaped. A group becomes non-capturing. `.` excludes only \n and \r. A subtraction
// `-[x]` becomes an intersection with the complement, `&&[^x]`. A negated outer class is wrapped
// in brackets first, as in `[[^a-z]&&[^0-9]]`.
TEST(Translator, Output) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[0-9]{3}", "[0-9]{3}"},
        {"a$", "a\\$"},
        {"^a", "\\^a"},
        {"a{2,}", "a{2,}"},
        {"a#&-~\\]\\}", "a\\#\\&\\-\\~\\]\\}"},
        {".", "[^\\n\\r]"},
        {"(a|b)c", "(?:a|b)c"},
        {"\\d\\D", "[\\p{Nd}][^\\p{Nd}]"},
        {"\\s\\S", "[ \\t\\n\\r][^ \\t\\n\\r]"},
        {"\\w\\W\\n\\r\\t\\.\\\\\\|", "[^\\p{P}\\p{Z}\\p{C}][\\p{P}\\p{Z}\\p{C}]\\n\\r\\t\\.\\\\\\|"},
        {"[a\\w]", "[a[^\\p{P}\\p{Z}\\p{C}]]"},
        {"[a\\D]", "[a[^\\p{Nd}]]"},
        {"[\\s]", "[ \\t\\n\\r]"},
        {"[a^\\[]", "[a\\^\\[]"},
        {"[a&&b]", "[a\\&\\&b]"},
        {"[&&]", "[\\&\\&]"},
        {"[-a-c-]", "[\\-a-c\\-]"},
        {"[^a-z]", "[^a-z]"},
        {"[a-z-[aeiou]]", "[a-z&&[^aeiou]]"},
        {"[a-z-[^aeiou]]", "[a-z&&[aeiou]]"},
        {"[^a-z-[0-9]]", "[[^a-z]&&[^0-9]]"},
        {"[^a-z-[^0-9]]", "[[^a-z]&&[0-9]]"},
        {"[a-z-[b-y-[c]]]", "[a-z&&[^b-y&&[^c]]]"},
        {"[a&-[b]]", "[a\\&&&[^b]]"},
        {"[&-[b]]", "[\\&&&[^b]]"},
        {"\\p{IsGreek}", "[\\u{370}-\\u{3FF}]"},
        {"\\P{IsBasicLatin}", "[^\\u{0}-\\u{7F}]"},
        {"[\\p{IsThai}x]", "[[\\u{E00}-\\u{E7F}]x]"},
        {"\\p{Lu}\\P{L}[\\P{Nd}]", "\\p{Lu}\\P{L}[\\P{Nd}]"},
        {"\\i", "[:A-Z_a-z\\u{C0}-\\u{D6}\\u{D8}-\\u{F6}\\u{F8}-\\u{2FF}\\u{370}-\\u{37D}"
                "\\u{37F}-\\u{1FFF}\\u{200C}-\\u{200D}\\u{2070}-\\u{218F}\\u{2C00}-\\u{2FEF}"
                "\\u{3001}-\\u{D7FF}\\u{F900}-\\u{FDCF}\\u{FDF0}-\\u{FFFD}\\u{10000}-\\u{EFFFF}]"},
        {"\u00e9t\u00e9", "\u00e9t\u00e9"},
        {"", ""},
        {"a|", "a|"},
    };
    // Failure output names the pattern, since the table alone does not show which case broke.
    for (auto [pattern, expected] : cases) EXPECT_EQ(translated(pattern), expected) << pattern;
}

// Each offset is a byte position in the written pattern. For a construct left open it is the
// pattern's length: "(ab" and "a{2" both report 3.
TEST(Translator, Errors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(ab", "unterminated `(` at offset 3"},
        {"ab)", "unbalanced `)` at offset 2"},
        {"a|b)c", "unbalanced `)` at offset 3"},
        {"[]", "an empty character class matches nothing at offset 2"},
        {"[^]", "an empty character class matches nothing at offset 3"},
        {"\\q", "unknown escape `\\q` at offset 2"},
        {"\\$", "unknown escape `\\$` at offset 2"},
        {"ab\\", "pattern ends with `\\` at offset 3"},
        {"a{2", "unterminated `{` at offset 3"},
        {"a{x}", "a quantifier takes digits and at most one comma at offset 3"},
        {"a{}", "malformed quantifier at offset 3"},
        {"a{1,2,3}", "malformed quantifier at offset 8"},
        {"[ab", "unterminated `[` at offset 3"},
        {"[a-z-[b]c]", "a subtraction must close its outer `[` at offset 9"},
        {"[a-z-[b]", "a subtraction must close its outer `[` at offset 8"},
        {"[a\\", "class ends with `\\` at offset 3"},
        {"[\\q]", "unknown class escape `\\q` at offset 3"},
        {"\\px", "`\\p` must be followed by `{` at offset 3"},
        {"\\p", "`\\p` must be followed by `{` at offset 2"},
        {"\\p{Lu", "unterminated `\\p{` at offset 5"},
        {"\\p{IsFoo}", "unknown Unicode block `IsFoo` at offset 9"},
        {"\\p{IsGreek}x\\q", "unknown escape `\\q` at offset 14"},
        {"\u00e9\\\u00e8", "unknown escape `\\\u00e8` at offset 3"},
    };
    // Every expected message takes the same "error: " prefix that `translated` adds.
    for (auto [pattern, expected] : cases) {
        EXPECT_EQ(translated(pattern), "error: " + std::string(expected)) << pattern;
    }
}

// Patterns the XSD grammar has no reading for, grouped by the rule they break. Each is refused
// where it breaks the rule, instead of being read as some other pattern. Unless a case says
// otherwise, XSD 1.1 refuses it alike.
TEST(Translator, ForbiddenPatterns) {
    // One refused pattern: its 1.0 message and, when XSD 1.1 reads it differently, the engine text
    // 1.1 produces.
    struct Case {
        std::string_view pattern;
        std::string_view error;
        // Left empty when 1.1 must refuse the pattern with the same message as 1.0.
        std::string_view xsd11_output = {};  // what 1.1 makes of it, when 1.1 accepts it
    };
    // Groups cases under the grammar rule they break; the rule text appears in every failure
    // message.
    struct Rule {
        std::string_view rule;
        std::vector<Case> cases;
    };
    const Rule rules[] = {
        {"a quantifier stands where an atom is expected",
         {{"a+?", "a quantifier must follow something it repeats at offset 2"},
          {"a**", "a quantifier must follow something it repeats at offset 2"},
          {"a{2}{3}", "a quantifier must follow something it repeats at offset 4"},
          {"*a", "a quantifier must follow something it repeats at offset 0"},
          {"a|+b", "a quantifier must follow something it repeats at offset 2"},
          {"(*)b", "a quantifier must follow something it repeats at offset 1"},
          {"(?:a)", "a quantifier must follow something it repeats at offset 1"},
          {"(?i:a)b", "a quantifier must follow something it repeats at offset 1"},
          {"{5", "a quantifier must follow something it repeats at offset 0"}}},
        {"a bounded quantifier without its minimum",
         {{"a{,3}", "a bounded quantifier needs its minimum at offset 2"},
          {"a{,}", "a bounded quantifier needs its minimum at offset 2"}}},
        {"a class or quantifier bracket outside its construct",
         {{"a]", "unescaped `]` outside a class at offset 1"},
          {"a}", "unescaped `}` outside a quantifier at offset 1"},
          {"x{2}}", "unescaped `}` outside a quantifier at offset 4"}}},
        {"an unescaped `[` inside a class",
         {{"[^[a-b]]", "unescaped `[` inside a class at offset 2"},
          {"[[abcd]-[bc]]", "unescaped `[` inside a class at offset 1"},
          {"[a\\-[bc]]", "unescaped `[` inside a class at offset 4"}}},
        {"an unescaped `-` as a range endpoint",
         {{"[--z]", "an unescaped `-` cannot start a range at offset 1"},
          {"[!--]", "an unescaped `-` cannot end a range at offset 3"},
          {"[+--]", "an unescaped `-` cannot end a range at offset 3"},
          {"[a--]", "an unescaped `-` cannot end a range at offset 3"}}},
        {"an unescaped `-` amid a class (1.0 only)",
         {{"[a-d-b-c]", "an unescaped `-` must come first or last in a class at offset 4",
           "[a-d\\-b-c]"},
          {"[a-c-1-4x-z-7-9]", "an unescaped `-` must come first or last in a class at offset 4",
           "[a-c\\-1-4x-z\\-7-9]"},
          {"[\\d-z]", "an unescaped `-` must come first or last in a class at offset 3",
           "[\\p{Nd}\\-z]"}}},
        {"a range that is no range",
         {{"[a-\\d]", "a range must end in a single character at offset 3"},
          {"[z-a]", "class range out of order at offset 3"},
          {"[\\n-\\t]", "class range out of order at offset 4"}}},
        {"a subtraction from nothing",
         {{"[-[a]]", "a subtraction needs members to subtract from at offset 1"},
          {"[^-[a]]", "a subtraction needs members to subtract from at offset 2"}}},
        {"a category XSD does not name",
         {{"\\p{Cs}", "unknown Unicode category `Cs` at offset 6"},
          {"[\\P{Cs}]", "unknown Unicode category `Cs` at offset 7"},
          {"\\p{LC}", "unknown Unicode category `LC` at offset 6"},
          {"\\p{Foo}", "unknown Unicode category `Foo` at offset 7"},
          {"\\p{isGreek}", "unknown Unicode category `isGreek` at offset 11"}}},
    };
    // Each case is translated under both dialects.
    for (const Rule& rule : rules) {
        for (const Case& c : rule.cases) {
            const std::string error = "error: " + std::string(c.error);
            EXPECT_EQ(translated(c.pattern), error) << rule.rule << ": " << c.pattern;
            // With no 1.1 output given, 1.1 must give the very same error. Otherwise it must
            // accept the pattern. For example, "[a-d-b-c]" under 1.1 reads the middle `-` as a
            // literal and yields `[a-d\-b-c]`.
            EXPECT_EQ(translated(c.pattern, Dialect::Xsd11),
                      c.xsd11_output.empty() ? error : std::string(c.xsd11_output))
                << rule.rule << ", under 1.1: " << c.pattern;
        }
    }
}

TEST(Translator, BlockNames) {
    // Every block XSD 1.0 names, with the first code point its table gives it: each must keep
    // working whatever our Unicode version calls the block now.
    const std::pair<std::string_view, std::uint32_t> xsd10[] = {
        {"IsBasicLatin", 0x0000}, {"IsLatin-1Supplement", 0x0080},
        {"IsLatinExtended-A", 0x0100}, {"IsLatinExtended-B", 0x0180},
        {"IsIPAExtensions", 0x0250}, {"IsSpacingModifierLetters", 0x02B0},
        {"IsCombiningDiacriticalMarks", 0x0300}, {"IsGreek", 0x0370}, {"IsCyrillic", 0x0400},
        {"IsArmenian", 0x0530}, {"IsHebrew", 0x0590}, {"IsArabic", 0x0600},
        {"IsSyriac", 0x0700}, {"IsThaana", 0x0780}, {"IsDevanagari", 0x0900},
        {"IsBengali", 0x0980}, {"IsGurmukhi", 0x0A00}, {"IsGujarati", 0x0A80},
        {"IsOriya", 0x0B00}, {"IsTamil", 0x0B80}, {"IsTelugu", 0x0C00},
        {"IsKannada", 0x0C80}, {"IsMalayalam", 0x0D00}, {"IsSinhala", 0x0D80},
        {"IsThai", 0x0E00}, {"IsLao", 0x0E80}, {"IsTibetan", 0x0F00}, {"IsMyanmar", 0x1000},
        {"IsGeorgian", 0x10A0}, {"IsHangulJamo", 0x1100}, {"IsEthiopic", 0x1200},
        {"IsCherokee", 0x13A0}, {"IsUnifiedCanadianAboriginalSyllabics", 0x1400},
        {"IsOgham", 0x1680}, {"IsRunic", 0x16A0}, {"IsKhmer", 0x1780},
        {"IsMongolian", 0x1800}, {"IsLatinExtendedAdditional", 0x1E00},
        {"IsGreekExtended", 0x1F00}, {"IsGeneralPunctuation", 0x2000},
        {"IsSuperscriptsandSubscripts", 0x2070}, {"IsCurrencySymbols", 0x20A0},
        {"IsCombiningMarksforSymbols", 0x20D0}, {"IsLetterlikeSymbols", 0x2100},
        {"IsNumberForms", 0x2150}, {"IsArrows", 0x2190}, {"IsMathematicalOperators", 0x2200},
        {"IsMiscellaneousTechnical", 0x2300}, {"IsControlPictures", 0x2400},
        {"IsOpticalCharacterRecognition", 0x2440}, {"IsEnclosedAlphanumerics", 0x2460},
        {"IsBoxDrawing", 0x2500}, {"IsBlockElements", 0x2580}, {"IsGeometricShapes", 0x25A0},
        {"IsMiscellaneousSymbols", 0x2600}, {"IsDingbats", 0x2700},
        {"IsBraillePatterns", 0x2800}, {"IsCJKRadicalsSupplement", 0x2E80},
        {"IsKangxiRadicals", 0x2F00}, {"IsIdeographicDescriptionCharacters", 0x2FF0},
        {"IsCJKSymbolsandPunctuation", 0x3000}, {"IsHiragana", 0x3040},
        {"IsKatakana", 0x30A0}, {"IsBopomofo", 0x3100}, {"IsHangulCompatibilityJamo", 0x3130},
        {"IsKanbun", 0x3190}, {"IsBopomofoExtended", 0x31A0},
        {"IsEnclosedCJKLettersandMonths", 0x3200}, {"IsCJKCompatibility", 0x3300},
        {"IsCJKUnifiedIdeographsExtensionA", 0x3400}, {"IsCJKUnifiedIdeographs", 0x4E00},
        {"IsYiSyllables", 0xA000}, {"IsYiRadicals", 0xA490}, {"IsHangulSyllables", 0xAC00},
        {"IsHighSurrogates", 0xD800}, {"IsHighPrivateUseSurrogates", 0xDB80},
        {"IsLowSurrogates", 0xDC00}, {"IsPrivateUse", 0xE000},
        {"IsCJKCompatibilityIdeographs", 0xF900}, {"IsAlphabeticPresentationForms", 0xFB00},
        {"IsArabicPresentationForms-A", 0xFB50}, {"IsCombiningHalfMarks", 0xFE20},
        {"IsCJKCompatibilityForms", 0xFE30}, {"IsSmallFormVariants", 0xFE50},
        {"IsArabicPresentationForms-B", 0xFE70}, {"IsSpecials", 0xFEFF},
        {"IsHalfwidthandFullwidthForms", 0xFF00}, {"IsOldItalic", 0x10300},
        {"IsGothic", 0x10330}, {"IsDeseret", 0x10400}, {"IsByzantineMusicalSymbols", 0x1D000},
        {"IsMusicalSymbols", 0x1D100}, {"IsMathematicalAlphanumericSymbols", 0x1D400},
        {"IsCJKUnifiedIdeographsExtensionB", 0x20000},
        {"IsCJKCompatibilityIdeographsSupplement", 0x2F800}, {"IsTags", 0xE0000},
    };
    // Each 1.0 block must resolve to a set that contains its first listed code point but not the
    // one before it, so the block begins exactly where the table says.
    for (auto [name, first] : xsd10) {
        // Returns null for a name it does not know, which the assertion turns into a failure
        // naming the block.
        const RangeSet* block = unicode_block(name);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_TRUE(block->contains(first)) << name;
        // Block 0 has no predecessor; without this check `first - 1` would wrap around to the
        // largest `uint32_t`.
        if (first > 0) {
            EXPECT_FALSE(block->contains(first - 1)) << name;
        }
        // The block must also pass through the translator, not only the table lookup.
        EXPECT_FALSE(translated("\\p{" + std::string(name) + "}").starts_with("error")) << name;
    }

    // Around the ends: XSD 1.0's table ends some blocks at Unicode 3.1's last character, ours
    // at the block's end, and a name keeps both; IsPrivateUse and IsSpecials hold several
    // ranges.
    struct Case {
        // Block name as written after `\p{`.
        std::string_view name;
        // Code points that `\p{name}` must match and `\P{name}` must not.
        std::vector<std::uint32_t> inside;
        // Code points that must behave the other way round.
        std::vector<std::uint32_t> outside;
    };
    // For example, IsHangulSyllables must hold both 0xD7A3 and 0xD7AF yet not 0xD7B0. IsPrivateUse
    // must hold the BMP range and both supplementary planes, but not 0xF900 or 0xEFFFF.
    const Case ends[] = {
        {"IsHangulSyllables", {0xAC00, 0xD7A3, 0xD7AF}, {0xABFF, 0xD7B0}},
        {"IsSpecials", {0xFEFF, 0xFFF0, 0xFFFD, 0xFFFF}, {0xFEFE, 0xFF00, 0xFFEF, 0x10000}},
        {"IsPrivateUse",
         {0xE000, 0xF8FF, 0xF0000, 0xFFFFD, 0x100000, 0x10FFFD},
         {0xD7FF, 0xF900, 0xEFFFF, 0xE007F}},
        {"IsCJKUnifiedIdeographsExtensionA", {0x3400, 0x4DB5, 0x4DBF}, {0x33FF, 0x4DC0}},
        {"IsArabicPresentationForms-B", {0xFE70, 0xFEFE}, {0xFE6F, 0xFF00}},
        // Names of our Unicode version only.
        {"IsGreekandCoptic", {0x0370, 0x03FF}, {0x036F, 0x0400}},
        {"IsCombiningDiacriticalMarksforSymbols", {0x20D0, 0x20FF}, {0x20CF, 0x2100}},
        {"IsSupplementaryPrivateUseArea-A", {0xF0000, 0xFFFFF}, {0xEFFFF, 0x100000}},
        {"IsKaktovikNumerals", {0x1D2C0, 0x1D2DF}, {0x1D2BF, 0x1D2E0}},
    };
    // Both forms are compiled as steps; steps are anchored, so a one-character text tests
    // membership of exactly that code point.
    for (const Case& c : ends) {
        PatternStep step = step_of({"\\p{" + std::string(c.name) + "}"});
        PatternStep negated = step_of({"\\P{" + std::string(c.name) + "}"});
        for (std::uint32_t cp : c.inside) {
            std::string one;
            // Steps match UTF-8 text, so each code point is encoded before matching.
            append_utf8(one, cp);
            EXPECT_TRUE(step.matches(one)) << c.name << " U+" << std::hex << cp;
            EXPECT_FALSE(negated.matches(one)) << c.name << " U+" << std::hex << cp;
        }
        for (std::uint32_t cp : c.outside) {
            std::string one;
            append_utf8(one, cp);
            EXPECT_FALSE(step.matches(one)) << c.name << " U+" << std::hex << cp;
            EXPECT_TRUE(negated.matches(one)) << c.name << " U+" << std::hex << cp;
        }
    }
    // Compares the sets by value: the 1.0 name and the current Unicode name must denote the same
    // characters.
    EXPECT_EQ(*unicode_block("IsGreek"), *unicode_block("IsGreekandCoptic"));
    // Lookup is case-sensitive, so the lowercase spelling is not a block.
    EXPECT_EQ(unicode_block("isgreek"), nullptr);

    // A block we do not know: an error under 1.0; under 1.1 a block of every character, so
    // that a schema written for a later Unicode version still works. A name that is no block
    // name at all stays an error.
    EXPECT_EQ(translated("\\p{IsKlingon}"),
              "error: unknown Unicode block `IsKlingon` at offset 13");
    // The offset is the byte after the closing `}`, here inside a class: `[a` takes 2 bytes and
    // `\P{IsKlingon}` takes 13, giving 15.
    EXPECT_EQ(translated("[a\\P{IsKlingon}]"),
              "error: unknown Unicode block `IsKlingon` at offset 15");
    // Even under 1.1, "Is" alone and a name with a space are refused instead of read as unknown
    // blocks.
    EXPECT_EQ(translated("\\p{Is}", Dialect::Xsd11),
              "error: unknown Unicode block `Is` at offset 6");
    EXPECT_EQ(translated("\\p{Is Klingon}", Dialect::Xsd11),
              "error: unknown Unicode block `Is Klingon` at offset 14");
    // Under 1.1 an unknown block matches any character, including a newline and the last code
    // point; `+` still needs one, so the empty text fails.
    PatternStep unknown = step_of({"\\p{IsKlingon}+"}, Dialect::Xsd11);
    EXPECT_TRUE(unknown.matches("a\n\U0010FFFF"));
    EXPECT_FALSE(unknown.matches(""));
    // The negation of every character matches nothing, so only the `b` alternative can succeed.
    PatternStep none = step_of({"\\P{IsKlingon}|b"}, Dialect::Xsd11);
    EXPECT_FALSE(none.matches("a"));
    EXPECT_TRUE(none.matches("b"));
    // Subtracting `a` from every character leaves all but `a`.
    PatternStep subtracted = step_of({"[\\p{IsKlingon}-[a]]"}, Dialect::Xsd11);
    EXPECT_TRUE(subtracted.matches("b"));
    EXPECT_FALSE(subtracted.matches("a"));
}

// The second step holds a 1.0-only hyphen and an unknown block, so it compiles only if the dialect
// reaches each step and each pattern. Under 1.1 `[a-c-e]` holds `a`, so "a" passes both steps.
TEST(Patterns, DialectReachesEveryStep) {
    const std::vector<std::vector<std::string>> steps = {{"a"}, {"[a-c-e]", "\\p{IsKlingon}"}};
    EXPECT_TRUE(std::holds_alternative<PatternError>(Patterns::compile(steps)));
    auto compiled = Patterns::compile(steps, Dialect::Xsd11);
    ASSERT_TRUE(std::holds_alternative<Patterns>(compiled));
    EXPECT_TRUE(std::get<Patterns>(compiled).matches("a"));
    // Compiling no steps gives a base that `extend` can add to.
    const Patterns base = std::get<Patterns>(Patterns::compile({}));
    EXPECT_TRUE(std::holds_alternative<Patterns>(Patterns::extend(base, steps, Dialect::Xsd11)));
    // Without a dialect, `extend` falls back to 1.0 and refuses the same steps.
    EXPECT_TRUE(std::holds_alternative<PatternError>(Patterns::extend(base, steps)));
}

// Steps and expressions met again are looked up rather than compiled anew: what is looked up
// must be what compiling would give, for every split of the patterns, dialect and limit.
TEST(Patterns, StepsMetAgainCompileAlike) {
    // Everything is done twice, so the second round compiles what the first already compiled and
    // must give the same answers.
    for (int round = 0; round < 2; ++round) {
        // The same text "abc" split two ways must not be confused: `ab|c` matches "ab" but not
        // "a", and `a|bc` the reverse.
        const PatternStep split_late = step_of({"ab", "c"});
        const PatternStep split_early = step_of({"a", "bc"});
        EXPECT_TRUE(split_late.matches("ab"));
        EXPECT_FALSE(split_late.matches("a"));
        EXPECT_TRUE(split_early.matches("a"));
        EXPECT_FALSE(split_early.matches("ab"));
        // The same pattern differs by dialect alone: accepted under 1.1 and refused under 1.0.
        EXPECT_TRUE(std::holds_alternative<PatternStep>(PatternStep::compile(std::vector<std::string>{"\\p{IsKlingon}"}, Dialect::Xsd11)));
        EXPECT_TRUE(std::holds_alternative<PatternError>(PatternStep::compile(std::vector<std::string>{"\\p{IsKlingon}"})));
        EXPECT_TRUE(std::holds_alternative<velmor::regex::Regex>(velmor::regex::Regex::compile("a{100}")));
        // The same expression differs by limits alone: `a{100}` fits the defaults but not 50
        // instructions.
        velmor::regex::Limits small;
        small.instructions = 50;
        EXPECT_TRUE(std::holds_alternative<std::string>(velmor::regex::Regex::compile("a{100}", small)));
    }
}

// Both inputs are 100000 levels deep, so the translator must stop at its bound of 250 as it enters
// levels, not after descending through all of them.
TEST(Translator, NestingIsBoundedBeforeRecursing) {
    // The 251st `(` sits at offset 250, and the error is reported just past it, at 251.
    std::string deep(100000, '(');
    auto result = translate(deep);
    ASSERT_TRUE(std::holds_alternative<PatternError>(result));
    EXPECT_EQ(std::get<PatternError>(result).message,
              "groups and subtractions nest deeper than 250 at offset 251");

    std::string subtractions = "[a";
    for (int i = 0; i < 100000; ++i) subtractions += "-[a";
    result = translate(subtractions);
    ASSERT_TRUE(std::holds_alternative<PatternError>(result));
    EXPECT_EQ(std::get<PatternError>(result).message,
              "groups and subtractions nest deeper than 250 at offset 754");

    // Within the translator's bound the engine refuses what its own limit does not allow.
    std::string nested = std::string(250, '(') + "a" + std::string(250, ')');
    // 250 groups are within the translator's bound.
    EXPECT_TRUE(std::holds_alternative<std::string>(translate(nested)));
    // The step adds its own two groups around the pattern, so the engine sees 252 levels and
    // refuses with its own message.
    auto step = PatternStep::compile(std::vector<std::string>{nested});
    ASSERT_TRUE(std::holds_alternative<PatternError>(step));
    // The error names the pattern as written, not the anchored source the engine saw.
    EXPECT_EQ(std::get<PatternError>(step).pattern, nested);
    EXPECT_TRUE(std::get<PatternError>(step).message.starts_with(
        "groups and classes nest deeper than 250 at byte "));
    // 248 groups plus the step's 2 make exactly 250, the deepest that compiles.
    std::string fits = std::string(248, '(') + "a" + std::string(248, ')');
    EXPECT_TRUE(step_of({fits}).matches("a"));
}

namespace {

// `depth` groups around `inner`, each closed by the quantifier `close(level)` gives, the
// innermost level being 0.
std::string in_groups(std::uint32_t depth, const std::string& inner,
                      const std::function<std::string(std::uint32_t)>& close) {
    // Opens all `depth` groups first, then closes them innermost first. Depth 2 with inner "a" and
    // a star gives "((a)*)*".
    std::string pattern(depth, '(');
    pattern += inner;
    // `close(0)` follows the innermost `)`, so level numbers count outward.
    for (std::uint32_t level = 0; level < depth; ++level) pattern += ")" + close(level);
    return pattern;
}

// A class of `depth` levels of subtraction: the letters without `b` when `depth` is odd, `b`
// alone when it is even.
std::string subtracted(std::uint32_t depth) {
    // Depth 2 gives "[a-z-[a-z-[b]]]": the letters minus (the letters minus b), which is b.
    std::string pattern;
    for (std::uint32_t i = 0; i < depth; ++i) pattern += "[a-z-";
    // One `[b]` innermost, then one `]` per level.
    return pattern + "[b]" + std::string(depth, ']');
}

// `(a|(a|(...(a|b))))`, `depth` groups deep: each alternation ends in the next.
std::string alternatives(std::uint32_t depth) {
    // Depth 2 gives "(a|(a|b))".
    std::string pattern;
    for (std::uint32_t i = 0; i < depth; ++i) pattern += "(a|";
    return pattern + "b" + std::string(depth, ')');
}

}  // namespace

// Nothing that reads or builds a pattern descends once per level of its nesting, so the deepest
// patterns a step takes compile and match on a thread's 64 KB. The step's anchoring puts two
// groups around the pattern, and the engine counts a class as a level: 248 groups, or 247
// subtractions in a class at the top, are the deepest it takes.
TEST(PatternStep, DeepestNestingCompilesAndMatchesOnA64KbThread) {
    // The stack given to each compile and match is 64 KB, or four times that when `kSanitized` is
    // set.
    constexpr std::size_t kStackBytes = (kSanitized ? 4 : 1) * (std::size_t{64} << 10);
    // `star` repeats every group; `once` leaves every group bare.
    auto star = [](std::uint32_t) { return std::string("*"); };
    auto once = [](std::uint32_t) { return std::string(); };
    // Four of the levels double what they repeat, and the rest keep it or repeat it again: 16
    // or more.
    auto counted = [](std::uint32_t level) {
        // Levels 61, 123, 185 and 247 of the 248 take `{2}`, so the repeats multiply to 2×2×2×2 =
        // 16 a's at the least. That is why 16 a's must match and 15 must fail.
        if (level % 62 == 61) return std::string("{2}");
        // The other four kinds either keep one copy or allow more, so none lowers the minimum.
        const char* kinds[] = {"{1}", "{1,}", "{1,1}", "+"};
        return std::string(kinds[level % 4]);
    };
    struct Case {
        std::string pattern;
        std::string matching;
        std::string failing;
    };
    // Odd depths give the letters without b and even depths give b alone. Case four therefore
    // spends one level on its group and uses 246 classes, which match "b". Case five's 120 groups
    // around 127 class levels stay within 248 levels in total.
    const Case cases[] = {
        {in_groups(248, "ab", star), "abab", "aba"},
        {alternatives(248), "b", "ab"},
        {subtracted(247), "c", "b"},
        {"(" + subtracted(246) + ")", "b", "c"},
        {in_groups(120, subtracted(127), [](std::uint32_t) { return std::string("+"); }), "cd", "cb"},
        {in_groups(248, "a", counted), std::string(16, 'a'), std::string(15, 'a')},
    };
    // Each case is compiled and matched inside the small stack, and its results are copied out.
    for (const Case& c : cases) {
        std::string error;
        // `failed` starts true, so a case that is refused before matching also fails its last
        // expectation instead of passing it silently.
        bool matched = false, failed = true;
        on_small_stack(kStackBytes, [&] {
            auto step = PatternStep::compile(std::vector<std::string>{c.pattern});
            if (auto* e = std::get_if<PatternError>(&step)) {
                error = e->message;
                return;
            }
            matched = std::get<PatternStep>(step).matches(c.matching);
            failed = std::get<PatternStep>(step).matches(c.failing);
        });
        // An empty error means the step compiled; failure output shows only the first 40
        // characters of the long pattern.
        EXPECT_EQ(error, "") << c.pattern.substr(0, 40);
        EXPECT_TRUE(matched) << c.pattern.substr(0, 40);
        EXPECT_FALSE(failed) << c.pattern.substr(0, 40);
    }

    // One level deeper each is refused, by the engine within the translator's bound and by
    // the translator past it, on the same stack.
    std::string group_text;
    // The expected engine message quotes the translated source, so the translation of 249 starred
    // groups is rebuilt here as `(?:` openings and `)*` closings.
    for (int i = 0; i < 249; ++i) group_text += "(?:";
    group_text += "a";
    for (int i = 0; i < 249; ++i) group_text += ")*";
    // A 248-level subtraction translates to `[a-z` followed by 247 `&&[^a-z`, then `&&[^b` and 249
    // closing brackets.
    std::string class_text = "[a-z";
    for (int i = 1; i < 248; ++i) class_text += "&&[^a-z";
    class_text += "&&[^b" + std::string(249, ']');
    // The first two pass the translator's bound, but with the step's two groups they exceed the
    // engine's 250. Of the last three, two exceed the translator's bound. The third, at 200 groups
    // plus 51 classes, shows that groups and classes count together.
    const std::pair<std::string, std::string> refused[] = {
        {in_groups(249, "a", star), "groups and classes nest deeper than 250 at byte 751 of `^(?:(?:" +
                                        group_text + "))$`"},
        {subtracted(248), "groups and classes nest deeper than 250 at byte 1742 of `^(?:(?:" +
                              class_text + "))$`"},
        {in_groups(251, "a", star), "groups and subtractions nest deeper than 250 at offset 251"},
        {subtracted(251), "groups and subtractions nest deeper than 250 at offset 1256"},
        {in_groups(200, subtracted(51), once), "groups and subtractions nest deeper than 250 at offset 456"},
    };
    // The refusals run on the same small stack, so the checks made before refusing must not
    // recurse once per level either.
    for (const auto& [pattern, message] : refused) {
        std::string error;
        on_small_stack(kStackBytes, [&] {
            auto step = PatternStep::compile(std::vector<std::string>{pattern});
            if (auto* e = std::get_if<PatternError>(&step)) error = e->message;
        });
        EXPECT_EQ(error, message) << pattern.substr(0, 40);
    }
}

// Each pattern is wrapped in its own non-capturing group and the alternatives are joined with `|`.
// The whole is wrapped again and anchored at both ends.
TEST(PatternStep, SourceIsAnchoredAlternatives) {
    EXPECT_EQ(step_of({"[0-9]{3}"}).source(), "^(?:(?:[0-9]{3}))$");
    EXPECT_EQ(step_of({"a", "b"}).source(), "^(?:(?:a)|(?:b))$");
}

// Messages quote the patterns as written, never the translation the engine runs.
TEST(PatternStep, WrittenTextIsThePatternsAsWritten) {
    // `written_text` joins the patterns with " | ", so an empty first pattern leaves a leading " |
    // a"; `written` returns the list itself.
    const struct {
        std::vector<std::string> patterns;
        std::string written;
    } cases[] = {
        {{"\\d{3}-[A-Z]{2}"}, "\\d{3}-[A-Z]{2}"},
        {{"[a-z]+", "\\d+"}, "[a-z]+ | \\d+"},
        {{"\\i\\c*"}, "\\i\\c*"},
        {{"", "a"}, " | a"},
    };
    for (const auto& c : cases) {
        const PatternStep step = step_of(c.patterns);
        EXPECT_EQ(step.written_text(), c.written);
        // The list must come back in the given order.
        EXPECT_TRUE(std::ranges::equal(step.written(), c.patterns));
    }
}

// Each case gives a step's patterns, a text, and whether the anchored step matches the whole text.
TEST(PatternStep, Matching) {
    struct Case {
        std::vector<std::string> patterns;
        std::string_view value;
        bool expected;
    };
    // Some results follow from XSD's literals. `&&` is three literal characters, so `[a-c&&b]`
    // matches "a". `[+-\-]` is the range from `+` to `-`, so it holds ",". `(a*)*b` matches "b"
    // through an empty iteration.
    const Case cases[] = {
        {{"[0-9]{3}"}, "123", true},
        {{"[0-9]{3}"}, "1234", false},
        {{"a", "b"}, "b", true},
        {{"a", "b"}, "ab", false},
        {{"a|b"}, "a", true},
        {{"abc"}, "abc\n", false},
        {{"abc"}, "xabc", false},
        {{"a$"}, "a$", true},
        {{"a$"}, "a", false},
        {{"^a"}, "^a", true},
        {{"a{2,}"}, "a", false},
        {{"a{2,}"}, "aaaaa", true},
        {{"a{0,3}"}, "", true},
        {{"a{0,3}"}, "aaa", true},
        {{"a{0,3}"}, "aaaa", false},
        {{"a{0}b"}, "b", true},
        {{"[a-z-[aeiou]]"}, "b", true},
        {{"[a-z-[aeiou]]"}, "a", false},
        {{"[a-z-[^aeiou]]"}, "a", true},
        {{"[a-z-[^aeiou]]"}, "b", false},
        {{"[^a-z-[0-9]]"}, "A", true},
        {{"[^a-z-[0-9]]"}, "5", false},
        {{"[^a-z-[0-9]]"}, "b", false},
        {{"[^a-z-[^0-9]]"}, "5", true},
        {{"[^a-z-[^0-9]]"}, "b", false},
        {{"[^a-z-[^0-9]]"}, "A", false},
        {{"[a\\D]"}, "a", true},
        {{"[a\\D]"}, "b", true},
        {{"[a\\D]"}, "5", false},
        {{"[\\s]"}, "\r", true},
        {{"\\s\\S"}, " x", true},
        {{"\\s\\S"}, "  ", false},
        {{"\\p{IsGreek}"}, "\u03b1", true},
        {{"\\P{IsGreek}"}, "\u03b1", false},
        {{"\\P{IsGreek}"}, "a", true},
        {{"\\p{Lu}"}, "A", true},
        {{"\\p{Lu}"}, "a", false},
        {{"\\p{L}"}, "a", true},
        {{"\\p{L}+"}, "\u65e5\u672c\u8a9e", true},
        {{"\\p{Nd}"}, "\u0663", true},
        // `\d` is every decimal digit, `\w` every character but punctuation, separators and
        // "other" characters.
        {{"\\d"}, "\u0663", true},
        {{"\\d+"}, "0\u0be6", true},
        {{"\\d"}, "\u00b2", false},
        {{"\\D"}, "\u0663", false},
        {{"\\w+"}, "a+b", true},
        {{"\\w+"}, "$5", true},
        {{"\\w"}, "_", false},
        {{"[\\w]"}, "\u00b2", true},
        {{"[^\\W]"}, "a", true},
        {{"\\P{L}"}, "1", true},
        {{"[\\P{L}a]"}, "a", true},
        {{"[\\P{L}a]"}, "b", false},
        {{"\\w+"}, "a\u0301\u00e99", true},
        {{"\\w"}, "-", false},
        {{"\\W"}, "-", true},
        {{"."}, "\r", false},
        {{"."}, "\u2028", true},
        {{"[.]"}, ".", true},
        {{"."}, "\n", false},
        {{"."}, "\xf0\x9f\x98\x80", true},
        {{"\\i\\c*"}, "_x-1.\u00b7", true},
        {{"\\i\\c*"}, "1x", false},
        {{"\\I"}, "1", true},
        {{"[\\i-[:]]"}, ":", false},
        {{"[a-c&&b]"}, "b", true},
        {{"[a-c&&b]"}, "a", true},
        {{"[a&-[b]]"}, "&", true},
        {{"[&-[b]]"}, "&", true},
        {{"[!-&-[#]]"}, "\"", true},
        {{"[!-&-[#]]"}, "#", false},
        {{"[^&-[b]]"}, "&", false},
        {{"[a&&b]"}, "&", true},
        {{"[a&&b]"}, "b", true},
        {{"[&&]"}, "&", true},
        {{"[^&&]"}, "&", false},
        {{""}, "", true},
        {{""}, "a", false},
        {{"a|"}, "", true},
        {{"()"}, "", true},
        {{"(a|)+b"}, "aab", true},
        {{"(a*)*b"}, "b", true},
        {{"(a*)*b"}, "aaaa", false},
        {{"[\\-a]+"}, "-a-", true},
        {{"[+-\\-]"}, ",", true},
        {{"[-a]"}, "-", true},
        {{"[a-]"}, "-", true},
        {{"[^-a]"}, "-", false},
        {{"[--]"}, "-", true},
        {{"[a--[b]]"}, "-", true},
        {{"\u00e9+"}, "\u00e9\u00e9", true},
        {{"\\p{IsBasicLatin}*"}, "abc\x7f", true},
        {{"\\p{IsBasicLatin}*"}, "ab\u0080", false},
        {{"\\p{Zs}"}, "\u3000", true},
        {{"\\p{Cn}"}, "\u0378", true},
        {{"\\p{Cn}"}, "a", false},
        {{"\\p{Co}"}, "\ue000", true},
        {{"\\p{Sc}"}, "\u20ac", true},
        {{"\\p{Pd}"}, "-", true},
        {{"\\p{Lt}"}, "\u01c5", true},
        {{"\\p{M}"}, "\u0301", true},
        {{"\\p{C}"}, "\x7f", true},
        {{"\\w"}, "\u200d", false},
        {{"\\w"}, "\u2160", true},
        {{"\\w"}, "\u20ac", true},
        {{"\\w"}, " ", false},
    };
    // Each case compiles its own step, so a refusal in one is reported on its own.
    for (const Case& c : cases) {
        // Failure output shows the first pattern and the text tried.
        EXPECT_EQ(step_of(c.patterns).matches(c.value), c.expected)
            << c.patterns[0] << " on `" << c.value << "`";
    }
    // Bytes that are not UTF-8 match nothing, not even `.`.
    EXPECT_FALSE(step_of({".*"}).matches("a\xff"));
    // `\xff` can never appear in UTF-8, and `\xc3` is a lead byte with no continuation; either
    // makes the whole text fail.
    EXPECT_FALSE(step_of({".*"}).matches("\xc3"));
}

// A refusal by the engine joins the patterns with a bare `|` in `pattern` and quotes the anchored
// source in the message.
TEST(PatternStep, EngineRefusalsNameEveryPattern) {
    // In `^(?:(?:a)|(?:b{3,2}))$` the counted repeat's `}` sits at byte 18, and the position
    // reported is 19, just past it.
    auto result = PatternStep::compile(std::vector<std::string>{"a", "b{3,2}"});
    ASSERT_TRUE(std::holds_alternative<PatternError>(result));
    const PatternError& e = std::get<PatternError>(result);
    EXPECT_EQ(e.pattern, "a|b{3,2}");
    EXPECT_EQ(e.message,
              "repetition range with its minimum above its maximum at byte 19 of "
              "`^(?:(?:a)|(?:b{3,2}))$`");

    // Alone, the same repeat closes at byte 12 of `^(?:(?:a{3,2}))$`, so the message gives 13.
    result = PatternStep::compile(std::vector<std::string>{"a{3,2}"});
    ASSERT_TRUE(std::holds_alternative<PatternError>(result));
    EXPECT_EQ(std::get<PatternError>(result).message,
              "repetition range with its minimum above its maximum at byte 13 of "
              "`^(?:(?:a{3,2}))$`");

    // The size is worked out before building, so this costs no memory.
    result = PatternStep::compile(std::vector<std::string>{"((a{1000}){1000}){1000}"});
    ASSERT_TRUE(std::holds_alternative<PatternError>(result));
    EXPECT_EQ(std::get<PatternError>(result).message,
              "the compiled expression would exceed the limit of 16384 instructions");
    // The product of the two counts does not fit in 32 bits, and the pattern must still be
    // refused.
    result = PatternStep::compile(std::vector<std::string>{"(a{4294967295}){4294967295}"});
    ASSERT_TRUE(std::holds_alternative<PatternError>(result));
    // Counted repeats of nothing cost nothing to build, whatever the count.
    PatternStep empty = step_of({"((){1000000000}){1000000000,}b"});
    EXPECT_TRUE(empty.matches("b"));
    EXPECT_FALSE(empty.matches("bb"));
}

// A text must match every step. Within a step, any alternative will do.
TEST(Patterns, EveryStepMustMatch) {
    std::vector<std::vector<std::string>> steps = {{"[a-z]+", "[0-9]+"}, {".{2,3}"}};
    auto result = Patterns::compile(steps);
    ASSERT_TRUE(std::holds_alternative<Patterns>(result));
    const Patterns& patterns = std::get<Patterns>(result);
    EXPECT_EQ(patterns.steps().size(), 2u);
    // "ab" passes `[a-z]+` and has 2 characters for `.{2,3}`; "123" passes through the digit
    // alternative.
    EXPECT_TRUE(patterns.matches("ab"));
    EXPECT_TRUE(patterns.matches("123"));
    // "a" passes the first step but is too short for the second, so the second step is returned.
    EXPECT_EQ(patterns.first_mismatch("a"), &patterns.steps()[1]);
    // "a1" matches neither alternative of the first step, which is reported before the second is
    // reached.
    EXPECT_EQ(patterns.first_mismatch("a1"), &patterns.steps()[0]);
    EXPECT_EQ(patterns.first_mismatch("a1")->source(), "^(?:(?:[a-z]+)|(?:[0-9]+))$");

    // With no steps, every text matches.
    auto empty = Patterns::compile({});
    ASSERT_TRUE(std::holds_alternative<Patterns>(empty));
    EXPECT_TRUE(std::get<Patterns>(empty).matches("anything"));

    // With two broken steps appended, the error reported is the first one's, carrying its pattern
    // as written.
    steps.push_back({"(x"});
    steps.push_back({"\\q"});
    result = Patterns::compile(steps);
    ASSERT_TRUE(std::holds_alternative<PatternError>(result));
    // `PatternError` compares both the pattern and the message.
    EXPECT_EQ(std::get<PatternError>(result),
              (PatternError{"(x", "unterminated `(` at offset 2"}));
}

// The extended set keeps the base's steps in front, in order, followed by the new ones.
TEST(Patterns, ExtendKeepsTheBaseStepsFirst) {
    const std::vector<std::vector<std::string>> base_steps = {{"[a-z]+"}};
    const Patterns base = std::get<Patterns>(Patterns::compile(base_steps));
    const std::vector<std::vector<std::string>> more = {{".{2}"}, {"a.*"}};
    auto result = Patterns::extend(base, more);
    ASSERT_TRUE(std::holds_alternative<Patterns>(result));
    const Patterns& extended = std::get<Patterns>(result);
    ASSERT_EQ(extended.steps().size(), 3u);
    EXPECT_EQ(extended.steps()[0].source(), base.steps()[0].source());
    EXPECT_TRUE(extended.matches("ab"));
    // "a1" fails the base step, which comes first, so it is reported first.
    EXPECT_EQ(extended.first_mismatch("a1"), &extended.steps()[0]);
    // "ba" passes `[a-z]+` and `.{2}` but not `a.*`, the third step.
    EXPECT_EQ(extended.first_mismatch("ba"), &extended.steps()[2]);
    const std::vector<std::vector<std::string>> broken = {{"(x"}};
    // A broken extension gives an error, not a partial set.
    EXPECT_TRUE(std::holds_alternative<PatternError>(Patterns::extend(base, broken)));
}

// Engine syntax knows only `(?:...)` groups and its own escapes; each message names the byte and
// quotes the expression.
TEST(Engine, Refusals) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(a", "only groups of the form `(?:...)` are known at byte 0 of `(a`"},
        {"(?:a", "unclosed group `(?:` at byte 4 of `(?:a`"},
        {"a)", "unmatched `)` at byte 1 of `a)`"},
        {"*", "repetition without an operand at byte 0 of `*`"},
        {"a**", "repetition without an operand at byte 2 of `a**`"},
        {"^*", "repetition without an operand at byte 1 of `^*`"},
        {"a{", "malformed repetition at byte 2 of `a{`"},
        {"a{,}", "malformed repetition at byte 3 of `a{,}`"},
        {"[a", "unclosed class `[` at byte 2 of `[a`"},
        {"[]", "empty class at byte 2 of `[]`"},
        {"[a&&]", "empty operand of `&&` at byte 5 of `[a&&]`"},
        {"[z-a]", "class range out of order at byte 4 of `[z-a]`"},
        {"[a-\\w]", "a class range must end in a character at byte 5 of `[a-\\w]`"},
        {"\\q", "unknown escape `\\q` at byte 1 of `\\q`"},
        {"\\u{110000}", "`\\u{...}` beyond U+10FFFF at byte 10 of `\\u{110000}`"},
        {"\\u{}", "malformed `\\u{...}` escape at byte 3 of `\\u{}`"},
        {"\\p{Greek}", "unknown Unicode property `Greek` at byte 2 of `\\p{Greek}`"},
        {"a\\", "expression ends with `\\` at byte 2 of `a\\`"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(engine_error(text), expected) << text;

    // A nesting limit of 3 admits three groups.
    Limits limits;
    limits.nesting = 3;
    EXPECT_EQ(engine_error("(?:(?:(?:a)))", limits), "");
    // The fourth `(?:` opens at byte 9 (0, 3, 6, 9), which is where the refusal points.
    EXPECT_EQ(engine_error("(?:(?:(?:(?:a))))", limits),
              "groups and classes nest deeper than 3 at byte 9 of `(?:(?:(?:(?:a))))`");
    // A class counts as a level too: the inner `[` at byte 8 is the fourth level.
    EXPECT_EQ(engine_error("(?:(?:[a[b]])))", limits),
              "groups and classes nest deeper than 3 at byte 8 of `(?:(?:[a[b]])))`");
    limits = Limits{};
    // The size limit is in bytes of the compiled expression: ten copies fit in 1000 bytes, a
    // hundred do not.
    limits.size = 1000;
    EXPECT_EQ(engine_error("a{10}", limits), "");
    EXPECT_EQ(engine_error("a{100}", limits),
              "the compiled expression would exceed the size limit of 1000 bytes");
}

// Both inputs are far deeper than any stack would allow for one call per level.
TEST(Engine, DeepNestingIsRefusedWithoutRecursion) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "(?:";
    // The 251st `(?:` opens at 250 × 3 = byte 750.
    EXPECT_TRUE(
        engine_error(deep).starts_with("groups and classes nest deeper than 250 at byte 750"));
    // Each `[` is one byte, so the 251st opens at byte 250.
    EXPECT_TRUE(engine_error(std::string(100000, '[')).starts_with(
        "groups and classes nest deeper than 250 at byte 250"));
}

TEST(Engine, LinearOnHostilePatterns) {
    // Backtracking engines take exponential time here; this one reads each character once.
    std::string text(100000, 'a');
    // `([a-z]+)*` over 100000 letters with no digit after them is the case where backtracking
    // explodes.
    PatternStep step = step_of({"([a-z]+)*[0-9]"});
    EXPECT_FALSE(step.matches(text));
    // Turning the last character into a digit makes the same text match.
    text.back() = '7';
    EXPECT_TRUE(step.matches(text));
    PatternStep nested = step_of({"(a|aa)*(a|b)*c?(a*)*"});
    EXPECT_TRUE(nested.matches(std::string(100000, 'a')));
    EXPECT_FALSE(nested.matches(std::string(100000, 'a') + "cc"));
}

// Text of `length` characters a and b in an order no DFA cache keeps up with.
std::string scrambled(std::size_t length) {
    // A fixed seed makes the text the same on every run.
    std::string text;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Bit 16 of each linear congruential state picks between a and b.
        text += (state >> 16) & 1 ? 'a' : 'b';
    }
    return text;
}

// Patterns that could cost too much per character are refused at compile time. Those that are
// accepted can be stopped through an interrupt poll while they run.
TEST(Engine, HostilePatternsAreBoundedAndInterruptible) {
    // Every counted position may be live at every character, so a character costs up to the
    // whole program: its instruction limit caps the price of a character.
    for (const char* pattern : {"[ab]*a[ab]{200000}", "[ab]*a[ab]{16379}", ".{0,8191}"}) {
        auto refused = PatternStep::compile(std::vector<std::string>{pattern});
        ASSERT_TRUE(std::holds_alternative<PatternError>(refused)) << pattern;
        EXPECT_EQ(std::get<PatternError>(refused).message,
                  "the compiled expression would exceed the limit of 16384 instructions");
    }
    // What stays within it: counts into the thousands, and the largest pattern of
    // published schemas. Classes take memory, not steps: a large one is no reason to refuse.
    for (const char* pattern : {"[ab]*a[ab]{16378}", ".{0,8190}"}) {
        EXPECT_TRUE(std::holds_alternative<PatternStep>(PatternStep::compile(std::vector<std::string>{pattern})))
            << pattern;
    }
    // Inside the raw string, `\\` is the XSD escape for a backslash, so each field of the text
    // begins with one literal backslash.
    EXPECT_TRUE(step_of({R"(\\.*,\\s*,\\S*,\\i*,\\I?,\\c+,\\C+,\\d{0,3},\\D{1,1000},\\w*,\\W+)"})
                    .matches(R"(\x,\ss,\S,\ii,\I,\cc,\C,\ddd,\DD,\w,\WW)"));

    // The simulation counts each character at the states it holds: here some 50 of the counted
    // positions, so a text of 20,000 characters is worth more than 10 polls...
    const PatternStep counted = step_of({"[ab]*a[ab]{100}"});
    const std::string text = scrambled(20000);
    {
        // `CountingPoll` counts how often it is asked, and `interrupt::Scope` puts it in force
        // until the block ends.
        CountingPoll poll;
        velmor::interrupt::Scope scope(poll);
        EXPECT_TRUE(counted.matches(text + "a" + scrambled(100)));
        // At least 40 counted states per character over 20000 characters must add up to this many
        // units, worth at least this many polls.
        EXPECT_GE(poll.asked, 20000u * 40 / velmor::interrupt::kUnitsPerPoll);
    }
    // ...and a poll that says stop ends the match at its first question, with no match.
    CountingPoll stopping(1);
    velmor::interrupt::Scope scope(stopping);
    EXPECT_FALSE(counted.matches(text + "a" + scrambled(100)));
    // Exactly one question was asked: the match ends there.
    EXPECT_EQ(stopping.asked, 1u);
    // A later match under the same stopping scope also fails without asking again, even for a
    // pattern that would match.
    EXPECT_FALSE(step_of({"a*"}).matches(std::string(1'000'000, 'a')));
    EXPECT_EQ(stopping.asked, 1u);
}

// Both classes are large and built in an order that punishes insertion into a sorted set, so
// building them must not cost the whole set per member.
TEST(Engine, LargeClassesInAnyOrderBuildInLogLinearTime) {
    // Members in descending order, each apart from the last: every one lands before all the
    // others, which a sorted insertion pays for with the whole set each time.
    std::string descending = "[";
    // 200000 members from 0x4E00 + 400000 down to 0x4E02, every second code point, each added
    // before all the others.
    for (std::uint32_t cp = 0x4E00 + 2 * 200000; cp > 0x4E00; cp -= 2) {
        append_utf8(descending, cp);
    }
    descending += "]";
    PatternStep step = step_of({descending});
    std::string member, other;
    // 0x4E00 + 2000 is a member, and the odd code point just after it falls in a gap.
    append_utf8(member, 0x4E00 + 2 * 1000);
    append_utf8(other, 0x4E00 + 2 * 1000 + 1);
    EXPECT_TRUE(step.matches(member));
    EXPECT_FALSE(step.matches(other));

    // A property between single members: merging the property into a set that grows with the
    // members costs the whole set each time.
    std::string mixed = "[";
    // `\p{Lu}` before every one of 100000 members, so a property is merged repeatedly into a
    // growing set.
    for (std::uint32_t cp = 0x4E00; cp < 0x4E00 + 2 * 100000; cp += 2) {
        mixed += "\\p{Lu}";
        append_utf8(mixed, cp);
    }
    mixed += "]";
    step = step_of({mixed});
    EXPECT_TRUE(step.matches(member));
    EXPECT_TRUE(step.matches("A"));
    EXPECT_FALSE(step.matches(other));
    // Lowercase letters are not in `\p{Lu}`, and `a` is not a member either.
    EXPECT_FALSE(step.matches("a"));
}

namespace {

// The reference semantics: the set of end positions reachable from a set of start positions,
// computed straight from the syntax tree. Slow, exact, and independent of the program.
std::set<std::size_t> reference(const Ast& ast, std::uint32_t index,
                                const std::vector<std::uint32_t>& text,
                                const std::set<std::size_t>& starts) {
    // Maps a set of start positions through one tree node to the set of end positions it can
    // reach.
    const Node& node = ast.nodes[index];
    std::set<std::size_t> out;
    switch (node.kind) {
        // An empty node consumes nothing.
        case NodeKind::Empty: return starts;
        // Each start advances by one where the code point there is in the class; a start at the
        // text's end gets no further.
        case NodeKind::Class:
            for (std::size_t p : starts) {
                if (p < text.size() && ast.classes[node.class_id].contains(text[p])) {
                    out.insert(p + 1);
                }
            }
            return out;
        // `^` keeps only position 0, wherever it stands in the expression.
        case NodeKind::Begin:
            if (starts.count(0)) out.insert(0);
            return out;
        // `$` keeps only the end of the text.
        case NodeKind::End:
            if (starts.count(text.size())) out.insert(text.size());
            return out;
        // Children run in order, each starting from where the previous one can end.
        case NodeKind::Concat: {
            std::set<std::size_t> current = starts;
            for (std::uint32_t c : node.children) current = reference(ast, c, text, current);
            return current;
        }
        // Alternatives all start from the same positions, and their ends are merged.
        case NodeKind::Alternate:
            for (std::uint32_t c : node.children) {
                auto part = reference(ast, c, text, starts);
                out.insert(part.begin(), part.end());
            }
            return out;
        case NodeKind::Repeat: {
            std::set<std::size_t> current = starts;
            // With a minimum of 0, not repeating at all is an end too.
            if (node.min == 0) out = starts;
            // Past min + length + 1 rounds nothing new can be reached.
            std::uint32_t rounds = std::min<std::uint32_t>(node.max, text.size() + node.min + 1);
            for (std::uint32_t i = 1; i <= rounds; ++i) {
                current = reference(ast, node.children[0], text, current);
                // Ends count only once the minimum number of rounds is done.
                if (i >= node.min) {
                    std::size_t before = out.size();
                    out.insert(current.begin(), current.end());
                    // Past the minimum, a round that adds no new end position stops the loop.
                    if (out.size() == before && i > node.min) break;
                }
            }
            return out;
        }
    }
    // Reached only for a kind the switch does not list.
    return out;
}

// `^` and `$` are literals in XSD; the test may turn them into anchors after translation.
std::string random_pattern(std::mt19937& rng, int depth) {
    static const char* atoms[] = {"a",         "b",   "c", ".", "[ab]", "[^a]", "\\d", "1",
                                  "[a-c-[b]]", "\\w", "^", "$"};
    static const char* quantifiers[] = {"", "", "", "*", "+", "?", "{2}", "{0,2}", "{1,}"};
    std::string out;
    // Up to three items per level.
    int length = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < length; ++i) {
        // Below depth 3, one item in four becomes a group, and half of the groups get a second
        // alternative.
        if (depth < 3 && rng() % 4 == 0) {
            out += "(" + random_pattern(rng, depth + 1);
            if (rng() % 2) out += "|" + random_pattern(rng, depth + 1);
            out += ")";
        } else {
            out += atoms[rng() % std::size(atoms)];
        }
        // Three of the nine quantifiers are empty, so a third of items stand unrepeated.
        out += quantifiers[rng() % std::size(quantifiers)];
    }
    return out;
}

}  // namespace

TEST(Engine, AgreesWithReferenceOnSmallInputs) {
    // A fixed seed makes failures reproducible.
    std::mt19937 rng(20261214);
    // `$` is in the alphabet so that the literal `$` of even rounds can be matched.
    const char alphabet[] = {'a', 'b', 'c', '1', '$'};
    Limits simulated;
    simulated.cache = 1;  // no room for DFA states: the automaton is simulated
    Limits thrashing;
    thrashing.cache = 16 * (16 * 4 + 96);  // room for a few states only: the cache resets often
    // Each round builds one random pattern and tries 30 random texts on it.
    for (int round = 0; round < 600; ++round) {
        std::string pattern = random_pattern(rng, 0);
        auto translation = translate(pattern);
        // Every generated pattern is valid XSD, so the translation must succeed.
        ASSERT_TRUE(std::holds_alternative<std::string>(translation)) << pattern;
        std::string body = std::get<std::string>(translation);
        // Every other round the escaped `^` and `$` become the engine's anchors, placed
        // anywhere in the expression.
        for (std::string_view anchor : {"\\^", "\\$"}) {
            std::size_t at;
            while (round % 2 && (at = body.find(anchor)) != std::string::npos) body.erase(at, 1);
        }
        // The source is anchored like a step's, so a match means the whole text.
        std::string source = "^(?:" + body + ")$";
        // The test parses the source itself to obtain the tree that the reference walks.
        auto ast = parse(source, 250);
        if (std::holds_alternative<std::string>(ast)) continue;  // a repeated anchor
        // The same source is compiled under three cache sizes; all three must agree with the
        // reference.
        Regex lazy = std::get<Regex>(Regex::compile(source));
        Regex slow = std::get<Regex>(Regex::compile(source, simulated));
        Regex small = std::get<Regex>(Regex::compile(source, thrashing));
        for (int t = 0; t < 30; ++t) {
            std::string text;
            int length = std::uniform_int_distribution<int>(0, 6)(rng);
            for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
            // The texts are ASCII, so each byte is one code point.
            std::vector<std::uint32_t> cps(text.begin(), text.end());
            const Ast& tree = std::get<Ast>(ast);
            // The text matches when, starting from position 0, the root can reach the text's
            // length.
            bool expected = reference(tree, tree.root, cps, {0}).count(cps.size()) > 0;
            EXPECT_EQ(lazy.matches(text), expected) << source << " on `" << text << "`";
            EXPECT_EQ(slow.matches(text), expected) << source << " on `" << text << "`";
            EXPECT_EQ(small.matches(text), expected) << source << " on `" << text << "`";
        }
    }
}

// Sixteen threads share one step; any wrong answer from any thread is counted.
TEST(Engine, SharedAcrossThreads) {
    PatternStep step = step_of({"[A-Z]{2}[0-9]{4}", "\\p{L}+"});
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 16; ++t) {  // more threads than the pool keeps scratch spaces
        threads.emplace_back([&step, &wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                // Good texts alternate between the two alternatives: `AB1234` fits the first,
                // `été` the second.
                bool good = step.matches(i % 2 ? "AB1234" : "\u00e9t\u00e9");
                // "AB123" is one digit short for the first alternative and has digits the second
                // rejects; "a1" fails both.
                bool bad = step.matches(t % 2 ? "AB123" : "a1");
                if (!good || bad) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The 30 two-letter categories must cover the code space with no overlap.
TEST(Unicode, CategoriesPartitionTheCodeSpace) {
    const char* categories[] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl",
                                "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc",
                                "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
    RangeSet all;
    std::uint64_t total = 0;
    for (const char* name : categories) {
        const RangeSet* set = general_category(name);
        ASSERT_NE(set, nullptr) << name;
        // Summing range lengths counts a code point twice if two categories share it.
        for (CodeRange r : set->ranges()) total += r.last - r.first + 1;
        all.add(*set);
        // Each group is exactly the union of its own categories.
        RangeSet group;
        for (const char* other : categories) {
            // A group is every category whose name starts with the same letter.
            if (other[0] == name[0]) group.add(*general_category(other));
        }
        // Each one-letter category must equal the union of its two-letter members.
        EXPECT_EQ(group, *general_category(std::string(1, name[0]))) << name;
    }
    // The sum equals the size of the code space and the union is all of it; together these leave
    // no room for overlap.
    EXPECT_EQ(total, std::uint64_t{kMaxCodePoint} + 1);
    EXPECT_EQ(all, RangeSet::of(0, kMaxCodePoint));
    EXPECT_EQ(general_category("Lu")->contains('A'), true);
    // Names are case-sensitive, and `LC` is not provided.
    EXPECT_EQ(general_category("lu"), nullptr);
    EXPECT_EQ(general_category("LC"), nullptr);
}

TEST(RangeSet, Algebra) {
    RangeSet set;
    set.add(10, 20);
    set.add(30, 40);
    // 21 follows 20 directly, so the ranges merge into 10-25.
    set.add(21, 25);  // touches 10-20
    set.add(5, 5);
    // Filling 26-29 joins 10-25 and 30-40 into 10-40.
    set.add(26, 29);  // bridges the gap
    EXPECT_EQ(set, RangeSet::of(std::vector<CodeRange>{{5, 5}, {10, 40}}));
    // The complement runs up to `kMaxCodePoint`.
    EXPECT_EQ(set.complement(),
              RangeSet::of(std::vector<CodeRange>{{0, 4}, {6, 9}, {41, kMaxCodePoint}}));
    EXPECT_EQ(set.complement().complement(), set);
    EXPECT_EQ(set.intersect(RangeSet::of(0, 12)),
              RangeSet::of(std::vector<CodeRange>{{5, 5}, {10, 12}}));
    RangeSet other = RangeSet::of(std::vector<CodeRange>{{0, 6}, {41, 50}});
    // 0-6 swallows 5 and 41-50 extends 10-40 to 10-50.
    set.add(other);
    EXPECT_EQ(set, RangeSet::of(std::vector<CodeRange>{{0, 6}, {10, 50}}));
    EXPECT_TRUE(set.contains(50));
    EXPECT_FALSE(set.contains(7));
    // The complement of the empty set is every code point.
    EXPECT_TRUE(RangeSet().complement().contains(kMaxCodePoint));

    // Ranges in any order, overlapping, touching or reversed (empty).
    std::vector<CodeRange> unsorted = {{30, 40}, {5, 5}, {21, 29}, {10, 20}, {35, 36}, {9, 3}};
    // `of` sorts, merges overlapping and touching ranges, and drops the reversed {9, 3}.
    RangeSet built = RangeSet::of(unsorted);
    std::vector<CodeRange> expected = {{5, 5}, {10, 40}};
    EXPECT_EQ(std::vector<CodeRange>(built.ranges().begin(), built.ranges().end()), expected);
}

TEST(Engine, ClassMembersInAnyOrder) {
    // Enough members, in random order and mixed with nested classes and a property, that they
    // are gathered and merged in several batches.
    std::mt19937 rng(7);
    const RangeSet& upper = *general_category("Lu");
    // One flag per code point below 0x1000, set wherever a generated range covers it.
    std::vector<bool> expected(0x1000, false);
    std::string text = "[";
    for (int i = 0; i < 600; ++i) {
        // Ranges start between 0x100 and 0xEFF and span up to three code points, so they stay
        // below 0x1000.
        std::uint32_t first = 0x100 + rng() % 0xE00;
        std::uint32_t last = first + rng() % 3;
        for (std::uint32_t c = first; c <= last; ++c) expected[c] = true;
        std::string range;
        append_utf8(range, first);
        range += "-";
        append_utf8(range, last);
        // Every seventh range sits in its own nested class.
        text += i % 7 == 0 ? "[" + range + "]" : range;
        // `\p{Lu}` is mixed in every 50 members, so every uppercase letter in the range also
        // matches.
        if (i % 50 == 0) text += "\\p{Lu}";
    }
    text += "]";
    Regex regex = std::get<Regex>(Regex::compile(text));
    // Every code point from 0x100 to 0xFFF is tried, inside and outside the class alike.
    for (std::uint32_t c = 0x100; c < expected.size(); ++c) {
        std::string one;
        append_utf8(one, c);
        EXPECT_EQ(regex.matches(one), expected[c] || upper.contains(c)) << c;
    }
}
