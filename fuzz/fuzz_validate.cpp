// libFuzzer entry for validation and decoding against a fixed schema set, built once, under
// both versions: sequences, choices, an all group, counted particles and groups, wildcards of
// every processing mode, keys, keyrefs and a unique, IDs, mixed and simple content, lists,
// unions, xsi:type and xsi:nil. The input is the document's bytes, decoded as a caller's bytes
// are. Nothing may crash, hang or grow without bound, and the three ways of running a document
// (no events, every event, the decoded tree) must report the same diagnostics; a valid document
// balances its events and decodes to a tree.
//
// Built and run by `make fuzz` with the other targets (see README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "encoding/encoding.hpp"
#include "instance/decoded_tree.hpp"
#include "instance/run.hpp"
#include "velmor.hpp"

namespace {

using namespace velmor;

constexpr std::string_view kSchema = R"xsd(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:f="urn:fuzz" targetNamespace="urn:fuzz"
           elementFormDefault="qualified">
  <xs:element name="root">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="head" type="f:Head"/>
        <xs:choice minOccurs="0" maxOccurs="unbounded">
          <xs:element ref="f:item"/>
          <xs:element ref="f:note"/>
          <xs:element name="ref" type="f:Ref"/>
        </xs:choice>
        <xs:element name="bag" type="f:Bag" minOccurs="0"/>
        <xs:element name="counted" type="f:Counted" minOccurs="0" maxOccurs="3"/>
        <xs:any namespace="##other" processContents="lax" minOccurs="0" maxOccurs="2"/>
      </xs:sequence>
      <xs:attribute name="version" type="f:Version" use="required"/>
      <xs:anyAttribute namespace="##other" processContents="lax"/>
    </xs:complexType>
    <xs:key name="itemKey">
      <xs:selector xpath="f:item"/>
      <xs:field xpath="@id"/>
      <xs:field xpath="f:code"/>
    </xs:key>
    <xs:keyref name="itemRef" refer="f:itemKey">
      <xs:selector xpath="f:ref"/>
      <xs:field xpath="@to"/>
      <xs:field xpath="."/>
    </xs:keyref>
    <xs:unique name="noteTags">
      <xs:selector xpath=".//f:tag"/>
      <xs:field xpath="."/>
    </xs:unique>
  </xs:element>

  <xs:complexType name="Head">
    <xs:all>
      <xs:element name="title" type="xs:string"/>
      <xs:element name="date" type="xs:date" minOccurs="0"/>
      <xs:element name="flags" type="f:Flags" minOccurs="0"/>
    </xs:all>
  </xs:complexType>

  <xs:element name="item">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="code" type="f:Code"/>
        <xs:element name="amount" type="f:Amount" minOccurs="0" maxOccurs="2"/>
        <xs:element name="tag" type="xs:token" minOccurs="0" maxOccurs="100"/>
      </xs:sequence>
      <xs:attribute name="id" type="xs:ID" use="required"/>
      <xs:attribute name="size" type="f:Size"/>
    </xs:complexType>
  </xs:element>

  <xs:element name="note" nillable="true">
    <xs:complexType mixed="true">
      <xs:sequence minOccurs="0" maxOccurs="unbounded">
        <xs:element name="tag" type="xs:NMTOKEN"/>
        <xs:any namespace="##any" processContents="skip"/>
      </xs:sequence>
      <xs:attribute name="refs" type="xs:IDREFS"/>
    </xs:complexType>
  </xs:element>

  <xs:complexType name="Ref">
    <xs:simpleContent>
      <xs:extension base="f:Code">
        <xs:attribute name="to" type="xs:IDREF" use="required"/>
      </xs:extension>
    </xs:simpleContent>
  </xs:complexType>

  <xs:complexType name="Bag">
    <xs:sequence>
      <xs:element name="end" type="xs:boolean"/>
      <xs:any namespace="##targetNamespace ##local" processContents="strict" minOccurs="0" maxOccurs="5"/>
    </xs:sequence>
  </xs:complexType>

  <xs:complexType name="Counted">
    <xs:sequence minOccurs="2" maxOccurs="4">
      <xs:element name="x" type="xs:int"/>
      <xs:element name="y" type="f:Numbers" minOccurs="0"/>
    </xs:sequence>
  </xs:complexType>

