#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "load/depth_scan.hpp"
#include "base/line_index.hpp"

using velmor::load::LineIndex;
using velmor::load::scan_depth;

TEST(DepthScan, Table) {
    struct Case {
        const char* text;
        std::uint64_t depth;
    };
    const Case cases[] = {
        {"", 0},
        {"no markup", 0},
        {"<a><b><c/></b></a>", 3},
        {"<a/><b/><c/>", 1},                        // empty tags reach a level, keep the depth
        {"<a x='>' y=\"/>\"><b/></a>", 2},          // '>' in a quoted value does not end the tag
        {"<a><!--<b><c>--><![CDATA[<b><c>]]><?p <b><c>?></a>", 1},
        {"<!DOCTYPE r [<!ENTITY e \"<a><b/></a>\">]>", 2},  // literals count before any element
        {"<!DOCTYPE r [<!ENTITY e \"<a><b/></a>\">]><r/>", 3},
        {"<!DOCTYPE r [<!-- it's --><!ENTITY e '<x>'>]><r/>", 2},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]><a><b/></a>", 2},  // '>' inside the brackets
        {"<!DOCTYPE r [<!ENTITY e '&#60;a&#62;'>]><r/>", 1},  // references are not seen
        {"<a><b><!-- <c><d>", 2},                   // unterminated comment ends the scan
        {"<a><![CDATA[<b>", 1},
        {"<a><?p <b>", 1},
        {"<!DOCTYPE r [<!ENTITY e '<a>", 1},         // the text ends inside the declaration
        {"</a></a><b/>", 1},                         // depth never goes below 0
        {"<a><b", 2},
        {"<a>< b><1><", 1},                          // other '<' are passed over
        {"<\xc3\xa9><_x><:y/></_x></\xc3\xa9>", 3},
        {"<a></a><a><a></a></a>", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_depth(c.text), c.depth) << c.text;
}

TEST(LineIndex, LinesEndAtLineFeedsOnly) {
    struct Case {
        std::string text;
        std::vector<std::uint64_t> starts;
    };
    const Case cases[] = {
        {"", {0}},
        {"a\nb\n", {0, 2, 4}},
        {"a\r\nb\r\nc", {0, 3, 6}},
        {"a\rb\rc", {0}},
    };
    // Line k begins at the k-th start: every offset reads the number of starts at or before it.
    for (const Case& c : cases) {
        const LineIndex index = LineIndex::build(c.text);
        for (std::uint64_t offset = 0; offset <= c.text.size() + 1; ++offset) {
            const auto starts = std::upper_bound(c.starts.begin(), c.starts.end(), offset) - c.starts.begin();
            EXPECT_EQ(index.line(offset), static_cast<std::uint32_t>(starts)) << c.text << " at " << offset;
        }
    }

    // Counts kept per block: lines across block boundaries, and a text of line feeds only.
    const std::string feeds(3 * LineIndex::kBlock + 5, '\n');
    const LineIndex all = LineIndex::build(feeds);
    for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{255}, std::uint64_t{256}, std::uint64_t{257},
                                 std::uint64_t{feeds.size()}, std::uint64_t{feeds.size() + 9}}) {
        EXPECT_EQ(all.line(offset), std::min<std::uint64_t>(offset, feeds.size()) + 1) << offset;
    }
    EXPECT_LT(all.held_bytes(), feeds.size() / 8);

    const LineIndex index = LineIndex::build("ab\ncd\n\nx");
    const std::uint32_t expected[] = {1, 1, 1, 2, 2, 2, 3, 4, 4};
    for (std::uint64_t offset = 0; offset < 9; ++offset) {
        EXPECT_EQ(index.line(offset), expected[offset]) << offset;
    }
}
