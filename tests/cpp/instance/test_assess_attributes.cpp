#include <gtest/gtest.h>

#include "assess_util.hpp"

using namespace velmor::testing;

namespace {

const std::string kXsi = " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";

const std::string kUses = no_namespace_schema(R"(
  <xs:attribute name='g' type='xs:int'/>
  <xs:attribute name='gf' type='xs:int' fixed='1'/>
  <xs:complexType name='Base'>
    <xs:attribute name='req' type='xs:int' use='required'/>
    <xs:attribute name='opt' type='xs:int' default='7'/>
    <xs:attribute name='fix' type='xs:boolean' fixed='true'/>
    <xs:attribute name='no' type='xs:string'/>
    <xs:attribute name='q' type='xs:QName'/>
    <xs:attribute ref='gf'/>
  </xs:complexType>
  <xs:element name='e'>
    <xs:complexType>
      <xs:complexContent>
        <xs:restriction base='Base'>
          <xs:attribute name='req' type='xs:int' use='required'/>
          <xs:attribute name='no' type='xs:string' use='prohibited'/>
        </xs:restriction>
      </xs:complexContent>
    </xs:complexType>
  </xs:element>
  <xs:element name='s' type='xs:int'/>
  <xs:element name='lax'><xs:complexType><xs:anyAttribute processContents='lax'/></xs:complexType></xs:element>
  <xs:element name='strict'><xs:complexType><xs:anyAttribute processContents='strict'/></xs:complexType></xs:element>
  <xs:element name='skip'><xs:complexType><xs:anyAttribute processContents='skip'/></xs:complexType></xs:element>
)");

TEST(AttributeAssessment, UsesOfTheType) {
    expect_diagnostics(kUses, {
        {"<e req='1'/>", {}},
        {"<e\n/>", {"XSD2006 2 required attribute `req` is absent"}},
        {"<e req='x'/>", {"XSD2004 1 attribute `req`: `x` is not a valid xs:int: expected an integer"}},
        {"<e req='1' no='x'/>", {"XSD2005 1 attribute `no` is prohibited on this element"}},
        // The fixed value is compared in the value space.
        {"<e req='1' fix='1' gf=' 01'/>", {}},
        {"<e req='1' fix='false'/>", {"XSD2004 1 attribute `fix` is fixed at `true`, not `false`"}},
        // An invalid value is not compared with the fixed one.
        {"<e req='1' fix='yes'/>", {"XSD2004 1 attribute `fix`: `yes` is not a valid xs:boolean: expected `true`, `false`, `1` or `0`"}},
        // Every attribute is assessed, in document order.
        {"<e fix='0' req='y' no=''/>",
         {"XSD2004 1 attribute `fix` is fixed at `true`, not `0`",
          "XSD2004 1 attribute `req`: `y` is not a valid xs:int: expected an integer",
          "XSD2005 1 attribute `no` is prohibited on this element"}},
        // A QName value resolves against the declarations of its own start tag.
        {"<e req='1' q='p:x' xmlns:p='urn:p'/>", {}},
        {"<e req='1' q='p:x'/>", {"XSD2004 1 attribute `q`: `p:x` is not a valid xs:QName: prefix `p` is not bound to a namespace here"}},
    });
}

TEST(AttributeAssessment, UndeclaredAttributes) {
    expect_diagnostics(kUses, {
        // A name the set knows, and one it never mentions (shown by its local name alone).
        {"<e req='1' g='1'/>", {"XSD2005 1 attribute `g` is not permitted on this element"}},
        {"<e req='1' p:zz='1' xmlns:p='urn:p'/>", {"XSD2005 1 attribute `zz` is not permitted on this element"}},
        {"<s a='1'>5</s>", {"XSD2005 1 attribute `a` is not permitted on this element"}},
        // Namespace declarations and the four instance attributes are no attributes of the
        // element. A misspelt instance attribute is one, and so is `xmlns` under a prefix.
        {"<e req='1' xmlns='' xmlns:p='urn:p'" + kXsi + " xsi:schemaLocation='a b' xsi:noNamespaceSchemaLocation='c'/>",
         {}},
        {"<e req='1' xmlns:p='urn:p' p:xmlns='x'/>", {"XSD2005 1 attribute `xmlns` is not permitted on this element"}},
        {"<e req='1' xml:xmlns='x'/>", {"XSD2005 1 attribute `xmlns` is not permitted on this element"}},
        {"<e req='1'" + kXsi + " xsi:typo='d'/>", {"XSD2005 1 attribute `typo` is not permitted on this element"}},
    });
}

TEST(AttributeAssessment, Wildcards) {
    expect_diagnostics(kUses, {
        {"<lax zz='x' g='5'/>", {}},
        // Under lax or strict a global declaration governs, fixed value included.
        {"<lax g='x'/>", {"XSD2004 1 attribute `g`: `x` is not a valid xs:int: expected an integer"}},
        {"<lax gf='2'/>", {"XSD2004 1 attribute `gf` is fixed at `1`, not `2`"}},
        {"<strict g='5'/>", {}},
        {"<strict g='x'/>", {"XSD2004 1 attribute `g`: `x` is not a valid xs:int: expected an integer"}},
        {"<strict e='1' p:zz='1' xmlns:p='urn:p'/>",
         {"XSD2005 1 attribute `e` is admitted by a `strict` wildcard, which requires a global attribute declaration",
          "XSD2005 1 attribute `zz` is admitted by a `strict` wildcard, which requires a global attribute declaration"}},
        {"<skip g='x' gf='2' zz='y'/>", {}},
    });
}

TEST(AttributeAssessment, AttributeListOfTheStartEvent) {
    expect_events(kUses, {
        // The tag's attributes in document order, then the supplied values in use order.
        // A prohibited one is listed as any refused attribute is.
        {"<e gf='1' req='2' no='3' xmlns:p='urn:p'/>",
         {"start e:anon gf=1 req=2 no=3(nodecl)(novalue) opt=7(schema) fix=true(schema) @1", "end e @1"}},
        {"<e fix='x'/>", {"start e:anon fix=x(novalue) opt=7(schema) gf=1(schema) @1", "end e @1"}},
        {"<s a='1'>5</s>", {"start s:int a=1(nodecl)(novalue) @1", "text int `5` =5 @1", "end s @1"}},
        {"<lax zz='x' g='5' gf='x' e='y'/>",
         {"start lax:anon zz=x(nodecl)(novalue) g=5 gf=x(novalue) e=y(nodecl)(novalue) @1", "end lax @1"}},
        {"<skip g='5'/>", {"start skip:anon g=5(nodecl)(novalue) @1", "end skip @1"}},
        // Declarations are left out; `p:xmlns` and `xml:xmlns` are attributes and stay.
        {"<skip xmlns:p='urn:p' p:xmlns='v' xml:xmlns='w' xmlns=''/>",
         {"start skip:anon {urn:p}xmlns=v(nodecl)(novalue) {http://www.w3.org/XML/1998/namespace}xmlns=w(nodecl)(novalue) @1",
          "end skip @1"}},
    });
}

// A lax wildcard that refuses the target namespace and no namespace, beside a vocabulary of
// another namespace.
const std::string kOther =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t' xmlns:t='urn:t'>"
    "<xs:import namespace='urn:o'/>"
    "<xs:attribute name='a' type='xs:int'/>"
    "<xs:element name='e'><xs:complexType><xs:anyAttribute namespace='##other' processContents='lax'/>"
    "</xs:complexType></xs:element></xs:schema>\f"
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:o'>"
    "<xs:attribute name='g' type='xs:int'/></xs:schema>";

TEST(AttributeAssessment, NamespacesOfAWildcard) {
    const std::string e = "<t:e xmlns:t='urn:t' xmlns:o='urn:o' xmlns:u='urn:unknown' ";
    expect_diagnostics(kOther, {
        {e + "t:a='1'/>", {"XSD2005 1 attribute `{urn:t}a` is not permitted on this element"}},
        {e + "a='1'/>", {"XSD2005 1 attribute `a` is not permitted on this element"}},
        {e + "u:a='x'/>", {}},
        {e + "o:g='x'/>", {"XSD2004 1 attribute `{urn:o}g`: `x` is not a valid xs:int: expected an integer"}},
    });
}

TEST(AttributeAssessment, DefinedNamesUnderAWildcard) {
    const std::string schema = "1.1:" + no_namespace_schema(R"(
      <xs:attribute name='g' type='xs:int'/>
      <xs:element name='e'><xs:complexType><xs:anyAttribute notQName='##defined' processContents='lax'/>
      </xs:complexType></xs:element>)");
    expect_diagnostics(schema, {
        {"<e g='1'/>", {"XSD2005 1 attribute `g` is not permitted on this element"}},
        {"<e e='1'/>", {}},
    });
}

}  // namespace
