// The consistency check of a set read from bytes. The byte form carries ids and name ids as
// plain integers, so bytes that were not written from a compiled set could point anywhere;
// after this one linear pass every consumer may index the arenas and the interner directly.
#include <algorithm>
#include <span>
#include <string>

#include "model/byte_form.hpp"
#include "model/model.hpp"
#include "model/record_fields.hpp"

namespace velmor::model {

namespace {

using namespace fields;

// Id fields that a compiled set may leave unresolved: a base at the end of a broken chain,
// simple content not settled, the missing particle of text-only mixed content, and that of an
// extension whose element content is all its base's.
template <class M>
constexpr bool may_be_unresolved(M member) {
    if constexpr (std::is_same_v<M, TypeId TypeDefinition::Simple::*>) {
        return member == &TypeDefinition::Simple::base;
    } else if constexpr (std::is_same_v<M, TypeId TypeDefinition::Complex::*>) {
        return member == &TypeDefinition::Complex::base;
    } else if constexpr (std::is_same_v<M, TypeId ContentType::Simple::*> ||
                         std::is_same_v<M, ParticleId ContentType::ElementOnly::*> ||
                         std::is_same_v<M, ParticleId ContentType::Mixed::*>) {
        return true;
    } else {
        return false;
    }
}

class Checker {
public:
    explicit Checker(const Schemas& s) : s_(s) {}

    std::optional<std::string> run();

private:
    // Where the walk is, rendered only when something is wrong.
    void at(const char* what, std::size_t index) {
        where_ = what;
        where_index_ = index;
        where_has_index_ = true;
    }
    void at(const char* what) {
        where_ = what;
        where_has_index_ = false;
    }
    std::string where() const {
        std::string out = where_;
        if (where_has_index_) out += " " + std::to_string(where_index_);
        return out;
    }
    void fail(std::string problem) {
        if (!problem_) problem_ = where() + ": " + problem;
    }
    bool failed() const { return problem_.has_value(); }

    std::size_t size_of(TypeId) const { return s_.types.size(); }
    std::size_t size_of(ElementId) const { return s_.elements.size(); }
    std::size_t size_of(AttributeId) const { return s_.attributes.size(); }
    std::size_t size_of(ParticleId) const { return s_.particles.size(); }
    std::size_t size_of(GroupId) const { return s_.model_groups.size(); }
    std::size_t size_of(AttrGroupId) const { return s_.attribute_groups.size(); }
    std::size_t size_of(IdcId) const { return s_.identity_constraints.size(); }
    std::size_t size_of(NotationId) const { return s_.notations.size(); }
    std::size_t size_of(AnnotationId) const { return s_.annotations.size(); }
    static const char* word_of(TypeId) { return "type"; }
    static const char* word_of(ElementId) { return "element"; }
    static const char* word_of(AttributeId) { return "attribute"; }
    static const char* word_of(ParticleId) { return "particle"; }
    static const char* word_of(GroupId) { return "model group"; }
    static const char* word_of(AttrGroupId) { return "attribute group"; }
    static const char* word_of(IdcId) { return "identity constraint"; }
    static const char* word_of(NotationId) { return "notation"; }
    static const char* word_of(AnnotationId) { return "annotation"; }

    template <class Tag>
    void id(Id<Tag> id, bool unresolved_ok) {
        if (id.value < size_of(id) || (unresolved_ok && id.is_unresolved())) return;
        fail(std::string(word_of(id)) + " " + std::to_string(id.value) + " does not exist");
    }

    void name_id(std::uint32_t id) {
        if (id < s_.interner.size()) return;
        fail("name " + std::to_string(id) + " is not interned");
    }

