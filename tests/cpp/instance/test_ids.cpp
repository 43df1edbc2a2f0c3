#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity_walk.hpp"
#include "instance/ids.hpp"

using namespace velmor;
using velmor::instance::IdKind;
using velmor::testing::Compiled;
using velmor::testing::IdentityWalk;

namespace {

// root holds any number of `e` (string content with one attribute per role), `id` (ID
// content with an ID attribute), `ids` (a list of IDs) and `r` (IDREF content).
const char* const kIdSchema = R"(
  <xs:simpleType name='intOrRef'><xs:union memberTypes='xs:int xs:IDREF'/></xs:simpleType>
  <xs:simpleType name='nameOrId'><xs:union memberTypes='xs:NCName xs:ID'/></xs:simpleType>
  <xs:simpleType name='outer'><xs:union memberTypes='xs:boolean t:intOrRef'/></xs:simpleType>
  <xs:simpleType name='idList'><xs:list itemType='xs:ID'/></xs:simpleType>
  <xs:element name='root'><xs:complexType><xs:choice maxOccurs='unbounded'>
    <xs:element name='e'><xs:complexType><xs:simpleContent><xs:extension base='xs:string'>
      <xs:attribute name='id' type='xs:ID'/>
      <xs:attribute name='ref' type='xs:IDREF'/>
      <xs:attribute name='refs' type='xs:IDREFS'/>
      <xs:attribute name='ent' type='xs:ENTITY'/>
      <xs:attribute name='ents' type='xs:ENTITIES'/>
      <xs:attribute name='u' type='t:intOrRef'/>
      <xs:attribute name='nu' type='t:nameOrId'/>
      <xs:attribute name='o' type='t:outer'/>
    </xs:extension></xs:simpleContent></xs:complexType></xs:element>
    <xs:element name='id'><xs:complexType><xs:simpleContent><xs:extension base='xs:ID'>
      <xs:attribute name='id' type='xs:ID'/>
    </xs:extension></xs:simpleContent></xs:complexType></xs:element>
    <xs:element name='ids' type='t:idList'/>
    <xs:element name='r' type='xs:IDREF'/>
  </xs:choice></xs:complexType></xs:element>)";

std::string doc(const std::string& body) { return "<t:root xmlns:t='urn:t'>\n" + body + "\n</t:root>"; }

struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> diagnostics;
};

}  // namespace

