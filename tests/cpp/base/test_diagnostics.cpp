/*
 * Tests the diagnostics module. It checks how one Diagnostic renders its head, spans and help, and
 * how codes and severities convert to and from text. It checks that Span equality tells an empty
 * label from none. It also checks how a Diagnostics list keeps at most its limit, counts what it
 * drops and, on close, adds one summary saying how many were not kept. The table test pushes
 * warnings before errors against several limits, checking the kept messages and the error count.
 * The append test checks that merging moves both items and counts out of the other list.
 */
#include <gtest/gtest.h>

#include "base/diagnostics.hpp"

using namespace velmor::diagnostics;

TEST(Diagnostic, RendersHeadSpansAndHelp) {
    Diagnostic d = Diagnostic::error(DiagCode::XSD1201, "unknown type `{urn:x}t`")
                       .at(Span{"a.xsd", 12, std::nullopt})
                       .at(Span::labelled("b.xsd", 0, "one candidate"))
                       .with_help("first help")
                       .with_help("declare the type");
    EXPECT_EQ(d.render(),
              "error[XSD1201]: unknown type `{urn:x}t`\n"
              "  --> a.xsd:12\n"
              "  --> b.xsd (one candidate)\n"
              "  help: declare the type");
}

TEST(Diagnostic, RendersWithoutSpansOrHelp) {
    Diagnostic d = Diagnostic::error(DiagCode::XSD1003, "m");
    EXPECT_EQ(d.render(), "error[XSD1003]: m");
    d.severity = Severity::Warning;
    EXPECT_EQ(d.with_help("h").render(), "warning[XSD1003]: m\n  help: h");
    d.severity = Severity::Note;
    EXPECT_EQ(d.render(), "note[XSD1003]: m");
}

TEST(Diagnostic, BuildersOnAnLvalueLeaveItUnchanged) {
    const Diagnostic d = Diagnostic::error(DiagCode::XSD1001, "m");
    Diagnostic e = d.at(Span{"u", 1, std::nullopt}).with_help("h");
    EXPECT_TRUE(d.spans.empty());
    EXPECT_FALSE(d.help.has_value());
    EXPECT_EQ(e.spans.size(), 1u);
}

// Index order is not code order: index 5 is XSD1009 while index 6 is XSD1005.
TEST(DiagCode, OrderIsNotNumeric) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "XSD1001"}, {3, "XSD1004"}, {4, "XSD1008"}, {5, "XSD1009"}, {6, "XSD1005"},
        {8, "XSD1007"}, {9, "XSD1101"}, {13, "XSD1201"}, {16, "XSD1301"}, {25, "XSD1310"},
        {26, "XSD2001"}, {43, "XSD2018"},
    };
    for (auto [value, text] : cases) {
        auto code = code_from_index(value);
        ASSERT_TRUE(code.has_value()) << int(value);
        EXPECT_EQ(code_text(*code), text);
        EXPECT_EQ(code_from_text(text), code);
    }
    EXPECT_FALSE(code_from_index(44).has_value());
    // Refused texts cover an unknown number, lowercase, too many digits, too few digits and the
    // empty string.
    for (const char* bad : {"XSD1000", "xsd1001", "XSD10010", "XSD100", ""}) {
        EXPECT_FALSE(code_from_text(bad).has_value()) << bad;
    }
    for (std::uint8_t i = 0; i < kDiagCodeCount; ++i) {
        // Every code's text is seven characters long and maps back to the same index.
        EXPECT_EQ(code_text(*code_from_index(i)).size(), 7u);
        EXPECT_EQ(code_from_text(code_text(*code_from_index(i))), code_from_index(i));
    }
}

TEST(Severity, TextsRoundTrip) {
    EXPECT_EQ(severity_from_text("warning"), Severity::Warning);
    EXPECT_EQ(severity_text(Severity::Note), "note");
    // Severity texts are case-sensitive, so `Error` is refused.
    EXPECT_FALSE(severity_from_text("Error").has_value());
}

TEST(Span, EqualityComparesLabelPresence) {
    EXPECT_EQ((Span{"u", 1, std::nullopt}), (Span{"u", 1, std::nullopt}));
    // An empty label is not equal to no label.
    EXPECT_NE((Span{"u", 1, std::nullopt}), (Span{"u", 1, std::string()}));
    EXPECT_NE((Span{"u", 1, std::nullopt}), (Span{"u", 2, std::nullopt}));
}