    template <class T>
    void walk(const T& v, bool unresolved_ok = false) {
        if (failed()) return;
        if constexpr (std::is_same_v<T, names::Namespace>) {
            name_id(v.id);
        } else if constexpr (std::is_same_v<T, names::QName>) {
            if (v.namespace_) name_id(v.namespace_->id);
            name_id(v.local);
        } else if constexpr (IsId<T>::value) {
            id(v, unresolved_ok);
        } else if constexpr (IsOptional<T>::value) {
            if (v) walk(*v);
        } else if constexpr (IsVector<T>::value || IsArena<T>::value || HashSet<T>) {
            for (const auto& item : v) walk(item);
        } else if constexpr (HashMap<T>) {
            for (const auto& [key, mapped] : v) {
                walk(key);
                walk(mapped);
            }
        } else if constexpr (IsVariant<T>::value) {
            std::visit([&](const auto& alternative) { walk(alternative); }, v);
        } else if constexpr (fields::Record<T>) {
            fields::for_each_field<T>(
                [&](auto member) { walk(v.*member, may_be_unresolved(member)); });
        }
        // Texts, numbers, flags and enumerations need nothing: the reader checked them.
    }

    template <class Records>
    void walk_arena(const char* what, const Records& records) {
        std::size_t i = 0;
        for (const auto& record : records) {
            if (failed()) return;
            at(what, i++);
            walk(record);
        }
    }

    void check_builtins();
    void check_particle_order();
    void check_content();
    void check_label(const content::Label& label, ParticleId particle);
    void check_automaton(const content::ContentModel::Automaton& automaton);
    void check_counters(const content::ContentModel::Automaton& automaton);
    void check_counted_edges(const content::ContentModel::Automaton& automaton);

