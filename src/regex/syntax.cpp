/*
 * Parses the engine's expression text into an Ast in one left-to-right pass, refusing the text at
 * the first error. Every parse step reports an error through fail(), which records the message
 * with the byte offset and returns false, so callers only pass false upward. Groups live on an
 * explicit stack of Frames holding the node ids of closed branches and of the current branch.
 * Classes are read on a second stack of ClassFrames whose members gather in ClassMembers batches.
 * Each class set is interned into Ast::classes by hash and equality, and every node is pushed only
 * after its children, which gives the children-first order.
 */
#include "regex/syntax.hpp"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex/unicode.hpp"
#include "base/utf8.hpp"

namespace velmor::regex {
namespace {

// Each of these after `\` stands for its own byte, so `-` or `&` can be written as a plain member
// inside a class, where `-` and `&&` otherwise have meaning.
constexpr std::string_view kLiteralEscapes = "\\.+*?()|[]{}^$#&-~";
// Counts above this are all "too many" to the size check, which refuses them anyway.
constexpr std::uint32_t kCountCap = 1'000'000'000;

// One class-level item: a single code point (which may start a range) or a whole set.
struct ClassItem {
    // Tells which field holds the item: a `\w`, `\W`, `\p{...}` or `\P{...}` escape gives a set,
    // and anything else gives one code point.
    bool is_set = false;
    std::uint32_t code_point = 0;
    RangeSet set;
};

// The members of one operand of a class, which may come in any order. Inserting each into the
// sorted set would shift the ranges after it every time, quadratic in the members; instead
// small pieces wait in a batch that is sorted and merged once it outgrows the set, and a set as
// large as a quarter of the members so far is merged at once. Either way each range costs a
// logarithmic share, and the batch stays within twice the set. A large set seen before in the
// operand (a property written again and again) adds nothing and is passed over.
class ClassMembers {
public:
    // A single range only joins the queue; settle decides when the queue is merged.
    void add(std::uint32_t first, std::uint32_t last) {
        pending_.push_back({first, last});
        settle();
    }
    void add(const RangeSet& set) {
        // Only sets of 16 ranges or more are remembered, since smaller ones cost little to merge
        // again. On a hash collision with a different set, try_emplace keeps the first entry, so
        // the new set is still added but is not remembered.
        if (set.ranges().size() >= kRemembered) {
            auto [it, fresh] = seen_.try_emplace(set.hash(), set);
            if (!fresh && it->second == set) return;
        }
        // The comparison counts only the merged ranges, not the queue. With 100 ranges merged, a
        // set of 30 (120 ≥ 100) is merged at once, while a set of 20 (80 < 100) waits in the
        // queue.
        if (set.ranges().size() * 4 >= set_.ranges().size()) {
            set_.add(set);
            return;
        }
        pending_.insert(pending_.end(), set.ranges().begin(), set.ranges().end());
        settle();
    }
    // Empties the members and forgets the seen sets, so the same object serves the next operand
    // after an `&&`.
    RangeSet take() {
        flush();
        seen_.clear();
        return std::exchange(set_, RangeSet());
    }

private:
    void settle() {
        // With nothing merged yet, the queue is flushed at 64 pieces; with 100 ranges merged, it
        // is flushed at 264.
        if (pending_.size() >= 2 * set_.ranges().size() + 64) flush();
    }
    void flush() {
        if (pending_.empty()) return;
        // RangeSet::of sorts and merges the queue in one go, and the union with the merged set is
        // then a single linear merge.
        set_.add(RangeSet::of(pending_));
        pending_.clear();
    }

    static constexpr std::size_t kRemembered = 16;

    RangeSet set_;
    std::vector<CodeRange> pending_;
    std::unordered_map<std::uint64_t, RangeSet> seen_;
};

class Parser {
public:
    Parser(std::string_view text, std::uint32_t nest_limit)
        : text_(text), nest_limit_(nest_limit) {}

    std::variant<Ast, std::string> run() {
        if (!parse_expression()) return std::move(error_);
        return std::move(ast_);
    }

private:
    // branches holds the root ids of alternatives already closed by `|`; items holds the ids of
    // the atoms of the current alternative.
    struct Frame {
        std::vector<std::uint32_t> branches;
        std::vector<std::uint32_t> items;
    };

    // Always returns false, so a step can `return fail(...)`. The offset reported is pos_ at the
    // moment of the call.
    bool fail(std::string_view reason) {
        error_ = std::string(reason) + " at byte " + std::to_string(pos_) + " of `" +
                 std::string(text_) + "`";
        return false;
    }

