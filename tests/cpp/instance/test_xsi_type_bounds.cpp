// An `xsi:type` is checked against the declared type at every element that carries one. These
// tests count the derivation questions the run reports asking and the pattern steps matched,
// never time: a document that repeats references to the end of a long chain of restrictions
// asks once per distinct pair, each answer takes no walk along the chain, and the same text is
// matched against the same chain of patterns once.
#include <gtest/gtest.h>

#include <string>

#include "assess_util.hpp"
#include "instance/derivation_index.hpp"
#include "instance/run.hpp"
#include "run_probe.hpp"
#include "validate/validate.hpp"

using namespace velmor;
using namespace velmor::instance;

namespace {

constexpr int kChain = 3000;
constexpr int kUses = 2000;

// t0 restricts xs:string by a pattern and each t<i> restricts t<i-1> by one more.
std::string chain_schema() {
    std::string body = "<xs:simpleType name='t0'><xs:restriction base='xs:string'><xs:pattern value='[a-z]+'/>"
                       "</xs:restriction></xs:simpleType>";
    for (int i = 1; i <= kChain; ++i) {
        body += "<xs:simpleType name='t" + std::to_string(i) + "'><xs:restriction base='t" + std::to_string(i - 1) +
                "'><xs:pattern value='[a-z]+|x" + std::to_string(i) + "'/></xs:restriction></xs:simpleType>";
    }
    body += "<xs:element name='r'><xs:complexType><xs:choice maxOccurs='unbounded'>"
            "<xs:element name='v' type='t0'/><xs:element name='w' type='t" + std::to_string(kChain / 2) +
            "'/></xs:choice></xs:complexType></xs:element>";
    return velmor::testing::no_namespace_schema(body);
}

std::string document(const std::string& (*child)(int, std::string&)) {
    std::string out = "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>";
    std::string scratch;
    for (int k = 0; k < kUses; ++k) out += child(k, scratch);
    return out + "</r>";
}

}  // namespace

TEST(XsiTypeBounds, EachDistinctReferenceIsAnsweredOnceWithoutWalkingTheChain) {
    const DocumentValidator validator = DocumentValidator::new_(velmor::testing::compiled(chain_schema()));
    struct Case {
        const char* what;
        const std::string& (*child)(int, std::string&);
        bool refused;
        std::uint64_t most_questions;
        // Each distinct type's chain is matched against the one text once.
        std::uint64_t most_pattern_steps;
    };
    const Case cases[] = {
        {"the end of the chain, over and over",
         [](int, std::string& s) -> const std::string& {
             return s = "<v xsi:type='t" + std::to_string(kChain) + "'>abc</v>";
         },
         false, 1, kChain + 1},
        {"every type of the chain once",
         [](int k, std::string& s) -> const std::string& {
             return s = "<v xsi:type='t" + std::to_string(kChain - k) + "'>abc</v>";
         },
         false, kUses, std::uint64_t{kUses} * (kChain + 1)},
        {"a base of the declared type, over and over: refused",
         [](int, std::string& s) -> const std::string& { return s = "<w xsi:type='t1'>abc</w>"; }, true, 1, kChain / 2 + 1},
    };
    for (const Case& c : cases) {
        const std::string text = document(c.child);
        DiscardSink sink;
        instance::Run run(validator, "doc.xml", SinkRef(sink));
        const std::uint64_t steps_before = validate::pattern_steps_matched();
        const ValidationReport report = run.read(text);
        EXPECT_EQ(!report.diagnostics.items.empty(), c.refused) << c.what;
        EXPECT_LE(RunProbe::derivation_questions(run), c.most_questions) << c.what;
        EXPECT_LE(validate::pattern_steps_matched() - steps_before, c.most_pattern_steps) << c.what;
    }
}

