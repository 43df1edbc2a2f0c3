#include "compile/checks/element_consistency.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/immortal.hpp"
#include "base/internal_error.hpp"
#include "compile/content/kinds.hpp"
#include "compile/support/builtin_types.hpp"
#include "compile/support/display.hpp"
#include "compile/support/id_set.hpp"
#include "load/builtin_ids.hpp"
#include "load/loader.hpp"

namespace velmor::consistency {

namespace {

using diagnostics::Diagnostic;
using diagnostics::Span;
using model::ElementId;
using model::GroupId;
using model::ParticleId;
using model::TypeId;

constexpr std::uint32_t kNone = model::kUnresolved;

// Where the declarations of one name were reached in the walk of one particle tree: all through
// one named group reference (its id), none through any, or by different routes. A clash among
// declarations that all sit inside one named group is that group's to report, not every user's.
constexpr std::uint32_t kOutside = 0xFFFFFFFFu;
constexpr std::uint32_t kMixed = 0xFFFFFFFEu;

constexpr std::string_view kHelp =
    "by Element Declarations Consistent, every element of one name in a content model has the same top-level type";

constexpr std::string_view kTableHelp =
    "by Element Declarations Consistent, elements of one name in a content model also have equivalent type "
    "tables: the same alternatives in the same order, with the same tests and types";

std::uint64_t name_key(const names::QName& q) {
    const std::uint64_t ns = q.namespace_ ? std::uint64_t{q.namespace_->id} + 1 : 0;
    return ns << 32 | q.local;
}

// What the content model on the current path holds under one name.
struct NameState {
    ElementId first = ElementId::unresolved();
    ElementId other = ElementId::unresolved();  // the first declaration whose type differs from first's
    ElementId head = ElementId::unresolved();   // set when `other` is there as a member of this head
    std::uint32_t origin = kOutside;
};

ParticleId own_particle(const model::Schemas& s, TypeId type) {
    const ParticleId p = compile::own_particle(s, type);
    return s.particles.contains(p) ? p : ParticleId::unresolved();
}

// The base whose content an extension continues, as the content build follows it.
std::optional<TypeId> extended_base(const model::Schemas& s, TypeId type) {
    const model::TypeDefinition& t = s.types[type];
    if (!t.is_complex()) return std::nullopt;
    const model::ComplexTypeDefinition& c = t.complex();
    if (c.derivation != model::DerivationMethod::Extension) return std::nullopt;
    if (c.base == type || !s.types.contains(c.base)) return std::nullopt;
    return c.base;
}

constexpr std::uint32_t kBuiltins = load::kBuiltinTypeCount;

// The built-in types' part of the extension forest below, the same in every set and found once
// per process: no built-in type is an extension, so each one with a particle is a root, and the
// types after them hang below those or start trees of their own.
struct BuiltinForest {
    std::array<std::uint32_t, kBuiltins> own{};  // each one's own particle, or kNone
    std::vector<std::uint32_t> roots;            // those with one, in id order
};

const BuiltinForest& builtin_forest() {
    static const Immortal<BuiltinForest> made([] {
        const model::Schemas& s = load::builtin_set();
        BuiltinForest f;
        for (std::uint32_t t = 0; t < kBuiltins; ++t) {
            if (extended_base(s, TypeId(t))) throw InternalError("a built-in type extends another");
            f.own[t] = own_particle(s, TypeId(t)).value;
            if (f.own[t] != kNone) f.roots.push_back(t);
        }
        return f;
    }());
    return made.get();
}

// The extension forest of one set. Each node is a type with a particle of its own; its parent is
// the nearest base below it that has one. Children and roots are in id order. Only the types
// after the built-ins have a record here; a built-in one keeps the children it gains in this set.
class Forest {
public:
    explicit Forest(const model::Schemas& s) : builtin_(builtin_forest()), nodes_(compile::user_types(s).size()) {
        const auto n = static_cast<std::uint32_t>(nodes_.size());
        for (std::uint32_t i = 0; i < n; ++i) nodes_[i].own = own_particle(s, TypeId(kBuiltins + i)).value;
        // The nearest type at or below each along its extension chain that has a particle, and
        // each such type's parent; a derivation cycle (reported elsewhere) is cut where the walk
        // meets it again.
        std::vector<std::uint32_t> path;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (nodes_[i].state != 0) continue;
            path.clear();
            std::uint32_t below = kNone;
            std::uint32_t at = kBuiltins + i;
            while (true) {
                if (at < kBuiltins) {  // a built-in is its own link when it has a particle
                    below = builtin_.own[at] != kNone ? at : kNone;
                    break;
                }
                Node& node = nodes_[at - kBuiltins];
                if (node.state == 2) {
                    below = node.link;
                    break;
                }
                if (node.state == 1) break;
                node.state = 1;
                path.push_back(at);
                const std::optional<TypeId> next = extended_base(s, TypeId(at));
                if (!next) break;
                at = next->value;
            }
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                Node& node = nodes_[*it - kBuiltins];
                if (node.own != kNone) {
                    node.parent = below;
                    below = *it;
                }
                node.link = below;
                node.state = 2;
            }
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            if (nodes_[i].own == kNone) continue;
            const std::uint32_t parent = nodes_[i].parent;
            Children& list = parent == kNone        ? roots_
                             : parent < kBuiltins ? builtin_children_[parent]
                                                  : nodes_[parent - kBuiltins].children;
            (list.first == kNone ? list.first : nodes_[list.last - kBuiltins].next) = kBuiltins + i;
            list.last = kBuiltins + i;
        }
    }

