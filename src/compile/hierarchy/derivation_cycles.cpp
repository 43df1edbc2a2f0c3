#include "compile/hierarchy/derivation_cycles.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compile/support/builtin_types.hpp"
#include "compile/support/display.hpp"
#include "compile/support/id_set.hpp"
#include "load/builtin_ids.hpp"

namespace velmor::compile {

namespace {

constexpr std::uint32_t kNone = model::kUnresolved;

// Where the base chain of each type leads. A chain ends at anyType, at the unresolved id or at an
// id outside the arena; otherwise it runs into a cycle. Only anyType may be its own base: any
// other type that names itself as its base (an overriding type does, for one) is a cycle of one.
struct BaseGraph {
    // What the graph knows of one type, kept together so that a build makes one table, not six.
    struct Node {
        std::uint32_t next = kNone;      // the base, or kNone where the chain ends
        std::uint32_t distance = kNone;  // steps to the first type of the cycle; kNone: no cycle
        std::uint32_t entry = kNone;     // that first type
        std::uint32_t cycle = kNone;     // for a type on a cycle: which cycle
        std::uint32_t position = kNone;  // its place on the cycle, counted along the base links
        std::uint8_t state = 0;          // while walking: 0 not seen, 1 on the current walk, 2 settled
    };
    // The built-in types at the first ids. Their bases are built-in types whose chains end at
    // anyType, so none is on a cycle or leads into one: they have no node, count as settled with
    // no base link, and a chain that reaches one ends there.
    static constexpr std::uint32_t first = load::kBuiltinTypeCount;
    std::vector<Node> nodes;  // for the types from `first` on
    std::vector<std::vector<std::uint32_t>> cycles;  // each cycle's types in base order

    Node& node(std::uint32_t type) { return nodes[type - first]; }
    const Node& node(std::uint32_t type) const { return nodes[type - first]; }
    // The walk state and distance of any type: a built-in one is settled, off every cycle.
    std::uint8_t state(std::uint32_t type) const { return type < first ? 2 : node(type).state; }
    std::uint32_t distance(std::uint32_t type) const { return type < first ? kNone : node(type).distance; }

    explicit BaseGraph(const load::Draft& d) {
        const TypeIndices user = user_types(d);
        nodes.resize(user.size());
        for (const std::uint32_t k : user) {
            const model::TypeId base = d.types.items()[k].base();
            if (!base.is_unresolved() && d.types.contains(base)) node(k).next = base.value;
        }
        // Each type is walked once: a walk stops at a type another walk has settled, or at one on
        // its own path, which closes a new cycle.
        std::vector<std::uint32_t> path;
        for (const std::uint32_t start : user) {
            if (node(start).state != 0) continue;
            path.clear();
            std::uint32_t v = start;
            while (v != kNone && state(v) == 0) {
                node(v).state = 1;
                path.push_back(v);
                v = node(v).next;
            }
            std::size_t tail = path.size();
            if (v != kNone && state(v) == 1) {
                // The path from v on is a new cycle.
                std::size_t from = 0;
                while (path[from] != v) ++from;
                std::vector<std::uint32_t> members(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
                const auto id = static_cast<std::uint32_t>(cycles.size());
                for (std::uint32_t p = 0; p < members.size(); ++p) {
                    Node& member = node(members[p]);
                    member.cycle = id;
                    member.position = p;
                    member.distance = 0;
                    member.entry = members[p];
                }
                cycles.push_back(std::move(members));
                tail = from;
            }
            // The types before the cycle, or before a settled type, take their distance from it.
            for (std::size_t k = tail; k-- > 0;) {
                Node& t = node(path[k]);
                if (t.next != kNone && distance(t.next) != kNone) {
                    t.distance = node(t.next).distance + 1;
                    t.entry = node(t.next).entry;
                }
            }
            for (std::uint32_t t : path) node(t).state = 2;
        }
    }

    // The type where the slow pointer (one base link per round) and the fast one (two links)
    // first meet after starting together at `start`; kNone when the chain ends. After i rounds
    // they stand on the types i and 2i links from the start, which are one type exactly when i
    // is past the distance to the cycle and a multiple of its length.
    // Every type on a cycle meets itself, so the reports name each such type once; but a type
    // leading into a cycle comes first in id order where it has a lower id, and reports the point
    // its pointers meet ahead of its turn. Reporting each cycle's types in id order instead would
    // be plainer and change the order of the reports, so the meeting point stays.
    std::uint32_t meeting(std::uint32_t start) const {
        const Node& from = node(start);
        if (from.distance == kNone) return kNone;
        const std::uint64_t mu = from.distance;
        const Node& entry = node(from.entry);
        const std::vector<std::uint32_t>& ring = cycles[entry.cycle];
        const std::uint64_t lambda = ring.size();
        const std::uint64_t rounds = lambda * std::max<std::uint64_t>(1, (mu + lambda - 1) / lambda);
        return ring[(entry.position + (rounds - mu)) % lambda];
    }
};

}  // namespace

void report_derivation_cycles(load::Draft& d) {
    // The built-in types alone are on no cycle (see BaseGraph).
    const TypeIndices user = user_types(d);
    if (user.empty()) return;
    const BaseGraph graph(d);
    // Without a cycle, no chain leads into one.
    if (graph.cycles.empty()) return;
    IdSet<model::TypeId> reported(d.types.size());
    for (const std::uint32_t start : user) {
        const std::uint32_t met = graph.meeting(start);
        if (met == kNone || !reported.insert(model::TypeId(met))) continue;
        const model::TypeId type(met);
        d.diagnostics.push(
            diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1203,
                                           "type `" + type_display(d, type) + "` is derived from itself")
                .at(d.types[type].span())
                .with_help("a chain of bases ends in a built-in type; break the cycle at one of its types"));
    }
}

}  // namespace velmor::compile
