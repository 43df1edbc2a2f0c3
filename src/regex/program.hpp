// The pattern engine's compiled form: a Thompson automaton over code points, built from the
// syntax tree. Every consuming step tests one interned class; Split forks without consuming;
// Begin and End hold only at the start and the end of the text. The size of the program is
// worked out, with saturating arithmetic, before a single instruction is built, so a pattern
// such as ((a{1000}){1000}){1000} is refused without growing memory.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "regex/ranges.hpp"
#include "regex/syntax.hpp"

namespace velmor::regex {

enum class Op : std::uint8_t { Match, Class, Split, Begin, End };

struct Inst {
    Op op = Op::Match;
    std::uint32_t arg = 0;   // Class: the class id; Split: the second target
    std::uint32_t next = 0;  // the (first) target
};

struct Program {
    std::vector<Inst> insts;
    std::vector<RangeSet> classes;
    std::uint32_t start = 0;
    std::uint32_t min_length = 0;         // in code points
    std::uint32_t max_length = kUnbounded;  // in code points; kUnbounded when unlimited
};

// The program for `ast`, or the reason it is refused: its instructions would pass
// `instruction_limit`, or its size in bytes `size_limit`.
std::variant<Program, std::string> build_program(Ast ast, std::uint64_t size_limit,
                                                 std::uint64_t instruction_limit);

}  // namespace velmor::regex