TEST(Diagnostics, JoinsWithSingleNewlines) {
    Diagnostics list;
    EXPECT_EQ(list.render(), "");
    list.push(Diagnostic::error(DiagCode::XSD1001, "a"));
    Diagnostic warning = Diagnostic::error(DiagCode::XSD1104, "b").at(Span{"s.xsd", 3, std::nullopt});
    warning.severity = Severity::Warning;
    list.push(warning);
    list.push(Diagnostic::error(DiagCode::XSD2001, "c"));
    EXPECT_EQ(list.render(),
              "error[XSD1001]: a\nwarning[XSD1104]: b\n  --> s.xsd:3\nerror[XSD2001]: c");
    // Only the two errors count; the warning does not.
    EXPECT_EQ(list.error_count(), 2u);
}

namespace {

// The k-th problem is on line k of s.xsd and its message is "p" and k.
Diagnostic problem(std::uint32_t line, Severity severity) {
    Diagnostic d = Diagnostic::error(DiagCode::XSD1003, "p" + std::to_string(line)).at(Span::unlabelled("s.xsd", line));
    d.severity = severity;
    return d;
}

// The exact text of the summary that `close` adds.
std::string more(std::uint64_t count, std::size_t limit) {
    return std::to_string(count) + " more problems were found and not kept; a build keeps " + std::to_string(limit) +
           " diagnostics";
}

std::vector<std::string> messages(const Diagnostics& list) {
    std::vector<std::string> out;
    for (const Diagnostic& d : list.items) out.push_back(d.message);
    return out;
}

}  // namespace

TEST(Diagnostics, PastTheLimitTheyAreCountedNotKept) {
    struct Row {
        std::uint32_t warnings;  // pushed first
        std::uint32_t errors;
        std::size_t limit;
        std::vector<std::string> kept;
    };
    // In the first row, three errors are kept and 99,997 are counted. In the `{2, 2, 2}` row, the
    // warnings p1 and p2 come before the errors p3 and p4. p3 displaces p2, so p2 and p4 are
    // counted and the summary says 2.
    for (const Row& row : std::vector<Row>{
             {0, 100'000, 3, {"p1", "p2", "p3", more(99'997, 3)}},
             {0, 4, 3, {"p1", "p2", "p3", "p4"}},  // one past the limit is kept whole
             {0, 3, 3, {"p1", "p2", "p3"}},
             {0, 0, 3, {}},
             // The first error takes the place of the last warning, which is counted instead.
             {2, 2, 1, {"p3", more(3, 1)}},
             {2, 2, 2, {"p1", "p3", more(2, 2)}},
             {5, 0, 2, {"p1", "p2", more(3, 2)}},
         }) {
        Diagnostics list;
        list.limit = row.limit;
        std::uint32_t line = 0;
        for (std::uint32_t k = 0; k < row.warnings; ++k) list.push(problem(++line, Severity::Warning));
        for (std::uint32_t k = 0; k < row.errors; ++k) list.push(problem(++line, Severity::Error));
        // Past the limit nothing more is stored: the list never grew beyond it.
        EXPECT_LE(list.items.capacity(), 2 * row.limit) << row.errors;
        EXPECT_EQ(list.error_count(), row.errors);
        list.close("a build");
        // A second close must not add a second summary.
        list.close("a build");  // once only
        EXPECT_EQ(messages(list), row.kept) << row.warnings << " " << row.errors;
        // Counted or kept, every error still counts once.
        EXPECT_EQ(list.error_count(), row.errors) << row.errors;
        // These checks run only for rows where a summary was added.
        if (row.kept.size() > row.limit && row.warnings + row.errors > row.kept.size()) {
            const Diagnostic& count = list.items.back();
            EXPECT_EQ(count.is_error(), row.errors != 0);
            // The summary points at the line of the last problem pushed, so it is an error
            // whenever any error was pushed.
            EXPECT_EQ(count.spans.at(0).line, line);  // where the last was found
            EXPECT_EQ(count.help, "this is where the last of them was found; raise `max_diagnostics` to keep more");
        }
    }
}

TEST(Diagnostics, AppendingKeepsTheLimitAndTheCountOfTheOther) {
    Diagnostics list;
    list.limit = 3;
    list.push(problem(1, Severity::Error));
    Diagnostics other;
    other.limit = 3;
    for (std::uint32_t line = 2; line <= 6; ++line) other.push(problem(line, Severity::Error));
    list.append(std::move(other));
    // Appending leaves `other` with no items and no errors.
    EXPECT_TRUE(other.items.empty());
    EXPECT_EQ(other.error_count(), 0u);
    list.close("a build");
    EXPECT_EQ(messages(list), (std::vector<std::string>{"p1", "p2", "p3", more(3, 3)}));
    EXPECT_EQ(list.error_count(), 6u);
    EXPECT_EQ(list.items.back().spans.at(0).line, 6u);
}
