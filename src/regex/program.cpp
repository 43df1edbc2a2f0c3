#include "regex/program.hpp"

#include <algorithm>
#include <limits>

#include "base/internal_error.hpp"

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

// Compiles a node so that it continues at a given target, and gives its entry. A node compiles
// its children from the last to the first, each continuing at the entry of the one after it.
// Nodes under compilation wait on an explicit stack, each with the step it resumes at, so the
// depth of the tree costs heap rather than the thread's stack; a node that compiles at once (a
// class, an anchor, an empty node) is never pushed.
class Builder {
public:
    Builder(const Ast& ast, const std::vector<Facts>& facts, Program& program)
        : ast_(ast), facts_(facts), program_(program) {}

    std::uint32_t compile(std::uint32_t root, std::uint32_t next) {
        call(root, next);
        while (!stack_.empty()) resume();
        return result_;
    }

private:
    // Where a waiting node resumes; after Start, `result_` holds the entry of what it had
    // compiled last.
    enum class Step : std::uint8_t {
        Start,
        Concat,         // the child after the next one to compile, or where the node goes on
        AlternateLast,  // the last branch
        AlternateNext,  // the branch before the ones joined so far
        LoopBody,       // the operand, looping back to the split at `loop`
        CountedBody,    // an optional round of the operand
        MandatoryBody,  // a mandatory round of the operand
    };
    struct Task {
        std::uint32_t node;
        std::uint32_t next;       // where the node goes on
        std::uint32_t entry = 0;  // its entry so far
        std::uint32_t loop = 0;   // the split of an unbounded repeat
        std::uint32_t count = 0;  // children or optional rounds still to compile
        std::uint32_t mandatory = 0;
        Step step = Step::Start;
    };

    std::uint32_t emit(Inst inst) {
        program_.insts.push_back(inst);
        return static_cast<std::uint32_t>(program_.insts.size() - 1);
    }

    // Compiles `index` into `result_` at once, or pushes it to be started by resume().
    void call(std::uint32_t index, std::uint32_t next) {
        const Node& node = ast_.nodes[index];
        switch (node.kind) {
            case NodeKind::Empty: result_ = next; return;
            case NodeKind::Class: result_ = emit({Op::Class, node.class_id, next}); return;
            case NodeKind::Begin: result_ = emit({Op::Begin, 0, next}); return;
            case NodeKind::End: result_ = emit({Op::End, 0, next}); return;
            case NodeKind::Repeat:
                // Copies of an operand without instructions would be no-ops, but a count of a
                // billion of them would still take a billion steps to build.
                if (facts_[node.children[0]].insts == 0) {
                    result_ = next;
                    return;
                }
                break;
            case NodeKind::Concat: case NodeKind::Alternate: break;
        }
        stack_.push_back(Task{index, next});
    }

    // Goes on with the node on top of the stack, taking `result_` in: at most one call(),
    // which may push, so the task is not touched after it.
    void resume() {
        Task& task = stack_.back();
        const Node& node = ast_.nodes[task.node];
        switch (task.step) {
            case Step::Start: start(task, node); return;
            case Step::Concat:
                task.entry = result_;
                if (task.count == 0) return finish();
                --task.count;
                call(node.children[task.count], task.entry);
                return;
            case Step::AlternateLast:
                task.entry = result_;
                task.count = static_cast<std::uint32_t>(node.children.size() - 1);
                task.step = Step::AlternateNext;
                return next_branch(task, node);
            case Step::AlternateNext:
                task.entry = emit({Op::Split, task.entry, result_});
                return next_branch(task, node);
            case Step::LoopBody:
                program_.insts[task.loop].next = result_;
                if (task.mandatory == 0) {
                    task.entry = task.loop;
                } else {
                    task.entry = result_;
                    --task.mandatory;
                }
                task.step = Step::MandatoryBody;
                return next_mandatory_round(task, node);
            case Step::CountedBody:
                task.entry = emit({Op::Split, task.next, result_});
                return next_optional_round(task, node);
            case Step::MandatoryBody:
                task.entry = result_;
                return next_mandatory_round(task, node);
        }
    }

    void start(Task& task, const Node& node) {
        switch (node.kind) {
            case NodeKind::Concat:
                task.count = static_cast<std::uint32_t>(node.children.size());
                task.step = Step::Concat;
                result_ = task.next;
                return;
            case NodeKind::Alternate:
                task.step = Step::AlternateLast;
                call(node.children.back(), task.next);
                return;
            case NodeKind::Repeat:
                task.mandatory = node.min;
                if (node.max == kUnbounded) {
                    // A loop: the split prefers another round of the operand, then leaves.
                    task.loop = emit({Op::Split, task.next, 0});
                    task.step = Step::LoopBody;
                    call(node.children[0], task.loop);
                    return;
                }
                // Each optional round is a split that prefers the round, built in front of
                // the rounds after it.
                task.entry = task.next;
                task.count = node.max - node.min;
                task.step = Step::CountedBody;
                return next_optional_round(task, node);
            case NodeKind::Empty: case NodeKind::Class: case NodeKind::Begin: case NodeKind::End:
                break;
        }
        throw InternalError("a pattern node without children was pushed to be compiled");
    }

    void next_branch(Task& task, const Node& node) {
        if (task.count == 0) return finish();
        --task.count;
        call(node.children[task.count], task.next);
    }

    void next_optional_round(Task& task, const Node& node) {
        if (task.count == 0) {
            task.step = Step::MandatoryBody;
            return next_mandatory_round(task, node);
        }
        --task.count;
        call(node.children[0], task.entry);
    }

    void next_mandatory_round(Task& task, const Node& node) {
        if (task.mandatory == 0) return finish();
        --task.mandatory;
        call(node.children[0], task.entry);
    }

    void finish() {
        result_ = stack_.back().entry;
        stack_.pop_back();
    }

    const Ast& ast_;
    const std::vector<Facts>& facts_;
    Program& program_;
    std::vector<Task> stack_;
    std::uint32_t result_ = 0;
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
