#include "regex/program.hpp"

#include <algorithm>
#include <limits>

namespace velmor::regex {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return a > kSaturated - b ? kSaturated : a + b;
}

std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kSaturated / b ? kSaturated : a * b;
}

// Lengths in code points, where kUnbounded stands for "no limit".
std::uint32_t length_add(std::uint32_t a, std::uint32_t b) {
    std::uint64_t sum = std::uint64_t{a} + b;
    return sum >= kUnbounded ? kUnbounded : static_cast<std::uint32_t>(sum);
}

std::uint32_t length_mul(std::uint32_t a, std::uint32_t count) {
    if (a == 0 || count == 0) return 0;
    if (a == kUnbounded || count == kUnbounded) return kUnbounded;
    std::uint64_t product = std::uint64_t{a} * count;
    return product >= kUnbounded ? kUnbounded : static_cast<std::uint32_t>(product);
}

struct Facts {
    std::uint64_t insts = 0;  // instructions the node compiles to
    std::uint32_t min_length = 0;
    std::uint32_t max_length = 0;
};

// Children precede their parents in `nodes`, so one forward pass sees every child first.
std::vector<Facts> measure(const Ast& ast) {
    std::vector<Facts> facts(ast.nodes.size());
    for (std::size_t i = 0; i < ast.nodes.size(); ++i) {
        const Node& node = ast.nodes[i];
        Facts& f = facts[i];
        switch (node.kind) {
            case NodeKind::Empty: break;
            case NodeKind::Begin: case NodeKind::End: f.insts = 1; break;
            case NodeKind::Class: f.insts = 1, f.min_length = 1, f.max_length = 1; break;
            case NodeKind::Concat:
                for (std::uint32_t c : node.children) {
                    f.insts = add(f.insts, facts[c].insts);
                    f.min_length = length_add(f.min_length, facts[c].min_length);
                    f.max_length = length_add(f.max_length, facts[c].max_length);
                }
                break;
            case NodeKind::Alternate:
                f.min_length = kUnbounded;
                for (std::uint32_t c : node.children) {
                    f.insts = add(f.insts, add(facts[c].insts, 1));
                    f.min_length = std::min(f.min_length, facts[c].min_length);
                    f.max_length = std::max(f.max_length, facts[c].max_length);
                }
                break;
            case NodeKind::Repeat: {
                const Facts& e = facts[node.children[0]];
                if (e.insts == 0) break;  // matches the empty text only, however often
                if (node.max == kUnbounded) {
                    f.insts = add(mul(e.insts, std::max<std::uint64_t>(node.min, 1)), 1);
                    f.max_length = e.max_length == 0 ? 0 : kUnbounded;
                } else {
                    std::uint64_t optional = node.max - node.min;
                    f.insts = add(mul(e.insts, node.min), mul(add(e.insts, 1), optional));
                    f.max_length = length_mul(e.max_length, node.max);
                }
                f.min_length = length_mul(e.min_length, node.min);
                break;
            }
        }
    }
    return facts;
}

class Builder {
public:
    Builder(const Ast& ast, const std::vector<Facts>& facts, Program& program)
        : ast_(ast), facts_(facts), program_(program) {}

    // Compiles `node` so that it continues at `next`; returns its entry. Recursion follows
    // the tree's depth, which the parser's nesting limit bounds.
    std::uint32_t compile(std::uint32_t index, std::uint32_t next) {
        const Node& node = ast_.nodes[index];
        switch (node.kind) {
            case NodeKind::Empty: return next;
            case NodeKind::Class: return emit({Op::Class, node.class_id, next});
            case NodeKind::Begin: return emit({Op::Begin, 0, next});
            case NodeKind::End: return emit({Op::End, 0, next});
            case NodeKind::Concat:
                for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
                    next = compile(*it, next);
                }
                return next;
            case NodeKind::Alternate: {
                std::uint32_t entry = compile(node.children.back(), next);
                for (std::size_t i = node.children.size() - 1; i-- > 0;) {
                    std::uint32_t branch = compile(node.children[i], next);
                    entry = emit({Op::Split, entry, branch});
                }
                return entry;
            }
            case NodeKind::Repeat: return compile_repeat(node, next);
        }
        return next;
    }

private:
    std::uint32_t emit(Inst inst) {
        program_.insts.push_back(inst);
        return static_cast<std::uint32_t>(program_.insts.size() - 1);
    }

    std::uint32_t compile_repeat(const Node& node, std::uint32_t next) {
        std::uint32_t operand = node.children[0];
        // Copies of an operand without instructions would be no-ops, but a count of a billion
        // of them would still take a billion steps to build.
        if (facts_[operand].insts == 0) return next;
        std::uint32_t entry;
        std::uint32_t mandatory = node.min;
        if (node.max == kUnbounded) {
            // A loop: the split prefers another round of the operand, then leaves.
            std::uint32_t loop = emit({Op::Split, next, 0});
            std::uint32_t body = compile(operand, loop);
            program_.insts[loop].next = body;
            if (mandatory == 0) {
                entry = loop;
            } else {
                entry = body;
                --mandatory;
            }
        } else {
            entry = next;
            for (std::uint32_t i = node.min; i < node.max; ++i) {
                std::uint32_t body = compile(operand, entry);
                entry = emit({Op::Split, next, body});
            }
        }
        for (std::uint32_t i = 0; i < mandatory; ++i) entry = compile(operand, entry);
        return entry;
    }

    const Ast& ast_;
    const std::vector<Facts>& facts_;
    Program& program_;
};

}  // namespace

std::variant<Program, std::string> build_program(Ast ast, std::uint64_t size_limit,
                                                 std::uint64_t instruction_limit) {
    std::vector<Facts> facts = measure(ast);
    const Facts& root = facts[ast.root];
    if (add(root.insts, 1) > instruction_limit) {
        return "the compiled expression would exceed the limit of " + std::to_string(instruction_limit) +
               " instructions";
    }
    std::uint64_t bytes = mul(add(root.insts, 1), sizeof(Inst));
    for (const RangeSet& set : ast.classes) {
        bytes = add(bytes, add(sizeof(RangeSet), mul(set.ranges().size(), sizeof(CodeRange))));
    }
    if (bytes > size_limit) {
        return "the compiled expression would exceed the size limit of " +
               std::to_string(size_limit) + " bytes";
    }
    Program program;
    program.insts.reserve(static_cast<std::size_t>(root.insts + 1));
    std::uint32_t match = 0;
    program.insts.push_back({Op::Match, 0, 0});
    program.start = Builder(ast, facts, program).compile(ast.root, match);
    program.classes = std::move(ast.classes);
    program.min_length = root.min_length;
    program.max_length = root.max_length;
    return program;
}

}  // namespace velmor::regex