    const std::vector<std::uint32_t>& builtin_roots() const { return builtin_.roots; }
    // The first of the roots after the built-in ones.
    std::uint32_t first_root() const { return roots_.first; }
    ParticleId own(std::uint32_t t) const { return ParticleId(t < kBuiltins ? builtin_.own[t] : nodes_[t - kBuiltins].own); }
    std::uint32_t first_child(std::uint32_t t) const {
        return t < kBuiltins ? builtin_children_[t].first : nodes_[t - kBuiltins].children.first;
    }
    // The next child of the parent of `t`, or the next root; no built-in is a child, and the
    // built-in roots are listed apart.
    std::uint32_t next(std::uint32_t t) const { return nodes_[t - kBuiltins].next; }

private:
    struct Children {
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
    };
    struct Node {
        std::uint32_t own = kNone;     // the type's own particle, or kNone
        std::uint32_t link = kNone;    // the nearest type at or below it on its extension chain with a particle
        std::uint32_t parent = kNone;  // for a type with a particle, the link of its base
        Children children;
        std::uint32_t next = kNone;
        std::uint8_t state = 0;  // 0 not met, 1 on the current climb, 2 placed
    };

    const BuiltinForest& builtin_;
    std::vector<Node> nodes_;
    std::array<Children, kBuiltins> builtin_children_;
    Children roots_;
};

// Types whose content lies on extension chains are checked along the chains: a type meets the
// declarations its bases hold as they stand on a path of the extension forest, and adds only its
// own particle's, so a chain of N links is walked once and not N * N / 2 times. Each node of the
// forest is a type with a particle of its own; its parent is the nearest base below it that has
// one.
class Checker {
public:
    Checker(const model::Schemas& s, std::uint64_t limit)
        : s_(s),
          limit_(limit),
          xsd11_(s.version == load::Version::Xsd11),
          path_of_(s.elements.size()),
          group_on_path_(s.model_groups.size(), 0) {}

