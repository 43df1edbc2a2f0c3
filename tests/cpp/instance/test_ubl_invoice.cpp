// The UBL 2.4 Invoice vocabulary of the repository's examples: its
// example invoice and a larger one made by repeating its lines validate without a diagnostic,
// and copies broken by hand give the errors expected of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "instance/run.hpp"
#include "ubl_examples.hpp"
#include "velmor.hpp"

namespace {

std::filesystem::path corpus() { return velmor::testing::ubl_examples(); }

const std::string kCac = "{urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2}";
const std::string kCbc = "{urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2}";

class UblInvoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        velmor::SchemaSetBuilder builder;
        builder.sources.push_back(
            velmor::Source{velmor::Source::Uri{(corpus() / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd").string()}});
        velmor::Compilation c = std::move(builder).compile();
        ASSERT_EQ(c.diagnostics.error_count(), 0u) << c.diagnostics.render();
        schemas_ = new std::shared_ptr<const velmor::model::Schemas>(
            std::make_shared<const velmor::model::Schemas>(std::move(c.schemas)));
        std::ifstream in(corpus() / "xml" / "UBL-Invoice-2.1-Example.xml", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        example_ = new std::string(text.str());
    }
    static void TearDownTestSuite() {
        delete schemas_;
        delete example_;
        schemas_ = nullptr;
        example_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(schemas_, nullptr) << "the UBL examples did not build from " << corpus(); }

    // "XSD2004 8 message", one per diagnostic.
    static std::vector<std::string> validate(const std::string& text) {
        const auto validator = velmor::instance::DocumentValidator::new_(*schemas_);
        velmor::instance::DiscardSink sink;
        std::vector<std::string> out;
        for (const auto& d : validator.run(text, "invoice.xml", sink).diagnostics.items) {
            out.push_back(std::string(velmor::diagnostics::code_text(d.code)) + " " +
                          std::to_string(d.spans[0].line) + " " + d.message);
        }
        return out;
    }

    // The example with the first `from` replaced by `to`.
    static std::string edited(const std::string& from, const std::string& to) {
        std::string text = *example_;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }

    static inline std::shared_ptr<const velmor::model::Schemas>* schemas_ = nullptr;
    static inline std::string* example_ = nullptr;
};

TEST_F(UblInvoice, ExampleAndGeneratedInvoicesAreValid) {
    EXPECT_EQ(validate(*example_), std::vector<std::string>{});
    // Its lines repeated to about a megabyte, each with an ID of its own.
    const std::string open = "<cac:InvoiceLine>";
    const std::size_t first = example_->find(open);
    const std::size_t last = example_->rfind("</cac:InvoiceLine>") + std::string("</cac:InvoiceLine>").size();
    const std::string lines = example_->substr(first, last - first);
    std::string large = example_->substr(0, last);
    for (int copy = 0; large.size() < 1'000'000; ++copy) {
        std::string renumbered = lines;
        for (std::size_t at = renumbered.find(open); at != std::string::npos; at = renumbered.find(open, at + 1)) {
            const std::size_t id = renumbered.find("<cbc:ID>", at) + 8;
            renumbered.insert(id, "c" + std::to_string(copy) + "-");
        }
        large += renumbered;
    }
    large += example_->substr(last);
    EXPECT_EQ(validate(large), std::vector<std::string>{});
}

TEST_F(UblInvoice, BrokenCopies) {
    // A required child left out.
    EXPECT_EQ(validate(edited("<cbc:Name>Salescompany ltd.</cbc:Name>", "")),
              std::vector<std::string>{"XSD2003 51 `" + kCac + "PartyName` ended before its content model was satisfied"});
    // A date that is no date.
    EXPECT_EQ(validate(edited("2009-12-15", "2009-13-15")),
              std::vector<std::string>{"XSD2004 8 `" + kCbc + "IssueDate`: `2009-13-15` is not a valid xs:date: "
                                       "13 is not a month"});
    // An element the vocabulary does not know: reported once, and its parent is satisfied.
    EXPECT_EQ(validate(edited("<cbc:EndDate>2009-11-30</cbc:EndDate>", "<cbc:Bogus>2009-11-30</cbc:Bogus>")),
              (std::vector<std::string>{
                  "XSD2002 17 `" + kCbc + "Bogus` is not permitted in `" + kCac + "InvoicePeriod`",
              }));
    // A known element out of its place: reported once; the siblings after it are in theirs.
    EXPECT_EQ(validate(edited("<cbc:UBLVersionID>2.1</cbc:UBLVersionID>\n\t<cbc:ID>TOSL108</cbc:ID>",
                              "<cbc:ID>TOSL108</cbc:ID>\n\t<cbc:UBLVersionID>2.1</cbc:UBLVersionID>")),
              std::vector<std::string>{"XSD2002 7 `" + kCbc + "UBLVersionID` is not permitted in "
                                       "`{urn:oasis:names:specification:ubl:schema:xsd:Invoice-2}Invoice` at this position"});
}

}  // namespace
