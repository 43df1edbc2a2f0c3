#include "instance/ids.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "base/xml_space.hpp"
#include "instance/run.hpp"
#include "validate/validate.hpp"

namespace velmor::instance {
namespace {

using datatypes::Builtin;
using diagnostics::DiagCode;

const model::SimpleTypeDefinition* simple_of(const model::Schemas& schemas, model::TypeId type) {
    if (!schemas.types.contains(type) || !schemas.types[type].is_simple()) return nullptr;
    return &schemas.types[type].simple();
}

bool is_union(const model::SimpleTypeDefinition* simple) {
    return simple != nullptr && simple->variety == model::Variety::Union;
}

// The role a type has of its own, through its nearest built-in; unions are the caller's.
std::optional<IdKind> builtin_role(const model::Schemas& schemas, model::TypeId type) {
    const std::optional<Builtin> builtin = validate::nearest_builtin(schemas, type);
    if (!builtin) return std::nullopt;
    switch (*builtin) {
    case Builtin::Id:
        return IdKind::Id;
    case Builtin::IdRef:
    case Builtin::IdRefs:
        return IdKind::IdRef;
    case Builtin::Entity:
    case Builtin::Entities:
        return IdKind::Entity;
    default:
        return std::nullopt;
    }
}

// The role that decides a token a union member accepted: a list member's items speak for it.
std::optional<IdKind> member_role(const model::Schemas& schemas, model::TypeId member) {
    const model::SimpleTypeDefinition* simple = simple_of(schemas, member);
    if (simple != nullptr && simple->variety == model::Variety::List && simple->item_type) {
        return id_kind(schemas, *simple->item_type);
    }
    return id_kind(schemas, member);
}

}  // namespace

std::optional<IdKind> id_kind(const model::Schemas& schemas, model::TypeId type) {
    if (!is_union(simple_of(schemas, type))) return builtin_role(schemas, type);
    // A union has a role when any type reachable through member links that is not itself a
    // union has one; the order of the walk cannot change that, so one visit per union will do.
    std::vector<model::TypeId> pending{type};
    std::vector<model::TypeId> seen{type};
    while (!pending.empty()) {
        const model::TypeId current = pending.back();
        pending.pop_back();
        for (const model::TypeId member : simple_of(schemas, current)->member_types) {
            if (!is_union(simple_of(schemas, member))) {
                if (builtin_role(schemas, member)) return IdKind::Union;
                continue;
            }
            if (std::find(seen.begin(), seen.end(), member) != seen.end()) continue;
            seen.push_back(member);
            pending.push_back(member);
        }
    }
    return std::nullopt;
}

bool in_union(const model::Schemas& schemas, model::TypeId union_, model::TypeId member) {
    constexpr int kBudget = 16;
    if (simple_of(schemas, union_) == nullptr) return false;
    const std::vector<model::TypeId> chain = schemas.base_chain(member);
    // A type already tested with at least as much budget answered false then and would again:
    // without this, nested unions sharing members would be walked once per path.
    std::unordered_map<model::TypeId, int> tried;
    struct Pending {
        model::TypeId type;
        int budget;
    };
    std::vector<Pending> pending;
    const auto& members = simple_of(schemas, union_)->member_types;
    for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back({*it, kBudget});
    while (!pending.empty()) {
        const auto [m, budget] = pending.back();
        pending.pop_back();
        if (std::find(chain.begin(), chain.end(), m) != chain.end()) return true;
        const int next = budget - 1;
        if (next == 0) continue;
        const model::SimpleTypeDefinition* simple = simple_of(schemas, m);
        if (simple == nullptr) continue;
        auto [at, fresh] = tried.try_emplace(m, budget);
        if (!fresh) {
            if (at->second >= budget) continue;
            at->second = budget;
        }
        for (auto it = simple->member_types.rbegin(); it != simple->member_types.rend(); ++it) {
            pending.push_back({*it, next});
        }
    }
    return false;
}

std::size_t IdMap::find(std::string_view token, std::uint64_t hash) const {
    if (slots_.empty()) return kAbsent;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) return kAbsent;
        const Entry& entry = entries_[slot - 1];
        if (entry.hash == hash && text(entry) == token) return slot - 1;
    }
}

std::uint32_t IdMap::owner_or_insert(std::string_view token, std::uint32_t owner) {
    const std::uint64_t hash = hash_bytes(token);
    if (const std::size_t found = find(token, hash); found != kAbsent) return entries_[found].owner;
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    entries_.push_back(Entry{texts_.size(), static_cast<std::uint32_t>(token.size()), owner, hash});
    texts_.append(token);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(entries_.size());
    return owner;
}

void IdMap::grow() {
    std::vector<std::uint32_t> slots(slots_.empty() ? 16 : slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        std::size_t at = entries_[index].hash & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = static_cast<std::uint32_t>(index + 1);
    }
    slots_ = std::move(slots);
}

void IdRefList::add(std::string_view token, std::uint32_t line) {
    entries_.push_back(Entry{texts_.size(), static_cast<std::uint32_t>(token.size()), line});
    texts_.append(token);
}

void IdRefList::clear() {
    std::string().swap(texts_);
    std::vector<Entry>().swap(entries_);
}

