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
    for (const char* bad : {"XSD1000", "xsd1001", "XSD10010", "XSD100", ""}) {
        EXPECT_FALSE(code_from_text(bad).has_value()) << bad;
    }
    for (std::uint8_t i = 0; i < kDiagCodeCount; ++i) {
        EXPECT_EQ(code_text(*code_from_index(i)).size(), 7u);
        EXPECT_EQ(code_from_text(code_text(*code_from_index(i))), code_from_index(i));
    }
}

TEST(Severity, TextsRoundTrip) {
    EXPECT_EQ(severity_from_text("warning"), Severity::Warning);
    EXPECT_EQ(severity_text(Severity::Note), "note");
    EXPECT_FALSE(severity_from_text("Error").has_value());
}

TEST(Span, EqualityComparesLabelPresence) {
    EXPECT_EQ((Span{"u", 1, std::nullopt}), (Span{"u", 1, std::nullopt}));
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
    EXPECT_EQ(list.error_count(), 2u);
}
