// The facets of simple types: whether they apply, whether their values read as the base type,
// whether they agree with each other and narrow what the base allows.
#include <gtest/gtest.h>

#include <string>

#include "compile/checks/facets.hpp"
#include "compiled.hpp"
#include "schema_builder.hpp"

using velmor::testing::Compiled;
namespace load = velmor::load;
using velmor::diagnostics::DiagCode;

namespace {

// Shorthand for the two schema versions; each case picks the one whose rules read its literals and
// decide which facets exist.
constexpr auto V10 = load::Version::Xsd10;
constexpr auto V11 = load::Version::Xsd11;

// One schema body compiled under one version, paired with the exact text that `facet_lines` must
// produce for it; an empty `expected` means none of the three facet codes may appear.
struct Case {
    // Top-level declarations only; the cases refer to their own types through the `t:` prefix, for
    // example `t:B`.
    std::string body;
    load::Version version;
    const char* expected;  // only the XSD1305-XSD1307 lines: code, span lines, message
};

std::string facet_lines(const Compiled& c) {
    std::string out;
    for (const auto& d : c.c.diagnostics.items) {
        // Diagnostics from other checks are dropped, so the expected strings depend only on the
        // facet checks.
        if (d.code != DiagCode::XSD1305 && d.code != DiagCode::XSD1306 && d.code != DiagCode::XSD1307) continue;
        out += std::string(velmor::diagnostics::code_text(d.code));
        // Each span adds its own " @line"; a diagnostic with no spans gets no `@` at all.
        for (const auto& span : d.spans) out += " @" + std::to_string(span.line);
        // The help text is optional; without it the line ends right after the message.
        out += " " + d.message + (d.help ? " | " + *d.help : "") + "\n";
    }
    return out;
}

std::string restriction(const char* name, const char* base, const char* facets) {
    return std::string("<xs:simpleType name='") + name + "'><xs:restriction base='" + base + "'>" + facets +
           "</xs:restriction></xs:simpleType>";
}

// Takes a half-open range of cases and compiles each one on its own. EXPECT_EQ records a mismatch
// and goes on, so one failing case does not hide the rest, and the body is streamed to show which
// case failed.
void run(const Case* begin, const Case* end) {
    for (const Case* k = begin; k != end; ++k) {
        // The `false` flag is the one the lax test below sets to `true`.
        const Compiled c(k->body, false, k->version);
        EXPECT_EQ(facet_lines(c), k->expected) << k->body;
    }
}

// Facets that cannot measure the base are refused with XSD1305, and the others in the same step
// pass silently. A list keeps `length` but loses `maxInclusive` and `totalDigits`. A union keeps
// enumeration and pattern but loses `maxLength` and `whiteSpace`, reported `maxLength` first
// although it is declared last. On xs:string, `length` passes while the three numeric facets come
// out in a fixed order, not document order. E sits two steps below xs:date, and xs:date alone
// decides that `length` is refused. xs:boolean keeps `pattern`. Under V11, `explicitTimezone`
// passes on the date but not on xs:int.
const Case kApplicability[] = {
    {"<xs:simpleType name='L'><xs:restriction><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType>"
     "<xs:length value='2'/><xs:maxInclusive value='3'/><xs:totalDigits value='2'/></xs:restriction></xs:simpleType>",
     V10,
     "XSD1305 @1 `xs:maxInclusive` is not applicable to a list type | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"
     "XSD1305 @1 `xs:totalDigits` is not applicable to a list type | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"},
    {"<xs:simpleType name='U'><xs:restriction><xs:simpleType><xs:union memberTypes='xs:int xs:date'/>"
     "</xs:simpleType><xs:enumeration value='1'/><xs:pattern value='1'/><xs:whiteSpace value='collapse'/>"
     "<xs:maxLength value='4'/></xs:restriction></xs:simpleType>",
     V10,
     "XSD1305 @1 `xs:maxLength` is not applicable to a union type | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"
     "XSD1305 @1 `xs:whiteSpace` is not applicable to a union type | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"},
    // Kind order, whatever the document order.
    {"\n<xs:simpleType name='S'><xs:restriction base='xs:string'><xs:fractionDigits value='1'/>"
     "<xs:totalDigits value='2'/><xs:maxInclusive value='a'/><xs:length value='1'/></xs:restriction>"
     "</xs:simpleType>",
     V10,
     "XSD1305 @2 `xs:maxInclusive` is not applicable to xs:string | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"
     "XSD1305 @2 `xs:totalDigits` is not applicable to xs:string | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"
     "XSD1305 @2 `xs:fractionDigits` is not applicable to xs:string | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"},
    // The nearest built-in decides, however far up it is.
    {(restriction("D", "xs:date", "<xs:minInclusive value='2001-01-01'/>") +
      restriction("E", "t:D", "<xs:length value='3'/><xs:explicitTimezone value='required'/>"))
         ,
     V11, "XSD1305 @1 `xs:length` is not applicable to xs:date | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"},
    {restriction("B", "xs:boolean", "<xs:minInclusive value='true'/><xs:pattern value='true'/>"), V10,
     "XSD1305 @1 `xs:minInclusive` is not applicable to xs:boolean | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"},
    {restriction("I", "xs:int", "<xs:explicitTimezone value='required'/><xs:minScale value='1'/>"), V11,
     "XSD1305 @1 `xs:explicitTimezone` is not applicable to xs:int | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"
     "XSD1305 @1 `xs:minScale` is not applicable to xs:int | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"},
};

// A facet's literal must read in the lexical space of the type it restricts, and XSD1306 carries
// the reason for each failure. In the first case, D's `one` fails to read, and the expected text
// holds only that line: neither that bound nor D's `maxExclusive 0`, which lies below B's
// inherited 10, produces an XSD1307. On xs:int, `x` and `99999999999` each fail for their own
// reason, in document order, while `1` reads.
const Case kLiterals[] = {
    // A bound that does not read is reported once, and weighed against nothing afterwards.
    {(restriction("B", "xs:decimal", "<xs:minInclusive value='10'/>") +
      restriction("D", "t:B", "<xs:minInclusive value='one'/><xs:maxExclusive value='0'/>"))
         ,
     V10,
     "XSD1306 @1 `xs:minInclusive` value `one` is not a valid xs:decimal: a decimal is digits, with at most one "
     "point | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"},
    {restriction("I", "xs:int", "<xs:enumeration value='1'/><xs:enumeration value='x'/>"
                                "<xs:enumeration value='99999999999'/>")
         ,
     V10,
     "XSD1306 @1 `xs:enumeration` value `x` is not a valid xs:int: expected an integer | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"
     "XSD1306 @1 `xs:enumeration` value `99999999999` is not a valid xs:int: outside the range of xs:int "
     "(-2147483648..=2147483647) | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"},
    // QName enumerations resolve through the step's own bindings; bounds are never read.
    {restriction("Q", "xs:QName", "<xs:enumeration value='t:a'/><xs:enumeration value='nope:b'/>"
                                  "<xs:minInclusive value='nope:c'/>")
         ,
     V10,
     "XSD1305 @1 `xs:minInclusive` is not applicable to xs:QName | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"
     "XSD1306 @1 `xs:enumeration` value `nope:b` is not a valid xs:QName: prefix `nope` is not bound to a "
     "namespace here | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"},
    // The version reads the literals: +INF is a float only from 1.1 on.
    {restriction("F", "xs:float", "<xs:maxInclusive value='+INF'/>"), V10,
     "XSD1306 @1 `xs:maxInclusive` value `+INF` is not a valid xs:float: `+INF` is XSD 1.1; XSD 1.0 spells it "
     "`INF` | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"},
    {restriction("F", "xs:float", "<xs:maxInclusive value='+INF'/>"), V11, ""},
};

// Facets of a single step checked against each other. `length` next to `minLength` or `maxLength`
// is refused whatever the values, so length 3 with minLength 1 fails too. The comparisons allow
// equality: minLength 2 with maxLength 2, and totalDigits 3 with fractionDigits 3, pass, while
// fractionDigits 3 over totalDigits 2 fails. Scales compare as signed numbers, so minScale -1
// exceeds maxScale -3. `-1` for length raises none of these codes, but `00` reads as 0 and hits
// the lower limit of 1.
const Case kConsistency[] = {
    {restriction("S", "xs:string", "<xs:length value='3'/><xs:minLength value='1'/>"), V10,
     "XSD1307 @1 `xs:length` and `xs:minLength` cannot both be declared here | a restriction may only narrow what its base allows, and must leave some value\n"},
    {restriction("S", "xs:string", "<xs:length value='3'/><xs:minLength value='5'/><xs:maxLength value='2'/>")
         ,
     V10,
     "XSD1307 @1 `xs:length` and `xs:minLength` cannot both be declared here | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:length` and `xs:maxLength` cannot both be declared here | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:minLength` 5 exceeds `xs:maxLength` 2 | a restriction may only narrow what its base allows, and must leave some value\n"},
    {restriction("S", "xs:string", "<xs:minLength value='2'/><xs:maxLength value='2'/>"), V10, ""},
    {restriction("D", "xs:decimal", "<xs:totalDigits value='2'/><xs:fractionDigits value='3'/>"), V10,
     "XSD1307 @1 `xs:fractionDigits` 3 exceeds `xs:totalDigits` 2 | a restriction may only narrow what its base allows, and must leave some value\n"},
    {restriction("D", "xs:decimal", "<xs:totalDigits value='3'/><xs:fractionDigits value='3'/>"), V10, ""},
    {restriction("P", "xs:precisionDecimal", "<xs:minScale value='-1'/><xs:maxScale value='-3'/>"), V11,
     "XSD1307 @1 `xs:minScale` -1 exceeds `xs:maxScale` -3 | a restriction may only narrow what its base allows, and must leave some value\n"},
    {restriction("P", "xs:precisionDecimal", "<xs:minScale value='-3'/><xs:maxScale value='-1'/>"), V11, ""},
    // A negative length never reaches the model: the reader refuses it. A totalDigits of 0 does.
    {restriction("S", "xs:string", "<xs:length value='-1'/>"), V10, ""},
    {restriction("D", "xs:decimal", "<xs:totalDigits value='00'/>"), V10,
     "XSD1307 @1 `xs:totalDigits` must be at least 1 | a restriction may only narrow what its base allows, and must leave some value\n"},
};

const Case kNarrowing[] = {
    {(restriction("B", "xs:string", "<xs:maxLength value='5'/>") + "\n" +
      restriction("W", "t:B", "<xs:maxLength value='6'/>") + restriction("N", "t:B", "<xs:maxLength value='5'/>"))
         ,
     V10, "XSD1307 @2 `xs:maxLength` 6 is wider than the inherited 5 | a restriction may only narrow what its base allows, and must leave some value\n"},
    {(restriction("B", "xs:string", "<xs:length value='3'/>") +
      restriction("D", "t:B", "<xs:length value='4'/>") + restriction("E", "t:B", "<xs:length value='3'/>"))
         ,
     V10, "XSD1307 @1 `xs:length` 4 disagrees with the inherited 3 | a restriction may only narrow what its base allows, and must leave some value\n"},
    // The six counts in their fixed order, then length; each against the effective facet, even
    // when a step between declares nothing.
    {(restriction("B", "xs:decimal", "<xs:totalDigits value='5'/><xs:fractionDigits value='2'/>") +
      restriction("M", "t:B", "") +
      restriction("D", "t:M", "<xs:fractionDigits value='3'/><xs:totalDigits value='6'/>"))
         ,
     V10,
     "XSD1307 @1 `xs:totalDigits` 6 is wider than the inherited 5 | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:fractionDigits` 3 is wider than the inherited 2 | a restriction may only narrow what its base allows, and must leave some value\n"},
    {(restriction("B", "xs:precisionDecimal", "<xs:minScale value='-2'/><xs:maxScale value='2'/>") +
      restriction("D", "t:B", "<xs:maxScale value='3'/><xs:minScale value='-3'/>"))
         ,
     V11,
     "XSD1307 @1 `xs:minScale` -3 is wider than the inherited -2 | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:maxScale` 3 is wider than the inherited 2 | a restriction may only narrow what its base allows, and must leave some value\n"},
    {(restriction("B", "xs:string", "<xs:minLength value='2'/><xs:maxLength value='9'/>") +
      restriction("D", "t:B", "<xs:minLength value='1'/><xs:maxLength value='8'/>"))
         ,
     V10, "XSD1307 @1 `xs:minLength` 1 is wider than the inherited 2 | a restriction may only narrow what its base allows, and must leave some value\n"},
    // Lists are held to their base's lengths too.
    {("<xs:simpleType name='L'><xs:restriction><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType>"
      "<xs:maxLength value='3'/></xs:restriction></xs:simpleType>" +
      restriction("D", "t:L", "<xs:maxLength value='4'/>"))
         ,
     V10, "XSD1307 @1 `xs:maxLength` 4 is wider than the inherited 3 | a restriction may only narrow what its base allows, and must leave some value\n"},
    // Bounds compare in value space, with the inherited bounds of either kind on their side.
    {(restriction("B", "xs:decimal", "<xs:maxInclusive value='10'/><xs:minInclusive value='0'/>") +
      restriction("W", "t:B", "<xs:maxInclusive value='010.5'/>") +
      restriction("N", "t:B", "<xs:maxInclusive value='10.000'/><xs:minExclusive value='0'/>") +
      restriction("M", "t:B", "<xs:minExclusive value='-1'/>"))
         ,
     V10,
     "XSD1307 @1 `xs:maxInclusive` `010.5` is wider than the inherited `10` | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:minExclusive` `-1` is wider than the inherited `xs:minInclusive` `0` | a restriction may only narrow what its base allows, and must leave some value\n"},
    {(restriction("B", "xs:decimal", "<xs:maxInclusive value='10'/>") +
      restriction("X", "t:B", "<xs:maxExclusive value='11'/>") + restriction("Y", "t:B", "<xs:maxExclusive value='10'/>") +
      restriction("E", "xs:decimal", "<xs:minExclusive value='10'/><xs:maxExclusive value='20'/>") +
      restriction("I", "t:E", "<xs:minInclusive value='9'/>") + restriction("J", "t:E", "<xs:minInclusive value='10'/>") +
      restriction("K", "t:E", "<xs:maxInclusive value='20'/>") + restriction("L", "t:E", "<xs:minInclusive value='11'/>"))
         ,
     V10,
     "XSD1307 @1 `xs:maxExclusive` `11` is wider than the inherited `xs:maxInclusive` `10` | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:minInclusive` `9` is wider than the inherited `xs:minExclusive` `10` | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:minInclusive` `10` is wider than the inherited `xs:minExclusive` `10` | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:maxInclusive` `20` is wider than the inherited `xs:maxExclusive` `20` | a restriction may only narrow what its base allows, and must leave some value\n"},
    // Enumeration values must be values of the base: its bounds, lengths, patterns, enumeration.
    {(restriction("B", "xs:decimal", "<xs:maxInclusive value='10'/>") +
      restriction("E", "t:B", "<xs:enumeration value='5'/><xs:enumeration value='20'/>") +
      restriction("S", "xs:string", "<xs:maxLength value='2'/><xs:pattern value='[a-z]+'/>") +
      restriction("T", "t:S", "<xs:enumeration value='ab'/><xs:enumeration value='abc'/><xs:enumeration value='A'/>") +
      restriction("R", "t:T", "<xs:enumeration value='ab'/><xs:enumeration value='cd'/>") +
      restriction("Q", "xs:int", "<xs:enumeration value='x'/>"))
         ,
     V10,
     "XSD1307 @1 `xs:enumeration` value `20` is not a value of the base type: maxInclusive: `20` violates maxInclusive `10` | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:enumeration` value `abc` is not a value of the base type: maxLength: length is 3, maximum is 2 | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:enumeration` value `A` is not a value of the base type: pattern: `A` does not match [a-z]+ | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:enumeration` value `cd` is not a value of the base type: enumeration: `cd` is not one of the 3 permitted values | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1306 @1 `xs:enumeration` value `x` is not a valid xs:int: expected an integer | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"},
    {(restriction("B", "xs:date", "<xs:minExclusive value='2000-01-01'/><xs:maxExclusive value='2010-01-01'/>") +
      restriction("D", "t:B", "<xs:minExclusive value='1999-12-31'/><xs:maxExclusive value='2010-01-02'/>"))
         ,
     V10,
     "XSD1307 @1 `xs:minExclusive` `1999-12-31` is wider than the inherited `2000-01-01` | a restriction may only narrow what its base allows, and must leave some value\n"
     "XSD1307 @1 `xs:maxExclusive` `2010-01-02` is wider than the inherited `2010-01-01` | a restriction may only narrow what its base allows, and must leave some value\n"},
    // Values with no order between them report nothing.
    {(restriction("B", "xs:date", "<xs:maxInclusive value='2000-01-01Z'/>") +
      restriction("D", "t:B", "<xs:maxInclusive value='2000-01-01'/>"))
         ,
     V10, ""},
    // A pattern is not weighed against the base (the enumeration is, through its values); a
    // whiteSpace that loosens the base's and a facet the base fixes are refused.
    {(restriction("B", "xs:string", "<xs:whiteSpace value='collapse'/><xs:pattern value='a+'/>"
                                    "<xs:enumeration value='a'/>") +
      restriction("D", "t:B", "<xs:whiteSpace value='preserve'/><xs:pattern value='b*'/><xs:enumeration value='b'/>") +
      restriction("F", "xs:string", "<xs:maxLength value='5' fixed='true'/>") +
      restriction("G", "t:F", "<xs:maxLength value='4'/>") +
      restriction("H", "t:F", "<xs:maxLength value='5'/>"))
         ,
     V10, "XSD1307 @1 `xs:whiteSpace` `preserve` loosens the inherited `collapse` | a restriction may only narrow what its base allows, and must leave some value\n"
          "XSD1307 @1 `xs:enumeration` value `b` is not a value of the base type: pattern: `b` does not match a+ | a restriction may only narrow what its base allows, and must leave some value\n"
          "XSD1307 @1 `xs:maxLength` is fixed at `5` by a base type and cannot be `4` here | a facet declared with `fixed=\"true\"` keeps its value in every type derived from it: leave it out here, or give it the same value\n"},
};

const Case kRanges[] = {
    {restriction("R", "xs:int", "<xs:minInclusive value='5'/><xs:maxExclusive value='5'/>"), V10,
     "XSD1307 @1 `5` is both the minimum and the maximum, and one end excludes it | a restriction may only narrow what its base allows, and must leave some value\n"},
    {restriction("R", "xs:int", "<xs:minExclusive value='5'/><xs:maxInclusive value='5'/>"), V10,
     "XSD1307 @1 `5` is both the minimum and the maximum, and one end excludes it | a restriction may only narrow what its base allows, and must leave some value\n"},
    {restriction("R", "xs:int", "<xs:minInclusive value='5'/><xs:maxInclusive value='5'/>"), V10, ""},
    {restriction("R", "xs:int", "<xs:minInclusive value='6'/><xs:maxInclusive value='5'/>"), V10,
     "XSD1307 @1 the minimum `6` is above the maximum `5` | a restriction may only narrow what its base allows, and must leave some value\n"},
    // The range is the effective one: the base's lower end with the step's upper end.
    {(restriction("B", "xs:double", "<xs:minInclusive value='1e1'/>") + "\n" +
      restriction("D", "t:B", "<xs:maxExclusive value='9.5'/>"))
         ,
     V10, "XSD1307 @2 the minimum `1e1` is above the maximum `9.5` | a restriction may only narrow what its base allows, and must leave some value\n"},
    {restriction("R", "xs:double", "<xs:minInclusive value='NaN'/><xs:maxInclusive value='0'/>"), V10, ""},
};

}  // namespace

