#include "compile/restriction/language.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "base/interrupt.hpp"
#include "compile/content/wildcard_admission.hpp"

namespace velmor::restriction {

namespace {

constexpr std::uint32_t kStart = 0xFFFFFFFF;
// Units of the interrupt poll's count one candidate position takes: a few nanoseconds.
constexpr std::uint64_t kUnitsPerCandidate = 2;

// The type's automaton, when its content is one. Its follow lists hold every step and its finals
// every end, whatever counters allow, so walked without its counters (or where it is approximate)
// it accepts every sequence the content does and perhaps more: `exact` says whether it accepts
// just those.
const content::Automaton* automaton_of(const model::Schemas& schemas, model::TypeId type, bool& exact) {
    if (type.value >= schemas.content.size() || !schemas.content[type.value]) return nullptr;
    const content::Content& content = *schemas.content[type.value];
    if (content.open_content) return nullptr;
    const auto* automaton = std::get_if<content::Automaton>(&content.model.value);
    if (automaton == nullptr) return nullptr;
    exact = !automaton->approximate && automaton->counters.empty();
    return automaton;
}

// A derived all group the walk can take: members that are elements occurring at most once, few
// enough for a set of them to fit a state.
const content::ContentModel::All* all_of(const model::Schemas& schemas, model::TypeId type) {
    if (type.value >= schemas.content.size() || !schemas.content[type.value]) return nullptr;
    const content::Content& content = *schemas.content[type.value];
    if (content.open_content) return nullptr;
    const auto* all = std::get_if<content::ContentModel::All>(&content.model.value);
    if (all == nullptr || all->members.size() > 16) return nullptr;
    if (all->max.is_unbounded() || std::get<model::MaxOccurs::Bounded>(all->max.value).value != 1) return nullptr;
    for (const content::AllMember& m : all->members) {
        if (!std::holds_alternative<content::Label::Element>(m.label.value)) return nullptr;
        if (m.max.is_unbounded() || std::get<model::MaxOccurs::Bounded>(m.max.value).value != 1) return nullptr;
    }
    return all;
}

// Why a content is not walked: the first of the two that is not.
std::string unwalkable(const model::Schemas& schemas, model::TypeId derived, model::TypeId base) {
    for (const model::TypeId type : {derived, base}) {
        const std::string whose = type == derived ? "the derived content" : "the base's content";
        if (type.value >= schemas.content.size() || !schemas.content[type.value]) return whose + " has no model";
        const content::Content& content = *schemas.content[type.value];
        if (content.open_content) return whose + " is open";
        if (std::holds_alternative<content::ContentModel::All>(content.model.value) &&
            (type == base || all_of(schemas, type) == nullptr)) {
            return whose + " is an all group" + (type == base ? "" : " of repeated or many members");
        }
    }
    return "the contents are not models it takes";
}

struct StateHash {
    std::size_t operator()(const std::vector<std::uint32_t>& key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint32_t v : key) h = (h ^ v) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

LanguageAnswer Language::included(model::TypeId derived_type, model::TypeId base_type, TypeDerivation& types) {
    bool d_exact = true;
    bool b_exact = true;
    LanguageAnswer answer = walk(derived_type, base_type, types, d_exact, b_exact);
    // Walked with a looser automaton, only what the looseness cannot cause stands: inclusion in
    // a base that accepts no more than it does, and a refusal by sequences of a derived content
    // that accepts no more than it does; a refusal by declaration needs both exact.
    switch (answer.kind) {
        case LanguageAnswer::Kind::Included:
            if (!b_exact) return LanguageAnswer{LanguageAnswer::Kind::Unknown, "the base's occurrences are counted or capped"};
            break;
        case LanguageAnswer::Kind::Refuted:
            if (!d_exact || (answer.declaration && !b_exact)) {
                return LanguageAnswer{LanguageAnswer::Kind::Unknown, "the occurrences are counted or capped"};
            }
            break;
        case LanguageAnswer::Kind::Unknown: break;
    }
    return answer;
}

LanguageAnswer Language::walk(model::TypeId derived_type, model::TypeId base_type, TypeDerivation& types,
                              bool& d_exact, bool& b_exact) {
    const content::Automaton* d = automaton_of(schemas_, derived_type, d_exact);
    const content::Automaton* b = automaton_of(schemas_, base_type, b_exact);
    // A derived all group of a few members each occurring at most once is walked as the
    // automaton whose states are the sets of members that have come.
    const content::ContentModel::All* all = d == nullptr ? all_of(schemas_, derived_type) : nullptr;
    if ((d == nullptr && all == nullptr) || b == nullptr) {
        return LanguageAnswer{LanguageAnswer::Kind::Unknown, unwalkable(schemas_, derived_type, base_type)};
    }
    if (d != nullptr) {
        for (const content::Position& p : d->positions) {
            if (!std::holds_alternative<content::Label::Element>(p.label.value)) {
                return LanguageAnswer{LanguageAnswer::Kind::Unknown, "the derived content has a wildcard"};
            }
        }
    }
    std::uint32_t required = 0;  // all: the members that must come
    if (all != nullptr) {
        for (std::size_t i = 0; i < all->members.size(); ++i) {
            if (all->members[i].min > 0) required |= std::uint32_t{1} << i;
        }
    }
    const bool elements_first = schemas_.version == load::Version::Xsd11;
    const content::Content& base_content = *schemas_.content[base_type.value];

    // A state is the derived position, then the base positions, sorted; kStart for the start.
    std::unordered_map<std::vector<std::uint32_t>, bool, StateHash> seen;
    std::vector<std::vector<std::uint32_t>> todo;
    todo.push_back({kStart, kStart});
    seen.emplace(todo.back(), true);
    std::size_t work = 0;
    // Each candidate counts for the thread's poll; told to stop, the walk decides nothing.
    interrupt::Counter& poll = interrupt::counter();
    std::vector<std::uint32_t> next;
    std::vector<std::uint32_t> wild;

    const auto base_final = [&](const std::vector<std::uint32_t>& state) {
        for (std::size_t i = 1; i < state.size(); ++i) {
            const std::uint32_t at = state[i];
            if (at == kStart ? b->nullable : std::find(b->finals.begin(), b->finals.end(), at) != b->finals.end()) {
                return true;
            }
        }
        return false;
    };
    const auto derived_final = [&](std::uint32_t at) {
        if (all != nullptr) {
            const std::uint32_t mask = at == kStart ? 0 : at;
            return (mask == 0 && all->min == 0) || (mask & required) == required;
        }
        return at == kStart ? d->nullable : std::find(d->finals.begin(), d->finals.end(), at) != d->finals.end();
    };

    while (!todo.empty()) {
        const std::vector<std::uint32_t> state = std::move(todo.back());
        todo.pop_back();
        const std::uint32_t at = state[0];
        if (derived_final(at) && !base_final(state)) {
            LanguageAnswer refuted{LanguageAnswer::Kind::Refuted, "it may end where its base needs more elements"};
            if (at != kStart && d != nullptr) refuted.particle = d->positions[at].particle;
            return refuted;
        }
        // Calls `visit` with each derived step from `at`: the step's elements, its particle and
        // the derived state it leads to.
        const auto each_derived = [&](auto&& visit) -> bool {
            if (all != nullptr) {
                const std::uint32_t mask = at == kStart ? 0 : at;
                for (std::size_t i = 0; i < all->members.size(); ++i) {
                    const std::uint32_t bit = std::uint32_t{1} << i;
                    if (mask & bit) continue;
                    const content::AllMember& m = all->members[i];
                    if (!visit(m.elements, m.particle, mask | bit)) return false;
                }
                return true;
            }
            const auto position = [&](std::uint32_t q) {
                return visit(d->positions[q].elements, d->positions[q].particle, q);
            };
            if (at == kStart) {
                for (const std::uint32_t q : d->initial) {
                    if (!position(q)) return false;
                }
            } else {
                for (const std::uint32_t q : d->follow[at]) {
                    if (!position(q)) return false;
                }
            }
            return true;
        };
        std::optional<LanguageAnswer> answer;
        each_derived([&](const std::vector<model::ElementId>& elements, model::ParticleId particle, std::uint32_t q) {
            for (const model::ElementId e : elements) {
                if (!schemas_.elements.contains(e)) continue;
                const names::QName& name = schemas_.elements[e].name;
                next.clear();
                wild.clear();
                bool excluded_by_definition = false;  // a base wildcard refused it by ##defined(Sibling) alone
                std::optional<model::ElementId> assigned;
                const auto candidate = [&](std::uint32_t c) {
                    ++work;
                    poll.tick(kUnitsPerCandidate);
                    const content::Position& bp = b->positions[c];
                    if (std::holds_alternative<content::Label::Wildcard>(bp.label.value)) {
                        const auto* term = std::get_if<model::Term::Wildcard>(&schemas_.particles[bp.particle].term.value);
                        if (term == nullptr) return;
                        const model::Wildcard& w = term->wildcard;
                        // ##defined and ##definedSibling exclude the names the set declares
                        // globally and those the base's content names, as in a document.
                        if (content::admits(schemas_, w, name, base_content.named_elements)) {
                            wild.push_back(c);
                        } else if (content::namespace_admits(w.namespaces, name.namespace_) && !w.excludes(name)) {
                            excluded_by_definition = true;
                        }
                        return;
                    }
                    for (const model::ElementId f : bp.elements) {
                        if (schemas_.elements.contains(f) && schemas_.elements[f].name == name) {
                            next.push_back(c);
                            if (!assigned) assigned = f;
                            return;
                        }
                    }
                };
                for (std::size_t i = 1; i < state.size(); ++i) {
                    if (state[i] == kStart) {
                        for (const std::uint32_t c : b->initial) candidate(c);
                    } else {
                        for (const std::uint32_t c : b->follow[state[i]]) candidate(c);
                    }
                }
                if (answer) return false;
                if (poll.stopped()) {
                    answer = LanguageAnswer{LanguageAnswer::Kind::Unknown, {}, model::ParticleId::unresolved(), true};
                    return false;
                }
                if (next.empty() || !elements_first) next.insert(next.end(), wild.begin(), wild.end());
                if (next.empty()) {
                    answer = LanguageAnswer{LanguageAnswer::Kind::Refuted,
                                            quoted(schemas_, name) + " may come where its base does not take it" +
                                                (excluded_by_definition
                                                     ? ": the base's wildcard there excludes it as a declared name"
                                                     : ""),
                                            particle};
                    return false;
                }
                if (assigned) {
                    Outcome declared = declaration_ok(schemas_, types, e, *assigned);
                    if (declared.is_refused()) {
                        answer = LanguageAnswer{LanguageAnswer::Kind::Refuted, std::move(declared.reason), particle,
                                                false, true};
                        return false;
                    }
                }
                std::sort(next.begin(), next.end());
                next.erase(std::unique(next.begin(), next.end()), next.end());
                std::vector<std::uint32_t> key;
                key.reserve(next.size() + 1);
                key.push_back(q);
                key.insert(key.end(), next.begin(), next.end());
                if (seen.emplace(key, true).second) {
                    if (seen.size() > kMaxStates) {
                        answer = LanguageAnswer{LanguageAnswer::Kind::Unknown, {}, model::ParticleId::unresolved(), true};
                        return false;
                    }
                    todo.push_back(std::move(key));
                }
            }
            if (work > kMaxWork) {
                answer = LanguageAnswer{LanguageAnswer::Kind::Unknown, {}, model::ParticleId::unresolved(), true};
                return false;
            }
            return true;
        });
        if (answer) return *answer;
    }
    return LanguageAnswer{LanguageAnswer::Kind::Included, {}, model::ParticleId::unresolved()};
}

}  // namespace velmor::restriction
