#include "compile/derivation_checks.hpp"

#include <string>
#include <variant>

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

}  // namespace

void seal(const model::Schemas& schemas, model::TypeId type, model::TypeId other, std::string_view method,
          std::vector<diagnostics::Diagnostic>& out) {
    // anyType is its own base, and an unresolved step was reported when it failed to resolve.
    if (other == type || other.is_unresolved() || !schemas.types.contains(other)) return;
    const model::TypeDefinition& from = schemas.types[other];
    const model::DerivationSet& final = from.is_simple() ? from.simple().final : from.complex().final;
    if (!forbids(final, method)) return;
    const model::TypeDefinition& deriving = schemas.types[type];
    out.push_back(diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1309,
                                                 type_name(schemas, deriving) + " cannot derive from " +
                                                     type_name(schemas, from) + " by " + std::string(method))
                      .at(deriving.span())
                      .with_help("its `final` forbids " + std::string(method)));
}

std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas) {
    std::vector<diagnostics::Diagnostic> out;
    for (std::uint32_t i = 0; i < schemas.types.size(); ++i) {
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
                if (s.item_type) seal(schemas, id, *s.item_type, "list", out);
                break;
            case model::Variety::Union:
                for (model::TypeId member : s.member_types) seal(schemas, id, member, "union", out);
                break;
        }
    }
    return out;
}

}  // namespace velmor::derivation
