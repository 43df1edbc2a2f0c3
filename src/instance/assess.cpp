// An element's start: its namespace scope and name, the declaration and type that govern it
// (from the global declarations for the root, from the parent's content model for a child),
// `xsi:type`, `abstract` and `xsi:nil`, the attribute pass and the Start event. An element whose
// declaration cannot be decided, and one a skip wildcard admits, becomes a skip frame: its own
// events are emitted and nothing below it is looked at.
#include "instance/run.hpp"
#include "instance/xsi.hpp"

namespace velmor::instance {
namespace {

using diagnostics::DiagCode;

std::string quoted(std::string_view name) {
    std::string out = "`";
    out += name;
    out += '`';
    return out;
}

}  // namespace

std::string Run::display(const ElementName& name) const {
    if (name.resolved) return schemas().interner.display(*name.resolved);
    if (!name.namespace_ || name.namespace_->empty()) return std::string(name.local);
    std::string out = "{";
    out += *name.namespace_;
    out += '}';
    out += name.local;
    return out;
}

void Run::start(std::optional<names::QName> resolved, std::optional<std::string_view> namespace_,
                std::string_view local, std::span<const RawAttr> attributes, std::uint32_t line) {
    scopes.open();
    declared_namespaces(attributes, declarations_);
    for (const Declaration& d : declarations_) scopes.declare(d.prefix, d.uri);
    const std::uint32_t ordinal = ++elements;
    path.push_back(resolved ? *resolved : names::QName{});

    const bool root = frames.empty();
    const names::QName parent_qname = root ? names::QName{} : frames.back().qname;
    if (!root && frames.back().skip) {
        Frame& frame = frames.push();
        assign_psvi_name(frame.name, resolved, namespace_, local);
        frame.qname = resolved ? *resolved : parent_qname;
        frame.ordinal = ordinal;
        frame.type = any_type_;
        frame.line = line;
        frame.skip = true;
        frame.emit = false;
        return;
    }

    const ElementName name{resolved, namespace_, local};
    const Governing governing = root ? govern_root(name, line) : govern_child(name, line);
    const model::Schemas& s = schemas();
    const model::ElementDecl* declaration =
        governing.declaration ? &s.elements[*governing.declaration] : nullptr;
    if (declaration && declaration->abstract) {
        error(DiagCode::XSD2013, line, quoted(display(name)) + " is declared abstract, so it cannot appear in a document");
    }

    model::TypeId type = declaration ? declaration->type : any_type_;
    bool type_from_instance = false;
    const XsiAttributes xsi = find_xsi(attributes);
    if (xsi.type) type = apply_xsi_type(xsi.type->value, type, governing.declaration, line, type_from_instance);

    if (!governing.skip && s.types.contains(type) && s.types[type].is_complex() && s.types[type].complex().abstract) {
        const std::optional<names::QName>& type_name = s.types[type].complex().name;
        error(DiagCode::XSD2010, line,
              quoted(display(name)) + " is validated against " +
                  (type_name ? quoted(s.interner.display(*type_name)) : std::string("an anonymous type")) +
                  ", which is abstract");
    }

    bool nil = xsi.nil && nil_is_true(xsi.nil->value);
    if (nil && declaration && !declaration->nillable) {
        // Taken at its word, the content of such an element would never be checked.
        error(DiagCode::XSD2009, line, quoted(display(name)) + " is not nillable");
        nil = false;
    }

    attribute_count_ = 0;
    if (!governing.skip) {
        identity_start(governing.declaration);
        assess_attributes(attributes, type, ordinal, line);
    }
    identity_attribute_fields(attribute_list());

    if (wants_events()) {
        PsviEvent::Start event;
        event.name = psvi_name(resolved, namespace_, local);
        event.declaration = governing.declaration;
        event.type = type;
        event.type_from_instance = type_from_instance;
        event.nil = nil;
        event.attributes = take_attribute_list();
        event.line = line;
        emit(PsviEvent{std::move(event)});
    }

    Frame& frame = frames.push();
    assign_psvi_name(frame.name, resolved, namespace_, local);
    frame.declaration = governing.declaration;
    frame.qname = resolved ? *resolved : parent_qname;
    frame.ordinal = ordinal;
    frame.type = type;
    frame.line = line;
    frame.nil = nil;
    frame.skip = governing.skip;
    frame.emit = true;
    if (!governing.skip) {
        frame.content = content_kind(s, type);
        frame.keep_text = frame.content.kind != ContentKind::Kind::ElementOnly;
    }
}

Run::Governing Run::govern_root(const ElementName& name, std::uint32_t line) {
    if (name.resolved) {
        const auto found = schemas().symbols.elements.find(*name.resolved);
        if (found != schemas().symbols.elements.end()) return Governing{found->second, false};
    }
    error(DiagCode::XSD2001, line, "no global element declaration for " + quoted(display(name)));
    return Governing{std::nullopt, true};
}

Run::Governing Run::govern_child(const ElementName& name, std::uint32_t line) {
    const Frame& parent = frames.back();
    const std::string parent_name = schemas().interner.display(parent.qname);
    error(DiagCode::XSD2002, line,
          quoted(parent_name) + " has no element content, so " + quoted(display(name)) + " cannot appear in it");
    return Governing{std::nullopt, true};
}

model::TypeId Run::apply_xsi_type(std::string_view value, model::TypeId type,
                                  std::optional<model::ElementId> declaration, std::uint32_t line,
                                  bool& from_instance) {
    const model::Schemas& s = schemas();
    const TypeReference reference = split_type_reference(value);
    const std::optional<std::string_view> namespace_ = namespaces().resolve(reference.prefix);
    if (reference.prefix && !namespace_) {
        error(DiagCode::XSD2008, line, "`xsi:type` uses the prefix " + quoted(*reference.prefix) + ", which is not bound here");
        return type;
    }
    const std::optional<names::QName> type_name = s.qname(namespace_, reference.local);
    const auto found = type_name ? s.symbols.types.find(*type_name) : s.symbols.types.end();
    if (found == s.symbols.types.end()) {
        error(DiagCode::XSD2008, line, "`xsi:type` names an unknown type " + quoted(value));
        return type;
    }
    const model::TypeId named = found->second;
    if (!s.derives_from(named, type)) {
        error(DiagCode::XSD2008, line,
              "`xsi:type` names " + quoted(s.interner.display(*type_name)) + ", which is not derived from the declared type");
        return type;
    }
    model::DerivationSet blocked;
    if (declaration) blocked = s.elements[*declaration].block;
    if (s.types.contains(type) && s.types[type].is_complex()) blocked = blocked | s.types[type].complex().block;
    if (!s.derives_from_unblocked(named, type, blocked)) {
        error(DiagCode::XSD2008, line,
              "`xsi:type` names " + quoted(s.interner.display(*type_name)) + ", which is blocked from substituting here");
        return type;
    }
    from_instance = true;
    return named;
}

void Run::check_idrefs() {}

}  // namespace velmor::instance
