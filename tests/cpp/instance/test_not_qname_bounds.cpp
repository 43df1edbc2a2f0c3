// A wildcard may leave out a notQName list as long as its schema: each child and attribute it
// is asked about is compared with a bounded number of the list's entries, as the model counts
// them, whether the name is in the list, out of it, or never interned.
#include <gtest/gtest.h>

#include <string>

#include "assess_util.hpp"
#include "instance/run.hpp"
#include "model/model.hpp"

using namespace velmor;
using namespace velmor::instance;

namespace {

constexpr int kListed = 20000;
constexpr int kChildren = 5000;

std::string schema() {
    std::string listed;
    std::string attributes;
    for (int i = 0; i < kListed; ++i) {
        listed += " x" + std::to_string(i);
        attributes += " a" + std::to_string(i);
    }
    return "1.1:" + velmor::testing::no_namespace_schema(
                        "<xs:element name='d'/><xs:element name='r'><xs:complexType><xs:sequence>"
                        "<xs:any processContents='skip' minOccurs='0' maxOccurs='unbounded' notQName='" +
                        listed + "'/></xs:sequence><xs:anyAttribute processContents='skip' notQName='" + attributes +
                        "'/></xs:complexType></xs:element>");
}

}  // namespace

TEST(NotQNameBounds, EachNameCostsTheSameHoweverLongTheList) {
    const DocumentValidator validator = DocumentValidator::new_(velmor::testing::compiled(schema()));
    struct Case {
        const char* what;
        std::string child;
        bool refused;
        bool asked;  // whether the list is asked at all (a name never interned needs not)
    };
    const Case cases[] = {
        {"a declared name the list leaves in", "<d b='1'/>", false, true},
        {"a name never interned", "<y q:z='1' xmlns:q='urn:q'/>", false, false},
        {"a listed local name in another namespace", "<q:x7 xmlns:q='urn:q'/>", false, true},
        {"the last name listed", "<x" + std::to_string(kListed - 1) + "/>", true, false},
    };
    for (const Case& c : cases) {
        std::string document = "<r a" + std::to_string(kListed / 2) + (c.refused ? "='1'>" : "x='1'>");
        for (int k = 0; k < kChildren; ++k) document += c.child;
        document += "</r>";
        DiscardSink sink;
        instance::Run run(validator, "doc.xml", SinkRef(sink));
        const std::uint64_t before = model::not_qname_entries_compared();
        const ValidationReport report = run.read(document);
        EXPECT_EQ(!report.diagnostics.items.empty(), c.refused) << c.what;
        const std::uint64_t compared = model::not_qname_entries_compared() - before;
        EXPECT_LE(compared, std::uint64_t{4} * (kChildren + 1)) << c.what;
        // A step the run took before is remembered, so the children after the first may not
        // ask the list again; the first one does.
        if (c.asked) {
            EXPECT_GE(compared, std::uint64_t{1}) << c.what;
        }
    }
}
