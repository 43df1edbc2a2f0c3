/*
 * Finds simple types that reach themselves through a list's item type or a union's member types,
 * using an iterative depth-first search with three colours over every type in the draft. Each
 * stack frame records how many edges it has taken and where in the member list it stopped, so
 * returning to a frame resumes at its next edge. An edge to a type still on the current path is a
 * back edge. Its target is recorded and, after the search, reported once with XSD1203 at that
 * type's span.
 */
#include "compile/structural_cycles.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "compile/display.hpp"
#include "compile/id_set.hpp"

namespace velmor::compile {

void report_structural_cycles(load::Draft& d) {
    enum : std::uint8_t { kNotSeen = 0, kOnPath = 1, kFinished = 2 };
    std::vector<std::uint8_t> colour(d.types.size(), kNotSeen);
    std::vector<model::TypeId> back_edges;
    // (type, index of its next edge, and where in its member list that edge is)
    struct Step {
        model::TypeId type;
        std::size_t edge = 0;
        std::size_t member = 0;
    };
    std::vector<Step> stack;
    for (std::uint32_t s = 0; s < d.types.size(); ++s) {
        if (colour[s] != kNotSeen) continue;
        colour[s] = kOnPath;
        stack.push_back(Step{model::TypeId(s)});
        while (!stack.empty()) {
            Step& top = stack.back();
            const model::TypeDefinition& v = d.types[top.type];
            // A type that is not simple has no item or member edges and finishes at once.
            if (!v.is_simple()) {
                colour[top.type.value] = kFinished;
                stack.pop_back();
                continue;
            }
            // The next edge, found by walking on from the last one rather than counting from the
            // start, so a union with many members is searched in time linear in them.
            const model::SimpleTypeDefinition& simple = v.simple();
            std::optional<model::TypeId> w;
            const bool has_item = simple.item_type && !simple.item_type->is_unresolved();
            // The item type is taken only as the first edge, while edge is 0; every later step
            // reads member_types from member onward. A list whose item is T yields T first, then
            // looks at its members.
            if (top.edge == 0 && has_item) {
                w = *simple.item_type;
            } else {
                const std::vector<model::TypeId>& members = simple.member_types;
                while (top.member < members.size() && members[top.member].is_unresolved()) ++top.member;
                if (top.member < members.size()) w = members[top.member++];
            }
            if (!w) {
                colour[top.type.value] = kFinished;
                stack.pop_back();
                continue;
            }
            ++top.edge;
            // Ids outside the arena and finished types are passed over; edge has already advanced,
            // so the frame moves on.
            if (!d.types.contains(*w) || colour[w->value] == kFinished) continue;
            // A type still on the path closes a cycle and is the one recorded: for A to B to A, A
            // is reported, the type the search entered first.
            if (colour[w->value] == kOnPath) {
                back_edges.push_back(*w);
                continue;
            }
            colour[w->value] = kOnPath;
            stack.push_back(Step{*w});
        }
    }
    // One type may close several back edges; the set makes each type reported only once.
    IdSet<model::TypeId> reported(d.types.size());
    for (model::TypeId w : back_edges) {
        if (!reported.insert(w)) continue;
        d.diagnostics.push(
            diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1203,
                                           "simple type `" + type_display(d, w) + "` contains itself")
                .at(d.types[w].span())
                .with_help("a list cannot have itself as its item type, nor a union as a member"));
    }
}

}  // namespace velmor::compile
