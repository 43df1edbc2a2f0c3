#include "compile/attribute_groups.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmor::compile {

namespace {

// A group whose expansion is under way: the next reference to follow and, per reference
// followed, the group whose finished expansion it contributes (none for one that closed a
// cycle).
struct Frame {
    model::AttrGroupId group;
    std::size_t next = 0;
    std::vector<std::optional<model::AttrGroupId>> parts;
};

class Expander {
public:
    Expander(load::Draft& d, ExpansionMemo& memo, GroupVisiting& visiting, Budget& budget)
        : d_(d), memo_(memo), visiting_(visiting), budget_(budget) {}

    // False when `group` is on the path already: it reaches itself.
    bool run(model::AttrGroupId group) {
        if (memo_.filled(group)) return true;
        if (!enter(group)) return false;
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            const std::vector<model::AttrGroupId>& references = d_.attribute_groups[frame.group].attribute_groups;
            if (frame.next < references.size()) {
                const model::AttrGroupId reference = references[frame.next++];
                if (memo_.filled(reference)) {
                    frame.parts.emplace_back(reference);
                } else if (!enter(reference)) {
                    frame.parts.emplace_back(std::nullopt);
                }
                continue;
            }
            Frame done = std::move(frame);
            frames_.pop_back();
            finish(done);
            visiting_.erase(done.group);
            memo_.fill(done.group);
            if (!frames_.empty()) frames_.back().parts.emplace_back(done.group);
        }
        return true;
    }

private:
    bool enter(model::AttrGroupId group) {
        if (!visiting_.insert(group)) {
            const model::AttributeGroupDef& def = d_.attribute_groups[group];
            d_.diagnostics.push(diagnostics::Diagnostic::error(
                                    diagnostics::DiagCode::XSD1203,
                                    "attribute group `" + d_.interner.display(def.name) + "` references itself")
                                    .at(def.span)
                                    .with_help("an attribute group may not reach itself through its references, "
                                               "except once in an `xs:redefine`"));
            return false;
        }
        frames_.push_back(Frame{group, 0, {}});
        return true;
    }

    // The group's own uses and wildcard, then each part's in order. Nothing but the group's own
    // definition changes, and the parts are finished, so their definitions are their expansions.
    void finish(const Frame& frame) {
        model::AttributeGroupDef& def = d_.attribute_groups[frame.group];
        std::uint64_t cost = def.attribute_uses.size() + wildcard_entries(def.wildcard);
        bool adds = false;
        for (const auto& part : frame.parts) {
            if (!part) continue;
            const model::AttributeGroupDef& from = d_.attribute_groups[*part];
            cost += from.attribute_uses.size() + wildcard_entries(from.wildcard);
            adds = adds || !from.attribute_uses.empty() || from.wildcard;
        }
        if (!adds) return;  // the expansion is the group's own content
        const auto where = [&] {
            return std::pair{"attribute group `" + d_.interner.display(def.name) + "`", def.span};
        };
        if (!budget_.spend(cost, where)) return;

        // Sized once: a copy grown by appending would hold up to twice what the budget paid for.
        std::vector<model::AttributeUse> uses;
        std::size_t size = def.attribute_uses.size();
        for (const auto& part : frame.parts) {
            if (part) size += d_.attribute_groups[*part].attribute_uses.size();
        }
        uses.reserve(size);
        uses.assign(def.attribute_uses.begin(), def.attribute_uses.end());
        std::optional<model::Wildcard> wildcard = def.wildcard;
        // Own uses are never compared with each other; a referenced use is dropped when its
        // declaration is in the result already.
        if (!seen_) seen_.emplace(d_.attributes.size());  // made for the first group that takes in another's
        seen_->clear();
        for (const model::AttributeUse& use : uses) seen_->insert(use.attribute);
        for (const auto& part : frame.parts) {
            if (!part) continue;
            const model::AttributeGroupDef& from = d_.attribute_groups[*part];
            for (const model::AttributeUse& use : from.attribute_uses) {
                if (seen_->insert(use.attribute)) uses.push_back(use);
            }
            if (from.wildcard) {
                wildcard = wildcard ? model::Wildcard::intersect(*wildcard, *from.wildcard) : *from.wildcard;
            }
        }
        def.attribute_uses = std::move(uses);
        def.wildcard = std::move(wildcard);
    }

    load::Draft& d_;
    ExpansionMemo& memo_;
    GroupVisiting& visiting_;
    Budget& budget_;
    std::optional<StampSet<model::AttributeId>> seen_;
    std::vector<Frame> frames_;
};

}  // namespace

std::uint64_t wildcard_entries(const std::optional<model::Wildcard>& wildcard) {
    if (!wildcard) return 0;
    std::uint64_t entries = 1 + wildcard->not_qname.size();
    if (const auto* n = std::get_if<model::NamespaceConstraint::Not>(&wildcard->namespaces.value)) {
        entries += n->namespaces.size();
    } else if (const auto* o = std::get_if<model::NamespaceConstraint::Only>(&wildcard->namespaces.value)) {
        entries += o->namespaces.size();
    }
    return entries;
}

Expanded ExpansionMemo::read(const load::Draft& draft, model::AttrGroupId group) {
    const model::AttributeGroupDef& def = draft.attribute_groups[group];
    return Expanded{def.attribute_uses, def.wildcard};
}

Expanded expand_group(load::Draft& draft, model::AttrGroupId group, ExpansionMemo& memo,
                      GroupVisiting& visiting, Budget& budget) {
    if (!Expander(draft, memo, visiting, budget).run(group)) return Expanded{};
    return ExpansionMemo::read(draft, group);
}

ExpansionMemo expand_attribute_groups(load::Draft& draft, Budget& budget) {
    ExpansionMemo memo(draft.attribute_groups.size());
    GroupVisiting visiting(draft.attribute_groups.size());
    Expander expander(draft, memo, visiting, budget);
    for (std::size_t k = 0; k < draft.attribute_groups.size(); ++k) {
        expander.run(model::AttrGroupId(static_cast<std::uint32_t>(k)));
    }
    return memo;
}

}  // namespace velmor::compile
