// What one build may hold: documents read by location under a size cap, files met again taken
// without reading them, trees kept only while they can be read again, and one budget for the
// whole build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "load/loader.hpp"
#include "load/parse_memo.hpp"
#include "map_resolver.hpp"
#include "velmor.hpp"

namespace fs = std::filesystem;
using velmor::Compilation;
using velmor::SchemaSetBuilder;
using velmor::diagnostics::DiagCode;
using velmor::load::Expected;
using velmor::load::FileResolver;
using velmor::load::Loader;
using velmor::load::LoadSettings;
using velmor::load::ParsedTree;
using velmor::load::ParseMemo;
using velmor::testing::MapResolver;

namespace {

std::string schema(const std::string& attributes, const std::string& body) {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' " + attributes + ">" + body + "</xs:schema>";
}

// The file resolver, counting what the loader asks of it.
class CountingResolver final : public velmor::load::Resolver {
public:
    FileResolver files;
    int resolved = 0;
    int identified = 0;

    velmor::load::Resolution resolve(std::string_view location, std::optional<std::string_view> base) override {
        ++resolved;
        return files.resolve(location, base);
    }
    std::optional<velmor::load::Identified> identify(std::string_view location,
                                                     std::optional<std::string_view> base) override {
        ++identified;
        return files.identify(location, base);
    }
};

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "velmor-limits-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root_ = fs::canonical(pattern);
    }
    ~ScratchDirectory() { fs::remove_all(root_); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(root_ / name, std::ios::binary) << text;
        return (root_ / name).string();
    }

private:
    fs::path root_;
};

}  // namespace

// A document that includes itself: every repeat is a look at the file, never a read of it; the
// first document is read without a look, as no file is known yet.
TEST(BuildLimits, FilesMetAgainAreNotReadAgain) {
    ScratchDirectory dir;
    std::string body;
    for (int i = 0; i < 1000; ++i) body += "<xs:include schemaLocation='self.xsd'/>";
    const std::string path = dir.write("self.xsd", schema("", body + "<xs:element name='e'/>"));
    CountingResolver resolver;
    Loader loader(resolver, false);
    loader.load_uri(path, std::nullopt);
    EXPECT_TRUE(loader.draft().diagnostics.items.empty()) << loader.draft().diagnostics.render();
    EXPECT_EQ(loader.draft().documents.size(), 1u);
    EXPECT_EQ(resolver.identified, 1000);
    EXPECT_EQ(resolver.resolved, 1);
}

// Whatever resolver answers, a document past the build's cap is refused as unresolved.
TEST(BuildLimits, DocumentCapHoldsForEveryResolver) {
    MapResolver resolver;
    resolver.add("big.xsd", "big-uri", schema("", std::string(200, ' ')));
    resolver.add("main.xsd", "main-uri", schema("", "<xs:include schemaLocation='big.xsd'/>"));
    Loader loader(resolver, LoadSettings{.max_document_bytes = 150});
    loader.load_uri("main.xsd", std::nullopt);
    ASSERT_EQ(loader.draft().diagnostics.items.size(), 1u) << loader.draft().diagnostics.render();
    EXPECT_EQ(loader.draft().diagnostics.items[0].code, DiagCode::XSD1101);
    EXPECT_EQ(loader.draft().diagnostics.items[0].message, "big-uri: larger than the limit of 150 bytes per document");

    SchemaSetBuilder builder;
    builder.max_document_bytes = 10;
    builder.sources.push_back(velmor::Source{velmor::Source::Uri{std::string(VELMOR_TEST_DATA) + "/schemas/minimal.xsd"}});
    Compilation c = std::move(builder).compile();
    ASSERT_EQ(c.diagnostics.items.size(), 1u) << c.diagnostics.render();
    EXPECT_TRUE(c.diagnostics.items[0].message.ends_with(": larger than the limit of 10 bytes per document"))
        << c.diagnostics.items[0].message;
}