  <xs:complexType name="Derived">
    <xs:complexContent>
      <xs:extension base="f:Counted">
        <xs:sequence>
          <xs:element name="z" type="f:Either"/>
        </xs:sequence>
      </xs:extension>
    </xs:complexContent>
  </xs:complexType>

  <xs:simpleType name="Code">
    <xs:restriction base="xs:string">
      <xs:pattern value="[A-Z]{2}-\d{1,4}"/>
    </xs:restriction>
  </xs:simpleType>

  <xs:simpleType name="Amount">
    <xs:restriction base="xs:decimal">
      <xs:totalDigits value="8"/>
      <xs:fractionDigits value="2"/>
      <xs:minInclusive value="-1000"/>
    </xs:restriction>
  </xs:simpleType>

  <xs:simpleType name="Size">
    <xs:restriction base="xs:string">
      <xs:enumeration value="S"/>
      <xs:enumeration value="M"/>
      <xs:enumeration value="L"/>
    </xs:restriction>
  </xs:simpleType>

  <xs:simpleType name="Flags">
    <xs:list itemType="xs:boolean"/>
  </xs:simpleType>

  <xs:simpleType name="Numbers">
    <xs:restriction>
      <xs:simpleType>
        <xs:list itemType="xs:double"/>
      </xs:simpleType>
      <xs:maxLength value="4"/>
    </xs:restriction>
  </xs:simpleType>

  <xs:simpleType name="Either">
    <xs:union memberTypes="xs:integer f:Size xs:dateTime">
      <xs:simpleType>
        <xs:restriction base="xs:hexBinary">
          <xs:length value="2"/>
        </xs:restriction>
      </xs:simpleType>
    </xs:union>
  </xs:simpleType>

  <xs:simpleType name="Version">
    <xs:union memberTypes="xs:decimal">
      <xs:simpleType>
        <xs:list itemType="xs:positiveInteger"/>
      </xs:simpleType>
    </xs:union>
  </xs:simpleType>
</xs:schema>
)xsd";

void require(bool condition) {
    if (!condition) std::abort();
}

std::shared_ptr<const model::Schemas> compiled(load::Version version) {
    SchemaSetBuilder builder;
    builder.version = version;
    Compilation compilation = std::move(builder).text(std::string(kSchema), "fuzz.xsd").compile();
    // The set is part of the target: a change that breaks it must not go unnoticed.
    require(compilation.diagnostics.items.empty());
    return std::make_shared<const model::Schemas>(std::move(compilation.schemas));
}

const std::vector<std::shared_ptr<const model::Schemas>>& sets() {
    static const std::vector<std::shared_ptr<const model::Schemas>> both = {
        compiled(load::Version::Xsd10), compiled(load::Version::Xsd11)};
    return both;
}

void check(const std::shared_ptr<const model::Schemas>& schemas, std::string_view text) {
    const instance::DocumentValidator validator = instance::DocumentValidator::new_(schemas);
    instance::DiscardSink discard;
    const instance::ValidationReport quiet = validator.run(text, "fuzz.xml", discard);

    std::size_t starts = 0;
    std::size_t ends = 0;
    const instance::ValidationReport loud =
        validator.validate_named(text, "fuzz.xml", [&](instance::PsviEvent event) {
            starts += std::holds_alternative<instance::PsviEvent::Start>(event.value);
            ends += std::holds_alternative<instance::PsviEvent::End>(event.value);
        });
    require(loud.diagnostics.items == quiet.diagnostics.items);
    require(ends <= starts);

    const decode::Decoding decoding = decode::decode_named(schemas, text, "fuzz.xml");
    require(decoding.diagnostics.items == quiet.diagnostics.items);

    const bool valid = quiet.diagnostics.items.empty();
    if (valid) require(starts == ends && starts > 0 && decoding.root.has_value());
    for (const auto& diagnostic : quiet.diagnostics.items) require(!diagnostic.spans.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    encoding::Decoded decoded = encoding::decode_document(bytes, "fuzz.xml");
    const auto* text = std::get_if<encoding::DecodedText>(&decoded);
    if (text == nullptr) return 0;
    for (const auto& schemas : sets()) check(schemas, text->text);
    return 0;
}
