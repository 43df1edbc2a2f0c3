#include "compile/checks/declarations.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "compile/checks/reached_types.hpp"
#include "compile/support/builtin_types.hpp"
#include "load/builtin_ids.hpp"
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
    explicit IdTypes(const model::Schemas& schemas) : schemas_(schemas) {}

    bool contains(model::TypeId type) {
        if (state_.empty()) state_.assign(schemas_.types.size(), kUnknown);  // made at the first question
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
    return compile::first_reached(schemas, type, true, [&](model::TypeId t, const validate::EffectiveVariety&) {
               const auto primitive = schemas.types[t].simple().primitive;
               return primitive == datatypes::Builtin::QName || primitive == datatypes::Builtin::Notation;
           }).has_value();
}

}  // namespace

void check_value(const validate::ValueValidator& validator, const model::Schemas& schemas, model::TypeId type,
                 const model::ValueConstraint& constraint, const diagnostics::Span& span, std::string_view kind,
                 diagnostics::Diagnostics& out) {
    if (!schemas.types.contains(type)) return;
    const model::TypeDefinition& t = schemas.types[type];
    // Values that may hold a QName or NOTATION are left to instance validation.
    if (needs_bindings(schemas, type)) return;
    const validate::Validated result =
        validator.validate_within(type, constraint.text(), 0, values::NoNamespaces{});
    if (result.ok() || result.error().kind() == validate::ValidationError::Kind::ComplexType) return;
    const std::string type_name = t.name() ? schemas.interner.display(*t.name()) : std::string("its type");
    out.push(Diagnostic::error(DiagCode::XSD1308, std::string(kind) + " `" + std::string(constraint_word(constraint)) +
                                                           "` value `" + constraint.text() + "` is not valid for " +
                                                           type_name + ": " + result.error().text())
                      .at(span)
                      .with_help("a `default` or `fixed` value is a value of the declared type"));
}

namespace {

// A use's value constraint may not unfix, or fix to another value, what its declaration fixes.
void use_constraints(const validate::ValueValidator& validator, const model::Schemas& schemas,
                     std::span<const load::Draft::UseConstraint> uses, diagnostics::Diagnostics& out) {
    for (const load::Draft::UseConstraint& use : uses) {
        if (!schemas.attributes.contains(use.attribute)) continue;
        const model::AttributeDecl& decl = schemas.attributes[use.attribute];
        if (!decl.value_constraint || !decl.value_constraint->is_fixed()) continue;
        const std::string& fixed = decl.value_constraint->text();
        const std::string name = "`" + schemas.interner.display(decl.name) + "`";
        if (!use.constraint.is_fixed()) {
            out.push(Diagnostic::error(DiagCode::XSD1308, "attribute " + name + " is fixed at `" + fixed +
                                                                   "`, so its use may not give a `default`")
                              .at(use.span)
                              .with_help("leave the value to the declaration, or repeat its `fixed` value"));
            continue;
        }
        if (use.constraint.text() == fixed) continue;
        const validate::Validated a = validator.validate_within(decl.type, fixed, 0, values::NoNamespaces{});
        const validate::Validated b = validator.validate_within(decl.type, use.constraint.text(), 0,
                                                                values::NoNamespaces{});
        // A value that does not read is reported by the value checks; a QName cannot be read here.
        if (!a.ok() || !b.ok() || a.value() == b.value() || needs_bindings(schemas, decl.type)) continue;
        out.push(Diagnostic::error(DiagCode::XSD1308, "attribute " + name + " is fixed at `" + fixed +
                                                               "`, so its use may not fix it at `" +
                                                               use.constraint.text() + "`")
                          .at(use.span)
                          .with_help("an attribute use may repeat its declaration's fixed value, not change it"));
    }
}

// Under XSD 1.0 a type may have one attribute of type ID at most. Reported on the type that
// brings the second, not again on every type derived from it.
void id_attributes(const model::Schemas& schemas, IdTypes& ids, diagnostics::Diagnostics& out) {
    const auto count = [&](const model::TypeDefinition& t) {
        std::size_t n = 0;
        for (const model::AttributeUse& use : t.complex().attribute_uses) {
            if (use.use == model::AttributeUseKind::Prohibited || !schemas.attributes.contains(use.attribute)) continue;
            if (ids.contains(schemas.attributes[use.attribute].type)) ++n;
        }
        return n;
    };
    // The built-in types hold no attribute uses.
    for (const std::uint32_t i : compile::user_types(schemas)) {
        const model::TypeDefinition& t = schemas.types[model::TypeId(i)];
        if (!t.is_complex()) continue;
        if (count(t) < 2) continue;
        const model::TypeId base = t.complex().base;
        if (base != model::TypeId(i) && schemas.types.contains(base) && schemas.types[base].is_complex() &&
            count(schemas.types[base]) >= 2) {
            continue;
        }
        const std::string name = t.name() ? "type `" + schemas.interner.display(*t.name()) + "`" : "an anonymous type";
        out.push(Diagnostic::error(DiagCode::XSD1303, name + " has more than one attribute of type ID")
                          .at(t.span())
                          .with_help("under XSD 1.0 an element has one ID attribute at most; XSD 1.1 "
                                     "(`version=\"1.1\"`) allows several"));
    }
}

// An ID must be unique in its document, so under XSD 1.0 no declaration may supply one.
template <class Declaration>
Diagnostic id_refusal(const model::Schemas& schemas, std::string_view kind, const Declaration& decl) {
    return Diagnostic::error(DiagCode::XSD1308, std::string(kind) + " `" + schemas.interner.display(decl.name) +
                                                    "` is an ID, so it cannot have a `" +
                                                    std::string(constraint_word(*decl.value_constraint)) + "` value")
        .at(decl.span)
        .with_help("an ID must be unique in the document, so no schema can supply one");
}

}  // namespace

