#include "compile/derivation_cycles.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compile/display.hpp"
#include "compile/id_set.hpp"
#include "model/datatypes.hpp"

namespace velmor::compile {

namespace {

constexpr std::uint32_t kNone = model::kUnresolved;

// Where the base chain of each type leads. A chain ends at anyType, at the unresolved id or at an
// id outside the arena; otherwise it runs into a cycle. Only anyType may be its own base: any
// other type that names itself as its base (an overriding type does, for one) is a cycle of one.
struct BaseGraph {
    std::vector<std::uint32_t> next;      // the base, or kNone where the chain ends
    std::vector<std::uint32_t> distance;  // steps to the first type of the cycle; kNone: no cycle
    std::vector<std::uint32_t> entry;     // that first type
    std::vector<std::uint32_t> cycle;     // for a type on a cycle: which cycle
    std::vector<std::uint32_t> position;  // its place on the cycle, counted along the base links
    std::vector<std::vector<std::uint32_t>> cycles;  // each cycle's types in base order

    explicit BaseGraph(const load::Draft& d) {
        const std::size_t n = d.types.size();
        next.assign(n, kNone);
        distance.assign(n, kNone);
        entry.assign(n, kNone);
        cycle.assign(n, kNone);
        position.assign(n, kNone);
        const model::TypeId any_type = d.builtins.at(datatypes::Builtin::AnyType);
        for (std::size_t k = 0; k < n; ++k) {
            const model::TypeId base = d.types.items()[k].base();
            if (k != any_type.value && !base.is_unresolved() && d.types.contains(base)) next[k] = base.value;
        }
        // Each type is walked once: a walk stops at a type another walk has settled, or at one on
        // its own path, which closes a new cycle.
        std::vector<std::uint8_t> state(n, 0);  // 0 not seen, 1 on the current walk, 2 settled
        std::vector<std::uint32_t> path;
        for (std::uint32_t start = 0; start < n; ++start) {
            if (state[start] != 0) continue;
            path.clear();
            std::uint32_t v = start;
            while (v != kNone && state[v] == 0) {
                state[v] = 1;
                path.push_back(v);
                v = next[v];
            }
            std::size_t tail = path.size();
            if (v != kNone && state[v] == 1) {
                // The path from v on is a new cycle.
                std::size_t from = 0;
                while (path[from] != v) ++from;
                std::vector<std::uint32_t> members(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
                const auto id = static_cast<std::uint32_t>(cycles.size());
                for (std::uint32_t p = 0; p < members.size(); ++p) {
                    cycle[members[p]] = id;
                    position[members[p]] = p;
                    distance[members[p]] = 0;
                    entry[members[p]] = members[p];
                }
                cycles.push_back(std::move(members));
                tail = from;
            }
            // The types before the cycle, or before a settled type, take their distance from it.
            for (std::size_t k = tail; k-- > 0;) {
                const std::uint32_t t = path[k];
                const std::uint32_t after = next[t];
                if (after != kNone && distance[after] != kNone) {
                    distance[t] = distance[after] + 1;
                    entry[t] = entry[after];
                }
            }
            for (std::uint32_t t : path) state[t] = 2;
        }
    }

    // The type where the slow pointer (one base link per round) and the fast one (two links)
    // first meet after starting together at `start`; kNone when the chain ends. After i rounds
    // they stand on the types i and 2i links from the start, which are one type exactly when i
    // is past the distance to the cycle and a multiple of its length.
    std::uint32_t meeting(std::uint32_t start) const {
        if (distance[start] == kNone) return kNone;
        const std::uint64_t mu = distance[start];
        const std::vector<std::uint32_t>& ring = cycles[cycle[entry[start]]];
        const std::uint64_t lambda = ring.size();
        const std::uint64_t rounds = lambda * std::max<std::uint64_t>(1, (mu + lambda - 1) / lambda);
        return ring[(position[entry[start]] + (rounds - mu)) % lambda];
    }
};

}  // namespace

void report_derivation_cycles(load::Draft& d) {
    const BaseGraph graph(d);
    IdSet<model::TypeId> reported(d.types.size());
    for (std::uint32_t start = 0; start < d.types.size(); ++start) {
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