// Also covers V11 facets such as `minScale` reaching a type they do not apply to: they get XSD1305
// like any other facet.
TEST(FacetChecks, FacetsThatDoNotApply) { run(std::begin(kApplicability), std::end(kApplicability)); }
// The last two cases share one body, so the only difference between the `+INF` error and the
// silent result is the version.
TEST(FacetChecks, ValuesThatDoNotRead) { run(std::begin(kLiterals), std::end(kLiterals)); }
// Several faults in one step are all reported: the two `length` conflicts come first, then the
// minLength-over-maxLength line.
TEST(FacetChecks, FacetsThatContradictEachOther) { run(std::begin(kConsistency), std::end(kConsistency)); }
// Bounds compare in value space: `010.5` widens 10 while `10.000` does not. An exclusive bound
// against an inherited inclusive one counts as narrower only when it excludes more, so
// maxExclusive 10 under maxInclusive 10 passes and minInclusive 10 over minExclusive 10 fails.
// Enumerations are checked against the base's bounds, lengths, patterns and enumeration. T still
// counts 3 permitted values although two of its own fail. A fixed facet refuses even a narrower
// value.
TEST(FacetChecks, FacetsThatWidenTheBase) { run(std::begin(kNarrowing), std::end(kNarrowing)); }
// Each case is checked on its own; no case carries over any range from another.
TEST(FacetChecks, EmptyValueRanges) { run(std::begin(kRanges), std::end(kRanges)); }