void check_all(const model::Schemas& schemas, std::span<const load::Draft::UseConstraint> uses,
               diagnostics::Diagnostics& out) {
    // The validator wants shared ownership but only lives for this pass: alias the set without
    // owning it.
    const validate::ValueValidator validator = validate::ValueValidator::new_(
        std::shared_ptr<const model::Schemas>(std::shared_ptr<const model::Schemas>(), &schemas));
    const bool xsd10 = schemas.version == load::Version::Xsd10;
    IdTypes ids(schemas);
    // The built-in attribute declarations give no `default` or `fixed` value.
    for (std::uint32_t i = load::kBuiltinAttributeCount; i < schemas.attributes.size(); ++i) {
        const model::AttributeDecl& decl = schemas.attributes[model::AttributeId(i)];
        if (!decl.value_constraint) continue;
        if (xsd10 && ids.contains(decl.type)) {
            out.push(id_refusal(schemas, "attribute", decl));
            continue;
        }
        check_value(validator, schemas, decl.type, *decl.value_constraint, decl.span, "attribute", out);
    }
    for (const model::ElementDecl& decl : schemas.elements) {
        if (!decl.value_constraint || !schemas.types.contains(decl.type)) continue;
        const model::TypeDefinition& t = schemas.types[decl.type];
        if (xsd10 && t.is_simple() && ids.contains(decl.type)) {
            out.push(id_refusal(schemas, "element", decl));
            continue;
        }
        if (t.is_simple()) {
            check_value(validator, schemas, decl.type, *decl.value_constraint, decl.span, "element", out);
            continue;
        }
        const auto& content = t.complex().content_type.value;
        if (const auto* simple = std::get_if<model::ContentType::Simple>(&content)) {
            check_value(validator, schemas, simple->type, *decl.value_constraint, decl.span, "element", out);
        } else if (!std::holds_alternative<model::ContentType::Mixed>(content)) {
            out.push(Diagnostic::error(DiagCode::XSD1308, "element `" + schemas.interner.display(decl.name) +
                                                                   "` has element-only content, so it cannot have a `" +
                                                                   std::string(constraint_word(*decl.value_constraint)) +
                                                                   "` value")
                              .at(decl.span)
                              .with_help("a `default` or `fixed` value needs simple or mixed content to stand in"));
        }
    }
    use_constraints(validator, schemas, uses, out);
    if (xsd10) id_attributes(schemas, ids, out);
}

}  // namespace velmor::declarations
