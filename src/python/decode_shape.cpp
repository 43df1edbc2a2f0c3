#include "python/decode_shape.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "model/content_records.hpp"

namespace velmor::python {
namespace {

bool more_than_once(const model::MaxOccurs& max) {
    return max.is_unbounded() || std::get<model::MaxOccurs::Bounded>(max.value).value >= 2;
}

// Whether each position of the automaton lies on a cycle of its follow graph: Tarjan's strongly
// connected components with an explicit stack of (position, next follow index) frames.
std::vector<bool> positions_on_a_cycle(const content::Automaton& automaton) {
    const std::size_t n = automaton.positions.size();
    std::vector<bool> on_cycle(n, false);
    bool backward = false;
    for (std::size_t p = 0; p < automaton.follow.size() && !backward; ++p) {
        for (const std::uint32_t q : automaton.follow[p]) backward |= q <= p;
    }
    if (!backward) return on_cycle;

    constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::vector<std::uint32_t> index(n, kNone), low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<std::uint32_t> component;
    std::vector<std::pair<std::uint32_t, std::size_t>> frames;
    std::uint32_t counter = 0;
    const auto follow = [&](std::uint32_t p) -> const std::vector<std::uint32_t>& {
        static const std::vector<std::uint32_t> none;
        return p < automaton.follow.size() ? automaton.follow[p] : none;
    };
    for (std::uint32_t root = 0; root < n; ++root) {
        if (index[root] != kNone) continue;
        frames.emplace_back(root, 0);
        index[root] = low[root] = counter++;
        component.push_back(root);
        on_stack[root] = true;
        while (!frames.empty()) {
            auto& [p, next] = frames.back();
            const auto& targets = follow(p);
            if (next < targets.size()) {
                const std::uint32_t q = targets[next++];
                if (q >= n) continue;
                if (index[q] == kNone) {
                    index[q] = low[q] = counter++;
                    component.push_back(q);
                    on_stack[q] = true;
                    frames.emplace_back(q, 0);
                } else if (on_stack[q]) {
                    low[p] = std::min(low[p], index[q]);
                }
                continue;
            }
            const std::uint32_t done = p;
            frames.pop_back();
            if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[done]);
            if (low[done] != index[done]) continue;
            std::size_t first = component.size();
            while (component[first - 1] != done) --first;
            --first;
            const bool cycle = component.size() - first > 1 ||
                               std::find(follow(done).begin(), follow(done).end(), done) != follow(done).end();
            for (std::size_t k = first; k < component.size(); ++k) {
                on_stack[component[k]] = false;
                on_cycle[component[k]] = cycle;
            }
            component.resize(first);
        }
    }
    return on_cycle;
}

Ref interned(std::string_view text) {
    PyObject* made = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (made == nullptr) return Ref();
    PyUnicode_InternInPlace(&made);
    return Ref::steal(made);
}

}  // namespace

std::vector<ChildRepeats> child_repeats(const model::Schemas& schemas, model::TypeId type) {
    std::vector<ChildRepeats> out;
    if (type.value >= schemas.content.size() || !schemas.content[type.value]) return out;
    std::unordered_map<model::ElementId, std::size_t> place;
    const auto listed = [&](model::ElementId element) -> ChildRepeats& {
        const auto [at, added] = place.emplace(element, out.size());
        if (added) out.push_back(ChildRepeats{element, false});
        return out[at->second];
    };
    const content::ContentModel& model = schemas.content[type.value]->model;
    if (const auto* all = std::get_if<content::ContentModel::All>(&model.value)) {
        for (const content::AllMember& member : all->members) {
            for (const model::ElementId element : member.elements) listed(element).repeats |= more_than_once(member.max);
        }
    } else if (const auto* automaton = std::get_if<content::Automaton>(&model.value)) {
        const std::vector<bool> cycle = positions_on_a_cycle(*automaton);
        for (std::size_t p = 0; p < automaton->positions.size(); ++p) {
            const content::Position& position = automaton->positions[p];
            const bool repeats = cycle[p] || (schemas.particles.contains(position.particle) &&
                                              more_than_once(schemas.particles[position.particle].max_occurs));
            for (const model::ElementId element : position.elements) listed(element).repeats |= repeats;
        }
    }
    return out;
}

NameSet ambiguous_names(std::span<const names::QName> names) {
    // Per local name, the first namespace seen and whether a second one was.
    struct Seen {
        std::optional<names::Namespace> namespace_;
        bool mixed = false;
    };
    std::unordered_map<std::uint32_t, Seen> by_local;
    for (const names::QName& name : names) {
        const auto [at, added] = by_local.emplace(name.local, Seen{name.namespace_, false});
        if (!added && at->second.namespace_ != name.namespace_) at->second.mixed = true;
    }
    NameSet out;
    for (const names::QName& name : names) {
        if (by_local[name.local].mixed) out.insert(name);
    }
    return out;
}

std::string decoded_key(const model::Schemas& schemas, const names::QName& name, const NameSet& ambiguous) {
    if (ambiguous.contains(name)) return schemas.interner.display(name);
    return std::string(schemas.interner.text(name.local));
}

std::unique_ptr<TypeShape> shape_of(const model::Schemas& schemas, model::TypeId type) {
    auto shape = std::make_unique<TypeShape>();
    std::vector<names::QName> child_names;
    std::vector<std::pair<names::QName, bool>> flags;
    for (const ChildRepeats& child : child_repeats(schemas, type)) {
        const names::QName name = schemas.elements.at(child.element).name;
        child_names.push_back(name);
        flags.emplace_back(name, child.repeats);
    }
    // A name listed twice keeps its later flag; it repeats when that flag says so.
    std::unordered_map<names::QName, bool, names::QNameHash> repeats;
    for (const auto& [name, flag] : flags) repeats[name] = flag;
    shape->ambiguous_children = ambiguous_names(child_names);
    for (const names::QName& name : child_names) {
        if (shape->children.contains(name)) continue;
        const bool flag = repeats[name];
        Ref key = interned(decoded_key(schemas, name, shape->ambiguous_children));
        if (!key) return nullptr;
        PyObject* borrowed = key.get();
        shape->children.emplace(name, ChildKey{std::move(key), flag});
        if (flag) {
            shape->repeating.push_back(name);
            shape->repeating_keys.push_back(borrowed);
        }
    }

    if (schemas.types.contains(type) && schemas.types[type].is_complex()) {
        const model::TypeDefinition& definition = schemas.types[type];
        std::vector<names::QName> attribute_names;
        for (const model::AttributeUse& use : definition.complex().attribute_uses) {
            attribute_names.push_back(schemas.attributes.at(use.attribute).name);
        }
        shape->ambiguous_attributes = ambiguous_names(attribute_names);
        for (const names::QName& name : attribute_names) {
            if (shape->attribute_keys.contains(name)) continue;
            Ref key = interned("@" + decoded_key(schemas, name, shape->ambiguous_attributes));
            if (!key) return nullptr;
            shape->attribute_keys.emplace(name, std::move(key));
        }
    }
    return shape;
}

}  // namespace velmor::python