// Built-in types and complex types are not looked at, and lax conformance keeps the errors.
TEST(FacetChecks, OnlyUserSimpleTypesAndAlwaysErrors) {
    // A complex type with simple content extending a built-in is not checked by these rules.
    const Compiled clean("<xs:complexType name='C'><xs:simpleContent><xs:extension base='xs:int'/>"
                         "</xs:simpleContent></xs:complexType>");
    // The whole diagnostic list must be empty here, not only the facet codes, and any output is
    // streamed on failure.
    EXPECT_EQ(clean.c.diagnostics.items.size(), 0u) << clean.diagnostics();
    // With the flag set to true, the inapplicable facet still comes out with `error` severity.
    const Compiled lax(restriction("S", "xs:string", "<xs:totalDigits value='1'/>"), true);
    // This rendering puts the severity first and leaves out the help text, unlike `facet_lines`.
    EXPECT_EQ(lax.diagnostics(), "error XSD1305 @1 `xs:totalDigits` is not applicable to xs:string\n");
}

// A totalDigits of 0 meets the checks whatever else the step declares.
TEST(FacetChecks, TotalDigitsOfZero) {
    using velmor::datatypes::Builtin;
    // Builds the type model directly, so a totalDigits of 0 reaches the checks without going
    // through a literal that the reader would parse.
    velmor::testing::SchemaBuilder b;
    const auto decimal = velmor::testing::SchemaBuilder::builtin(Builtin::Decimal);
    // `zero` sets only totalDigits. `both` copies it and adds fractionDigits 2, so the two steps
    // differ only in that facet.
    velmor::datatypes::FacetSet zero;
    zero.total_digits = 0;
    velmor::datatypes::FacetSet both = zero;
    both.fraction_digits = 2;
    // Declared first, this step yields two lines: fractionDigits 2 over totalDigits 0, then the
    // lower limit of 1. The second step yields only the limit.
    b.restriction(decimal, both);
    b.restriction(decimal, zero);
    std::string lines;
    velmor::diagnostics::Diagnostics found;
    // The four braced arguments are left empty; every finding goes into `found`.
    velmor::facets::check_all(*b.build(), {}, {}, {}, {}, found);
    // Only the messages are kept, so neither codes, spans nor help appear in the expected text.
    for (const auto& d : found.items) lines += d.message + "\n";
    EXPECT_EQ(lines,
              "`xs:fractionDigits` 2 exceeds `xs:totalDigits` 0\n"
              "`xs:totalDigits` must be at least 1\n"
              "`xs:totalDigits` must be at least 1\n");
}

