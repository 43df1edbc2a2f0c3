#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "load/conditional.hpp"
#include "load/loader.hpp"
#include "load/xmltree.hpp"
#include "loader_dump.hpp"
#include "loader_probe.hpp"

using velmor::load::parse_version_number;
using velmor::load::trim_unicode_space;
using velmor::load::vc_included;

TEST(Conditional, VersioningAttributes) {
    struct Case {
        const char* attributes;
        bool under10;
        bool under11;
    };
    const Case cases[] = {
        {"", true, true},
        {"vc:minVersion='1.1'", false, true},
        {"vc:maxVersion='1.1'", true, false},
        {"vc:minVersion='1.0' vc:maxVersion='1.1'", true, false},
        {"vc:minVersion='abc'", true, true},
        {"vc:minVersion=' 1.1\xe2\x80\x83'", false, true},  // trimmed of Unicode white space
        {"vc:minVersion='1.1 x'", true, true},
        {"vc:minVersion='nan'", true, true},
        {"vc:maxVersion='NaN'", true, true},
        {"vc:minVersion='inf'", false, false},
        {"vc:minVersion='-Infinity'", true, true},
        {"vc:maxVersion='+INF'", true, true},
        {"vc:minVersion='1e0'", true, true},
        {"vc:minVersion='.11E1'", false, true},
        {"vc:minVersion='1.'", true, true},
        {"vc:minVersion='1e999'", false, false},
        {"vc:maxVersion='1e-999'", false, false},
        {"vc:minVersion='0x1'", true, true},
        {"vc:minVersion='.'", true, true},
        {"vc:minVersion='1e'", true, true},
        {"minVersion='1.1'", true, true},  // only the versioning namespace counts
        // A type is available when its QName names one of our built-ins; the four that only
        // 1.1 has are not available under 1.0.
        {"vc:typeAvailable='xs:dateTimeStamp'", false, true},
        {"vc:typeUnavailable='xs:dateTimeStamp'", true, false},
        {"vc:typeAvailable='xs:precisionDecimal'", true, true},
        {"vc:typeAvailable='xs:anyType xs:int'", true, true},
        {"vc:typeAvailable='foo:bar'", false, false},
        {"vc:typeAvailable=''", true, true},
        {"vc:typeUnavailable=''", false, false},
        {"vc:typeAvailable=' xs:string\xc2\xa0 x:anyAtomicType '", false, true},
        {"vc:typeAvailable=' xs:string a:b:anyAtomicType '", false, false},
        {"vc:typeAvailable='xs:dayTimeDurationX'", false, false},
        // User-defined types never are, whatever the document declares.
        {"vc:typeAvailable='my:myInt'", false, false},
        {"vc:typeUnavailable='my:myInt'", true, true},
        {"vc:typeAvailable='xs:int my:myInt'", false, false},
        {"vc:typeUnavailable='xs:int my:myInt'", true, true},
        // The prefix is resolved: an unprefixed name takes the default namespace.
        {"vc:typeAvailable='int'", false, false},
        {"xmlns='http://www.w3.org/2001/XMLSchema' vc:typeAvailable='int'", true, true},
        {"xmlns:xs='urn:my' vc:typeAvailable='xs:int'", false, false},
        {"vc:typeAvailable='my:int'", false, false},
        // Facets are looked up like types: 1.1's are unavailable under 1.0, and no facet is named foo.
        {"vc:facetAvailable='xs:foo'", false, false},
        {"vc:facetAvailable='xs:assertion'", false, true},
        {"vc:facetAvailable='xs:pattern xs:length'", true, true},
        {"vc:facetUnavailable='xs:explicitTimezone'", true, false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<r xmlns:xs='http://www.w3.org/2001/XMLSchema' "
                                             "xmlns:x='http://www.w3.org/2001/XMLSchema' xmlns:my='urn:my'>"
                                             "<e xmlns:vc='http://www.w3.org/2007/XMLSchema-versioning' ") +
                                 c.attributes + "/></r>";
        auto parsed = velmor::xmltree::parse(text, {});
        ASSERT_TRUE(std::holds_alternative<velmor::xmltree::Document>(parsed)) << text;
        const auto& doc = std::get<velmor::xmltree::Document>(parsed);
        const auto e = doc.first_element_child(doc.root());
        EXPECT_EQ(vc_included(doc, e, false), c.under10) << c.attributes;
        EXPECT_EQ(vc_included(doc, e, true), c.under11) << c.attributes;
    }
}

// Of two copies of one declaration, conditional on a type being available, exactly one is read:
// a user-defined type is never available, a built-in one is when the version has it.
TEST(Conditional, TypeAvailabilityPicksOneCopy) {
    for (const auto version : {velmor::load::Version::Xsd10, velmor::load::Version::Xsd11}) {
        velmor::load::FileResolver resolver;
        velmor::load::Loader loader(resolver, false);
        velmor::load::LoaderProbe::draft(loader).version = version;
        loader.load_uri(std::string(VELMOR_TEST_DATA) + "/schemas/type_available.xsd", std::nullopt);
        const std::string dump = velmor::testing::dump(loader);
        EXPECT_EQ(loader.draft().diagnostics.render(), "");
        const std::string xs = "{http://www.w3.org/2001/XMLSchema}";
        const bool xsd11 = version == velmor::load::Version::Xsd11;
        for (const std::string& wanted :
             {"fixup ElementType element 0 -> " + xs + "int", "fixup ElementType element 1 -> " + xs +
                                                                   (xsd11 ? "dateTimeStamp" : "dateTime"),
              "fixup ElementType element 2 -> " + xs + "string"}) {
            EXPECT_NE(dump.find(wanted), std::string::npos) << wanted << "\n" << dump;
        }
        EXPECT_EQ(loader.draft().elements.size(), 3u);
    }
}

TEST(Conditional, NumbersAreParsedStrictly) {
    EXPECT_EQ(parse_version_number("1.1"), 1.1);
    EXPECT_EQ(parse_version_number("-2.5e-1"), -0.25);
    EXPECT_EQ(parse_version_number("+.5"), 0.5);
    EXPECT_EQ(parse_version_number("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse_version_number("-0.00001e400"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse_version_number("1000e-330"), 0.0);
    EXPECT_TRUE(std::isnan(*parse_version_number("nAn")));
    for (const char* bad : {"", "+", "e5", "1.1.1", " 1", "1 ", "infin", "0x10", "1_0", "--1"}) {
        EXPECT_EQ(parse_version_number(bad), std::nullopt) << bad;
    }
}

TEST(Conditional, TrimUnicodeSpace) {
    EXPECT_EQ(trim_unicode_space(" \t\xe3\x80\x80x y\xc2\x85\xe2\x80\xa8"), "x y");
    EXPECT_EQ(trim_unicode_space("\xc3\xa9"), "\xc3\xa9");
    EXPECT_EQ(trim_unicode_space("\xe2\x80\x8b"), "\xe2\x80\x8b");  // zero width space is not
    EXPECT_EQ(trim_unicode_space("  "), "");
    // Ill-formed sequences are never white space, whatever value they would spell.
    EXPECT_EQ(trim_unicode_space("\xe0\x80\xa0x\xc1\xa0"), "\xe0\x80\xa0x\xc1\xa0");
}