// One vocabulary without a namespace, included from many: each namespace reads it anew into
// components, and the build stops reading when what it holds would pass its budget.
TEST(BuildLimits, OneBudgetForTheWholeBuild) {
    std::string vocabulary;
    for (int k = 0; k < 100; ++k) vocabulary += "<xs:element name='e" + std::to_string(k) + "'/>";
    MapResolver resolver;
    resolver.add("v.xsd", "v.xsd", schema("", vocabulary));
    std::string root;
    const int namespaces = 10;
    for (int k = 0; k < namespaces; ++k) {
        const std::string n = std::to_string(k);
        resolver.add("n" + n, "n" + n, schema("targetNamespace='urn:" + n + "'", "<xs:include schemaLocation='v.xsd'/>"));
        root += "<xs:import namespace='urn:" + n + "' schemaLocation='n" + n + "'/>";
    }
    resolver.add("root", "root", schema("", root));

    Loader unlimited(resolver, false);
    unlimited.load_uri("root", std::nullopt);
    EXPECT_TRUE(unlimited.draft().diagnostics.items.empty());
    EXPECT_EQ(unlimited.draft().documents.size(), 1u + 2u * namespaces);

    Loader limited(resolver, LoadSettings{.max_build_bytes = 400'000});
    limited.load_uri("root", std::nullopt);
    const auto& items = limited.draft().diagnostics.items;
    ASSERT_FALSE(items.empty());
    for (const auto& d : items) {
        EXPECT_EQ(d.code, DiagCode::XSD1001);
        EXPECT_EQ(d.message,
                  "the build would hold more than its limit of 400000 bytes of parsed documents and components; "
                  "the document is not read");
        EXPECT_EQ(d.help, "a trusted schema set that needs more can raise `max_build_bytes`");
    }
    // Some namespaces read the vocabulary, the others were refused it or their own document.
    EXPECT_LT(limited.draft().documents.size(), 1u + 2u * namespaces);
    std::size_t chameleons = 0;
    for (const auto& document : limited.draft().documents) chameleons += document.chameleon ? 1 : 0;
    EXPECT_GE(chameleons, 2u);
    EXPECT_LT(chameleons, static_cast<std::size_t>(namespaces));
}

// The memo keeps a tree only for a kept entry whose document can be read again, within the
// tree budget.
TEST(BuildLimits, MemoKeepsOnlyReusableTreesWithinBudget) {
    ParseMemo memo;
    const auto tree = [](std::size_t bytes) {
        return std::make_shared<const ParsedTree>(ParsedTree{velmor::xmltree::ParseError{"x"}, bytes});
    };
    struct Case {
        bool reusable;
        std::size_t bytes;
        bool kept;
    };
    const Case cases[] = {
        {false, 10, false},
        {true, 10, true},
        {true, velmor::load::kParseMemoTreeBudget, false},  // the budget is spent in part already
        {true, 20, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        auto entry = memo.get("u" + std::to_string(k++), "input", true);
        memo.keep_tree(*entry, tree(c.bytes), c.reusable);
        EXPECT_EQ(entry->tree != nullptr, c.kept) << k;
    }
    EXPECT_EQ(memo.retained_bytes(), 4 * std::string("input").size() + 30);

    // An entry the memo does not keep holds no tree either.
    const std::string big(velmor::load::kParseMemoBudget, 'x');
    auto once = memo.get("big", big, true);
    memo.keep_tree(*once, tree(10), true);
    EXPECT_EQ(once->tree, nullptr);
}

// A document in UTF-16 without a byte-order mark is UTF-8 to the detection, and so to the
// parser: its NUL bytes are an error, never a silent switch to UTF-16. The detection refuses it
// before the parser sees it, at the first NUL byte.
TEST(BuildLimits, DetectionDecidesTheEncodingTheParserReads) {
    std::string utf16le;
    for (char c : schema("", "")) {
        utf16le += c;
        utf16le += '\0';
    }
    const std::string utf16be = '\0' + utf16le.substr(0, utf16le.size() - 1);
    struct Case {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {utf16le, "bytes are not valid UTF-8 at line 1, column 2"},
        {utf16be, "bytes are not valid UTF-8 at line 1, column 1"},
    };
    for (const Case& c : cases) {
        Compilation compiled = SchemaSetBuilder{}.bytes(c.bytes, "u.xsd").compile();
        ASSERT_EQ(compiled.diagnostics.items.size(), 1u) << compiled.diagnostics.render();
        EXPECT_EQ(compiled.diagnostics.items[0].code, DiagCode::XSD1007);
        EXPECT_EQ(compiled.diagnostics.items[0].message, c.message);
        EXPECT_TRUE(compiled.schemas.documents.empty());
    }
}