    std::vector<Diagnostic> run() {
        prepare_substitutions();
        for (std::uint32_t g = 0; g < s_.model_groups.size() && !stopped_; ++g) check_group(GroupId(g));
        check_types();
        std::stable_sort(found_.begin(), found_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Diagnostic> out;
        out.reserve(found_.size() + (stop_note_ ? 1 : 0));
        for (auto& [_, d] : found_) out.push_back(std::move(d));
        if (stop_note_) out.push_back(std::move(*stop_note_));
        return out;
    }

private:
    // Two declarations agree when they are one, or share a named type and, under 1.1, have
    // equivalent type tables. A type reference that did not resolve was reported where it failed.
    bool agree(ElementId a, ElementId b) const {
        if (a == b) return true;
        const TypeId ta = s_.elements[a].type;
        const TypeId tb = s_.elements[b].type;
        if (!s_.types.contains(ta) || !s_.types.contains(tb)) return true;
        return ta == tb && s_.types[ta].name().has_value() && tables_equivalent(s_.elements[a], s_.elements[b]);
    }

    // Under 1.1 type tables are equivalent when both are absent, or both present with their
    // tested alternatives pairing up in order, each pair with one test text read alike (default
    // namespace, base URI) and one named type, and with one default type. An inline type is its
    // own declaration's alone.
    bool tables_equivalent(const model::ElementDecl& one, const model::ElementDecl& two) const {
        if (one.type_table.empty() || two.type_table.empty()) return one.type_table.empty() == two.type_table.empty();
        const auto tested = [](const model::ElementDecl& e) {
            const auto& table = e.type_table;
            return table.back().test ? table.size() : table.size() - 1;
        };
        const std::size_t count = tested(one);
        if (count != tested(two)) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const model::TypeAlternative& x = one.type_table[i];
            const model::TypeAlternative& y = two.type_table[i];
            if (x.test != y.test || x.default_namespace != y.default_namespace || x.span.uri != y.span.uri ||
                !x.type || x.type != y.type) {
                return false;
            }
        }
        const std::optional<TypeId> d1 = default_type(one);
        return d1 && d1 == default_type(two);
    }

    // The type of a table's default alternative: the last alternative's when it has no test,
    // else the declaration's own. None for an inline type or a name that found nothing.
    std::optional<TypeId> default_type(const model::ElementDecl& e) const {
        const model::TypeAlternative& last = e.type_table.back();
        if (last.test) return e.type;
        if (!last.type) return std::nullopt;
        const auto found = s_.symbols.types.find(*last.type);
        if (found == s_.symbols.types.end()) return std::nullopt;
        return found->second;
    }

    bool spend(std::uint64_t steps) {
        if (stopped_) return false;
        work_ += steps;
        if (work_ <= limit_) return true;
        stopped_ = true;
        return false;
    }

    // The global declarations that could break a content model by substitution: those sharing a
    // name with some other declaration of a different type. For each, the heads it stands in for,
    // transitively; a content model holding one of those heads holds it implicitly. Abstract
    // members count under 1.1 only, where they belong to the group; under 1.0 they do not.
    void prepare_substitutions() {
        std::vector<std::uint8_t> candidate(s_.elements.size(), 0);
        for (std::uint32_t i = 0; i < s_.elements.size(); ++i) {
            const ElementId d(i);
            const auto it = s_.symbols.elements.find(s_.elements[d].name);
            if (it == s_.symbols.elements.end() || !s_.elements.contains(it->second)) continue;
            if (!agree(it->second, d)) candidate[it->second.value] = 1;
        }
        if (std::find(candidate.begin(), candidate.end(), 1) == candidate.end()) return;
        compile::StampSet<ElementId> seen(s_.elements.size());
        std::vector<ElementId> stack;
        for (std::uint32_t i = 0; i < s_.elements.size() && !stopped_; ++i) {
            const ElementId g(i);
            if (!candidate[i] || (!xsd11_ && s_.elements[g].abstract)) continue;
            seen.clear();
            seen.insert(g);
            stack.assign(1, g);
            while (!stack.empty() && spend(1)) {
                const ElementId at = stack.back();
                stack.pop_back();
                for (ElementId head : s_.elements[at].substitution_group_heads) {
                    if (!s_.elements.contains(head) || !seen.insert(head)) continue;
                    heads_of_[g.value].push_back(head);
                    members_of_[head.value].push_back(g);
                    stack.push_back(head);
                }
            }
            if (stopped_) {
                const model::ElementDecl& decl = s_.elements[g];
                stop_at([&] { return "the heads of `" + s_.interner.display(decl.name) + "`"; }, decl.span);
            }
        }
    }

    std::uint32_t slot_of(const names::QName& name) {
        const auto [it, added] = slots_.try_emplace(name_key(name), static_cast<std::uint32_t>(states_.size()));
        if (added) {
            states_.emplace_back();
        }
        return it->second;
    }

    // The state of `slot`, saved first so that leaving the level restores it.
    NameState& change(std::uint32_t slot) {
        SlotState& at = states_[slot];
        undo_.emplace_back(slot, at.state);
        if (at.touched != level_stamp_) {
            at.touched = level_stamp_;
            touched_.push_back(slot);
        }
        return at.state;
    }