    // substr clamps at the end of the text, so this is false when fewer than s.size() bytes
    // remain.
    bool at(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

    // Called only after the node's children have been pushed, which keeps Ast::nodes in
    // children-first order.
    std::uint32_t push(Node node) {
        ast_.nodes.push_back(std::move(node));
        return static_cast<std::uint32_t>(ast_.nodes.size() - 1);
    }

    std::uint32_t class_node(RangeSet set) {
        std::uint64_t h = set.hash();
        std::uint32_t id = kUnbounded;
        // Sets are grouped by hash and then compared whole, so a collision adds a new class
        // instead of sharing a different one. Every use gets its own Class node and only the id is
        // shared: `a` written twice yields two nodes with one class id.
        auto& bucket = class_index_[h];
        for (std::uint32_t candidate : bucket) {
            if (ast_.classes[candidate] == set) id = candidate;
        }
        if (id == kUnbounded) {
            id = static_cast<std::uint32_t>(ast_.classes.size());
            ast_.classes.push_back(std::move(set));
            bucket.push_back(id);
        }
        Node node;
        node.kind = NodeKind::Class;
        node.class_id = id;
        return push(std::move(node));
    }

    std::uint32_t sequence(std::vector<std::uint32_t>& items, NodeKind kind) {
        // An empty branch, as in `a|` or `(?:)`, becomes an Empty node. A single item is returned
        // as it is, with no Concat or Alternate around it.
        if (items.empty()) return push(Node{});
        if (items.size() == 1) return items[0];
        Node node;
        node.kind = kind;
        // The ids are moved out, so end_branch clears the vector before it is used again.
        node.children = std::move(items);
        return push(std::move(node));
    }

    void end_branch(Frame& frame) {
        frame.branches.push_back(sequence(frame.items, NodeKind::Concat));
        frame.items.clear();
    }

    std::uint32_t end_frame(Frame& frame) {
        end_branch(frame);
        return sequence(frame.branches, NodeKind::Alternate);
    }

    // Groups are kept on an explicit stack, and so are nested classes; the nesting limit bounds
    // both.
    bool parse_expression() {
        std::vector<Frame> stack(1);
        // Whether the last item may take a quantifier. It is true after an atom or a closed group,
        // and false at the start and after `(?:`, `|`, an anchor or another quantifier, so `^*`
        // and `a**` are refused.
        bool quantifiable = false;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // Taken before the stack changes and not used after a push or pop, either of which
            // could leave it dangling.
            Frame& frame = stack.back();
            switch (c) {
                case '(': {
                    if (!at("(?:")) return fail("only groups of the form `(?:...)` are known");
                    // stack.size() counts the outer frame: with a limit of 2, two groups nest, and
                    // the third `(?:` is refused.
                    if (stack.size() > nest_limit_) return fail(nesting_reason());
                    pos_ += 3;
                    stack.emplace_back();
                    quantifiable = false;
                    continue;
                }
                case ')': {
                    if (stack.size() == 1) return fail("unmatched `)`");
                    ++pos_;
                    std::uint32_t group = end_frame(frame);
                    stack.pop_back();
                    stack.back().items.push_back(group);
                    quantifiable = true;
                    continue;
                }
                case '|':
                    ++pos_;
                    end_branch(frame);
                    quantifiable = false;
                    continue;
                case '*': case '+': case '?': case '{': {
                    if (!quantifiable) return fail("repetition without an operand");
                    Node node;
                    node.kind = NodeKind::Repeat;
                    if (!parse_repetition(node)) return false;
                    // quantifiable guarantees that items is not empty. The Repeat replaces only
                    // the last item, so in `ab*` it covers `b` alone.
                    node.children.push_back(frame.items.back());
                    frame.items.back() = push(std::move(node));
                    quantifiable = false;
                    continue;
                }
                case '^': case '$': {
                    ++pos_;
                    Node node;
                    node.kind = c == '^' ? NodeKind::Begin : NodeKind::End;
                    frame.items.push_back(push(std::move(node)));
                    quantifiable = false;
                    continue;
                }
                case '.':
                    ++pos_;
                    // Every code point from 0 to U+10FFFF except the line feed.
                    frame.items.push_back(class_node(RangeSet::of('\n', '\n').complement()));
                    quantifiable = true;
                    continue;
                case '[': {
                    RangeSet set;
                    // The group stack's size is passed as the class's depth, so groups and classes
                    // share one nesting budget.
                    if (!parse_class(set, static_cast<std::uint32_t>(stack.size()))) return false;
                    frame.items.push_back(class_node(std::move(set)));
                    quantifiable = true;
                    continue;
                }
                // Any other byte, including a stray `]` or `}`, is read as a literal character or
                // as an escape.
                default: {
                    ClassItem item;
                    if (!parse_single(item)) return false;
                    RangeSet set = item.is_set ? std::move(item.set)
                                               : RangeSet::of(item.code_point, item.code_point);
                    frame.items.push_back(class_node(std::move(set)));
                    quantifiable = true;
                    continue;
                }
            }
        }
        if (stack.size() > 1) return fail("unclosed group `(?:`");
        ast_.root = end_frame(stack.back());
        return true;
    }

