// The component readers that are still to come. Until they exist, each pushes a bare record
// with the name the document gives it, so that composition can register it.
#include "loader.hpp"

namespace velmor::load {

namespace {

names::QName global_name(Loader& l, const DocCtx& ctx, xmltree::NodeId element) {
    const std::string_view local = ctx.tree->attribute(element, "name").value_or("");
    return names::QName{ctx.target_namespace, l.interner.intern(local)};
}

}  // namespace

std::optional<model::OpenContent> Loader::read_open_content(xmltree::NodeId, DocCtx&) {
    return std::nullopt;
}

// temporary stub until the element reader lands
model::ElementId Loader::read_element_decl(xmltree::NodeId element, DocCtx& ctx, model::Scope scope,
                                           bool) {
    model::ElementDecl declaration;
    declaration.name = global_name(*this, ctx, element);
    declaration.scope = scope;
    declaration.span = ctx.span(element);
    return elements.push(std::move(declaration));
}

// temporary stub until the attribute reader lands
model::AttributeId Loader::read_attribute_decl(xmltree::NodeId element, DocCtx& ctx,
                                               model::Scope scope, bool) {
    model::AttributeDecl declaration;
    declaration.name = global_name(*this, ctx, element);
    declaration.type = model::TypeId(static_cast<std::uint32_t>(datatypes::Builtin::AnySimpleType));
    declaration.scope = scope;
    declaration.span = ctx.span(element);
    return attributes.push(std::move(declaration));
}

// temporary stub until the simple-type reader lands
model::TypeId Loader::read_simple_type(xmltree::NodeId element, DocCtx& ctx, bool global) {
    model::SimpleTypeDefinition simple;
    if (global) simple.name = global_name(*this, ctx, element);
    simple.base = model::TypeId(static_cast<std::uint32_t>(datatypes::Builtin::AnySimpleType));
    simple.span = ctx.span(element);
    return types.push(model::TypeDefinition{std::move(simple)});
}

// temporary stub until the complex-type reader lands
model::TypeId Loader::read_complex_type(xmltree::NodeId element, DocCtx& ctx, bool global) {
    model::ComplexTypeDefinition complex;
    if (global) complex.name = global_name(*this, ctx, element);
    complex.span = ctx.span(element);
    return types.push(model::TypeDefinition{std::move(complex)});
}

// temporary stub until the model-group reader lands
void Loader::read_group_def(xmltree::NodeId element, DocCtx& ctx) {
    model::ModelGroupDef group;
    group.name = global_name(*this, ctx, element);
    group.span = ctx.span(element);
    const names::QName name = group.name;
    symbols.model_groups.insert_or_assign(name, model_groups.push(std::move(group)));
}

// temporary stub until the attribute-group reader lands
void Loader::read_attribute_group_def(xmltree::NodeId element, DocCtx& ctx) {
    model::AttributeGroupDef group;
    group.name = global_name(*this, ctx, element);
    group.span = ctx.span(element);
    const names::QName name = group.name;
    symbols.attribute_groups.insert_or_assign(name, attribute_groups.push(std::move(group)));
}

}  // namespace velmor::load