    // Room on the path for every declaration, made at the first one: each is on it once at
    // most, and so is each name.
    void reserve_path() {
        const std::size_t n = s_.elements.size();
        added_.reserve(n);
        slots_.reserve(n);
        states_.reserve(n);
        touched_.reserve(n);
        undo_.reserve(n);
    }

    static void merge(NameState& state, std::uint32_t origin) {
        if (state.origin != origin) state.origin = kMixed;
    }

    void add(ElementId e, std::uint32_t origin) {
        if (path_of_[e.value].on) return;
        if (added_.capacity() == 0) reserve_path();
        path_of_[e.value].on = true;
        path_of_[e.value].origin = origin;
        added_.push_back(e);
        NameState& state = change(slot_of(s_.elements[e].name));
        if (state.first.is_unresolved()) {
            state = NameState{e, ElementId::unresolved(), ElementId::unresolved(), origin};
            return;
        }
        if (state.other.is_unresolved() && !agree(state.first, e)) state.other = e;
        merge(state, origin);
    }

    // Declarations of one particle tree onto the path, in document order, each named group
    // entered once per path: its declarations are all there after the first time.
    void walk(const model::ModelGroup* group, ParticleId particle) {
        std::vector<WalkFrame>& frames = walk_frames_;
        frames.clear();
        const auto visit = [&](ParticleId id, std::uint32_t origin) {
            if (!s_.particles.contains(id) || !spend(1)) return;
            const model::Term& term = s_.particles[id].term;
            if (const auto* e = std::get_if<model::Term::Element>(&term.value)) {
                if (s_.elements.contains(e->element)) add(e->element, origin);
            } else if (const auto* g = std::get_if<model::Term::Group>(&term.value)) {
                frames.push_back({&g->group, 0, origin});
            } else if (const auto* r = std::get_if<model::Term::GroupRef>(&term.value)) {
                if (!s_.model_groups.contains(r->group) || !enter_group(r->group)) return;
                frames.push_back({&s_.model_groups[r->group].group, 0, origin == kOutside ? r->group.value : origin});
            }
        };
        if (group) frames.push_back({group, 0, kOutside});
        if (!particle.is_unresolved()) visit(particle, kOutside);
        while (!frames.empty() && !stopped_) {
            WalkFrame& f = frames.back();
            if (f.next == f.group->particles.size()) {
                frames.pop_back();
                continue;
            }
            const ParticleId id = f.group->particles[f.next++];
            visit(id, f.origin);
        }
    }

    struct WalkFrame {
        const model::ModelGroup* group;
        std::size_t next;
        std::uint32_t origin;
    };

    bool enter_group(GroupId g) {
        if (group_on_path_[g.value]) return false;
        group_on_path_[g.value] = 1;
        added_groups_.push_back(g);
        return true;
    }

    // The members that the level's declarations bring in by substitution: the global of a name
    // the level touched, standing in for a head on the path, and the members of a head the level
    // added whose names are on the path.
    void implicit(std::size_t added_from) {
        const std::size_t direct = touched_.size();
        for (std::size_t k = 0; k < direct && !stopped_; ++k) {
            const std::uint32_t slot = touched_[k];
            const ElementId first = states_[slot].state.first;
            const auto global = s_.symbols.elements.find(s_.elements[first].name);
            if (global == s_.symbols.elements.end()) continue;
            const ElementId g = global->second;
            const auto heads = heads_of_.find(g.value);
            if (heads == heads_of_.end() || path_of_[g.value].on || agree(first, g)) continue;
            if (!spend(heads->second.size())) return;
            for (ElementId head : heads->second) {
                if (!path_of_[head.value].on) continue;
                NameState& state = change(slot);
                if (state.other.is_unresolved()) {
                    state.other = g;
                    state.head = head;
                }
                merge(state, path_of_[head.value].origin);
            }
        }
        for (std::size_t k = added_from; k < added_.size() && !stopped_; ++k) {
            const ElementId head = added_[k];
            const auto members = members_of_.find(head.value);
            if (members == members_of_.end()) continue;
            if (!spend(members->second.size())) return;
            for (ElementId g : members->second) {
                if (path_of_[g.value].on) continue;
                const auto slot = slots_.find(name_key(s_.elements[g].name));
                if (slot == slots_.end() || states_[slot->second].state.first.is_unresolved()) continue;
                if (agree(states_[slot->second].state.first, g)) continue;
                NameState& state = change(slot->second);
                if (state.other.is_unresolved()) {
                    state.other = g;
                    state.head = head;
                }
                merge(state, path_of_[head.value].origin);
            }
        }
    }

