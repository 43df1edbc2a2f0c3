#include "compile/hierarchy/substitution_groups.hpp"

#include <string>
#include <utility>

#include "compile/support/id_set.hpp"

namespace velmor::compile {

OrderedMap<model::ElementId, std::vector<model::ElementId>> close_substitution_groups(const load::Draft& d,
                                                                                      Budget& budget) {
    OrderedMap<model::ElementId, std::vector<model::ElementId>> direct;
    for (std::uint32_t k = 0; k < d.elements.size(); ++k) {
        for (model::ElementId head : d.elements.items()[k].substitution_group_heads) {
            direct[head].push_back(model::ElementId(k));
        }
    }

    OrderedMap<model::ElementId, std::vector<model::ElementId>> groups;
    groups.reserve(direct.size());
    StampSet<model::ElementId> seen(d.elements.size());
    std::vector<model::ElementId> stack;
    for (const auto& [head, _] : direct) {
        std::vector<model::ElementId> members;
        if (!budget.exhausted()) {
            // One head's search visits each element and each naming once, so it is linear; it
            // is the copy per head that a chain of heads makes quadratic.
            std::uint64_t examined = 0;
            seen.clear();
            stack.assign(1, head);
            while (!stack.empty()) {
                const model::ElementId x = stack.back();
                stack.pop_back();
                const auto it = direct.find(x);
                if (it == direct.end()) continue;
                examined += it->second.size();
                for (model::ElementId m : it->second) {
                    if (!seen.insert(m)) continue;
                    if (!d.elements[m].abstract) members.push_back(m);
                    stack.push_back(m);
                }
            }
            // A structured binding is captured through a copy: not every compiler we build with
            // captures one directly.
            const auto where = [&, head = head] {
                const model::ElementDecl& decl = d.elements[head];
                return std::pair{"substitution group `" + d.interner.display(decl.name) + "`", decl.span};
            };
            if (!budget.spend(examined, where)) {
                members.clear();
                members.shrink_to_fit();
            }
        }
        groups.emplace(head, std::move(members));
    }
    return groups;
}

}  // namespace velmor::compile
