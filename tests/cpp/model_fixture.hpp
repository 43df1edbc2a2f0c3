// Hand-built schema sets for the model tests: the built-in components at their fixed ids, as
// the loader makes them, and one set that holds every kind of record.
#pragma once

#include <string>

#include "model/model.hpp"

namespace velmor::model::fixture {

// The namespace of every built-in type. Tests pass it to `qname` to find built-ins.
inline constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema";

inline diagnostics::Span span_at(std::string uri, std::uint32_t line) {
    return diagnostics::Span{std::move(uri), line, std::nullopt};
}

// Any namespace, with the given process contents and every other field left at its default.
inline Wildcard any_wildcard(ProcessContents pc) {
    Wildcard w;
    w.namespaces = {NamespaceConstraint::Any{}};
    w.process_contents = pc;
    return w;
}

// The 51 built-in types, the two particles of anyType and the 8 built-in attributes (only
// their count and ids matter here), with an Empty content for anyType.
inline Schemas builtin_set() {
    Schemas s;
    // Interned first, ahead of the XSD namespace, so the interning order, and with it every id
    // below, is the same on each call.
    s.interner.intern("");
    const names::Namespace xs{s.interner.intern(kXsd)};
    const diagnostics::Span where = span_at(std::string(kXsd), 0);
    // Particle 0 is a lax wildcard from 0 to unbounded, and particle 1 is a sequence holding it
    // once. anyType's Mixed content refers to `ParticleId(1)`, so these two pushes must come
    // first.
    s.particles.push(Particle{0, MaxOccurs::unbounded(),
                              Term{Term::Wildcard{any_wildcard(ProcessContents::Lax)}}, where});
    s.particles.push(Particle{1, MaxOccurs::bounded(1),
                              Term{Term::Group{ModelGroup{Compositor::Sequence, {ParticleId(0)}}}},
                              where});
    // Types are pushed in Builtin order, so `TypeId(k)` is Builtin k. `builtin_id` in the tests
    // and the `String` ids below depend on this.
    for (std::uint32_t k = 0; k < datatypes::kBuiltinCount; ++k) {
        const auto b = static_cast<datatypes::Builtin>(k);
        const names::QName name{xs, s.interner.intern(datatypes::xsd_name(b))};
        TypeDefinition type;
        // Ordinal 0 is anyType: complex, with itself as base so base chains end there, mixed
        // content and a lax attribute wildcard.
        if (k == 0) {
            TypeDefinition::Complex c;
            c.name = name;
            c.base = TypeId(0);
            c.content_type = {ContentType::Mixed{ParticleId(1)}};
            c.attribute_wildcard = any_wildcard(ProcessContents::Lax);
            c.span = where;
            type.value = std::move(c);
        } else {
            TypeDefinition::Simple st;
            st.name = name;
            const auto base = datatypes::base(b);
            // A built-in with no base gets anyType's id 0.
            st.base = TypeId(base ? static_cast<std::uint32_t>(*base) : 0);
            // A built-in with a list item type is a list and every other one atomic, so this set
            // holds no union type.
            st.variety = datatypes::list_item(b) ? Variety::List : Variety::Atomic;
            st.primitive = datatypes::primitive(b);
            st.builtin = b;
            if (auto item = datatypes::list_item(b)) st.item_type = TypeId(static_cast<std::uint32_t>(*item));
            st.span = where;
            type.value = std::move(st);
        }
        const TypeId id = s.types.push(std::move(type));
        s.symbols.types.insert({name, id});
        s.builtins.insert({b, id});
    }
    const names::Namespace xsi{s.interner.intern("http://www.w3.org/2001/XMLSchema-instance")};
    // All eight names go into the instance namespace, each typed as string and registered under
    // its name. Their attribute ids follow this list's order, from 0 to 7.
    for (const char* local : {"lang", "space", "base", "id", "type", "nil", "schemaLocation",
                              "noNamespaceSchemaLocation"}) {
        AttributeDecl a;
        a.name = names::QName{xsi, s.interner.intern(local)};
        a.type = TypeId(static_cast<std::uint32_t>(datatypes::Builtin::String));
        a.span = span_at("xsi", 0);
        s.symbols.attributes.insert({a.name, s.attributes.push(std::move(a))});
    }
    // Gives every type a content entry at its own index, with anyType's entry assigned again
    // explicitly.
    s.content.resize(s.types.size());
    s.content[0] = content::Content{};
    return s;
}

// A set that holds at least one record of every kind and every variant that the byte form
// writes, consistent enough to pass the check.
inline Schemas rich_set() {
    // Built on `builtin_set`, so the built-in ids are unchanged and every record made here comes
    // after them.
    Schemas s = builtin_set();
    auto& in = s.interner;
    const names::Namespace tns{in.intern("urn:t")};
    // `qn` makes names in `urn:t`, and `local` makes names in no namespace.
    const auto qn = [&](std::string_view local) { return names::QName{tns, in.intern(local)}; };
    const auto local = [&](std::string_view l) { return names::QName{std::nullopt, in.intern(l)}; };
    const auto at = [](std::uint32_t line) { return span_at("t.xsd", line); };
    const TypeId string_type(static_cast<std::uint32_t>(datatypes::Builtin::String));

    // One annotation shared by the records that take one: two documentation texts and two app
    // infos, the second with no source and empty text.
    const AnnotationId note = s.annotations.push(Annotation{
        {"first", "second"}, {AppInfo{"urn:src", "<x:a xmlns:x=\"urn:x\"/>"}, AppInfo{std::nullopt, ""}}});

    // Simple types: a restricted atomic type with every facet field, a list and a union.
    TypeDefinition::Simple code;
    code.name = qn("code");
    code.base = string_type;
    code.primitive = datatypes::Builtin::String;
    datatypes::FacetSet& f = code.facets;
    // A length of 2 to the 40th needs more than 32 bits, just as `max_scale` below is the largest
    // signed 32-bit value and `min_scale` is negative, so the byte form carries extremes.
    f.length = 1ull << 40;
    f.min_length = 0;
    f.max_length = 300;
    // The second pattern is default-constructed, which makes an empty entry.
    f.patterns = {{"[a-z]+", "x"}, {}};
    f.enumeration = std::vector<std::string>{"ab", "\xC3\xA9t\xC3\xA9"};
    f.namespaces = {datatypes::NamespaceBinding{std::nullopt, "urn:d"},
                    datatypes::NamespaceBinding{"p", "urn:p"}};
    f.white_space = datatypes::WhiteSpace::Collapse;
    f.max_inclusive = "9";
    f.max_exclusive = "10";
    f.min_inclusive = "0";
    f.min_exclusive = "-1";
    f.total_digits = 5;
    f.fraction_digits = 2;
    f.explicit_timezone = datatypes::ExplicitTimezone::Prohibited;
    f.min_scale = -2;
    f.max_scale = 2147483647;
    f.assertions = {"$value ne ''"};
    code.final = DerivationSet{false, true, false, true, true};
    code.annotation = note;
    code.span = at(3);
    const TypeId code_id = s.types.push(TypeDefinition{code});
    s.symbols.types.insert({*code.name, code_id});

    TypeDefinition::Simple list;
    list.base = TypeId(static_cast<std::uint32_t>(datatypes::Builtin::AnySimpleType));
    list.variety = Variety::List;
    list.item_type = code_id;
    list.span = at(9);
    const TypeId list_id = s.types.push(TypeDefinition{list});

    TypeDefinition::Simple un;
    un.name = qn("either");
    un.base = TypeId::unresolved();  // a broken chain ends here
    un.variety = Variety::Union;
    un.member_types = {code_id, list_id};
    un.span = at(12);
    const TypeId union_id = s.types.push(TypeDefinition{un});
    s.symbols.types.insert({*un.name, union_id});

    // Particles: element `kid`, a wildcard, a reference to the named group, and the sequence.
    ElementDecl root;
    root.name = qn("root");
    // Pushed early so the group member particle and the automaton can refer to its id. It is
    // completed in place further down.
    const ElementId root_id = s.elements.push(root);  // completed below
    ElementDecl kid;
    kid.name = local("kid");
    kid.type = code_id;
    kid.value_constraint = ValueConstraint{ValueConstraint::Default{"ab"}};
    kid.span = at(20);
    const ElementId kid_id = s.elements.push(kid);

    Wildcard other;
    // Excludes both the absent namespace and `urn:t`, and sets every other wildcard field.
    other.namespaces = {NamespaceConstraint::Not{{std::nullopt, tns}}};
    other.process_contents = ProcessContents::Skip;
    other.not_qname = {qn("root"), local("kid")};
    other.not_defined = true;
    other.not_defined_sibling = true;

    // `kid` may occur 0 to 3 times and the wildcard 1 to unbounded. The group `g` is a choice of
    // `root`, and a reference to `g` closes the sequence of three.
    const ParticleId kid_particle = s.particles.push(
        Particle{0, MaxOccurs::bounded(3), Term{Term::Element{kid_id}}, at(21)});
    const ParticleId any_particle =
        s.particles.push(Particle{1, MaxOccurs::unbounded(), Term{Term::Wildcard{other}}, at(22)});
    const ParticleId group_member = s.particles.push(
        Particle{1, MaxOccurs::bounded(1), Term{Term::Element{root_id}}, at(30)});
    const GroupId group_id = s.model_groups.push(
        ModelGroupDef{qn("g"), ModelGroup{Compositor::Choice, {group_member}}, note, at(29)});
    s.symbols.model_groups.insert({qn("g"), group_id});
    const ParticleId ref_particle =
        s.particles.push(Particle{1, MaxOccurs::bounded(1), Term{Term::GroupRef{group_id}}, at(23)});
    const ParticleId sequence = s.particles.push(Particle{
        1, MaxOccurs::bounded(1),
        Term{Term::Group{ModelGroup{Compositor::Sequence, {kid_particle, any_particle, ref_particle}}}},
        at(19)});

    // Attributes and an attribute group.
    AttributeDecl lang;
    lang.name = qn("lang");
    lang.type = code_id;
    lang.value_constraint = ValueConstraint{ValueConstraint::Fixed{"x"}};
    lang.annotation = note;
    lang.span = at(40);
    const AttributeId lang_id = s.attributes.push(lang);
    s.symbols.attributes.insert({lang.name, lang_id});
    AttributeGroupDef ag;
    ag.name = qn("ag");
    ag.attribute_uses = {AttributeUse{lang_id, AttributeUseKind::Prohibited, std::nullopt}};
    ag.wildcard = Wildcard{NamespaceConstraint{NamespaceConstraint::Only{{tns, std::nullopt}}},
                           ProcessContents::Lax, {}, false, false, {}, {}};
    ag.span = at(41);
    const AttrGroupId ag_id = s.attribute_groups.push(ag);
    s.symbols.attribute_groups.insert({ag.name, ag_id});

    // Complex types: element-only with everything set, simple content, and text-only mixed.
    TypeDefinition::Complex rich;
    rich.name = qn("rich");
    rich.base = TypeId(0);
    rich.derivation = DerivationMethod::Extension;
    rich.content_type = {ContentType::ElementOnly{sequence}};
    // The second use names `AttributeId(0)`, the first attribute from `builtin_set`, as optional
    // with the default `en`.
    rich.attribute_uses = {
        AttributeUse{lang_id, AttributeUseKind::Required, std::nullopt},
        AttributeUse{AttributeId(0), AttributeUseKind::Optional,
                     ValueConstraint{ValueConstraint::Default{"en"}}}};
    rich.attribute_groups = {ag_id};
    rich.attribute_wildcard = *ag.wildcard;
    rich.open_content = OpenContent{OpenContentMode::Suffix, any_wildcard(ProcessContents::Strict)};
    rich.abstract = true;
    rich.block = DerivationSet{true, false, true, false, false};
    // A lone `#all` sets all five flags.
    rich.final = DerivationSet::parse("#all");
    rich.annotation = note;
    rich.span = at(50);
    const TypeId rich_id = s.types.push(TypeDefinition{rich});
    s.symbols.types.insert({*rich.name, rich_id});

    TypeDefinition::Complex with_text;
    with_text.base = TypeId(0);
    with_text.content_type = {ContentType::Simple{code_id}};
    with_text.span = at(60);
    const TypeId with_text_id = s.types.push(TypeDefinition{with_text});

    TypeDefinition::Complex text_only;
    text_only.base = rich_id;
    // An unresolved particle inside Mixed makes this type mixed with text only and no element
    // content.
    text_only.content_type = {ContentType::Mixed{ParticleId::unresolved()}};
    text_only.span = at(70);
    const TypeId text_only_id = s.types.push(TypeDefinition{text_only});

    TypeDefinition::Complex all_type;
    all_type.base = TypeId(0);
    all_type.content_type = {ContentType::Empty{}};
    all_type.span = at(80);
    const TypeId all_id = s.types.push(TypeDefinition{all_type});

    // Identity constraints with every kind of path step.
    identity::Path descendant_path{
        true,
        {identity::Step{identity::Step::Name{qn("kid")}}, identity::Step{identity::Step::Name{}},
         identity::Step{identity::Step::Namespace{tns}},
         identity::Step{identity::Step::Namespace{std::nullopt}}},
        std::optional<names::QName>{}};
    // `std::nullopt` leaves the attribute out entirely, unlike the empty name above.
    identity::Path self_path{false, {}, std::nullopt};
    identity::Path attribute_path{false, {}, std::optional<names::QName>{qn("lang")}};
    // The key's field paths pair with its field texts: `attribute_path` for `@t:lang` and
    // `self_path` for `.`. The keyref refers back to `key_id`.
    const IdcId key_id = s.identity_constraints.push(IdentityConstraint{
        qn("k"), IdcKind::Key, ".//t:kid/*/t:*/q:*/@* | .", {"@t:lang", "."},
        {descendant_path, self_path}, {{attribute_path}, {self_path}}, std::nullopt, note, at(90)});
    const IdcId keyref_id = s.identity_constraints.push(IdentityConstraint{
        qn("r"), IdcKind::KeyRef, "x", {}, {}, {}, key_id, std::nullopt, at(91)});
    s.symbols.identity_constraints.insert({qn("k"), key_id});
    s.symbols.identity_constraints.insert({qn("r"), keyref_id});

    // Elements: the global root, a member of its group.
    ElementDecl& r = s.elements[root_id];
    r.type = rich_id;
    r.nillable = true;
    r.value_constraint = ValueConstraint{ValueConstraint::Fixed{""}};
    r.block = DerivationSet{false, false, true, false, false};
    r.final = DerivationSet{true, false, false, false, false};
    r.identity_constraints = {key_id, keyref_id};
    r.annotation = note;
    r.span = at(100);
    s.symbols.elements.insert({r.name, root_id});
    ElementDecl member;
    member.name = qn("member");
    member.type = text_only_id;
    member.scope = Scope{Scope::Local{rich_id}};
    // Membership is recorded from both sides: in the member's head list and in the group map keyed
    // by the head.
    member.substitution_group_heads = {root_id};
    member.span = at(101);
    const ElementId member_id = s.elements.push(member);
    s.substitution_groups.insert({root_id, {member_id}});

    // The two notations differ in which of the two text fields is set: the first only, or the
    // second only.
    const NotationId gif = s.notations.push(NotationDecl{qn("gif"), "image/gif", std::nullopt, note, at(110)});
    s.symbols.notations.insert({qn("gif"), gif});
    s.notations.push(NotationDecl{qn("png"), std::nullopt, "png.exe", std::nullopt, at(111)});

    // Content: an automaton for `rich`, all groups, empty models.
    s.content.resize(s.types.size());
    content::Automaton automaton;
    // Positions 0 to 2 are `kid`, the wildcard and `root`, and `root`'s position also accepts
    // `member` as its substitute. The automaton starts at 0 or 1 because `kid` is optional. From 0
    // it goes to 0 or 1, and from 1 to 1 or 2. It accepts only at 2, since the group reference
    // must occur once. The self-loop on 0 does not count to `kid`'s limit of 3.
    automaton.positions = {
        content::Position{kid_particle, content::Label{content::Label::Element{kid_id}}, {kid_id}},
        content::Position{any_particle, content::Label{content::Label::Wildcard{}}, {}},
        content::Position{group_member, content::Label{content::Label::Element{root_id}},
                          {root_id, member_id}}};
    automaton.initial = {0, 1};
    automaton.follow = {{0, 1}, {1, 2}, {}};
    automaton.finals = {2};
    automaton.nullable = false;
    automaton.approximate = true;
    content::Content rich_content;
    rich_content.model = {automaton};
    rich_content.named_elements.insert(local("kid"));
    rich_content.named_elements.insert(qn("root"));
    rich_content.sibling_declarations.insert({local("kid"), kid_id});
    rich_content.sibling_declarations.insert({qn("root"), root_id});
    rich_content.open_content = rich.open_content;
    s.content[rich_id.value] = rich_content;
    s.content[with_text_id.value] = content::Content{};
    s.content[text_only_id.value] = content::Content{};
    content::Content all_content;
    // An all group of `kid`, 0 to 1 times, and the wildcard, 1 to unbounded, with the group itself
    // occurring exactly once.
    all_content.model = {content::ContentModel::All{{
        content::AllMember{kid_particle, content::Label{content::Label::Element{kid_id}}, {kid_id},
                           0, MaxOccurs::bounded(1)},
        content::AllMember{any_particle, content::Label{content::Label::Wildcard{}}, {}, 1,
                           MaxOccurs::unbounded()}},
        1, MaxOccurs::bounded(1)}};
    s.content[all_id.value] = all_content;

    // Three documents: one with a namespace and a version text, one with the boolean set, and one
    // with no namespace.
    s.documents = {SourceDocument{"t.xsd", tns, false, "1.0"},
                   SourceDocument{"inc.xsd", tns, true, std::nullopt},
                   SourceDocument{"none.xsd", std::nullopt, false, std::nullopt}};
    s.version = load::Version::Xsd11;
    return s;
}

}  // namespace velmor::model::fixture