    struct Level {
        std::size_t added;
        std::size_t groups;
        std::size_t undo;
    };

    Level open_level() {
        ++level_stamp_;
        touched_.clear();
        return Level{added_.size(), added_groups_.size(), undo_.size()};
    }

    void close_level(const Level& level) {
        while (undo_.size() > level.undo) {
            states_[undo_.back().first].state = undo_.back().second;
            undo_.pop_back();
        }
        for (std::size_t k = level.added; k < added_.size(); ++k) path_of_[added_[k].value].on = false;
        added_.resize(level.added);
        for (std::size_t k = level.groups; k < added_groups_.size(); ++k) group_on_path_[added_groups_[k].value] = 0;
        added_groups_.resize(level.groups);
    }

    std::string type_text(TypeId t) const { return compile::type_words(s_, t); }

    // One finding per clashing name the level touched, unless one named group holds the whole
    // clash.
    // `subject()` names the holder; it is asked only for a finding.
    template <class Subject>
    void report(std::uint64_t order, const Subject& subject, const Span& span) {
        std::string holder;
        for (std::uint32_t slot : touched_) {
            const NameState& state = states_[slot].state;
            if (state.other.is_unresolved()) continue;
            if (state.origin != kOutside && state.origin != kMixed) continue;
            const model::ElementDecl& one = s_.elements[state.first];
            const model::ElementDecl& two = s_.elements[state.other];
            const bool named_one = s_.types[one.type].name().has_value();
            const bool named_two = s_.types[two.type].name().has_value();
            if (holder.empty()) holder = subject();
            std::string message = holder + " holds two elements named `" + s_.interner.display(one.name) + "` ";
            const bool same_type = one.type == two.type && named_one;
            if (same_type) {
                message += "whose type tables differ";
            } else if (!named_one && !named_two) {
                message += "of different anonymous types";
            } else {
                message += "of different types, " + type_text(one.type) + " and " + type_text(two.type);
            }
            if (!state.head.is_unresolved()) {
                message += ", the second through the substitution group of `" +
                           s_.interner.display(s_.elements[state.head].name) + "`";
            }
            found_.emplace_back(order, Diagnostic::error(diagnostics::DiagCode::XSD1303, message)
                                           .at(span)
                                           .at(Span::labelled(one.span.uri, one.span.line, "one declaration"))
                                           .at(Span::labelled(two.span.uri, two.span.line, "the other"))
                                           .with_help(same_type ? kTableHelp : kHelp));
        }
    }

    template <class Subject>
    void stop_at(const Subject& subject, const Span& span) {
        if (!stopped_ || stop_note_) return;
        Diagnostic d = Diagnostic::error(diagnostics::DiagCode::XSD1303,
                                         "the check of Element Declarations Consistent stopped at its limit of " +
                                             std::to_string(limit_) + " steps, at " + subject() +
                                             "; the content models after it were not compared")
                           .at(span)
                           .with_help("only a set built to be hostile needs so many steps");
        d.severity = diagnostics::Severity::Warning;
        stop_note_ = std::move(d);
    }

    void check_group(GroupId g) {
        const model::ModelGroupDef& def = s_.model_groups[g];
        const auto subject = [&] { return "group `" + s_.interner.display(def.name) + "`"; };
        const Level level = open_level();
        enter_group(g);
        walk(&def.group, ParticleId::unresolved());
        implicit(level.added);
        if (!stopped_) report(g.value, subject, def.span);
        stop_at(subject, def.span);
        close_level(level);
    }

    // What walking a built-in root's particle does in any set, found once per process by walking
    // it in the built-in set: the steps it takes when it adds no declaration and enters no group
    // (anyType's content is one wildcard), else kWalk.
    static constexpr std::uint64_t kWalk = ~std::uint64_t{0};

