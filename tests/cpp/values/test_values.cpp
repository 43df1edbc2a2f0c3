/*
 * Checks the value readers against expected strings: `dump` turns each `Result<Value>` into "Kind
 * text" on success or into the refusal's own text, so one string compares both outcomes. `run`
 * feeds tables of `Case` rows through `parse_with` under one XSD version with no namespaces in
 * scope. Later tests compare entry points with each other across every built-in: described against
 * silent refusals, and `check_normal_form` against `parse_normal_form`. The owned-text tests
 * compare buffer pointers to show that the value reuses the caller's string.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "values/values.hpp"

using namespace velmor::values;
using velmor::datatypes::Builtin;
using velmor::datatypes::NamespaceBinding;
using velmor::load::Version;
using B = Builtin;
using Kind = Value::Kind;

namespace {

// Namespaces that bind no prefix at all, so with this context any prefixed QName is refused; the
// QNames test relies on this even for `xml:lang`.
const NoNamespaces kNone;

// "Kind text" for a value, or the refusal's text.
std::string dump(const Result<Value>& r) {
    // A refusal yields its whole message, so a case's expected string is either "Kind text" or the
    // full "`text` is not a valid xs:...: reason" sentence.
    if (!r.ok()) return r.error().text();
    // Indexed by the integer value of `Value::Kind`, so the entries must follow the order in which
    // the kinds are declared; a reordered or added kind would print under a wrong name.
    static const char* const kKinds[] = {
        "String", "Boolean", "Decimal", "PrecisionDecimal", "Integer", "Float", "Double",
        "Duration", "YearMonthDuration", "DayTimeDuration", "DateTime", "Time", "Date",
        "GYearMonth", "GYear", "GMonthDay", "GDay", "GMonth", "HexBinary", "Base64Binary",
        "AnyUri", "QName", "List",
    };
    // For example, a Decimal read of " +0012.500 " gives kind Decimal and text "12.5", so this
    // returns "Decimal 12.5".
    return std::string(kKinds[static_cast<int>(r.value().kind())]) + " " + r.value().text();
}

// Defaults to XSD 1.1 and no bindings; a fresh `ParseContext` is built from `ns` and `version` on
// each call.
std::string parse(B builtin, std::string_view text, Version version = Version::Xsd11,
                  const Namespaces& ns = kNone) {
    return dump(parse_with(builtin, text, ParseContext{ns, version}));
}

struct Case {
    B builtin;
    const char* text;
    // The exact string `dump` must produce for this row.
    const char* expected;
};

// EXPECT rather than ASSERT lets every row run and report; the streamed built-in name and
// back-quoted text identify the failing row.
void run(const std::vector<Case>& cases, Version version = Version::Xsd11) {
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.builtin, c.text, version), c.expected)
            << velmor::datatypes::text(c.builtin) << " `" << c.text << "`";
    }
}

}  // namespace

// Whitespace rules differ by built-in: String keeps every space, NormalizedString turns each tab
// or newline into one space ("a\tb\n" gives "a b "), and Token and AnyUri collapse runs and trim.
// AnyUri accepts text that is not a URI.
TEST(ParseWith, TextsAndNames) {
    run({
        {B::String, "  a   b  ", "String   a   b  "},
        {B::NormalizedString, "a\tb\n", "String a b "},
        {B::Token, "  a   b  ", "String a b"},
        {B::AnyType, " x ", "String  x "},
        {B::AnySimpleType, " x ", "String  x "},
        {B::AnyAtomicType, " x ", "String  x "},
        {B::AnyUri, "  x y  ", "AnyUri x y"},
        {B::AnyUri, "::not a uri::", "AnyUri ::not a uri::"},
        {B::Language, " en-GB ", "String en-GB"},
        {B::Language, "en_GB", "`en_GB` is not a valid xs:language: expected a language tag such as `en-GB`"},
        {B::NmToken, "1a:b", "String 1a:b"},
        {B::NmToken, "", "`` is not a valid xs:NMTOKEN: expected one or more XML name characters"},
        {B::Name, "\xC3\xA9t\xC3\xA9", "String \xC3\xA9t\xC3\xA9"},
        {B::Name, "1a", "`1a` is not a valid xs:Name: expected an XML Name"},
        {B::NcName, "a:b", "`a:b` is not a valid xs:NCName: expected an XML NCName (a Name with no colon)"},
        {B::Id, " \xF0\x90\x80\x80x ", "String \xF0\x90\x80\x80x"},
        {B::IdRef, "-x", "`-x` is not a valid xs:IDREF: expected an XML NCName (a Name with no colon)"},
        {B::Entity, "e", "String e"},
    });
}

// Results show the canonical form rather than the input: "+0012.500" becomes "12.5", "-0.00"
// becomes "0", and Float 1E39 overflows to INF. Every integer subtype reports kind Integer, and
// range refusals quote the subtype's bounds; xs:integer is capped at the range velmor supports.
TEST(ParseWith, BooleansAndNumbers) {
    run({
        {B::Boolean, " true ", "Boolean true"},
        {B::Boolean, "1", "Boolean true"},
        {B::Boolean, "0", "Boolean false"},
        {B::Boolean, "false", "Boolean false"},
        {B::Boolean, "TRUE", "`TRUE` is not a valid xs:boolean: expected `true`, `false`, `1` or `0`"},
        {B::Boolean, " yes", "` yes` is not a valid xs:boolean: expected `true`, `false`, `1` or `0`"},
        {B::Decimal, " +0012.500 ", "Decimal 12.5"},
        {B::Decimal, "-0.00", "Decimal 0"},
        {B::Decimal, ".", "`.` is not a valid xs:decimal: expected a decimal number"},
        {B::Decimal, "1e5", "`1e5` is not a valid xs:decimal: a decimal is digits, with at most one point"},
        {B::PrecisionDecimal, "1.50", "PrecisionDecimal 1.50"},
        {B::PrecisionDecimal, "+INF", "PrecisionDecimal INF"},
        {B::Float, "1.0", "Float 1"},
        {B::Float, "1E39", "Float INF"},
        {B::Float, "nan", "`nan` is not a valid xs:float: expected a number, `INF`, `-INF` or `NaN`"},
        {B::Double, "-0", "Double -0"},
        {B::Double, "+INF", "Double INF"},
        {B::Integer, " 007 ", "Integer 7"},
        {B::Byte, "128", "`128` is not a valid xs:byte: outside the range of xs:byte (-128..=127)"},
        {B::Byte, " +0127", "Integer 127"},
        {B::UnsignedLong, "-1", "`-1` is not a valid xs:unsignedLong: outside the range of xs:unsignedLong (0..=18446744073709551615)"},
        {B::Integer, std::string(39, '9').c_str(), "`999999999999999999999999999999999999999` is not a valid xs:integer: outside the range velmor supports "
                                             "(-170141183460469231731687303715884105727..=170141183460469231731687303715884105727), which is a "
                                             "limit of velmor and not of the document: xs:integer is unbounded"},
        {B::PrecisionDecimal, "1E9999999999", "`1E9999999999` is not a valid xs:precisionDecimal: the exponent is out of range"},
        {B::Double, "1,5", "`1,5` is not a valid xs:double: expected a number, `INF`, `-INF` or `NaN`"},
        {B::NonPositiveInteger, " -0 ", "Integer 0"},
        {B::NegativeInteger, "-1", "Integer -1"},
        {B::Long, "\t-9223372036854775808\n", "Integer -9223372036854775808"},
        {B::Int, "2147483648", "`2147483648` is not a valid xs:int: outside the range of xs:int (-2147483648..=2147483647)"},
        {B::Short, "-32768", "Integer -32768"},
        {B::NonNegativeInteger, "+0", "Integer 0"},
        {B::UnsignedInt, "4294967295", "Integer 4294967295"},
        {B::UnsignedShort, "65536", "`65536` is not a valid xs:unsignedShort: outside the range of xs:unsignedShort (0..=65535)"},
        {B::UnsignedByte, "255", "Integer 255"},
        {B::PositiveInteger, " 0 ", "` 0 ` is not a valid xs:positiveInteger: outside the range of xs:positiveInteger (1..=170141183460469231731687303715884105727)"},
    });
}

// Values are normalised: 24:00:00 rolls over to the next day's midnight, PT36H reads as P1DT12H
// and P13M as P1Y1M. dateTimeStamp differs from dateTime only in requiring a timezone. Under 1.1,
// "-0000" reads as the year 0000.
TEST(ParseWith, DatesAndDurations) {
    run({
        {B::DateTime, " 2024-12-31T24:00:00 ", "DateTime 2025-01-01T00:00:00"},
        {B::DateTime, "2024-01-01", "`2024-01-01` is not a valid xs:dateTime: expected `T` between the date and the time"},
        {B::DateTimeStamp, "2024-01-01T00:00:00", "`2024-01-01T00:00:00` is not a valid xs:dateTimeStamp: a timezone is required by xs:dateTimeStamp"},
        {B::DateTimeStamp, "2024-01-01T00:00:00Z", "DateTime 2024-01-01T00:00:00Z"},
        {B::DateTimeStamp, "2024-13-01T00:00:00Z", "`2024-13-01T00:00:00Z` is not a valid xs:dateTimeStamp: 13 is not a month"},
        {B::Time, "24:00:00", "Time 00:00:00"},
        {B::Date, "2023-02-29", "`2023-02-29` is not a valid xs:date: 29 is not a day of 2 in 2023"},
        {B::Date, "0000-01-01", "Date 0000-01-01"},
        {B::Date, "-0000-01-01", "Date 0000-01-01"},
        {B::GYearMonth, "2024-01", "GYearMonth 2024-01"},
        {B::GYear, "-0001", "GYear -0001"},
        {B::GMonthDay, "--02-29", "GMonthDay --02-29"},
        {B::GDay, "---31", "GDay ---31"},
        {B::GMonth, "--05--", "`--05--` is not a valid xs:gMonth: expected a timezone such as `Z` or `+02:00`"},
        {B::Duration, "PT36H", "Duration P1DT12H"},
        {B::YearMonthDuration, "P1D", "`P1D` is not a valid xs:yearMonthDuration: `D` is not allowed in this duration"},
        {B::YearMonthDuration, "P13M", "YearMonthDuration P1Y1M"},
        {B::DayTimeDuration, "P1M", "`P1M` is not a valid xs:dayTimeDuration: `M` is not allowed in this duration"},
        {B::DayTimeDuration, "PT24H", "DayTimeDuration P1D"},
        {B::Duration, "P", "`P` is not a valid xs:duration: a duration needs at least one field"},
        {B::Time, "12:60:00", "`12:60:00` is not a valid xs:time: 60 is not a minute"},
        {B::GYearMonth, "2024-1", "`2024-1` is not a valid xs:gYearMonth: the month must be two digits"},
        {B::GYear, "999", "`999` is not a valid xs:gYear: the year needs at least four digits, and no leading zero beyond that"},
        {B::GMonthDay, "--02-30", "`--02-30` is not a valid xs:gMonthDay: 30 is not a day of month 2"},
        {B::GDay, "---32", "`---32` is not a valid xs:gDay: 32 is not a day of any month"},
        {B::GMonth, "--13", "`--13` is not a valid xs:gMonth: 13 is not a month"},
    });
}

// The canonical hexBinary is upper case and the empty text is a valid empty value; base64 drops
// its spaces ("Q Q = =" gives "QQ==").
TEST(ParseWith, BinaryForms) {
    run({
        {B::HexBinary, " 0fA0 ", "HexBinary 0FA0"},
        {B::HexBinary, "", "HexBinary "},
        {B::HexBinary, "ABC", "`ABC` is not a valid xs:hexBinary: expected an even number of hexadecimal digits"},
        {B::HexBinary, "GG", "`GG` is not a valid xs:hexBinary: expected an even number of hexadecimal digits"},
        {B::Base64Binary, "Q Q = =", "Base64Binary QQ=="},
        // The bits past the last whole byte are zero.
        {B::Base64Binary, "QR==", "`QR==` is not a valid xs:base64Binary: expected base64-encoded data"},
        {B::Base64Binary, "QQ=A", "`QQ=A` is not a valid xs:base64Binary: expected base64-encoded data"},
    });
}

TEST(ParseWith, Xsd10Refusals) {
    // `+INF` is accepted under 1.1 and refused under 1.0 for float and double, while
    // precisionDecimal reads it alike in both.
    const char* const kInf = "`+INF` is XSD 1.1; XSD 1.0 spells it `INF`";
    // The year-zero refusal covers every date-bearing built-in, including the signed "-0000" and
    // the five-digit "00000".
    const char* const kYear0 = "the year 0000 is prohibited in XSD 1.0; 1 BCE is `-0001`";
    struct VCase {
        B builtin;
        const char* text;
        const char* xsd10;  // refusal message under 1.0, or nullptr when it reads as under 1.1
    };
    const VCase cases[] = {
        {B::Float, "+INF", kInf},          {B::Double, " +INF ", kInf},
        {B::Float, "INF", nullptr},        {B::Double, "-INF", nullptr},
        {B::PrecisionDecimal, "+INF", nullptr},
        {B::Date, "0000-01-01", kYear0},   {B::Date, "-0000-01-01", kYear0},
        {B::DateTime, "0000-01-01T00:00:00", kYear0},
        {B::DateTimeStamp, "0000-01-01T00:00:00Z", kYear0},
        {B::GYearMonth, "0000-01", kYear0}, {B::GYear, "0000", kYear0},
        {B::GYear, "00000", kYear0},       {B::GYear, "10000", nullptr},
        {B::GYear, "0001", nullptr},       {B::Time, "00:00:00", nullptr},
        {B::GMonthDay, "--01-01", nullptr},
    };
    for (const VCase& c : cases) {
        std::string under11 = parse(c.builtin, c.text, Version::Xsd11);
        std::string under10 = parse(c.builtin, c.text, Version::Xsd10);
        if (c.xsd10 == nullptr) {
            EXPECT_EQ(under10, under11) << c.text;
        } else {
            // The expected message quotes the text as handed in, spaces included: " +INF " for
            // double gives "` +INF ` is not a valid xs:double: " followed by the 1.0 reason.
            EXPECT_EQ(under10, "`" + std::string(c.text) + "` is not a valid " +
                                   velmor::datatypes::text(c.builtin) + ": " + c.xsd10);
        }
    }
    // Under 1.1 a year of five zeros is the reader's own refusal.
    EXPECT_EQ(parse(B::GYear, "00000"),
              "`00000` is not a valid xs:gYear: the year needs at least four digits, and no "
              "leading zero beyond that");
}

TEST(ParseWith, QNames) {
    // The default namespace and prefix `e` are both bound to the empty URI, which still counts as
    // bound.
    std::vector<NamespaceBinding> bindings = {
        {std::nullopt, ""}, {"p", "urn:p"}, {"e", ""},
    };
    BindingList list(bindings);
    auto q = [&](B b, const char* text, const Namespaces& ns) {
        return parse(b, text, Version::Xsd11, ns);
    };
    // With `kNone` even the `xml` prefix resolves to nothing, so `xml:lang` is refused like any
    // other prefix.
    EXPECT_EQ(q(B::QName, "p:x", kNone),
              "`p:x` is not a valid xs:QName: prefix `p` is not bound to a namespace here");
    EXPECT_EQ(q(B::QName, "xml:lang", kNone),
              "`xml:lang` is not a valid xs:QName: prefix `xml` is not bound to a namespace here");
    // An unprefixed name with no default namespace has no braces at all, unlike the "{}x" below.
    EXPECT_EQ(q(B::QName, " x ", kNone), "QName x");
    EXPECT_EQ(q(B::QName, " p:x ", list), "QName {urn:p}x");
    // The default namespace bound to "" is present and empty, and shows as two braces.
    EXPECT_EQ(q(B::QName, "x", list), "QName {}x");
    // NOTATION values come out as kind QName, and a prefix bound to "" resolves like the empty
    // default namespace.
    EXPECT_EQ(q(B::Notation, "e:x", list), "QName {}x");
    // Splitting refusals carry the normalised text and name xs:QName, also for NOTATION.
    EXPECT_EQ(q(B::Notation, " a:b:c ", kNone),
              "`a:b:c` is not a valid xs:QName: a QName has at most one colon");
    EXPECT_EQ(q(B::Notation, "p:", kNone),
              "`p:` is not a valid xs:QName: both parts of a QName must be NCNames");
    EXPECT_EQ(q(B::Notation, " q:x ", list),
              "` q:x ` is not a valid xs:NOTATION: prefix `q` is not bound to a namespace here");

    // Under XSD 1.0 too, the empty default namespace reaches the value as a present empty string
    // and not as an absent namespace.
    auto r = parse_with(B::QName, "x", ParseContext{list, Version::Xsd10});
    ASSERT_TRUE(r.ok());
    const auto* name = r.value().get_if<Value::QName>();
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->namespace_.has_value());
    EXPECT_EQ(*name->namespace_, "");
    EXPECT_EQ(name->local, "x");
}

// Items are split at XML white space only, and an empty or all-space text is a valid empty list.
TEST(ParseWith, BuiltinLists) {
    run({
        {B::NmTokens, "a b  c", "List a b c"},
        {B::NmTokens, "", "List "},
        {B::NmTokens, "   ", "List "},
        {B::IdRefs, "\n x\ty ", "List x y"},
        // Split at XML white space only: a NO-BREAK SPACE stays inside its item.
        {B::Entities, "a\xC2\xA0" "b",
         "`a\xC2\xA0" "b` is not a valid xs:ENTITY: expected an XML NCName (a Name with no colon)"},
        {B::Entities, "a 1", "`1` is not a valid xs:ENTITY: expected an XML NCName (a Name with no colon)"},
    });
    auto r = parse_with(B::NmTokens, "a b!", ParseContext{kNone, Version::Xsd11});
    ASSERT_FALSE(r.ok());
    // A list refusal names only the offending item and the item type (NmToken), not the whole text
    // or the list type.
    EXPECT_EQ(r.error(), (ValueError{"b!", "expected one or more XML name characters", B::NmToken}));
    auto ok = parse_with(B::NmTokens, "a b  c", ParseContext{kNone, Version::Xsd11});
    ASSERT_TRUE(ok.ok());
    // Each item of a built-in list is held as a String value.
    const auto* list = ok.value().get_if<Value::List>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_EQ(list->items[2].get_if<Value::String>()->text, "c");
}

TEST(ParseWith, EveryBuiltinIsHandled) {
    // Walks every index below `kBuiltinCount`; the dereference assumes each such index names a
    // built-in.
    for (std::uint8_t i = 0; i < velmor::datatypes::kBuiltinCount; ++i) {
        B b = *velmor::datatypes::builtin_from_index(i);
        // Only checks that no exception escapes; whether "x" is accepted does not matter here.
        EXPECT_NO_THROW(parse_with(b, "x", ParseContext{kNone, Version::Xsd11}))
            << velmor::datatypes::text(b);
    }
}

TEST(ParseWith, ErrorsReportTheTextAsHandedIn) {
    auto r = parse_with(B::Int, "  12x\t", ParseContext{kNone, Version::Xsd11});
    ASSERT_FALSE(r.ok());
    // `lexical` keeps the input untrimmed, tab and all.
    EXPECT_EQ(r.error().lexical, "  12x\t");
    EXPECT_EQ(r.error().builtin, B::Int);
    // parse_normalized reads the normalised text but reports the one it is given as lexical.
    auto n = parse_normalized(B::Int, " 1 2 ", "1 2", ParseContext{kNone, Version::Xsd11});
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error().text(), "` 1 2 ` is not a valid xs:int: expected an integer");
}

TEST(ParseWith, OwnedTextMovesIntoStringValues) {
    // 100 characters is past any small-string buffer, so the characters sit on the heap and the
    // data pointer survives the move only if the value takes the string itself.
    std::string text(100, 'a');
    const char* buffer = text.data();
    auto r = parse_owned(B::NcName, std::move(text), ParseContext{kNone, Version::Xsd11});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().get_if<Value::String>()->text.data(), buffer);
    // A refused owned text still reports itself.
    std::string bad = " 1a ";
    // The refused text was moved in, yet the error still carries it unchanged.
    auto e = parse_owned(B::NcName, std::move(bad), ParseContext{kNone, Version::Xsd11});
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().lexical, " 1a ");
    std::string token = "  a   b ";
    // Owned text is still normalised for Token, so the result is not the input buffer as given.
    auto t = parse_owned(B::Token, std::move(token), ParseContext{kNone, Version::Xsd11});
    EXPECT_EQ(dump(t), "String a b");
}

// Silent mode must decide every text exactly as described mode does and produce identical values.
// Its refusals carry empty lexical and message and keep only the built-in, except QName and
// NOTATION, whose splitting step still describes its refusal.
TEST(ParseWith, SilentRefusalsDecideAlike) {
    const std::vector<NamespaceBinding> bindings = {{std::string("p"), "urn:p"}};
    const BindingList ns(bindings);
    // These texts reach every family of built-in in both accepted and refused forms; "p:x"
    // resolves under `ns` and "q:x" does not.
    const char* const texts[] = {
        "", "x", " 12 ", "-0", "1x", "99999999999999999999999999999999999999999", "300", "1.5",
        "+INF", "NaN", "true", "2020-02-30", "2020-01-01T00:00:00", "2020-01-01T00:00:00Z",
        "0000-01-01", "P1Y", "PT1H", "---05", "0A0B", "0A0", "AAEC", "p:x", "q:x", "a:b:c",
        "en-GB", "a b", "urn:x", "\xC3\xA4",
    };
    for (Version version : {Version::Xsd10, Version::Xsd11}) {
        const ParseContext context{ns, version};
        for (std::uint8_t i = 0; i < velmor::datatypes::kBuiltinCount; ++i) {
            const B b = *velmor::datatypes::builtin_from_index(i);
            for (const char* text : texts) {
                auto described = parse_with(b, text, context);
                auto silent = parse_with(b, text, context, Refusals::Silent);
                // ASSERT stops at the first disagreement, since comparing values or errors after
                // one is meaningless.
                ASSERT_EQ(described.ok(), silent.ok()) << velmor::datatypes::text(b) << " " << text;
                if (described.ok()) {
                    EXPECT_EQ(dump(described), dump(silent));
                } else if (b != B::QName && b != B::Notation) {
                    // Splitting a QName still describes its refusal.
                    EXPECT_EQ(silent.error(), (ValueError{"", "", described.error().builtin}))
                        << velmor::datatypes::text(b) << " " << text;
                }
            }
        }
    }
}

// Every built-in, every version and both refusal modes: the verdict alone refuses exactly the
// texts that reading them refuses, with the same refusal.
TEST(CheckNormalForm, RefusesWhatParsingRefuses) {
    // Only `p` is bound, so prefixed texts exercise both namespace success and failure.
    const std::vector<NamespaceBinding> bindings = {{std::string("p"), "urn:p"}};
    const BindingList ns(bindings);
    const char* const texts[] = {
        "", "x", "12", "-0", "1x", "99999999999999999999999999999999999999999", "300", "1.5",
        "+INF", "NaN", "true", "2020-02-30", "2020-01-01T00:00:00", "2020-01-01T00:00:00Z",
        "0000-01-01", "P1Y", "PT1H", "---05", "0A0B", "0A0", "AAEC", "p:x", "q:x", "a:b:c",
        "en-GB", "en_GB", "a b", "a:b", "1a", ".x", "urn:x", "\xC3\xA4", "\xC2\xB7x",
    };
    for (Version version : {Version::Xsd10, Version::Xsd11}) {
        const ParseContext context{ns, version};
        for (std::uint8_t i = 0; i < velmor::datatypes::kBuiltinCount; ++i) {
            const B b = *velmor::datatypes::builtin_from_index(i);
            for (const char* text : texts) {
                for (Refusals refusals : {Refusals::Described, Refusals::Silent}) {
                    // With no owned copy supplied, the parse result decides what
                    // `check_normal_form` must return: nothing on success, or the same error,
                    // description or emptiness included.
                    const Result<Value> parsed = parse_normal_form(b, text, nullptr, context, refusals);
                    const std::optional<ValueError> checked = check_normal_form(b, text, context, refusals);
                    const std::optional<ValueError> expected =
                        parsed.ok() ? std::nullopt : std::optional<ValueError>(parsed.error());
                    EXPECT_EQ(checked, expected) << velmor::datatypes::text(b) << " `" << text << "`";
                }
            }
        }
    }
}

// `parse_normal_form` takes the text as already normalised, and optionally the string that owns it
// so the value can keep that buffer.
TEST(ParseNormalForm, ReadsTheTextAsGivenAndTakesTheOwnedCopy) {
    const ParseContext context{kNone, Version::Xsd11};
    // Nothing is normalised again: the caller vouches for the normal form.
    EXPECT_EQ(dump(parse_normal_form(B::Int, "12", nullptr, context)), "Integer 12");
    EXPECT_EQ(dump(parse_normal_form(B::Token, "a b", nullptr, context)), "String a b");
    // Because nothing is normalised again, the inner space reaches the integer reader and "1 2" is
    // refused rather than read.
    EXPECT_EQ(dump(parse_normal_form(B::Int, "1 2", nullptr, context)),
              "`1 2` is not a valid xs:int: expected an integer");
    std::string owned(100, 'a');
    const char* buffer = owned.data();
    // Passing `&owned` hands over the string itself; equal data pointers below show that the
    // String value took its buffer instead of copying.
    const Result<Value> name = parse_normal_form(B::NcName, owned, &owned, context);
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(name.value().get_if<Value::String>()->text.data(), buffer);
}