TEST(Ids, RecordsAndChecks) {
    IdentityWalk walk(kIdSchema);
    const std::string pic = "<!DOCTYPE t:root [<!ENTITY pic SYSTEM 'p.png' NDATA png><!ENTITY txt 'text'>]>";
    // One reference to `z` on each of lines 2 to 22: the first is reported, 16 later lines are
    // labelled and the last label counts the 4 beyond them.
    std::string many_refs;
    std::string many_refs_report = "XSD2012 @2 `z` matches no `xs:ID` in this document";
    for (int line = 2; line <= 22; ++line) {
        many_refs += (line == 2 ? "" : "\n") + std::string("<e ref='z'/>");
        if (line >= 3 && line < 18) many_refs_report += " (@" + std::to_string(line) + " also referenced here)";
    }
    many_refs_report += " (@18 also referenced here, and on 4 more lines)";
    const Case cases[] = {
        {"distinct IDs", doc("<e id='a'/><e id='b'/>"), {}},
        {"duplicate ID, at the second element",
         doc("<e id='a'/>\n<e id='a'/>"),
         {"XSD2011 @3 `a` is already the `xs:ID` of another element"}},
        {"attribute and content of one element may share an ID", doc("<id id='a'>a</id>"), {}},
        {"a list repeating an ID on one element", doc("<ids>p p</ids>"), {}},
        {"a list item against another element's ID",
         doc("<ids>p q</ids>\n<e id='q'/>"),
         {"XSD2011 @3 `q` is already the `xs:ID` of another element"}},
        {"an ID that fails validation is still recorded",
         doc("<e id='1a'/><e id='1a'/>"),
         {"XSD2011 @2 `1a` is already the `xs:ID` of another element"}},
        {"IDREF to a later ID", doc("<e ref='b'/>\n<e id='b'/>"), {}},
        {"dangling IDREF, at its own line",
         doc("<e ref='zz'/>\n<e id='b'/>"),
         {"XSD2012 @2 `zz` matches no `xs:ID` in this document"}},
        {"IDREFS, one token dangling",
         doc("<e refs='a  b'/>\n<e id='b'/>"),
         {"XSD2012 @2 `a` matches no `xs:ID` in this document"}},
        // cvc-id.1 is per value: one diagnostic at its first reference, the later lines labelled.
        {"a dangling value referenced on several lines",
         doc("<e ref='p2'/>\n<e ref='p2'/><e refs='p2 p2'/>\n<r>p2</r>"),
         {"XSD2012 @2 `p2` matches no `xs:ID` in this document (@3 also referenced here) (@4 also referenced here)"}},
        {"two dangling values, each once, in the order of their first references",
         doc("<e ref='b'/><e ref='a'/>\n<e refs='a b'/>"),
         {"XSD2012 @2 `b` matches no `xs:ID` in this document (@3 also referenced here)",
          "XSD2012 @2 `a` matches no `xs:ID` in this document (@3 also referenced here)"}},
        {"a dangling value on many lines names sixteen of them and counts the rest",
         doc(many_refs),
         {many_refs_report}},
        {"the same references to an ID", doc("<e ref='p2'/>\n<e ref='p2'/><e refs='p2 p2'/>\n<r>p2</r><e id='p2'/>"), {}},
        {"IDREF in element content takes the end-tag line",
         doc("<r>x\n</r>"),
         {"XSD2012 @3 `x` matches no `xs:ID` in this document"}},
        {"ENTITY to an unparsed entity of the DOCTYPE", pic + doc("<e ent='pic' ents='pic pic'/>"), {}},
        {"ENTITY to a parsed entity, and to none",
         pic + doc("<e ent='txt' ents='pic nope'/>"),
         {"XSD2017 @2 `txt` is not an unparsed entity declared by this document",
          "XSD2017 @2 `nope` is not an unparsed entity declared by this document"}},
        {"union member int takes 12, IDREF takes x",
         doc("<e u='12'/><e u='x'/>"),
         {"XSD2012 @2 `x` matches no `xs:ID` in this document"}},
        {"union member NCName comes before ID", doc("<e nu='a'/><e nu='a'/>"), {}},
        // The member that accepts is itself a union: its role is `Union`, which records nothing.
        {"a nested union's IDREF member", doc("<e o='true'/><e o='dangling'/>"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(walk.diagnose(c.document), c.diagnostics) << c.name;
}

// As the bindings do it: a validator for each document. The first run decides the roles of the
// types it meets into the set's table; the next document's validator finds them decided there,
// and reports alike.
TEST(Ids, RolesDecidedOnceForTheSet) {
    const Compiled c(kIdSchema);
    const auto schemas = std::make_shared<const model::Schemas>(c.c.schemas);
    const std::string xml = doc("<e id='a' u='b'/>\n<ids>a c</ids>\n<e refs='a d' nu='c'/><r>e</r>");
    const std::vector<std::string> expected = {
        "XSD2011 @3 `a` is already the `xs:ID` of another element",
        "XSD2012 @2 `b` matches no `xs:ID` in this document",
        "XSD2012 @4 `d` matches no `xs:ID` in this document",
        "XSD2012 @4 `e` matches no `xs:ID` in this document",
    };
    using model::TypeId;
    const TypeId id = schemas->builtins.at(datatypes::Builtin::Id);
    for (int document = 0; document < 2; ++document) {
        const instance::DocumentValidator validator = instance::DocumentValidator::new_(schemas);
        EXPECT_EQ(validator.id_roles, &instance::IdRoles::of(*schemas));
        EXPECT_EQ(validator.id_roles->get(id) != 0, document > 0) << document;
        instance::DiscardSink sink;
        std::vector<std::string> out;
        for (const auto& d : validator.run(xml, "doc.xml", sink).diagnostics.items) {
            out.push_back(std::string(diagnostics::code_text(d.code)) + " @" + std::to_string(d.spans.at(0).line) +
                          " " + d.message);
        }
        EXPECT_EQ(out, expected);
        EXPECT_NE(validator.id_roles->get(id), 0);
        EXPECT_EQ(validator.id_roles->get(TypeId(static_cast<std::uint32_t>(schemas->types.size()))), 0);
    }
}

TEST(Ids, ManyIdsStayFindable) {
    IdentityWalk walk(kIdSchema);
    std::string body;
    for (int i = 0; i < 500; ++i) body += "<e id='i" + std::to_string(i) + "' ref='i" + std::to_string(499 - i) + "'/>";
    EXPECT_EQ(walk.diagnose(doc(body + "\n<e id='i57' ref='i500'/>")),
              (std::vector<std::string>{"XSD2011 @3 `i57` is already the `xs:ID` of another element",
                                        "XSD2012 @3 `i500` matches no `xs:ID` in this document"}));
}

TEST(Ids, KindsOfTypes) {
    const Compiled c(R"(
      <xs:simpleType name='intOrRef'><xs:union memberTypes='xs:int xs:IDREF'/></xs:simpleType>
      <xs:simpleType name='plain'><xs:union memberTypes='xs:int xs:NCName'/></xs:simpleType>
      <xs:simpleType name='myId'><xs:restriction base='xs:ID'/></xs:simpleType>
      <xs:simpleType name='refList'><xs:list itemType='xs:IDREF'/></xs:simpleType>
      <xs:simpleType name='unionOfList'><xs:union memberTypes='t:refList'/></xs:simpleType>)");
    const model::Schemas& s = c.s();
    const auto builtin = [&](datatypes::Builtin b) { return s.builtins.at(b); };
    using B = datatypes::Builtin;
    const std::pair<model::TypeId, std::optional<IdKind>> cases[] = {
        {builtin(B::Id), IdKind::Id},
        {builtin(B::IdRefs), IdKind::IdRef},
        {builtin(B::Entities), IdKind::Entity},
        {builtin(B::NcName), std::nullopt},
        {c.type("myId"), IdKind::Id},
        {c.type("intOrRef"), IdKind::Union},
        {c.type("plain"), std::nullopt},
        // A list type of its own derives from anySimpleType: only its items have a role.
        {c.type("refList"), std::nullopt},
        {c.type("unionOfList"), std::nullopt},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(instance::id_kind(s, type), kind) << type.value;
}

TEST(Ids, SelfContainingUnionsEnd) {
    // The build reports the cycles but keeps the member links; the role must still come out.
    SchemaSetBuilder builder;
    builder.lax = true;
    const Compilation c = std::move(builder)
                              .text(velmor::testing::schema_text(R"(
      <xs:simpleType name='self'><xs:union memberTypes='t:self xs:int'/></xs:simpleType>
      <xs:simpleType name='a'><xs:union memberTypes='t:b xs:int'/></xs:simpleType>
      <xs:simpleType name='b'><xs:union memberTypes='t:a xs:IDREF'/></xs:simpleType>)"),
                                    "t.xsd")
                              .compile();
    const model::Schemas& s = c.schemas;
    const auto type = [&](std::string_view local) { return s.symbols.types.at(*s.qname("urn:t", local)); };
    ASSERT_EQ(s.types[type("self")].simple().member_types.front(), type("self"));
    EXPECT_EQ(instance::id_kind(s, type("self")), std::nullopt);
    EXPECT_EQ(instance::id_kind(s, type("a")), IdKind::Union);
    EXPECT_EQ(instance::id_kind(s, type("b")), IdKind::Union);
    EXPECT_FALSE(instance::in_union(s, type("self"), s.builtins.at(datatypes::Builtin::String)));
    EXPECT_TRUE(instance::in_union(s, type("a"), s.builtins.at(datatypes::Builtin::IdRef)));
}

TEST(Ids, MembershipInUnions) {
    const Compiled c(R"(
      <xs:simpleType name='v'><xs:union memberTypes='xs:string'/></xs:simpleType>
      <xs:simpleType name='u'><xs:union memberTypes='xs:int t:v'/></xs:simpleType>
      <xs:complexType name='c'/>)");
    const model::Schemas& s = c.s();
    using B = datatypes::Builtin;
    const auto builtin = [&](B b) { return s.builtins.at(b); };
    EXPECT_TRUE(instance::in_union(s, c.type("u"), builtin(B::NormalizedString)));  // string, two levels down
    EXPECT_TRUE(instance::in_union(s, c.type("u"), builtin(B::Short)));             // derives from int
    EXPECT_TRUE(instance::in_union(s, c.type("u"), c.type("v")));
    EXPECT_FALSE(instance::in_union(s, c.type("u"), builtin(B::Boolean)));
    EXPECT_FALSE(instance::in_union(s, c.type("u"), builtin(B::Integer)));  // int derives from it, not the reverse
    EXPECT_FALSE(instance::in_union(s, builtin(B::Int), builtin(B::Int)));  // not a union
    EXPECT_FALSE(instance::in_union(s, c.type("c"), builtin(B::Int)));
}