    static const std::array<std::uint64_t, kBuiltins>& builtin_walks() {
        static const std::array<std::uint64_t, kBuiltins> made = [] {
            std::array<std::uint64_t, kBuiltins> steps;
            steps.fill(kWalk);
            const Forest forest(load::builtin_set());
            Checker probe(load::builtin_set(), kWorkLimit);
            for (const std::uint32_t root : forest.builtin_roots()) {
                const Level level = probe.open_level();
                probe.walk(nullptr, forest.own(root));
                if (!probe.stopped_ && probe.touched_.empty() && probe.added_.size() == level.added &&
                    probe.added_groups_.size() == level.groups) {
                    steps[root] = probe.work_;
                }
                probe.close_level(level);
                probe.work_ = 0;
            }
            return steps;
        }();
        return made;
    }

    void check_types() {
        const Forest forest(s_);
        const std::array<std::uint64_t, kBuiltins>& builtin_steps = builtin_walks();
        const std::uint64_t types_after_groups = s_.model_groups.size();
        struct Frame {
            std::uint32_t type;
            std::uint32_t next_child;
            Level level;
        };
        std::vector<Frame> stack;
        const auto enter = [&](std::uint32_t t) {
            const TypeId type(t);
            const Level level = open_level();
            if (t < kBuiltins && builtin_steps[t] != kWalk) {
                // The walk would add nothing to the path, so there is nothing implicit or to report.
                if (builtin_steps[t] != 0) spend(builtin_steps[t]);
            } else {
                walk(nullptr, forest.own(t));
                implicit(level.added);
            }
            const auto subject = [&] { return compile::type_words(s_, type); };
            if (!stopped_) report(types_after_groups + t, subject, s_.types[type].span());
            stop_at(subject, s_.types[type].span());
            const std::uint32_t first_child = forest.first_child(t);
            if (first_child == kNone) {
                close_level(level);  // a leaf: no frame to keep
            } else {
                stack.push_back(Frame{t, first_child, level});
            }
        };
        const auto tree = [&](std::uint32_t root) {
            enter(root);
            while (!stack.empty()) {
                Frame& f = stack.back();
                if (stopped_ || f.next_child == kNone) {
                    close_level(f.level);
                    stack.pop_back();
                    continue;
                }
                const std::uint32_t child = f.next_child;
                f.next_child = forest.next(child);
                enter(child);
            }
        };
        for (const std::uint32_t root : forest.builtin_roots()) {
            if (stopped_) break;
            tree(root);
        }
        for (std::uint32_t root = forest.first_root(); root != kNone; root = forest.next(root)) {
            if (stopped_) break;
            tree(root);
        }
    }

    const model::Schemas& s_;
    const std::uint64_t limit_;
    const bool xsd11_;
    std::uint64_t work_ = 0;
    bool stopped_ = false;
    std::optional<Diagnostic> stop_note_;

    std::unordered_map<std::uint32_t, std::vector<ElementId>> heads_of_;
    std::unordered_map<std::uint32_t, std::vector<ElementId>> members_of_;

    // Per declaration, whether it is on the path and, if so, where it came from; one table for
    // both, one allocation.
    struct OnPath {
        std::uint32_t origin = kOutside;
        bool on = false;
    };
    std::vector<OnPath> path_of_;
    std::vector<ElementId> added_;
    std::vector<std::uint8_t> group_on_path_;
    std::vector<GroupId> added_groups_;

    std::unordered_map<std::uint64_t, std::uint32_t> slots_;
    // Per name, its state and the level that last touched it.
    struct SlotState {
        NameState state;
        std::uint32_t touched = 0;
    };
    std::vector<SlotState> states_;
    std::vector<std::pair<std::uint32_t, NameState>> undo_;
    std::uint32_t level_stamp_ = 0;
    std::vector<std::uint32_t> touched_;

    std::vector<WalkFrame> walk_frames_;  // walk's, kept for the next walk

    std::vector<std::pair<std::uint64_t, Diagnostic>> found_;
};

}  // namespace

std::vector<Diagnostic> check_all(const model::Schemas& schemas, std::uint64_t work_limit) {
    return Checker(schemas, work_limit).run();
}

}  // namespace velmor::consistency
