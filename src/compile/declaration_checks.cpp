#include "compile/declaration_checks.hpp"

#include <memory>
#include <string>
#include <variant>

#include "values/value_namespaces.hpp"

namespace velmor::declarations {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;

std::string_view constraint_word(const model::ValueConstraint& constraint) {
    return constraint.is_fixed() ? "fixed" : "default";
}

bool is_id(const model::Schemas& schemas, model::TypeId type) {
    for (model::TypeId step : schemas.base_chain(type)) {
        const model::TypeDefinition& t = schemas.types[step];
        if (t.is_simple() && t.simple().builtin == datatypes::Builtin::Id) return true;
    }
    return false;
}

}  // namespace

void check_value(const validate::ValueValidator& validator, const model::Schemas& schemas, model::TypeId type,
                 const model::ValueConstraint& constraint, const diagnostics::Span& span, std::string_view kind,
                 std::vector<Diagnostic>& out) {
    if (!schemas.types.contains(type)) return;
    const model::TypeDefinition& t = schemas.types[type];
    // A QName or NOTATION value needs the prefixes in scope where it was written, which the
    // declaration no longer carries; such values are left to instance validation.
    if (t.is_simple() && (t.simple().primitive == datatypes::Builtin::QName ||
                          t.simple().primitive == datatypes::Builtin::Notation)) {
        return;
    }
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
    for (const model::AttributeDecl& decl : schemas.attributes) {
        if (!decl.value_constraint) continue;
        if (xsd10 && is_id(schemas, decl.type)) {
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