std::uint8_t Run::decide_id_role(model::TypeId type) {
    const model::Schemas& schemas = validator.schemas;
    model::TypeId kind_type = type;
    if (const model::SimpleTypeDefinition* simple = simple_of(schemas, type);
        simple != nullptr && simple->variety == model::Variety::List && simple->item_type) {
        kind_type = *simple->item_type;
    }
    const std::optional<IdKind> kind = id_kind(schemas, kind_type);
    std::uint8_t role = kRoleKnown | (kind ? static_cast<std::uint8_t>(*kind) : kNoRole);
    if (kind_type != type) role |= kRoleOfItems;
    // An id outside the set has no role, and nowhere to be remembered.
    validator.id_roles->set(type, role);
    return role;
}

bool Run::record_tokens(std::uint8_t role_bits, model::TypeId type, std::string_view text, std::uint32_t owner,
                        std::uint32_t line) {
    const model::Schemas& schemas = validator.schemas;
    const IdKind kind = static_cast<IdKind>(role_bits & kRoleMask);
    const bool of_items = (role_bits & kRoleOfItems) != 0;

    const auto handle = [&](IdKind role, std::string_view token) {
        switch (role) {
        case IdKind::Id: {
            if (owner == kNoIdOwner) break;
            if (ids.owner_or_insert(token, owner) != owner) {
                error(DiagCode::XSD2011, line,
                      "`" + std::string(token) + "` is already the `xs:ID` of another element");
            }
            break;
        }
        case IdKind::IdRef:
            idrefs.add(token, line);
            break;
        case IdKind::Entity:
            entity_scratch_.assign(token);
            if (!entities.contains(entity_scratch_)) {
                error(DiagCode::XSD2017, line,
                      "`" + entity_scratch_ + "` is not an unparsed entity declared by this document");
            }
            break;
        case IdKind::Union:
            break;
        }
    };

    xml_space::Items tokens(text);
    while (const std::optional<std::string_view> token = tokens.next()) {
        if (kind != IdKind::Union) {
            handle(kind, *token);
            continue;
        }
        const model::TypeId kind_type = of_items ? *simple_of(schemas, type)->item_type : type;
        const model::SimpleTypeDefinition* simple = simple_of(schemas, kind_type);
        if (simple == nullptr) continue;
        for (const model::TypeId member : simple->member_types) {
            if (check_value(member, *token)) continue;
            if (const std::optional<IdKind> member_kind = member_role(schemas, member)) handle(*member_kind, *token);
            break;
        }
    }
    return kind == IdKind::Id && !of_items;
}

namespace {

// Whether the verdict on a value of `type` depends on its text alone: an atomic type whose
// values hold no prefix to resolve. Lists and unions are not looked into.
bool text_decides(const validate::ValueValidator& validator, model::TypeId type) {
    const validate::Prepared* p = validator.prepared(type);
    return p != nullptr && std::holds_alternative<validate::EffectiveVariety::Atomic>(p->variety->value) &&
           p->parse_as != datatypes::Builtin::QName && p->parse_as != datatypes::Builtin::Notation;
}

}  // namespace

std::optional<validate::ValidationError> Run::check_value(model::TypeId type, std::string_view text) {
    if (verdicts_.holds(type.value, text)) return std::nullopt;
    std::optional<validate::ValidationError> refusal =
        validator.value_validator.check_within(type, text, 0, namespaces(), value_scratch_);
    // The normal form of a huge value is not worth keeping for the next one.
    if (value_scratch_.capacity() > (std::size_t{1} << 20)) std::string().swap(value_scratch_);
    if (!refusal && VerdictMemo::fits(text) && text_decides(validator.value_validator, type)) {
        verdicts_.remember(type.value, text);
    }
    return refusal;
}

void Run::check_idrefs() {
    IdRefList pending = std::move(idrefs);
    idrefs = IdRefList{};
    // cvc-id.1 is a fault of a value, not of each reference to it: one diagnostic per value, at
    // its first reference, the later ones labelled there.
    // A value referenced on thousands of lines would otherwise carry a label for each: the
    // first few are named, the rest counted on the last label.
    constexpr std::size_t kNamedLines = 16;
    struct Dangling {
        std::uint32_t first;  // the entry of the first reference
        std::vector<std::uint32_t> later;  // lines of the later ones, each line once
        std::uint32_t last_line = 0;
        std::uint64_t more_lines = 0;  // later lines past kNamedLines
    };
    std::vector<Dangling> dangling;
    std::unordered_map<std::string_view, std::size_t> by_value;
    const std::vector<IdRefList::Entry>& entries = pending.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view value = pending.text(entries[i]);
        if (ids.contains(value)) continue;
        const auto [at, fresh] = by_value.try_emplace(value, dangling.size());
        if (fresh) {
            dangling.push_back(Dangling{static_cast<std::uint32_t>(i), {}, entries[i].line, 0});
            continue;
        }
        Dangling& d = dangling[at->second];
        const std::uint32_t line = entries[i].line;
        if (line == d.last_line) continue;
        d.last_line = line;
        if (d.later.size() < kNamedLines) {
            d.later.push_back(line);
        } else {
            ++d.more_lines;
        }
    }
    for (const Dangling& d : dangling) {
        const IdRefList::Entry& entry = entries[d.first];
        diagnostics::Diagnostic* report =
            budget_.report(DiagCode::XSD2012, entry.line,
                           "`" + std::string(pending.text(entry)) + "` matches no `xs:ID` in this document");
        if (report == nullptr) continue;
        for (const std::uint32_t line : d.later) {
            report->spans.push_back(diagnostics::Span::labelled(budget_.document(), line, "also referenced here"));
        }
        if (d.more_lines != 0) {
            report->spans.back().label = "also referenced here, and on " + std::to_string(d.more_lines) +
                                         (d.more_lines == 1 ? " more line" : " more lines");
        }
    }
}

}  // namespace velmor::instance
