#include "compile/hierarchy/structural_cycles.hpp"

#include <cstdint>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/immortal.hpp"
#include "base/internal_error.hpp"
#include "compile/support/builtin_types.hpp"
#include "compile/support/display.hpp"
#include "compile/support/group_walk.hpp"
#include "compile/support/id_set.hpp"
#include "validate/validate.hpp"

namespace velmor::compile {

void report_structural_cycles(load::Draft& d) {
    enum : std::uint8_t { kNotSeen = 0, kOnPath = 1, kFinished = 2 };
    // The built-in types name built-in bases, item types and members only, without a ring: they
    // start finished, and a walk that reaches one goes no further.
    const TypeIndices user = user_types(d);
    if (user.empty()) return;
    const std::uint32_t first = user.front();
    std::vector<std::uint8_t> colour(d.types.size(), kNotSeen);
    std::fill_n(colour.begin(), first, kFinished);
    std::vector<std::uint32_t> place(d.types.size(), 0);  // where on the stack a type on the path is
    // A ring closed by an edge back onto the path, and whether it goes through a base.
    struct Ring {
        model::TypeId type;
        bool through_base = false;
    };
    std::vector<Ring> rings;
    // (type, which of its edges comes next, where in its member list that edge is, and how many
    // item and member edges the path took to reach the type)
    struct Step {
        model::TypeId type;
        std::uint8_t phase = 0;  // 0 the base, 1 the item type, 2 the members
        std::size_t member = 0;
        std::uint32_t contained = 0;
    };
    std::vector<Step> stack;
    for (const std::uint32_t s : user) {
        if (colour[s] != kNotSeen) continue;
        colour[s] = kOnPath;
        place[s] = 0;
        stack.push_back(Step{model::TypeId(s)});
        while (!stack.empty()) {
            Step& top = stack.back();
            const model::TypeDefinition& v = d.types[top.type];
            if (!v.is_simple()) {
                colour[top.type.value] = kFinished;
                stack.pop_back();
                continue;
            }
            // The next edge, found by walking on from the last one rather than counting from the
            // start, so a union with many members is searched in time linear in them.
            const model::SimpleTypeDefinition& simple = v.simple();
            std::optional<model::TypeId> w;
            bool by_base = false;
            if (top.phase == 0) {
                top.phase = 1;
                if (!simple.base.is_unresolved()) {
                    w = simple.base;
                    by_base = true;
                }
            }
            if (!w && top.phase == 1) {
                top.phase = 2;
                if (simple.item_type && !simple.item_type->is_unresolved()) w = *simple.item_type;
            }
            if (!w) {
                const std::vector<model::TypeId>& members = simple.member_types;
                while (top.member < members.size() && members[top.member].is_unresolved()) ++top.member;
                if (top.member < members.size()) w = members[top.member++];
            }
            if (!w) {
                colour[top.type.value] = kFinished;
                stack.pop_back();
                continue;
            }
            if (!d.types.contains(*w) || colour[w->value] == kFinished) continue;
            const std::uint32_t contained = top.contained + (by_base ? 0 : 1);
            if (colour[w->value] == kOnPath) {
                // A ring of bases alone is a derivation cycle, which pass 8 reports.
                const Step& entry = stack[place[w->value]];
                const std::uint32_t edges = static_cast<std::uint32_t>(stack.size()) - place[w->value];
                const std::uint32_t item_or_member = contained - entry.contained;
                if (item_or_member > 0) rings.push_back(Ring{*w, item_or_member < edges});
                continue;
            }
            colour[w->value] = kOnPath;
            place[w->value] = static_cast<std::uint32_t>(stack.size());
            stack.push_back(Step{*w, 0, 0, contained});
        }
    }
    if (rings.empty()) return;
    IdSet<model::TypeId> reported(d.types.size());
    for (const Ring& ring : rings) {
        if (!reported.insert(ring.type)) continue;
        d.diagnostics.push(
            diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1203,
                                           "simple type `" + type_display(d, ring.type) + "` contains itself")
                .at(d.types[ring.type].span())
                .with_help(ring.through_base
                               ? "a restriction's base cannot have the restriction among its item or member "
                                 "types, however deep"
                               : "a list cannot have itself as its item type, nor a union as a member"));
    }
}

namespace {

// The named groups a group refers to, through the inline groups it holds, in document order.
std::vector<model::GroupId> group_references(const load::Draft& d, const model::ModelGroup& group) {
    std::vector<model::GroupId> out;
    each_particle(d.particles, group, [&](const model::ModelGroup&, const model::Particle& p) {
        const auto* ref = std::get_if<model::Term::GroupRef>(&p.term.value);
        if (ref && !ref->group.is_unresolved() && d.model_groups.contains(ref->group)) out.push_back(ref->group);
    });
    return out;
}

}  // namespace