// A short value repeated on countless elements and attributes is matched against its patterns
// once; a refused one, the same text under another type and a QName, whose prefix each element
// resolves in its own scope, are each judged anew.
TEST(XsiTypeBounds, RepeatedValuesAreJudgedOnceByTypeAndText) {
    const std::string schema = velmor::testing::no_namespace_schema(
        "<xs:simpleType name='code'><xs:restriction base='xs:token'><xs:pattern value='[A-Z]{3}'/>"
        "</xs:restriction></xs:simpleType>"
        "<xs:simpleType name='pair'><xs:restriction base='xs:token'><xs:pattern value='[A-Z]{2}'/>"
        "</xs:restriction></xs:simpleType>"
        "<xs:element name='r'><xs:complexType><xs:choice maxOccurs='unbounded'>"
        "<xs:element name='c' type='code'/><xs:element name='p' type='pair'/><xs:element name='q' type='xs:QName'/>"
        "<xs:element name='d'><xs:complexType><xs:attribute name='a' type='code'/></xs:complexType></xs:element>"
        "</xs:choice></xs:complexType></xs:element>");
    const DocumentValidator validator = DocumentValidator::new_(velmor::testing::compiled(schema));
    struct Case {
        const char* what;
        const char* repeated;  // kUses times
        const char* last;
        std::size_t diagnostics;
        std::uint64_t most_pattern_steps;
    };
    const Case cases[] = {
        {"an element's value", "<c>EUR</c>", "", 0, 1},
        {"an attribute's value", "<d a='EUR'/>", "", 0, 1},
        {"then one the pattern refuses", "<c>EUR</c>", "<c>EURO</c>", 1, 2},
        {"then the same text under a type that refuses it", "<c>EUR</c>", "<p>EUR</p>", 1, 2},
        {"a QName, then with its prefix unbound", "<q xmlns:n='urn:n'>n:x</q>", "<q>n:x</q>", 1, 0},
        {"a QName, bound each time", "<q xmlns:n='urn:n'>n:x</q>", "<q xmlns:n='urn:m'>n:x</q>", 0, 0},
    };
    for (const Case& c : cases) {
        std::string text = "<r>";
        for (int k = 0; k < kUses; ++k) text += c.repeated;
        text += c.last;
        text += "</r>";
        DiscardSink sink;
        instance::Run run(validator, "doc.xml", SinkRef(sink));
        const std::uint64_t steps_before = validate::pattern_steps_matched();
        const ValidationReport report = run.read(text);
        EXPECT_EQ(report.diagnostics.items.size(), c.diagnostics) << c.what;
        EXPECT_LE(validate::pattern_steps_matched() - steps_before, c.most_pattern_steps) << c.what;
    }
}

// The index answers what the walk along base links answers, for every pair of types and every
// pair of blocked flags: extensions and restrictions of complex types, simple restrictions,
// lists and unions, built-ins included.
TEST(XsiTypeBounds, TheIndexAnswersAsTheWalk) {
    const auto schemas = velmor::testing::compiled(velmor::testing::no_namespace_schema(
        "<xs:complexType name='B'><xs:sequence><xs:element name='a' minOccurs='0'/></xs:sequence></xs:complexType>"
        "<xs:complexType name='E1'><xs:complexContent><xs:extension base='B'><xs:sequence>"
        "<xs:element name='b' minOccurs='0'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>"
        "<xs:complexType name='R1'><xs:complexContent><xs:restriction base='E1'><xs:sequence>"
        "<xs:element name='a' minOccurs='0'/></xs:sequence></xs:restriction></xs:complexContent></xs:complexType>"
        "<xs:complexType name='E2'><xs:complexContent><xs:extension base='R1'/></xs:complexContent></xs:complexType>"
        "<xs:complexType name='C'><xs:simpleContent><xs:extension base='S1'/></xs:simpleContent></xs:complexType>"
        "<xs:simpleType name='S0'><xs:restriction base='xs:string'/></xs:simpleType>"
        "<xs:simpleType name='S1'><xs:restriction base='S0'/></xs:simpleType>"
        "<xs:simpleType name='L'><xs:list itemType='S1'/></xs:simpleType>"
        "<xs:simpleType name='U'><xs:union memberTypes='S1 xs:int'/></xs:simpleType>"));
    const DerivationIndex& index = DerivationIndex::of(*schemas);
    const std::uint32_t count = static_cast<std::uint32_t>(schemas->types.size());
    std::size_t derived_pairs = 0;
    for (std::uint32_t d = 0; d < count; ++d) {
        for (std::uint32_t a = 0; a < count; ++a) {
            for (const bool extension : {false, true}) {
                for (const bool restriction : {false, true}) {
                    const model::DerivationSet blocked{extension, restriction, false, false, false};
                    const bool walked = schemas->derives_from_unblocked(model::TypeId(d), model::TypeId(a), blocked);
                    EXPECT_EQ(index.derives_unblocked(model::TypeId(d), model::TypeId(a), blocked), walked)
                        << d << " " << a << " " << extension << restriction;
                    derived_pairs += walked && d != a ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(derived_pairs, count);  // the table is not all refusals
}