    std::string nesting_reason() const {
        return "groups and classes nest deeper than " + std::to_string(nest_limit_);
    }

    // Reads decimal digits, possibly none; present tells whether any were found.
    bool parse_count(std::uint32_t& value, bool& present) {
        present = false;
        value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            present = true;
            std::uint64_t next = std::uint64_t{value} * 10 + (text_[pos_] - '0');
            // Saturates rather than wrapping: `{99999999999}` reads as a count of 1000000000.
            value = next > kCountCap ? kCountCap : static_cast<std::uint32_t>(next);
            ++pos_;
        }
        return true;
    }

    bool parse_repetition(Node& node) {
        char c = text_[pos_++];
        if (c == '*') node.min = 0, node.max = kUnbounded;
        if (c == '+') node.min = 1, node.max = kUnbounded;
        if (c == '?') node.min = 0, node.max = 1;
        // For `{` the bounds are read as written. `{3}` gives 3 and 3, `{3,}` gives 3 and
        // kUnbounded, and `{,5}` gives 0 and 5. `{}`, `{,}` and a `{` with no closing `}` are
        // refused.
        if (c != '{') return true;
        bool has_min, has_max = false;
        parse_count(node.min, has_min);
        node.max = node.min;
        bool comma = pos_ < text_.size() && text_[pos_] == ',';
        if (comma) {
            ++pos_;
            parse_count(node.max, has_max);
            if (!has_max) node.max = kUnbounded;
        }
        if (pos_ >= text_.size() || text_[pos_] != '}') return fail("malformed repetition");
        if (!has_min && !has_max) return fail("malformed repetition");
        ++pos_;
        // For example, `{3,2}` is refused here.
        if (node.max < node.min) return fail("repetition range with its minimum above its maximum");
        return true;
    }

    // After `\`: one escape, as a code point or a set.
    bool parse_escape(ClassItem& item) {
        if (pos_ >= text_.size()) return fail("expression ends with `\\`");
        char c = text_[pos_];
        if (kLiteralEscapes.find(c) != std::string_view::npos) {
            ++pos_;
            item.code_point = static_cast<unsigned char>(c);
            return true;
        }
        switch (c) {
            case 'n': ++pos_; item.code_point = '\n'; return true;
            case 'r': ++pos_; item.code_point = '\r'; return true;
            case 't': ++pos_; item.code_point = '\t'; return true;
            case 'u': return parse_hex_escape(item);
            case 'w': case 'W':
                ++pos_;
                item.is_set = true;
                item.set = c == 'w' ? word_set() : word_set().complement();
                return true;
            case 'p': case 'P': return parse_property(item, c == 'P');
            default: break;
        }
        std::size_t end = pos_;
        // Advances end past one UTF-8 character, so the message quotes the unknown escape whole.
        utf8::decode_utf8(text_, end);
        return fail("unknown escape `\\" + std::string(text_.substr(pos_, end - pos_)) + "`");
    }

    bool parse_hex_escape(ClassItem& item) {
        ++pos_;
        if (!at("{")) return fail("`\\u` must be followed by `{`");
        ++pos_;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (pos_ < text_.size() && text_[pos_] != '}') {
            char h = text_[pos_];
            int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                           : -1;
            if (d < 0 || ++digits > 6) return fail("malformed `\\u{...}` escape");
            value = value * 16 + static_cast<std::uint32_t>(d);
            ++pos_;
        }
        if (pos_ >= text_.size() || digits == 0) return fail("malformed `\\u{...}` escape");
        ++pos_;
        if (value > kMaxCodePoint) return fail("`\\u{...}` beyond U+10FFFF");
        item.code_point = value;
        return true;
    }

    bool parse_property(ClassItem& item, bool negated) {
        ++pos_;
        if (!at("{")) return fail("`\\p` must be followed by `{`");
        // The name is whatever lies between the braces; general_category returns null for a name
        // it does not know.
        std::size_t close = text_.find('}', pos_);
        if (close == std::string_view::npos) return fail("unclosed `\\p{`");
        std::string_view name = text_.substr(pos_ + 1, close - pos_ - 1);
        const RangeSet* set = general_category(name);
        if (set == nullptr) return fail("unknown Unicode property `" + std::string(name) + "`");
        pos_ = close + 1;
        item.is_set = true;
        item.set = negated ? set->complement() : *set;
        return true;
    }

    // A literal character or an escape.
    bool parse_single(ClassItem& item) {
        if (text_[pos_] == '\\') {
            ++pos_;
            return parse_escape(item);
        }
        std::size_t start = pos_;
        item.code_point = utf8::decode_utf8(text_, pos_);
        // pos_ goes back to the bad byte, so the message gives that byte's offset.
        if (item.code_point == utf8::kInvalidUtf8) {
            pos_ = start;
            return fail("invalid UTF-8");
        }
        return true;
    }