void report_group_cycles(load::Draft& d) {
    const std::size_t n = d.model_groups.size();
    if (n == 0) return;
    std::vector<std::vector<model::GroupId>> edges(n);
    for (std::uint32_t g = 0; g < n; ++g) edges[g] = group_references(d, d.model_groups[model::GroupId(g)].group);
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> index(n, kNone);
    std::vector<std::uint32_t> low(n, 0);
    std::vector<std::uint8_t> on_path(n, 0);
    std::vector<std::uint32_t> path;
    struct Step {
        std::uint32_t group;
        std::size_t next = 0;
    };
    std::vector<Step> stack;
    std::uint32_t counter = 0;
    std::vector<std::vector<std::uint32_t>> rings;
    for (std::uint32_t root = 0; root < n; ++root) {
        if (index[root] != kNone) continue;
        index[root] = low[root] = counter++;
        on_path[root] = 1;
        path.push_back(root);
        stack.push_back(Step{root});
        while (!stack.empty()) {
            Step& top = stack.back();
            const std::uint32_t v = top.group;
            if (top.next < edges[v].size()) {
                const std::uint32_t w = edges[v][top.next++].value;
                if (index[w] == kNone) {
                    index[w] = low[w] = counter++;
                    on_path[w] = 1;
                    path.push_back(w);
                    stack.push_back(Step{w});
                } else if (on_path[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            stack.pop_back();
            if (!stack.empty()) low[stack.back().group] = std::min(low[stack.back().group], low[v]);
            if (low[v] != index[v]) continue;
            std::vector<std::uint32_t> ring;
            for (;;) {
                const std::uint32_t w = path.back();
                path.pop_back();
                on_path[w] = 0;
                ring.push_back(w);
                if (w == v) break;
            }
            // One group alone is a ring only when it names itself.
            const bool names_itself =
                std::any_of(edges[v].begin(), edges[v].end(), [&](model::GroupId w) { return w.value == v; });
            if (ring.size() > 1 || names_itself) rings.push_back(std::move(ring));
        }
    }
    // Reported in arena order, each ring's groups named in arena order from its first.
    for (std::vector<std::uint32_t>& ring : rings) std::sort(ring.begin(), ring.end());
    std::sort(rings.begin(), rings.end());
    for (const std::vector<std::uint32_t>& ring : rings) {
        const model::ModelGroupDef& first = d.model_groups[model::GroupId(ring.front())];
        // A ring may pass through as many groups as the input holds: the message names the first.
        constexpr std::size_t kNamed = 8;
        std::string names;
        for (std::size_t i = 0; i < ring.size() && i < kNamed; ++i) {
            if (!names.empty()) names += ", ";
            names += "`" + d.interner.display(d.model_groups[model::GroupId(ring[i])].name) + "`";
        }
        if (ring.size() > kNamed) names += " and " + std::to_string(ring.size() - kNamed) + " more";
        const std::string message =
            ring.size() == 1 ? "model group `" + d.interner.display(first.name) + "` contains itself"
                             : "model groups " + names + " contain one another in a ring";
        d.diagnostics.push(diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1203, message)
                               .at(first.span)
                               .with_help("a model group may not reach itself through `xs:group` references, "
                                          "except once in an `xs:redefine`, where the reference names the "
                                          "group redefined"));
    }
}

namespace {

// Whether a simple type gives its values' variety by itself: a list, or a union with members.
bool decides_variety(const model::SimpleTypeDefinition& simple) {
    return simple.variety == model::Variety::List ||
           (simple.variety == model::Variety::Union && !simple.member_types.empty());
}

constexpr std::uint32_t kAtomic = UINT32_MAX;
constexpr std::uint32_t kUnknown = UINT32_MAX - 1;

// Per type, the type along its simple base chain whose item type or member types its values are
// read through (kAtomic when none is), as the value validator finds it. Each chain is walked
// once: a walk stops at the first type already settled. The first types take their entries from
// `known`, settled before any walk.
std::vector<std::uint32_t> variety_deciders(const load::Draft& d, std::span<const std::uint32_t> known) {
    std::vector<std::uint32_t> decider(d.types.size(), kUnknown);
    std::copy(known.begin(), known.end(), decider.begin());
    std::vector<std::uint32_t> path;
    for (auto start = static_cast<std::uint32_t>(known.size()); start < d.types.size(); ++start) {
        std::uint32_t found = kAtomic;
        for (std::uint32_t at = start;;) {
            if (decider[at] != kUnknown) {
                found = decider[at];
                break;
            }
            const model::TypeDefinition& definition = d.types[model::TypeId(at)];
            if (!definition.is_simple()) break;
            if (decides_variety(definition.simple())) {
                found = at;
                break;
            }
            // Settled as atomic for now: a ring of bases ends here rather than going round.
            decider[at] = kAtomic;
            path.push_back(at);
            const model::TypeId base = definition.simple().base;
            if (base.is_unresolved() || !d.types.contains(base) || base.value == at) break;
            at = base.value;
        }
        for (std::uint32_t on : path) decider[on] = found;
        if (decider[start] == kUnknown) decider[start] = found;
        path.clear();
    }
    return decider;
}

// The levels of list items and union members below a type, on its deepest path, and whether it
// reaches a ring (an edge back onto the path, which the pass above reports): such a type nests
// without end, and the validator refuses what goes round it by other rules.
struct Nesting {
    std::uint32_t height = 0;
    bool ring = false;
};

// Every type's nesting: a depth-first search with a stack of its own. The first types take
// theirs from `known`, settled before any search.
std::vector<Nesting> nesting_of(const load::Draft& d, const std::vector<std::uint32_t>& decider,
                                std::span<const Nesting> known) {
    // The types a value of the type is read through one level down.
    const auto below = [&](std::uint32_t type) -> std::span<const model::TypeId> {
        if (decider[type] == kAtomic) return {};
        const model::SimpleTypeDefinition& simple = d.types[model::TypeId(decider[type])].simple();
        if (simple.variety == model::Variety::List) {
            if (!simple.item_type) return {};
            return {&*simple.item_type, 1};
        }
        return simple.member_types;
    };
    constexpr std::uint32_t kNotSeen = UINT32_MAX;
    constexpr std::uint32_t kOnPath = UINT32_MAX - 1;
    std::vector<Nesting> nesting(d.types.size(), Nesting{kNotSeen});
    std::copy(known.begin(), known.end(), nesting.begin());
    struct Step {
        std::uint32_t type;
        std::size_t next = 0;
        std::uint32_t height = 0;
        bool ring = false;
    };
    std::vector<Step> stack;
    for (auto root = static_cast<std::uint32_t>(known.size()); root < d.types.size(); ++root) {
        if (nesting[root].height != kNotSeen) continue;
        nesting[root].height = kOnPath;
        stack.push_back(Step{root});
        while (!stack.empty()) {
            Step& top = stack.back();
            const std::span<const model::TypeId> next = below(top.type);
            if (top.next == next.size()) {
                nesting[top.type] = Nesting{top.height, top.ring};
                const Step done = top;
                stack.pop_back();
                if (!stack.empty()) {
                    stack.back().height = std::max(stack.back().height, done.height + 1);
                    stack.back().ring = stack.back().ring || done.ring;
                }
                continue;
            }
            const model::TypeId w = next[top.next++];
            if (w.is_unresolved() || !d.types.contains(w)) continue;
            const Nesting& seen = nesting[w.value];
            if (seen.height == kOnPath) {
                top.ring = true;
                continue;
            }
            if (seen.height != kNotSeen) {
                top.height = std::max(top.height, seen.height + 1);
                top.ring = top.ring || seen.ring;
                continue;
            }
            nesting[w.value].height = kOnPath;
            stack.push_back(Step{w.value});
        }
    }
    return nesting;
}

// What the two walks find for the built-in types, the same in every set: their bases, item
// types and members are built-in types too, so nothing a document adds changes it.
struct BuiltinNesting {
    std::vector<std::uint32_t> decider;
    std::vector<Nesting> nesting;
};

const BuiltinNesting& builtin_nesting() {
    static const Immortal<BuiltinNesting> made([] {
        const load::Draft& builtins = load::builtin_set();
        BuiltinNesting b;
        b.decider = variety_deciders(builtins, {});
        b.nesting = nesting_of(builtins, b.decider, {});
        // The pass reports no built-in type, so it looks at none of them again.
        for (const Nesting& n : b.nesting) {
            if (n.ring || n.height > validate::kMaxDepth) throw InternalError("a built-in type nests too deep");
        }
        return b;
    }());
    return made.get();
}

}  // namespace

void report_deep_value_nesting(load::Draft& d) {
    const TypeIndices user = user_types(d);
    if (user.empty()) return;
    const std::uint32_t first = user.front();
    const BuiltinNesting& builtins = builtin_nesting();
    const std::vector<std::uint32_t> decider =
        variety_deciders(d, std::span<const std::uint32_t>(builtins.decider).first(first));
    const std::vector<Nesting> nesting = nesting_of(d, decider, std::span<const Nesting>(builtins.nesting).first(first));
    // Every type past the limit reaches one just past it; those are the ones reported. No
    // built-in type is among them.
    for (const std::uint32_t type : user) {
        if (nesting[type].height != validate::kMaxDepth + 1 || nesting[type].ring) continue;
        const model::TypeId id(type);
        d.diagnostics.push(
            diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1203,
                                           "simple type `" + type_display(d, id) +
                                               "` nests unions and lists deeper than the limit of " +
                                               std::to_string(validate::kMaxDepth) + " levels")
                .at(d.types[id].span())
                .with_help("a value is read through one union member or list item type per level; a union "
                           "may name the members of a union inside it as its own"));
    }
}

}  // namespace velmor::compile
