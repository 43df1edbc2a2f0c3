// Preparing simple types: their chains of simple bases, the facets, variety and built-in those
// chains give, and the shared per-set store of prepared types.
#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "validate/prepared.hpp"

namespace velmor::validate {
namespace {

using model::TypeId;

// Chains are short in real schemas; a longer one switches to a hashed set of the ids seen so
// far, so a long hostile chain costs linear time.
constexpr std::size_t kLinearScan = 32;

const model::SimpleTypeDefinition* simple_at(const model::Schemas& schemas, TypeId type) {
    if (!schemas.types.contains(type)) return nullptr;
    const model::TypeDefinition& def = schemas.types[type];
    return def.is_simple() ? &def.simple() : nullptr;
}

using Bound = std::optional<std::string> datatypes::FacetSet::*;
constexpr std::pair<Bound, Bound> kBoundPairs[] = {
    {&datatypes::FacetSet::min_inclusive, &datatypes::FacetSet::min_exclusive},
    {&datatypes::FacetSet::min_exclusive, &datatypes::FacetSet::min_inclusive},
    {&datatypes::FacetSet::max_inclusive, &datatypes::FacetSet::max_exclusive},
    {&datatypes::FacetSet::max_exclusive, &datatypes::FacetSet::max_inclusive},
};

// One derivation step's declared facets applied to the facets composed so far.
void apply_step(datatypes::FacetSet& out, const datatypes::FacetSet& f) {
    out.patterns.insert(out.patterns.end(), f.patterns.begin(), f.patterns.end());
    if (f.enumeration) {
        out.enumeration = f.enumeration;
        out.namespaces = f.namespaces;
    }
    auto take = [](auto& into, const auto& from) {
        if (from) into = from;
    };
    take(out.length, f.length);
    take(out.min_length, f.min_length);
    take(out.max_length, f.max_length);
    take(out.white_space, f.white_space);
    take(out.total_digits, f.total_digits);
    take(out.fraction_digits, f.fraction_digits);
    take(out.explicit_timezone, f.explicit_timezone);
    take(out.min_scale, f.min_scale);
    take(out.max_scale, f.max_scale);
    // Each bound replaces its pair, inclusive or exclusive alike, in this fixed order.
    for (const auto& [set, clear] : kBoundPairs) {
        if (f.*set) {
            out.*set = f.*set;
            (out.*clear).reset();
        }
    }
    out.assertions.insert(out.assertions.end(), f.assertions.begin(), f.assertions.end());
}

datatypes::FacetSet facets_along(const model::Schemas& schemas, const std::vector<TypeId>& chain) {
    datatypes::FacetSet out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        apply_step(out, schemas.types[*it].simple().facets);
    }
    return out;
}

// Whether a chain entry gives the variety by itself: a list, or a union with members.
bool decides_variety(const model::SimpleTypeDefinition& st) {
    return st.variety == model::Variety::List ||
           (st.variety == model::Variety::Union && !st.member_types.empty());
}

// The variety of an entry that decides it.
EffectiveVariety own_variety(const model::SimpleTypeDefinition& st) {
    if (st.variety == model::Variety::List) {
        return EffectiveVariety{EffectiveVariety::List{st.item_type}};
    }
    return EffectiveVariety{EffectiveVariety::Union{st.member_types}};
}

std::optional<datatypes::Builtin> builtin_along(const model::Schemas& schemas,
                                                const std::vector<TypeId>& chain) {
    for (TypeId type : chain) {
        if (const auto& b = schemas.types[type].simple().builtin) return b;
    }
    return std::nullopt;
}

EffectiveVariety variety_along(const model::Schemas& schemas, const std::vector<TypeId>& chain) {
    for (TypeId type : chain) {
        const model::SimpleTypeDefinition& st = schemas.types[type].simple();
        if (decides_variety(st)) return own_variety(st);
    }
    return EffectiveVariety{EffectiveVariety::Atomic{}};
}

// What follows from the facets, built-in and variety.
void finish(Prepared& p) {
    const bool is_list = std::holds_alternative<EffectiveVariety::List>(p.variety.value);
    const bool is_atomic = std::holds_alternative<EffectiveVariety::Atomic>(p.variety.value);
    // Every list collapses, whatever a user-defined list's own chain says: its items are
    // separated by white space, and a pattern must see them that way.
    if (is_list) {
        p.white_space = datatypes::WhiteSpace::Collapse;
    } else if (p.facets.white_space) {
        p.white_space = *p.facets.white_space;
    } else if (p.builtin) {
        p.white_space = datatypes::white_space(*p.builtin);
    }
    p.enumeration_bindings = values::BindingList(p.facets.namespaces);
    p.parse_as = p.builtin.value_or(datatypes::Builtin::String);
    p.checks_values = values::has_value_facets(p.facets);
    if (is_atomic && p.checks_values) {
        p.literals = values::FacetLiterals::read(p.facets, p.parse_as);
    }
}

// The pattern rules of the set's XSD version.
regex::Dialect dialect_of(const model::Schemas& schemas) {
    return schemas.version == load::Version::Xsd11 ? regex::Dialect::Xsd11 : regex::Dialect::Xsd10;
}

// Compiles `steps` after the compiled steps of `base`; an error leaves no patterns at all.
void compile_patterns(Prepared& p, const regex::Patterns& base,
                      std::span<const std::vector<std::string>> steps, regex::Dialect dialect) {
    auto compiled = regex::Patterns::extend(base, steps, dialect);
    if (auto* error = std::get_if<regex::PatternError>(&compiled)) {
        p.pattern_error = std::move(*error);
    } else {
        p.patterns = std::move(std::get<regex::Patterns>(compiled));
    }
}

// The facts of a type by walking its whole chain: for a type on a derivation cycle, whose
// chain is no extension of its base's.
std::unique_ptr<Prepared> prepare_walking(const model::Schemas& schemas, TypeId type) {
    const std::vector<TypeId> chain = simple_chain(schemas, type);
    auto p = std::make_unique<Prepared>();
    p->facets = facets_along(schemas, chain);
    p->builtin = builtin_along(schemas, chain);
    p->variety = variety_along(schemas, chain);
    p->chain_cyclic = true;
    if (!p->facets.patterns.empty()) {
        compile_patterns(*p, regex::Patterns{}, p->facets.patterns, dialect_of(schemas));
    }
    finish(*p);
    return p;
}

// The facts of a type whose chain is the type and then its base's chain (`base` is null when
// the chain ends at the type): one step on from the base, so a long chain costs linear time
// and every pattern step is compiled once.
std::unique_ptr<Prepared> prepare_step(const model::SimpleTypeDefinition& st, const Prepared* base,
                                       regex::Dialect dialect) {
    auto p = std::make_unique<Prepared>();
    if (base != nullptr) {
        p->facets = base->facets;
        p->builtin = base->builtin;
        p->variety = base->variety;
        p->chain_cyclic = base->chain_cyclic;
    }
    apply_step(p->facets, st.facets);
    if (st.builtin) p->builtin = st.builtin;
    if (decides_variety(st)) p->variety = own_variety(st);
    if (base != nullptr && base->pattern_error) {
        p->pattern_error = base->pattern_error;  // the base's steps come first and fail first
    } else if (!st.facets.patterns.empty()) {
        compile_patterns(*p, base != nullptr ? base->patterns : regex::Patterns{},
                         st.facets.patterns, dialect);
    } else if (base != nullptr) {
        p->patterns = base->patterns;
    }
    finish(*p);
    return p;
}

// The position in `pending` of the first pending type met following the bases from `from`,
// or SIZE_MAX when the walk ends or repeats a type first.
std::size_t pending_on_chain(const model::Schemas& schemas, TypeId from,
                             const std::unordered_map<std::uint32_t, std::size_t>& pending) {
    std::unordered_set<std::uint32_t> seen;
    for (TypeId current = from;;) {
        const model::SimpleTypeDefinition* st = simple_at(schemas, current);
        if (st == nullptr || !seen.insert(current.value).second) return SIZE_MAX;
        if (auto found = pending.find(current.value); found != pending.end()) return found->second;
        if (st->base == current || st->base.is_unresolved()) return SIZE_MAX;
        current = st->base;
    }
}

// Stands in a slot for a complex type, so that it is looked at once too.
const Prepared* complex_marker() {
    static const Prepared marker;
    return &marker;
}

// The prepared sets of the compiled sets alive, by address. An entry whose set has died is
// dropped at the next miss; a set's address can come back only after it died, and the owner
// check tells the new set from the old.
struct Registry {
    struct Entry {
        std::weak_ptr<const model::Schemas> owner;
        std::shared_ptr<const PreparedSet> prepared;
    };
    std::mutex mutex;
    std::unordered_map<const model::Schemas*, Entry> entries;
};

Registry& registry() {
    // Never destroyed: validators may still run while static objects are torn down at exit.
    static Registry* r = new Registry;
    return *r;
}

bool same_owner(const std::weak_ptr<const model::Schemas>& a,
                const std::shared_ptr<const model::Schemas>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::vector<TypeId> simple_chain(const model::Schemas& schemas, TypeId type) {
    std::vector<TypeId> chain;
    std::unordered_set<std::uint32_t> seen;
    TypeId current = type;
    while (const model::SimpleTypeDefinition* st = simple_at(schemas, current)) {
        if (chain.size() < kLinearScan) {
            if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;
        } else {
            if (seen.empty()) {
                for (TypeId t : chain) seen.insert(t.value);
            }
            if (!seen.insert(current.value).second) break;
        }
        chain.push_back(current);
        if (st->base == current || st->base.is_unresolved()) break;
        current = st->base;
    }
    return chain;
}

std::optional<datatypes::Builtin> nearest_builtin(const model::Schemas& schemas, TypeId type) {
    return builtin_along(schemas, simple_chain(schemas, type));
}

datatypes::FacetSet effective_facets(const model::Schemas& schemas, TypeId type) {
    return facets_along(schemas, simple_chain(schemas, type));
}

EffectiveVariety effective_variety(const model::Schemas& schemas, TypeId type) {
    return variety_along(schemas, simple_chain(schemas, type));
}

PreparedSet::PreparedSet(const model::Schemas& schemas)
    : schemas_(schemas),
      size_(schemas.types.size()),
      slots_(std::make_unique<std::atomic<const Prepared*>[]>(size_)),
      cycle_status_(std::make_unique<std::atomic<std::uint8_t>[]>(size_)) {}

PreparedSet::~PreparedSet() {
    for (std::size_t i = 0; i < size_; ++i) {
        const Prepared* p = slots_[i].load(std::memory_order_relaxed);
        if (p != complex_marker()) delete p;
    }
}

const Prepared* PreparedSet::get(TypeId type) const {
    if (type.value >= size_) return nullptr;
    const Prepared* p = slots_[type.value].load(std::memory_order_acquire);
    if (p == nullptr) p = prepare_chain(type);
    return p == complex_marker() ? nullptr : p;
}

const Prepared* PreparedSet::publish(TypeId type, const Prepared* made) const {
    const Prepared* expected = nullptr;
    if (slots_[type.value].compare_exchange_strong(expected, made, std::memory_order_acq_rel,
                                                   std::memory_order_acquire)) {
        return made;
    }
    if (made != complex_marker()) delete made;  // another thread was first, with equal facts
    return expected;
}

const Prepared* PreparedSet::prepare_chain(TypeId type) const {
    if (schemas_.types[type].is_complex()) return publish(type, complex_marker());
    // The type and its simple bases that are not prepared yet, up to the first prepared one,
    // the end of the chain, or the first type met twice.
    std::vector<TypeId> pending;
    std::unordered_map<std::uint32_t, std::size_t> index;
    std::size_t cycle_from = SIZE_MAX;
    for (TypeId current = type;;) {
        const model::SimpleTypeDefinition* st = simple_at(schemas_, current);
        if (st == nullptr) break;
        if (auto seen = index.find(current.value); seen != index.end()) {
            cycle_from = seen->second;
            break;
        }
        if (const Prepared* done = slots_[current.value].load(std::memory_order_acquire)) {
            // Another thread may be preparing a cycle that runs through the pending types.
            if (done->chain_cyclic) cycle_from = pending_on_chain(schemas_, current, index);
            break;
        }
        index.emplace(current.value, pending.size());
        pending.push_back(current);
        if (st->base == current || st->base.is_unresolved()) break;
        current = st->base;
    }
    // Base-most first. A type before the cycle is not in its base's chain, so its chain is
    // itself and then its base's; a type on the cycle has a chain of its own.
    for (std::size_t k = pending.size(); k-- > 0;) {
        const TypeId t = pending[k];
        if (k >= cycle_from) {
            publish(t, prepare_walking(schemas_, t).release());
            continue;
        }
        const model::SimpleTypeDefinition& st = schemas_.types[t].simple();
        const bool chain_ends = st.base == t || simple_at(schemas_, st.base) == nullptr;
        const Prepared* base =
            chain_ends ? nullptr : slots_[st.base.value].load(std::memory_order_acquire);
        if (!chain_ends && base == nullptr) throw InternalError("validate: base not prepared");
        publish(t, prepare_step(st, base, dialect_of(schemas_)).release());
    }
    return slots_[type.value].load(std::memory_order_acquire);
}

const std::vector<std::pair<TypeId, regex::PatternError>>& PreparedSet::pattern_errors() const {
    std::call_once(pattern_errors_once_, [this] {
        for (std::size_t i = 0; i < size_; ++i) {
            const TypeId type(static_cast<std::uint32_t>(i));
            const Prepared* p = get(type);
            if (p != nullptr && p->pattern_error) {
                pattern_errors_.emplace_back(type, *p->pattern_error);
            }
        }
    });
    return pattern_errors_;
}

bool PreparedSet::reaches_no_cycle(TypeId type) const {
    auto known = [&](TypeId t) -> std::uint8_t {
        return t.value < size_ ? cycle_status_[t.value].load(std::memory_order_acquire)
                               : std::uint8_t{kAcyclic};
    };
    if (std::uint8_t s = known(type); s != kUnknown) return s == kAcyclic;
    auto children = [&](TypeId t) -> std::vector<TypeId> {
        const Prepared* p = get(t);
        if (p == nullptr) return {};
        if (const auto* list = std::get_if<EffectiveVariety::List>(&p->variety.value)) {
            if (list->item) return {*list->item};
            return {};
        }
        if (const auto* u = std::get_if<EffectiveVariety::Union>(&p->variety.value)) {
            return u->members;
        }
        return {};
    };
    // Depth-first over the types not judged yet, with an explicit stack. A child still on the
    // stack closes a cycle; every type on the stack reaches it, and learns so as it is popped.
    struct Node {
        TypeId type;
        std::vector<TypeId> children;
        std::size_t next = 0;
        bool cyclic = false;
    };
    std::unordered_set<std::uint32_t> on_stack{type.value};
    std::vector<Node> stack;
    stack.push_back(Node{type, children(type)});
    while (!stack.empty()) {
        Node& top = stack.back();
        if (top.next < top.children.size()) {
            const TypeId child = top.children[top.next++];
            if (std::uint8_t s = known(child); s != kUnknown) {
                top.cyclic |= s == kCyclic;
            } else if (on_stack.contains(child.value)) {
                top.cyclic = true;
            } else {
                on_stack.insert(child.value);
                stack.push_back(Node{child, children(child)});
            }
            continue;
        }
        const bool cyclic = top.cyclic;
        cycle_status_[top.type.value].store(cyclic ? kCyclic : kAcyclic, std::memory_order_release);
        on_stack.erase(top.type.value);
        stack.pop_back();
        if (cyclic && !stack.empty()) stack.back().cyclic = true;
    }
    return known(type) == kAcyclic;
}

std::shared_ptr<const PreparedSet> PreparedSet::for_schemas(
    const std::shared_ptr<const model::Schemas>& schemas) {
    if (!schemas) throw InternalError("validate: a value validator needs a schema set");
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.entries.find(schemas.get());
    if (found != r.entries.end() && !found->second.owner.expired() &&
        same_owner(found->second.owner, schemas)) {
        return found->second.prepared;
    }
    std::erase_if(r.entries, [](const auto& entry) { return entry.second.owner.expired(); });
    auto prepared = std::make_shared<const PreparedSet>(*schemas);
    r.entries[schemas.get()] = Registry::Entry{schemas, prepared};
    return prepared;
}

}  // namespace velmor::validate
