// A document cut short, as each decode into a form of its own reports it: alike.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/diagnostics.hpp"
#include "model_fixture.hpp"

namespace velmor::testing {

// What `decode` (a decode of a whole document: the schema set, the text and its uri) makes of a
// document cut short inside its second start tag: no root, and the run's diagnostics with the
// truncation last (the undeclared root is reported too), at the line it stops on.
template <class Decode>
void expect_truncation_reported(Decode decode) {
    const auto set = std::make_shared<const model::Schemas>(model::fixture::builtin_set());
    const auto decoding = decode(set, "<r>\n<x>", "doc.xml");
    EXPECT_FALSE(decoding.root);
    ASSERT_FALSE(decoding.diagnostics.items.empty());
    const diagnostics::Diagnostic& last = decoding.diagnostics.items.back();
    EXPECT_EQ(last.code, diagnostics::DiagCode::XSD1001);
    EXPECT_EQ(last.spans.at(0).uri, "doc.xml");
    EXPECT_EQ(last.spans.at(0).line, 2u);
}

}  // namespace velmor::testing
