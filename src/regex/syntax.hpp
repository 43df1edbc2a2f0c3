// The pattern engine's parser: the expression text the translator writes becomes a syntax
// tree of code-point classes, concatenations, alternations, counted repeats and the two text
// anchors. The syntax, and nothing more:
//   literal characters (UTF-8); `.` (anything but a line feed); `^` and `$` (start and end of
//   the text); `(?:...)`; `|`; `*`, `+`, `?`, `{n}`, `{n,}`, `{,m}`, `{n,m}` after an atom;
//   escapes: `\` before one of \.+*?()|[]{}^$#&-~ stands for that character, `\n` `\r` `\t`,
//   `\u{hex}`, `\w` `\W`, `\p{Name}` `\P{Name}` (general categories);
//   classes `[...]`, `[^...]` of characters, ranges `a-z`, escapes and nested classes, with
//   `&&` intersecting the operands on both sides; a leading `^` negates the whole class.
// Nodes are stored children first, so a forward walk over `nodes` visits every child before
// its parent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "regex/ranges.hpp"

namespace velmor::regex {

inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

enum class NodeKind : std::uint8_t { Empty, Class, Begin, End, Concat, Alternate, Repeat };

struct Node {
    NodeKind kind = NodeKind::Empty;
    std::uint32_t class_id = 0;             // Class: index into Ast::classes
    std::uint32_t min = 0;                  // Repeat
    std::uint32_t max = 0;                  // Repeat: kUnbounded for no upper bound
    std::vector<std::uint32_t> children;    // Concat, Alternate; Repeat: its one operand
};

struct Ast {
    std::vector<Node> nodes;
    std::vector<RangeSet> classes;  // distinct sets, each stored once
    std::uint32_t root = 0;
};

// The tree, or the reason the text is refused ("... at byte N of `text`"). Groups and classes
// nested deeper than `nest_limit` are refused before anything deeper is read.
std::variant<Ast, std::string> parse(std::string_view text, std::uint32_t nest_limit);

}  // namespace velmor::regex