    // A class being read: its operand so far, and the intersection of the operands before its
    // last `&&`.
    struct ClassFrame {
        // negated marks a class that began with `^`; have_accumulated marks that an `&&` has been
        // passed; have_item marks that the current operand has a member.
        bool negated = false;
        bool have_accumulated = false;
        bool have_item = false;
        ClassMembers operand;
        RangeSet accumulated;
    };

    // At `[`. `depth` counts the groups around it. Nested classes are kept on an explicit
    // stack, each a level deeper than the one around it.
    bool parse_class(RangeSet& out, std::uint32_t depth) {
        std::vector<ClassFrame>& stack = class_stack_;
        // The member stack is reused from class to class, so it starts each class empty.
        stack.clear();
        auto open = [&]() {
            // depth counts the group frames, the outer frame included. With a limit of 2 and no
            // groups, `[[a]]` is read and `[[[a]]]` is refused.
            if (depth + static_cast<std::uint32_t>(stack.size()) > nest_limit_) {
                return fail(nesting_reason());
            }
            ++pos_;
            ClassFrame& frame = stack.emplace_back();
            // A `^` negates only right after `[`.
            frame.negated = at("^");
            if (frame.negated) ++pos_;
            return true;
        };
        if (!open()) return false;
        while (true) {
            ClassFrame& frame = stack.back();
            if (pos_ >= text_.size()) return fail("unclosed class `[`");
            if (text_[pos_] == ']') {
                ++pos_;
                // `[]` and `[^]` are refused, so `]` can be a class's first member only when it is
                // escaped.
                if (!frame.have_item) {
                    return fail(frame.have_accumulated ? "empty operand of `&&`" : "empty class");
                }
                // Negation is applied after the intersection: `[^a-z&&[aeiou]]` matches everything
                // but the five vowels.
                RangeSet set = frame.have_accumulated
                                   ? frame.accumulated.intersect(frame.operand.take())
                                   : frame.operand.take();
                if (frame.negated) set = set.complement();
                stack.pop_back();
                if (stack.empty()) {
                    out = std::move(set);
                    return true;
                }
                // A nested class's whole set becomes one member of the operand around it.
                stack.back().operand.add(set);
                continue;
            }
            if (at("&&")) {
                if (!frame.have_item) return fail("empty operand of `&&`");
                RangeSet members = frame.operand.take();
                // In `[a-z&&[^aeiou]]`, the range a-z is accumulated here, then intersected at `]`
                // with the second operand, which leaves the consonants.
                frame.accumulated = frame.have_accumulated ? frame.accumulated.intersect(members)
                                                           : std::move(members);
                frame.have_accumulated = true;
                frame.have_item = false;
                pos_ += 2;
                continue;
            }
            // Set before open(), because open() pushes a frame, which can reallocate the stack and
            // leave `frame` dangling; the loop then takes stack.back() afresh.
            frame.have_item = true;
            if (text_[pos_] == '[') {
                if (!open()) return false;
                continue;
            }
            ClassItem first;
            if (!parse_single(first)) return false;
            if (first.is_set) {
                frame.operand.add(first.set);
                continue;
            }
            // A `-` starts a range only when another member follows it. Before `]` or `&&` it is
            // taken as a literal, as in `[a-]`.
            if (at("-") && pos_ + 1 < text_.size() && text_[pos_ + 1] != ']' &&
                !(text_.substr(pos_ + 1, 2) == "&&")) {
                ++pos_;
                if (at("[")) return fail("a class range must end in a character");
                ClassItem last;
                if (!parse_single(last)) return false;
                // A range cannot end in a nested class or a set escape such as `\w`; `[z-a]` is
                // refused as out of order.
                if (last.is_set) return fail("a class range must end in a character");
                if (last.code_point < first.code_point) return fail("class range out of order");
                frame.operand.add(first.code_point, last.code_point);
                continue;
            }
            frame.operand.add(first.code_point, first.code_point);
        }
    }

    // A view, so the text must outlive the Parser; parse() builds and runs the Parser within one
    // expression.
    std::string_view text_;
    std::uint32_t nest_limit_;
    std::size_t pos_ = 0;
    Ast ast_;
    std::string error_;
    // Maps a class set's hash to the ids in Ast::classes that have that hash.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> class_index_;
    std::vector<ClassFrame> class_stack_;  // its room kept from class to class
};

}  // namespace

std::variant<Ast, std::string> parse(std::string_view text, std::uint32_t nest_limit) {
    // A fresh Parser for each call, so neither interned classes nor errors carry over from one
    // text to the next.
    return Parser(text, nest_limit).run();
}

}  // namespace velmor::regex
