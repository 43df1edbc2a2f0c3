// The UBL 2.4 Invoice vocabulary of the repository's examples compiles
// without an error: through its root, and every document of it taken as a root of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ubl_examples.hpp"
#include "velmor.hpp"

namespace {

std::filesystem::path corpus() { return velmor::testing::ubl_examples() / "xsd"; }

velmor::Compilation build(const std::vector<std::string>& roots) {
    velmor::SchemaSetBuilder builder;
    for (const std::string& root : roots) builder.sources.push_back(velmor::Source{velmor::Source::Uri{root}});
    return std::move(builder).compile();
}

}  // namespace

TEST(CompileCorpus, UblInvoiceAndEachOfItsDocumentsCompileWithoutErrors) {
    const std::filesystem::path root = corpus();

    const velmor::Compilation invoice = build({(root / "maindoc" / "UBL-Invoice-2.4.xsd").string()});
    EXPECT_EQ(invoice.diagnostics.error_count(), 0u) << invoice.diagnostics.render();
    EXPECT_EQ(invoice.schemas.documents.size(), 16u);
    EXPECT_EQ(invoice.schemas.check(), std::nullopt);

    const std::string core = (root / "common" / "UBL-xmldsig-core-schema-2.4.xsd").string();
    std::size_t documents = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".xsd") continue;
        ++documents;
        // This one imports the signature namespace without a location, so its references into
        // it resolve only beside the document that defines it.
        std::vector<std::string> roots{entry.path().string()};
        if (entry.path().filename() == "UBL-xmldsig11-schema-2.4.xsd") roots.insert(roots.begin(), core);
        const velmor::Compilation c = build(roots);
        EXPECT_EQ(c.diagnostics.error_count(), 0u) << entry.path() << "\n" << c.diagnostics.render();
        EXPECT_EQ(c.schemas.check(), std::nullopt) << entry.path();
    }
    EXPECT_EQ(documents, 16u);
}
