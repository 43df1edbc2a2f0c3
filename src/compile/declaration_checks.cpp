#include "compile/declaration_checks.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "values/value_namespaces.hpp"

namespace velmor::declarations {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;

std::string_view constraint_word(const model::ValueConstraint& constraint) {
    return constraint.is_fixed() ? "fixed" : "default";
}

// Whether xs:ID is on a type's base chain, remembered per type: every type met on one walk
// shares the walk's answer, so the pass follows each base link once however many declarations
// use a chain, and a derivation cycle ends the walk at its first repeated type.
class IdTypes {
public:
    explicit IdTypes(const model::Schemas& schemas) : schemas_(schemas), state_(schemas.types.size(), kUnknown) {}

    bool contains(model::TypeId type) {
        path_.clear();
        std::uint8_t answer = kNo;
        for (model::TypeId current = type; schemas_.types.contains(current);) {
            std::uint8_t& state = state_[current.value];
            if (state == kNo || state == kYes) {
                answer = state;
                break;
            }
            if (state == kOnPath) break;  // round a cycle without meeting xs:ID
            const model::TypeDefinition& t = schemas_.types[current];
            if (t.is_simple() && t.simple().builtin == datatypes::Builtin::Id) {
                answer = kYes;
                state = kYes;
                break;
            }
            state = kOnPath;
            path_.push_back(current);
            const model::TypeId base = t.base();
            if (base == current || base.is_unresolved()) break;
            current = base;
        }
        for (model::TypeId on : path_) state_[on.value] = answer;
        return answer == kYes;
    }

private:
    enum : std::uint8_t { kUnknown, kOnPath, kNo, kYes };
    const model::Schemas& schemas_;
    std::vector<std::uint8_t> state_;
    std::vector<model::TypeId> path_;
};

// Whether a value of `type` may hold a QName or NOTATION: the type's own primitive, or an item
// or member type reached through lists and unions. Such values need the prefixes in scope where
// they were written, which a declaration no longer carries. Each type is looked at once, so a
// union that contains itself ends the walk.
bool needs_bindings(const model::Schemas& schemas, model::TypeId type) {
    std::vector<model::TypeId> pending{type};
    std::vector<model::TypeId> seen;
    while (!pending.empty()) {
        const model::TypeId current = pending.back();
        pending.pop_back();
        if (!schemas.types.contains(current) || std::ranges::find(seen, current) != seen.end()) continue;
        seen.push_back(current);
        const model::TypeDefinition& t = schemas.types[current];
        if (!t.is_simple()) continue;
        const auto primitive = t.simple().primitive;
        if (primitive == datatypes::Builtin::QName || primitive == datatypes::Builtin::Notation) return true;
        const validate::EffectiveVariety variety = validate::effective_variety(schemas, current);
        if (const auto* list = std::get_if<validate::EffectiveVariety::List>(&variety.value)) {
            if (list->item) pending.push_back(*list->item);
        } else if (const auto* u = std::get_if<validate::EffectiveVariety::Union>(&variety.value)) {
            pending.insert(pending.end(), u->members.begin(), u->members.end());
        }
    }
    return false;
}

}  // namespace

void check_value(const validate::ValueValidator& validator, const model::Schemas& schemas, model::TypeId type,
                 const model::ValueConstraint& constraint, const diagnostics::Span& span, std::string_view kind,
                 std::vector<Diagnostic>& out) {
    if (!schemas.types.contains(type)) return;
    const model::TypeDefinition& t = schemas.types[type];
    // Values that may hold a QName or NOTATION are left to instance validation.
    if (needs_bindings(schemas, type)) return;
    const validate::Validated result =
        validator.validate_within(type, constraint.text(), 0, values::NoNamespaces{});
    if (result.ok() || result.error().kind() == validate::ValidationError::Kind::ComplexType) return;
    const std::string type_name = t.name() ? schemas.interner.display(*t.name()) : std::string("its type");
    out.push_back(Diagnostic::error(DiagCode::XSD1308, std::string(kind) + " `" + std::string(constraint_word(constraint)) +
                                                           "` value `" + constraint.text() + "` is not valid for " +
                                                           type_name + ": " + result.error().text())
                      .at(span));
}

std::vector<Diagnostic> check_all(const model::Schemas& schemas) {
    std::vector<Diagnostic> out;
    // The validator wants shared ownership but only lives for this pass: alias the set without
    // owning it.
    const validate::ValueValidator validator = validate::ValueValidator::new_(
        std::shared_ptr<const model::Schemas>(std::shared_ptr<const model::Schemas>(), &schemas));
    const bool xsd10 = schemas.version == load::Version::Xsd10;
    IdTypes ids(schemas);
    for (const model::AttributeDecl& decl : schemas.attributes) {
        if (!decl.value_constraint) continue;
        if (xsd10 && ids.contains(decl.type)) {
            out.push_back(Diagnostic::error(DiagCode::XSD1308, "attribute `" + schemas.interner.display(decl.name) +
                                                                   "` is an ID, so it cannot have a `" +
                                                                   std::string(constraint_word(*decl.value_constraint)) +
                                                                   "` value")
                              .at(decl.span)
                              .with_help("an ID must be unique in the document, so no schema can supply one"));
            continue;
        }
        check_value(validator, schemas, decl.type, *decl.value_constraint, decl.span, "attribute", out);
    }
    for (const model::ElementDecl& decl : schemas.elements) {
        if (!decl.value_constraint || !schemas.types.contains(decl.type)) continue;
        const model::TypeDefinition& t = schemas.types[decl.type];
        if (t.is_simple()) {
            check_value(validator, schemas, decl.type, *decl.value_constraint, decl.span, "element", out);
            continue;
        }
        const auto& content = t.complex().content_type.value;
        if (const auto* simple = std::get_if<model::ContentType::Simple>(&content)) {
            check_value(validator, schemas, simple->type, *decl.value_constraint, decl.span, "element", out);
        } else if (!std::holds_alternative<model::ContentType::Mixed>(content)) {
            out.push_back(Diagnostic::error(DiagCode::XSD1308, "element `" + schemas.interner.display(decl.name) +
                                                                   "` has element-only content, so it cannot have a `" +
                                                                   std::string(constraint_word(*decl.value_constraint)) +
                                                                   "` value")
                              .at(decl.span));
        }
    }
    return out;
}

}  // namespace velmor::declarations
