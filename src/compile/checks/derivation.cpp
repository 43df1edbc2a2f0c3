#include "compile/checks/derivation.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compile/checks/reached_types.hpp"
#include "validate/validate.hpp"

namespace velmor::derivation {

namespace {

std::string type_name(const model::Schemas& schemas, const model::TypeDefinition& type) {
    return type.name() ? schemas.interner.display(*type.name()) : std::string("an anonymous type");
}

bool forbids(const model::DerivationSet& final, std::string_view method) {
    if (method == "extension") return final.extension;
    if (method == "restriction") return final.restriction;
    if (method == "list") return final.list;
    return final.union_;
}

// The first list type among a union's members, through member unions, or none. Each union is
// looked into once, so a union that contains itself ends the walk.
std::optional<model::TypeId> list_member(const model::Schemas& schemas, model::TypeId union_type) {
    return compile::first_reached(schemas, union_type, false, [](model::TypeId, const validate::EffectiveVariety& v) {
        return std::holds_alternative<validate::EffectiveVariety::List>(v.value);
    });
}

// A list's items are atomic, or a union of atomic types: a list inside would make items of items.
void item_type(const model::Schemas& schemas, model::TypeId id, model::TypeId item,
               diagnostics::Diagnostics& out) {
    if (!schemas.types.contains(item) || !schemas.types[item].is_simple()) return;
    const validate::EffectiveVariety variety = validate::effective_variety(schemas, item);
    if (!std::holds_alternative<validate::EffectiveVariety::Union>(variety.value)) return;
    const std::optional<model::TypeId> list = list_member(schemas, item);
    // A list among its own item's members is a cycle, which its own pass reports.
    if (!list || *list == id) return;
    const model::TypeDefinition& type = schemas.types[id];
    out.push(diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1301,
                                                 "the item type of " + type_name(schemas, type) +
                                                     " is a union with the list type " +
                                                     type_name(schemas, schemas.types[*list]) + " among its members")
                      .at(type.span())
                      .with_help("an item type is atomic, or a union of atomic types"));
}

}  // namespace

void seal(const model::Schemas& schemas, model::TypeId type, model::TypeId other, std::string_view method,
          diagnostics::Diagnostics& out) {
    // anyType is its own base, and an unresolved step was reported when it failed to resolve.
    if (other == type || other.is_unresolved() || !schemas.types.contains(other)) return;
    const model::TypeDefinition& from = schemas.types[other];
    const model::DerivationSet& final = from.is_simple() ? from.simple().final : from.complex().final;
    if (!forbids(final, method)) return;
    const model::TypeDefinition& deriving = schemas.types[type];
    out.push(diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1309,
                                                 type_name(schemas, deriving) + " cannot derive from " +
                                                     type_name(schemas, from) + " by " + std::string(method))
                      .at(deriving.span())
                      .with_help("its `final` forbids " + std::string(method)));
}

void check_all(const model::Schemas& schemas, diagnostics::Diagnostics& out) {
    // The built-in types at the first ids derive from one another only, no document can change
    // them, and they hold: every build would check them again to find nothing.
    for (auto i = static_cast<std::uint32_t>(datatypes::kBuiltinCount); i < schemas.types.size(); ++i) {
        const model::TypeId id(i);
        const model::TypeDefinition& type = schemas.types[id];
        if (type.is_complex()) {
            const model::ComplexTypeDefinition& c = type.complex();
            seal(schemas, id, c.base,
                 c.derivation == model::DerivationMethod::Extension ? "extension" : "restriction", out);
            continue;
        }
        const model::SimpleTypeDefinition& s = type.simple();
        switch (s.variety) {
            case model::Variety::Atomic:
                seal(schemas, id, s.base, "restriction", out);
                break;
            case model::Variety::List:
                if (s.item_type) {
                    seal(schemas, id, *s.item_type, "list", out);
                    item_type(schemas, id, *s.item_type, out);
                }
                break;
            case model::Variety::Union:
                for (model::TypeId member : s.member_types) seal(schemas, id, member, "union", out);
                break;
        }
    }
}

}  // namespace velmor::derivation