    const Schemas& s_;
    const char* where_ = "the schema set";
    std::size_t where_index_ = 0;
    bool where_has_index_ = false;
    std::optional<std::string> problem_;
};

std::optional<std::string> Checker::run() {
    at("the interner");
    if (s_.interner.size() == 0 || !s_.interner.text(0).empty()) {
        fail("the first text is not the empty text");
    }
    walk_arena("type", s_.types);
    walk_arena("element", s_.elements);
    walk_arena("attribute", s_.attributes);
    walk_arena("particle", s_.particles);
    walk_arena("model group", s_.model_groups);
    walk_arena("attribute group", s_.attribute_groups);
    walk_arena("identity constraint", s_.identity_constraints);
    walk_arena("notation", s_.notations);
    walk_arena("annotation", s_.annotations);
    at("the symbol tables");
    walk(s_.symbols);
    at("the table of built-in types");
    walk(s_.builtins);
    at("the substitution groups");
    walk(s_.substitution_groups);
    for (std::size_t i = 0; i < s_.content.size() && !failed(); ++i) {
        at("the content of type", i);
        walk(s_.content[i]);
    }
    walk_arena("document", s_.documents);
    if (!failed()) check_builtins();
    if (!failed()) check_particle_order();
    if (!failed()) check_content();
    return problem_;
}

void Checker::check_builtins() {
    at("the schema set");
    if (s_.types.size() < datatypes::kBuiltinCount) return fail("the built-in types are missing");
    if (s_.particles.size() < 2) return fail("the particles of anyType are missing");
    if (s_.attributes.size() < 8) return fail("the built-in attribute declarations are missing");
    for (std::size_t k = 0; k < datatypes::kBuiltinCount; ++k) {
        at("type", k);
        const TypeDefinition& type = s_.types.items()[k];
        const auto builtin = static_cast<datatypes::Builtin>(k);
        const bool fits = k == 0 ? type.is_complex()
                                 : type.is_simple() && type.simple().builtin == builtin;
        if (!fits) return fail("not the built-in type " + datatypes::text(builtin));
    }
    at("the table of built-in types");
    if (s_.builtins.size() != datatypes::kBuiltinCount) return fail("incomplete");
    for (const auto& [builtin, type] : s_.builtins) {
        if (type.value != static_cast<std::uint32_t>(builtin)) {
            return fail(datatypes::text(builtin) + " away from its fixed id");
        }
    }
}

// Inline groups nest without cycles because a particle always comes after its children; walks
// into inline groups rely on that to end.
void Checker::check_particle_order() {
    for (std::uint32_t p = 0; p < s_.particles.size(); ++p) {
        const auto* group = std::get_if<Term::Group>(&s_.particles[ParticleId(p)].term.value);
        if (!group) continue;
        for (ParticleId child : group->group.particles) {
            if (child.value >= p) {
                at("particle", p);
                return fail("child particle " + std::to_string(child.value) +
                            " does not come before it");
            }
        }
    }
}

void Checker::check_content() {
    if (s_.content.size() != s_.types.size()) {
        if (!problem_) problem_ = std::string(byte_form::kContentPerType);
        return;
    }
    for (std::size_t i = 0; i < s_.content.size(); ++i) {
        at("the content of type", i);
        const auto& entry = s_.content[i];
        if (entry.has_value() != s_.types.items()[i].is_complex()) {
            return fail(entry ? "present for a simple type" : "missing for a complex type");
        }
        if (!entry) continue;
        const content::ContentModel& model = entry->model;
        if (const auto* automaton = std::get_if<content::ContentModel::Automaton>(&model.value)) {
            check_automaton(*automaton);
        } else if (const auto* all = std::get_if<content::ContentModel::All>(&model.value)) {
            for (const content::AllMember& member : all->members) {
                check_label(member.label, member.particle);
            }
        }
        if (failed()) return;
    }
}

void Checker::check_label(const content::Label& label, ParticleId particle) {
    if (failed()) return;
    const Term& term = s_.particles[particle].term;
    bool agrees;
    if (const auto* element = std::get_if<content::Label::Element>(&label.value)) {
        const auto* term_element = std::get_if<Term::Element>(&term.value);
        agrees = term_element && term_element->element == element->element;
    } else {
        agrees = std::holds_alternative<Term::Wildcard>(term.value);
    }
    if (!agrees) {
        fail("a label does not match particle " + std::to_string(particle.value));
    }
}

void Checker::check_automaton(const content::ContentModel::Automaton& automaton) {
    const std::size_t count = automaton.positions.size();
    if (count > content::kMaxPositions + content::kMaxOverflowPositions) {
        return fail("more than " + std::to_string(content::kMaxPositions + content::kMaxOverflowPositions) +
                    " positions");
    }
    const content::FollowLists& follow = automaton.follow;
    if (follow.starts.size() != count + 1 || follow.starts.front() != 0 || follow.starts.back() != follow.runs.size()) {
        return fail("not one follow list per position");
    }
    const auto in_range = [&](const std::vector<std::uint32_t>& list) {
        for (std::uint32_t p : list) {
            if (p >= count) {
                fail("position " + std::to_string(p) + " does not exist");
                return false;
            }
        }
        return true;
    };
    if (!in_range(automaton.initial) || !in_range(automaton.finals)) return;
    if (!std::is_sorted(follow.starts.begin(), follow.starts.end())) return fail("not one follow list per position");
    // Each list's runs lie inside the automaton and hold no position twice.
    std::vector<content::FollowRun> sorted;
    for (std::size_t p = 0; p < count; ++p) {
        const std::span<const content::FollowRun> runs = follow[p].runs();
        sorted.assign(runs.begin(), runs.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (sorted[i].end > count) {
                return fail("position " + std::to_string(std::max<std::size_t>(sorted[i].begin, count)) +
                            " does not exist");
            }
            if (sorted[i].begin >= sorted[i].end) return fail("position " + std::to_string(p) + ": an empty follow run");
            if (i > 0 && sorted[i - 1].end > sorted[i].begin) {
                return fail("position " + std::to_string(p) + ": a follow entry listed twice");
            }
        }
    }
    for (const content::Position& position : automaton.positions) {
        check_label(position.label, position.particle);
    }
    if (!failed()) check_counters(automaton);
}

// The matcher indexes the counters by `counter_of` and looks each entry within a counter up in
// `counted_edges`, by binary search: every one of these must hold before it runs.
void Checker::check_counters(const content::ContentModel::Automaton& automaton) {
    const std::size_t count = automaton.positions.size();
    const std::size_t counters = automaton.counters.size();
    if (automaton.counter_of.size() != (counters == 0 ? 0 : count)) {
        return fail("not one counter entry per position");
    }
    if (counters == 0 && !automaton.counted_edges.empty()) return fail("counted edges without counters");
    for (std::size_t k = 0; k < counters; ++k) {
        const content::Counter& counter = automaton.counters[k];
        if (counter.min == 0) return fail("counter " + std::to_string(k) + " has a min of 0");
        if (counter.max == MaxOccurs::bounded(0)) return fail("counter " + std::to_string(k) + " has a max of 0");
    }
    for (std::size_t p = 0; p < automaton.counter_of.size(); ++p) {
        const std::uint32_t k = automaton.counter_of[p];
        if (k != content::kNoCounter && k >= counters) {
            return fail("position " + std::to_string(p) + ": counter " + std::to_string(k) + " does not exist");
        }
    }
    check_counted_edges(automaton);
}

// Sorted runs with neighbours joined, whatever they carried.
std::vector<content::FollowRun> joined(std::vector<content::FollowRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<content::FollowRun> out;
    for (const content::FollowRun& run : runs) {
        if (!out.empty() && out.back().end == run.begin) {
            out.back().end = run.end;
        } else {
            out.push_back(run);
        }
    }
    return out;
}

void Checker::check_counted_edges(const content::ContentModel::Automaton& automaton) {
    if (automaton.counters.empty()) return;
    const auto count = static_cast<std::uint32_t>(automaton.positions.size());
    const std::vector<std::uint32_t>& counter_of = automaton.counter_of;
    // Where the stretch of positions with the counter of p ends.
    std::vector<std::uint32_t> stretch_end(count + 1, count);
    for (std::uint32_t p = count; p-- > 0;) {
        stretch_end[p] = p + 1 < count && counter_of[p + 1] == counter_of[p] ? stretch_end[p + 1] : p + 1;
    }
    const std::vector<content::CountedEdge>& edges = automaton.counted_edges;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const content::CountedEdge& e = edges[i];
        const std::string edge = "counted edge " + std::to_string(i);
        if (e.source >= count || e.begin >= e.end || e.end > count) return fail(edge + ": a position does not exist");
        if (e.steps == 0 || e.steps > (content::kStepWithin | content::kStepAgain | content::kStepRestart)) {
            return fail(edge + ": steps " + std::to_string(e.steps));
        }
        const std::uint32_t k = counter_of[e.source];
        if (k == content::kNoCounter || counter_of[e.begin] != k || stretch_end[e.begin] < e.end) {
            return fail(edge + ": its positions do not share a counter");
        }
        if (i > 0 && (edges[i - 1].source > e.source ||
                      (edges[i - 1].source == e.source && edges[i - 1].end > e.begin))) {
            return fail(edge + ": out of order or repeated");
        }
    }
    // Per source, its counted edges cover exactly the follow entries within its counter.
    std::size_t next = 0;
    std::vector<content::FollowRun> within;
    std::vector<content::FollowRun> counted;
    for (std::uint32_t x = 0; x < count; ++x) {
        const std::uint32_t k = counter_of[x];
        within.clear();
        if (k != content::kNoCounter) {
            for (const content::FollowRun& run : automaton.follow[x].runs()) {
                for (std::uint32_t p = run.begin; p < run.end;) {
                    const std::uint32_t end = std::min(stretch_end[p], run.end);
                    if (counter_of[p] == k) within.push_back({p, end});
                    p = end;
                }
            }
        }
        counted.clear();
        for (; next < edges.size() && edges[next].source == x; ++next) counted.push_back({edges[next].begin, edges[next].end});
        if (joined(std::move(within)) != joined(std::move(counted))) {
            return fail("position " + std::to_string(x) + ": its counted edges are not its follow entries within its counter");
        }
    }
}

}  // namespace

std::optional<std::string> Schemas::check() const { return Checker(*this).run(); }

}  // namespace velmor::model
