#include "compile/restriction/contents.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <variant>

#include "compile/restriction/all_counts.hpp"
#include "compile/restriction/members.hpp"
#include "compile/restriction/sides.hpp"

namespace velmor::restriction {

namespace {

struct KeyHash {
    std::size_t operator()(const std::vector<std::uint32_t>& key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint32_t v : key) h = (h ^ v) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

bool has_all_or_wildcard(const model::Schemas& schemas, model::TypeId type) {
    if (type.value >= schemas.content.size() || !schemas.content[type.value]) return false;
    const content::ContentModel& model = schemas.content[type.value]->model;
    if (std::holds_alternative<content::ContentModel::All>(model.value)) return true;
    const auto* automaton = std::get_if<content::Automaton>(&model.value);
    return automaton && std::any_of(automaton->positions.begin(), automaton->positions.end(), [](const content::Position& p) {
               return std::holds_alternative<content::Label::Wildcard>(p.label.value);
           });
}

}  // namespace

LanguageAnswer unknown_answer(std::string reason, bool limit) {
    return LanguageAnswer{LanguageAnswer::Kind::Unknown, std::move(reason), model::ParticleId::unresolved(), limit};
}

LanguageAnswer refuted_answer(std::string reason, model::ParticleId particle, bool declaration) {
    return LanguageAnswer{LanguageAnswer::Kind::Refuted, std::move(reason), particle, false, declaration};
}

std::optional<LanguageAnswer> child_refused(const model::Schemas& schemas, TypeDerivation& types, const NameProbe& probe,
                                            std::optional<model::ElementId> declared, const model::Wildcard* wildcard,
                                            const std::optional<ContentSide::Taken>& taken, model::ParticleId particle) {
    if (!taken) {
        return refuted_answer(probe.name ? quoted(schemas, *probe.name) + " may come where its base does not take it"
                                         : "its wildcard admits names its base does not take there",
                              particle);
    }
    if (declared) {
        if (!taken->element) return std::nullopt;
        Outcome outcome = declaration_ok(schemas, types, *declared, *taken->element);
        if (outcome.is_refused()) return refuted_answer(std::move(outcome.reason), particle, true);
        return std::nullopt;
    }
    // A child the derived content leaves to a wildcard is one the base must leave to a wildcard
    // too, and assess no less strictly.
    if (taken->element) {
        return refuted_answer("its wildcard admits " + quoted(schemas, *probe.name) +
                                  ", which its base takes only by an element declaration",
                              particle, true);
    }
    for (const model::Wildcard* w : taken->wildcards) {
        if (static_cast<int>(wildcard->process_contents) < static_cast<int>(w->process_contents)) {
            return refuted_answer("its wildcard's processContents is " + process_word(wildcard->process_contents) +
                                      ", weaker than the base's " + process_word(w->process_contents),
                                  particle, true);
        }
    }
    return std::nullopt;
}

namespace {

bool named_by_element(const model::Schemas& schemas, const std::vector<ContentSide::Move>& moves,
                      const names::QName& name) {
    for (const ContentSide::Move& move : moves) {
        if (move.elements == nullptr) continue;
        for (const model::ElementId e : *move.elements) {
            if (schemas.elements.contains(e) && schemas.elements[e].name == name) return true;
        }
    }
    return false;
}

// Whether a step of the model (no open content) takes a child of the probe's name.
bool model_takes(const model::Schemas& schemas, const std::vector<ContentSide::Move>& moves, const NameProbe& probe) {
    for (const ContentSide::Move& move : moves) {
        if (move.open) continue;
        if (move.wildcard != nullptr && probe_admitted(*move.wildcard, probe)) return true;
    }
    return probe.name && named_by_element(schemas, moves, *probe.name);
}

// The walk, as if both sides took just their contents' sequences.
LanguageAnswer walk(const model::Schemas& schemas, const ContentSide& d, const ContentSide& b, TypeDerivation& types) {
    const std::vector<NameProbe> probes = probes_for(d, b);
    const ContentSide::State start = d.start();
    const std::size_t width = start.size();
    std::unordered_set<std::vector<std::uint32_t>, KeyHash> seen;
    std::vector<std::vector<std::uint32_t>> todo;
    todo.push_back(start);
    const ContentSide::State base_start = b.base_start();
    todo.back().insert(todo.back().end(), base_start.begin(), base_start.end());
    seen.insert(todo.back());
    std::size_t work = 0;
    std::vector<ContentSide::Move> moves;
    std::vector<NameProbe> tried;
    std::vector<model::ElementId> declared_by;  // for an element step, each probe's declaration
    while (!todo.empty()) {
        const std::vector<std::uint32_t> key = std::move(todo.back());
        todo.pop_back();
        const ContentSide::State state(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(width));
        const ContentSide::State set(key.begin() + static_cast<std::ptrdiff_t>(width), key.end());
        if (d.final(state) && !b.base_final(set)) {
            return refuted_answer("it may end where its base needs more elements", model::ParticleId::unresolved());
        }
        d.moves(state, moves);
        for (ContentSide::Move& move : moves) {
            tried.clear();
            declared_by.clear();
            if (move.elements != nullptr) {
                for (const model::ElementId e : *move.elements) {
                    if (!schemas.elements.contains(e)) continue;
                    tried.push_back(NameProbe{schemas.elements[e].name, std::nullopt, false});
                    declared_by.push_back(e);
                }
            } else {
                for (const NameProbe& probe : probes) {
                    // An element the derived content may take here takes its name first, and
                    // open content only what nothing in the model takes.
                    if (!probe_admitted(*move.wildcard, probe)) continue;
                    if (move.open ? model_takes(schemas, moves, probe)
                                  : probe.name && named_by_element(schemas, moves, *probe.name)) {
                        continue;
                    }
                    tried.push_back(probe);
                }
            }
            for (std::size_t i = 0; i < tried.size(); ++i) {
                const NameProbe& probe = tried[i];
                work += 1 + set.size();
                const std::optional<ContentSide::Taken> taken = b.take(set, probe);
                if (std::optional<LanguageAnswer> refusal =
                        child_refused(schemas, types, probe, move.elements ? std::optional(declared_by[i]) : std::nullopt,
                                      move.wildcard, taken, move.particle)) {
                    return std::move(*refusal);
                }
                std::vector<std::uint32_t> next = move.next;
                next.insert(next.end(), taken->next.begin(), taken->next.end());
                if (seen.insert(next).second) {
                    if (seen.size() > Language::kMaxStates) return unknown_answer({}, true);
                    todo.push_back(std::move(next));
                }
            }
            if (work > Language::kMaxWork) return unknown_answer({}, true);
        }
    }
    return LanguageAnswer{LanguageAnswer::Kind::Included, {}, model::ParticleId::unresolved()};
}

}  // namespace

bool judged_by_contents(const model::Schemas& schemas, model::TypeId derived, model::TypeId base) {
    return has_all_or_wildcard(schemas, derived) || has_all_or_wildcard(schemas, base);
}

LanguageAnswer contents_included(const model::Schemas& schemas, model::TypeId derived, model::TypeId base,
                                 TypeDerivation& types, bool with_open_content) {
    const std::optional<ContentSide> d = ContentSide::of(schemas, derived, with_open_content);
    const std::optional<ContentSide> b = ContentSide::of(schemas, base, with_open_content);
    if (!d) return unknown_answer("the derived content is open or has no model");
    if (!b) return unknown_answer("the base's content is open or has no model");
    if (b->excludes_declared()) return unknown_answer("a wildcard of the base excludes declared names");
    // Against an all group whose members share no names, counting decides without the walk.
    const content::ContentModel& d_model = schemas.content[derived.value]->model;
    const auto* d_all = std::get_if<content::ContentModel::All>(&d_model.value);
    const auto* d_automaton = std::get_if<content::Automaton>(&d_model.value);
    const auto* b_all = std::get_if<content::ContentModel::All>(&schemas.content[base.value]->model.value);
    std::optional<LanguageAnswer> counted;
    // Counting knows nothing of open content: the walk takes it.
    if (d->open() || b->open()) {
        d_all = nullptr;
        d_automaton = nullptr;
    }
    if (d_all && b_all) counted = all_counts_included(schemas, *d_all, *d, *b_all, *b, types);
    if (d_automaton && b_all) counted = automaton_counts_included(schemas, *d_automaton, *d, *b_all, *b, types);
    LanguageAnswer answer = counted ? std::move(*counted) : walk(schemas, *d, *b, types);
    // A side taken more loosely than it is: only what the looseness cannot cause stands.
    switch (answer.kind) {
        case LanguageAnswer::Kind::Included:
            if (!b->exact_as_base()) return unknown_answer("the base's content is approximate");
            break;
        case LanguageAnswer::Kind::Refuted:
            if (!d->exact_as_derived() || (answer.declaration && !b->exact_as_base())) {
                return unknown_answer("the derived content is taken more loosely than it is");
            }
            break;
        case LanguageAnswer::Kind::Unknown: break;
    }
    return answer;
}

}  // namespace velmor::restriction