// A pattern the engine cannot take is refused where it is declared, under the version's rules;
// the types below a broken step are reported only for broken steps of their own.
TEST(FacetChecks, PatternsThatDoNotCompile) {
    const std::string body = restriction("B", "xs:string", "<xs:pattern value='(('/><xs:pattern value='a'/>") +
                             "\n" + restriction("F", "t:B", "<xs:pattern value='b'/>") + "\n" +
                             restriction("G", "t:B", "<xs:pattern value='[z-a]'/>") + "\n" +
                             restriction("V", "xs:string", "<xs:pattern value='[a-c-e]'/>");
    const Compiled v10(body, false, V10);
    EXPECT_EQ(facet_lines(v10),
              "XSD1306 @1 `xs:pattern` value `((` is not a valid regular expression: unterminated `(` at offset 2 | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"
              "XSD1306 @3 `xs:pattern` value `[z-a]` is not a valid regular expression: class range out of order "
              "at offset 3 | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n"
              "XSD1306 @4 `xs:pattern` value `[a-c-e]` is not a valid regular expression: an unescaped `-` must "
              "come first or last in a class at offset 4 | a facet's value is itself a value of the type it restricts, written in that type's lexical form\n");
    const Compiled v11(body, false, V11);
    // Counts every error, not only the facet codes; the 1.1 rules give one error fewer than the
    // three XSD1306 lines reported under 1.0.
    EXPECT_EQ(v11.c.diagnostics.error_count(), 2u) << v11.diagnostics();
}

// Cycles through bases and union members end: each type is looked at once, against the facets
// its ring gives it.
TEST(FacetChecks, CyclesEnd) {
    const Compiled c("<xs:simpleType name='U'><xs:union memberTypes='t:U xs:int'/></xs:simpleType>\n"
                     "<xs:simpleType name='R'><xs:restriction base='t:U'><xs:enumeration value='1'/>"
                     "<xs:whiteSpace value='collapse'/></xs:restriction></xs:simpleType>\n" +
                     restriction("A", "t:B", "<xs:maxLength value='3'/>") + "\n" +
                     restriction("B", "t:A", "<xs:maxLength value='4'/>") +
                     "\n<xs:element name='e' type='t:R' default='1'/>");
    // Compiling ends with exactly two facet reports: R's whiteSpace on a union type, and B's
    // maxLength 4 against the 3 it inherits from A around the ring. A itself is not reported.
    EXPECT_EQ(facet_lines(c),
              "XSD1305 @2 `xs:whiteSpace` is not applicable to a union type | a facet applies only to the types whose values it can measure: drop it, or restrict a type it applies to\n"
              "XSD1307 @4 `xs:maxLength` 4 is wider than the inherited 3 | a restriction may only narrow what its base allows, and must leave some value\n");
}
