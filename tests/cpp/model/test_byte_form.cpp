#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/byte_form.hpp"
#include "model/model.hpp"
#include "model_fixture.hpp"

namespace {

using namespace velmor;
using namespace velmor::model;
using Kind = ReadError::Kind;

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

std::string unhex(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

template <class T>
std::string bytes_of(const T& value) {
    std::string out;
    byte_form::write(out, value);
    return out;
}

std::string zeros(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? " 00" : "00";
    return out;
}

}  // namespace

TEST(ByteForm, GoldenBytes) {
    Particle particle{1, MaxOccurs::unbounded(), Term{Term::Element{ElementId(3)}}, {}};
    content::Automaton automaton;
    automaton.positions = {content::Position{
        ParticleId(2), content::Label{content::Label::Element{ElementId(9)}}, {ElementId(9)}}};
    automaton.initial = {0};
    automaton.follow = {{}};
    automaton.finals = {0};
    identity::Path path{true, {identity::Step{identity::Step::Name{names::QName{std::nullopt, 5}}}},
                        std::optional<names::QName>{}};
    TypeDefinition::Complex empty_type;
    empty_type.name = names::QName{std::nullopt, 1};
    empty_type.base = TypeId(0);
    datatypes::FacetSet min_scale;
    min_scale.min_scale = -2;
    datatypes::FacetSet long_length;
    long_length.length = 1ull << 40;

    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"qname without namespace", bytes_of(names::QName{std::nullopt, 5}), "00 05"},
        {"qname with namespace", bytes_of(names::QName{names::Namespace{1}, 300}), "01 01 AC 02"},
        {"span", bytes_of(diagnostics::Span{"a.xsd", 3, std::nullopt}), "05 61 2E 78 73 64 03 00"},
        {"labelled span", bytes_of(diagnostics::Span{"", 0, "x"}), "00 00 01 01 78"},
        {"unresolved id", bytes_of(TypeId::unresolved()), "FF FF FF FF 0F"},
        {"empty list", bytes_of(std::vector<std::uint32_t>{}), "00"},
        {"empty map", bytes_of(SymbolTables{}), zeros(7)},
        {"attribute use", bytes_of(AttributeUse{AttributeId(7), AttributeUseKind::Required, {}}),
         "07 01 00"},
        {"particle", bytes_of(particle), "01 01 00 03 00 00 00"},
        {"restriction only", bytes_of(DerivationSet::parse("restriction")), "00 01 00 00 00"},
        {"#all", bytes_of(DerivationSet::parse("#all")), "01 01 01 01 01"},
        {"empty content type", bytes_of(ContentType{ContentType::Empty{}}), "00"},
        {"mixed content type", bytes_of(ContentType{ContentType::Mixed{ParticleId(4)}}), "03 04"},
        {"fixed value", bytes_of(ValueConstraint{ValueConstraint::Fixed{"x"}}), "01 01 78"},
        {"any lax wildcard", bytes_of(fixture::any_wildcard(ProcessContents::Lax)),
         "00 01 00 00 00"},
        {"not constraint",
         bytes_of(NamespaceConstraint{NamespaceConstraint::Not{{std::nullopt, names::Namespace{4}}}}),
         "01 02 00 01 04"},
        {"absent content", bytes_of(std::optional<content::Content>{}), "00"},
        {"empty content", bytes_of(std::optional<content::Content>{content::Content{}}),
         "01 00 00 00 00"},
        {"automaton", bytes_of(content::ContentModel{automaton}),
         "01 01 02 00 09 01 09 01 00 00 02 00 00 01 00 00 00 00 00 00"},
        {"descendant path with @*", bytes_of(path), "01 01 00 01 00 05 01 00"},
        {"path without attribute", bytes_of(identity::Path{}), "00 00 00"},
        {"any name step", bytes_of(identity::Step{identity::Step::Name{}}), "00 00"},
        {"namespace step", bytes_of(identity::Step{identity::Step::Namespace{names::Namespace{3}}}),
         "01 01 03"},
        {"empty facet set", bytes_of(datatypes::FacetSet{}), zeros(17)},
        {"min_scale -2", bytes_of(min_scale), zeros(14) + " 01 03 00 00"},
        {"length 2^40", bytes_of(long_length), "01 80 80 80 80 80 20 " + zeros(16)},
        {"zigzag 0", bytes_of(std::int32_t{0}), "00"},
        {"zigzag -1", bytes_of(std::int32_t{-1}), "01"},
        {"zigzag 1", bytes_of(std::int32_t{1}), "02"},
        {"zigzag -2", bytes_of(std::int32_t{-2}), "03"},
        {"zigzag 2", bytes_of(std::int32_t{2}), "04"},
        {"zigzag min", bytes_of(std::int32_t{INT32_MIN}), "FF FF FF FF 0F"},
        {"zigzag max", bytes_of(std::int32_t{INT32_MAX}), "FE FF FF FF 0F"},
        {"u64 max", bytes_of(std::uint64_t{UINT64_MAX}), "FF FF FF FF FF FF FF FF FF 01"},
        {"version", bytes_of(load::Version::Xsd11), "01"},
        {"builtin", bytes_of(datatypes::Builtin::PrecisionDecimal), "32"},
        {"complex type with empty content",
         bytes_of(TypeDefinition{empty_type}),
         "01 01 00 01 00 01 " + zeros(20)},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(c.bytes), c.expected) << c.what;
}

TEST(ByteForm, ReaderFailures) {
    struct Case {
        const char* what;
        std::optional<ReadError> (*read)(std::string_view);
        const char* bytes;
        std::optional<Kind> expected;  // none: reads fine
    };
    const auto reader = []<class T>(T*) {
        return +[](std::string_view bytes) {
            T value{};
            return byte_form::read(bytes, value);
        };
    };
    const auto u32 = reader((std::uint32_t*)nullptr);
    const auto u64 = reader((std::uint64_t*)nullptr);
    const auto text = reader((std::string*)nullptr);
    const auto optional_text = reader((std::optional<std::string>*)nullptr);
    const auto boolean = reader((bool*)nullptr);
    const auto version = reader((load::Version*)nullptr);
    const auto builtin = reader((datatypes::Builtin*)nullptr);
    const auto ids = reader((std::vector<std::uint32_t>*)nullptr);
    const auto qname = reader((names::QName*)nullptr);
    const auto term = reader((Term*)nullptr);
    const auto content_type = reader((ContentType*)nullptr);
    const auto type = reader((TypeDefinition*)nullptr);
    const auto document = reader((SourceDocument*)nullptr);
    const auto label = reader((content::Label*)nullptr);
    const auto model = reader((content::ContentModel*)nullptr);
    const std::vector<Case> cases = {
        {"empty input", qname, "", Kind::EndOfInput},
        {"qname cut after the marker", qname, "01", Kind::EndOfInput},
        {"integer cut mid-way", u32, "80", Kind::EndOfInput},
        {"largest 32-bit", u32, "FF FF FF FF 0F", std::nullopt},
        {"fifth byte 10", u32, "80 80 80 80 10", Kind::OverlongInteger},
        {"fifth byte continues", u32, "FF FF FF FF 8F", Kind::OverlongInteger},
        {"redundant continuation", u32, "80 00", std::nullopt},
        {"tenth byte 01", u64, "FF FF FF FF FF FF FF FF FF 01", std::nullopt},
        {"tenth byte 02", u64, "FF FF FF FF FF FF FF FF FF 02", Kind::OverlongInteger},
        {"version 2", version, "02", Kind::BadVariant},
        {"version by two-byte index", version, "81 00", std::nullopt},
        {"builtin 51", builtin, "33", Kind::BadVariant},
        {"builtin 50", builtin, "32", std::nullopt},
        {"marker 2", optional_text, "02", Kind::BadMarker},
        {"marker is one byte", optional_text, "81 00", Kind::BadMarker},
        {"bool 2", boolean, "02", Kind::BadBool},
        {"text longer than the input", text, "05 FF FF", Kind::EndOfInput},
        {"text not utf-8", text, "02 C3 28", Kind::BadText},
        {"overlong utf-8", text, "02 C0 80", Kind::BadText},
        {"surrogate in utf-8", text, "03 ED A0 80", Kind::BadText},
        {"above U+10FFFF", text, "04 F4 90 80 80", Kind::BadText},
        {"utf-8 cut short", text, "01 C3", Kind::BadText},
        {"four-byte utf-8", text, "04 F0 9F 98 80", std::nullopt},
        {"forged list count", ids, "80 D0 AC F3 0E 01 02 03", Kind::EndOfInput},
        {"term 4", term, "04", Kind::BadVariant},
        {"content type 4", content_type, "04", Kind::BadVariant},
        {"type definition 2", type, "02", Kind::BadVariant},
        {"chameleon 2", document, "00 00 02 00", Kind::BadBool},
        {"label 2", label, "02", Kind::BadVariant},
        {"nullable 2", model, "01 00 00 00 00 00 02 00", Kind::BadBool},
    };
    for (const Case& c : cases) {
        const std::optional<ReadError> error = c.read(unhex(c.bytes));
        if (!c.expected) {
            EXPECT_EQ(error, std::nullopt) << c.what;
            continue;
        }
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->kind, *c.expected) << c.what;
    }
}

TEST(ByteForm, FailureTexts) {
    struct Case {
        const char* bytes;
        const char* message;
    };
    const Case cases[] = {
        {"", "Hit the end of buffer, expected more data"},
        {"01 80 80 80 80 80 80 80 80 80 02", "Found a variable-length integer that did not terminate"},
        {"01 02 C3 28", "Tried to parse invalid utf-8"},
        {"02", "Found an Option discriminant that wasn't 0 or 1"},
        {"01 05 61", "Hit the end of buffer, expected more data"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> value;
        EXPECT_EQ(byte_form::read(unhex(c.bytes), value)->message, c.message) << c.bytes;
    }
    bool flag;
    EXPECT_EQ(byte_form::read(unhex("07"), flag)->message, "Found a bool that wasn't 0 or 1");
    load::Version version;
    EXPECT_EQ(byte_form::read(unhex("05"), version)->message, "Deserialization failed");
}

TEST(ByteForm, RoundTripValuesAndDuplicates) {
    std::size_t consumed = 0;
    TypeId id;
    EXPECT_EQ(byte_form::read(unhex("FF FF FF FF 0F 99"), id, &consumed), std::nullopt);
    EXPECT_EQ(id, TypeId::unresolved());
    EXPECT_EQ(consumed, 5u);  // bytes after the value are left alone

    // A name listed twice is one member; a key listed twice keeps its later value.
    content::Content content;
    ASSERT_EQ(byte_form::read(unhex("00 02 00 05 00 05 02 00 05 01 00 05 02 00"), content),
              std::nullopt);
    EXPECT_EQ(content.named_elements.size(), 1u);
    ASSERT_EQ(content.sibling_declarations.size(), 1u);
    EXPECT_EQ(content.sibling_declarations.at(names::QName{std::nullopt, 5}), ElementId(2));

    // An interner list holding one text twice finds it at the later id; both stay.
    names::Interner interner;
    ASSERT_EQ(byte_form::read(unhex("03 01 61 01 62 01 61"), interner), std::nullopt);
    EXPECT_EQ(interner.size(), 3u);
    EXPECT_EQ(interner.lookup("a"), 2u);
    EXPECT_EQ(interner.lookup("b"), 1u);
    EXPECT_EQ(interner.text(0), "a");
}

TEST(ByteForm, WholeSetRoundTrip) {
    const Schemas original = fixture::rich_set();
    ASSERT_EQ(original.check(), std::nullopt);
    std::string bytes;
    original.serialize(bytes);
    auto result = Schemas::deserialize(bytes + "trailing bytes are ignored");
    ASSERT_TRUE(std::holds_alternative<Schemas>(result)) << std::get<ReadError>(result).message;
    const Schemas& copy = std::get<Schemas>(result);
    EXPECT_TRUE(copy == original);
    EXPECT_EQ(copy.interner.lookup("urn:t"), original.interner.lookup("urn:t"));
    std::string again;
    copy.serialize(again);
    EXPECT_EQ(again, bytes);
}

namespace {

// The table of documents that starts a whole set's body: the documents' folder, the count,
// then each text marked by whether it lies in the folder and written without it if so.
struct Entry {
    bool inside;
    std::string text;
};

std::string document_table(const std::string& folder, const std::vector<Entry>& entries) {
    std::string out;
    byte_form::write(out, folder);
    byte_form::write(out, static_cast<std::uint64_t>(entries.size()));
    for (const Entry& entry : entries) {
        byte_form::write(out, entry.inside);
        byte_form::write(out, entry.text);
    }
    return out;
}

// The fixture's table: its documents share no folder, so every text is inside the empty one.
std::string rich_table() {
    return document_table("", {{true, "http://www.w3.org/2001/XMLSchema"},
                               {true, "t.xsd"},
                               {true, "xsi"},
                               {true, "inc.xsd"},
                               {true, "none.xsd"}});
}

std::size_t occurrences(std::string_view haystack, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Renames every span and document record whose document `rename` maps to another text.
template <class Rename>
void rename_documents(Schemas& s, const Rename& rename) {
    const auto span = [&](diagnostics::Span& x) {
        if (auto text = rename(x.uri.str())) x.uri = *text;
    };
    for (TypeDefinition& type : s.types.items()) {
        std::visit([&](auto& t) { span(t.span); }, type.value);
    }
    for (auto& x : s.elements.items()) span(x.span);
    for (auto& x : s.attributes.items()) span(x.span);
    for (auto& x : s.particles.items()) span(x.span);
    for (auto& x : s.model_groups.items()) span(x.span);
    for (auto& x : s.attribute_groups.items()) span(x.span);
    for (auto& x : s.identity_constraints.items()) span(x.span);
    for (auto& x : s.notations.items()) span(x.span);
    for (SourceDocument& document : s.documents) {
        if (auto text = rename(document.uri)) document.uri = *text;
    }
}

// The fixture with its three documents moved into `folder`.
Schemas rich_set_in(const std::string& folder) {
    Schemas s = fixture::rich_set();
    rename_documents(s, [&](const std::string& uri) -> std::optional<std::string> {
        if (uri == "t.xsd" || uri == "inc.xsd" || uri == "none.xsd") return folder + uri;
        return std::nullopt;
    });
    return s;
}

std::string serialized(const Schemas& s) {
    std::string bytes;
    s.serialize(bytes);
    return bytes;
}

}  // namespace

// Each document text is written once, in the order the records first name it, and spans and
// document records name it by its index; a record written alone still spells it out.
TEST(ByteForm, DocumentsAreWrittenOnceAndNamedByIndex) {
    const Schemas original = fixture::rich_set();
    const std::string bytes = serialized(original);
    const std::string table = rich_table();
    EXPECT_EQ(hex(bytes.substr(0, table.size())), hex(table));
    for (const char* text : {"t.xsd", "inc.xsd", "none.xsd"}) {
        EXPECT_EQ(occurrences(bytes, text), 1u) << text;
    }
    // The last record of the fixture's documents: index 4, no namespace, not a chameleon, no
    // version, then the set's version.
    EXPECT_EQ(hex(bytes.substr(bytes.size() - 5)), "04 00 00 00 01");
    EXPECT_EQ(hex(bytes_of(SourceDocument{"none.xsd", std::nullopt, false, std::nullopt})),
              "08 6E 6F 6E 65 2E 78 73 64 00 00 00");

    auto result = Schemas::deserialize(bytes);
    ASSERT_TRUE(std::holds_alternative<Schemas>(result)) << std::get<ReadError>(result).message;
    const Schemas& copy = std::get<Schemas>(result);
    EXPECT_TRUE(copy == original);
    EXPECT_EQ(copy.particles[ParticleId(0)].span.render(), "http://www.w3.org/2001/XMLSchema");
    EXPECT_EQ(copy.documents[2].uri, "none.xsd");
}

// The table starts with the longest common prefix of the documents' URIs that ends at a '/';
// texts inside it are written without it, the others whole, and every text reads back whole.
TEST(ByteForm, TheDocumentsFolderIsWrittenOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> documents;  // the URIs of the set's document records
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"one document: its folder", {"file:///w/x/d.xsd"}, "file:///w/x/"},
        {"a folder and its subfolder", {"/w/x/a.xsd", "/w/x/sub/b.xsd", "/w/y/c.xsd"}, "/w/"},
        {"a common start that is no folder", {"/ab/a.xsd", "/ac/b.xsd"}, "/"},
        {"two schemes", {"file:///w/a.xsd", "http://example.org/w/a.xsd"}, ""},
        {"a name without a folder", {"/w/a.xsd", "b.xsd"}, ""},
        {"no documents", {}, ""},
    };
    for (const Case& c : cases) {
        Schemas s = fixture::rich_set();
        s.documents.clear();
        for (const std::string& uri : c.documents) {
            s.documents.push_back(SourceDocument{uri, std::nullopt, false, std::nullopt});
        }
        const std::string bytes = serialized(s);
        EXPECT_EQ(hex(bytes.substr(0, c.folder.size() + 1)), hex(bytes_of(c.folder))) << c.what;
        for (const std::string& uri : c.documents) {
            EXPECT_EQ(occurrences(bytes, uri.substr(c.folder.size())), 1u) << c.what << ": " << uri;
        }
        auto result = Schemas::deserialize(bytes);
        ASSERT_TRUE(std::holds_alternative<Schemas>(result)) << c.what << ": " << std::get<ReadError>(result).message;
        EXPECT_TRUE(std::get<Schemas>(result) == s) << c.what;
        EXPECT_EQ(serialized(std::get<Schemas>(result)), bytes) << c.what;
    }

    // The fixture moved into a folder: its documents' texts lose the folder, the built-in
    // namespaces' texts are written whole.
    const std::string folder = "file:///w/x/";
    const std::string bytes = serialized(rich_set_in(folder));
    const std::string table = document_table(folder, {{false, "http://www.w3.org/2001/XMLSchema"},
                                                      {true, "t.xsd"},
                                                      {false, "xsi"},
                                                      {true, "inc.xsd"},
                                                      {true, "none.xsd"}});
    EXPECT_EQ(hex(bytes.substr(0, table.size())), hex(table));
    EXPECT_EQ(bytes.substr(table.size()), serialized(fixture::rich_set()).substr(rich_table().size()));
}

// Lengthening a document's text lengthens the set by that much once, whatever the number of
// places in the document; moving every document into a longer folder lengthens it by the
// folder's extra length once, whatever the number of documents.
TEST(ByteForm, SizeGrowsWithADocumentTextOnce) {
    const auto with_text = [](const std::string& text) {
        Schemas s = fixture::rich_set();
        rename_documents(s, [&](const std::string& uri) -> std::optional<std::string> {
            if (uri == "t.xsd") return text;
            return std::nullopt;
        });
        return serialized(s);
    };
    const std::string longer = "file:///a/folder/of/some/depth/t.xsd";
    const std::string short_form = with_text("t.xsd");
    const std::string long_form = with_text(longer);
    EXPECT_EQ(long_form.size() - short_form.size(), longer.size() - 5);
    EXPECT_EQ(occurrences(long_form, longer), 1u);

    const std::string near = "file:///w/";
    const std::string far = "file:///w/" + std::string(300, 'x') + "/";
    const std::string near_form = serialized(rich_set_in(near));
    const std::string far_form = serialized(rich_set_in(far));
    // One byte more for the folder's length, which no longer fits in seven bits.
    EXPECT_EQ(far_form.size() - near_form.size(), far.size() - near.size() + 1);
    EXPECT_EQ(occurrences(far_form, far), 1u);
    auto result = Schemas::deserialize(far_form);
    ASSERT_TRUE(std::holds_alternative<Schemas>(result)) << std::get<ReadError>(result).message;
    EXPECT_EQ(std::get<Schemas>(result).documents[0].uri, far + "t.xsd");
}

// The table's texts and every index into it are checked: an index past the table is refused as
// a variant past its enumeration is, whether a span or a document record holds it; so is a
// table whose texts, rebuilt with the folder, come to far more than the bytes read.
TEST(ByteForm, DocumentTablesOutOfShapeAreRefused) {
    const std::string table = rich_table();
    const std::string records = serialized(fixture::rich_set()).substr(table.size());
    const std::string folder(4096, 'f');
    // The fixture's five texts, then `extra` empty texts in or out of a 4 KiB folder.
    const auto padded = [&](std::size_t extra, bool inside) {
        std::vector<Entry> entries = {{false, "http://www.w3.org/2001/XMLSchema"},
                                      {false, "t.xsd"},
                                      {false, "xsi"},
                                      {false, "inc.xsd"},
                                      {false, "none.xsd"}};
        entries.resize(entries.size() + extra, Entry{inside, ""});
        return document_table(folder, entries) + records;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> message;  // none: reads fine
    };
    const std::vector<Case> cases = {
        {"the table as written", table + records, std::nullopt},
        {"an empty table", document_table("", {}) + records, "Deserialization failed"},
        {"the last document missing",
         document_table("", {{true, "http://www.w3.org/2001/XMLSchema"},
                             {true, "t.xsd"},
                             {true, "xsi"},
                             {true, "inc.xsd"}}) +
             records,
         "Deserialization failed"},
        {"a text past the end", unhex("00 01 01 05 61"), "Hit the end of buffer, expected more data"},
        {"a folder past the end", unhex("05 61"), "Hit the end of buffer, expected more data"},
        {"a text not utf-8", unhex("00 01 01 02 C3 28") + records, "Tried to parse invalid utf-8"},
        {"a folder not utf-8", unhex("02 C3 28 00") + records, "Tried to parse invalid utf-8"},
        {"a mark neither in nor out", unhex("00 01 02 00") + records,
         "Found a bool that wasn't 0 or 1"},
        {"a document record indexing past the table",
         table + records.substr(0, records.size() - 5) + unhex("05 00 00 00 01"),
         "Deserialization failed"},
        // 20,000 copies of the folder are 80 MiB, from bytes that come to 40 KiB.
        {"twenty thousand texts inside a long folder", padded(20000, true), "Deserialization failed"},
        {"as many texts outside it", padded(20000, false), std::nullopt},
        {"a hundred texts inside it", padded(100, true), std::nullopt},
    };
    for (const Case& c : cases) {
        auto result = Schemas::deserialize(c.bytes);
        if (!c.message) {
            EXPECT_TRUE(std::holds_alternative<Schemas>(result)) << c.what << ": " << std::get<ReadError>(result).message;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << c.what;
        EXPECT_EQ(std::get<ReadError>(result).message, *c.message) << c.what;
    }
}

namespace {

// The automaton of the fixture's type 54.
content::Automaton& first_automaton(Schemas& s) {
    return std::get<content::Automaton>(s.content.at(54)->model.value);
}

// Edits the follow lists as plain lists, which keep whatever they are given.
template <class Edit>
void edit_follow(content::Automaton& a, const Edit& edit) {
    std::vector<std::vector<std::uint32_t>> lists = a.follow.expanded();
    edit(lists);
    a.follow = content::FollowLists::of(lists);
}

}  // namespace

TEST(ByteForm, InconsistentBodiesAreRefused) {
    struct Case {
        const char* what;
        void (*mutate)(Schemas&);
        const char* message;  // the whole read error text
    };
    const std::vector<Case> cases = {
        {"element type", [](Schemas& s) { s.elements[ElementId(0)].type = TypeId(9999); },
         "element 0: type 9999 does not exist"},
        {"unresolved element type",
         [](Schemas& s) { s.elements[ElementId(0)].type = TypeId::unresolved(); },
         "element 0: type 4294967295 does not exist"},
        {"name outside the interner",
         [](Schemas& s) { s.elements[ElementId(1)].name.local = 99999; },
         "element 1: name 99999 is not interned"},
        {"namespace of a wildcard",
         [](Schemas& s) {
             s.attribute_groups[AttrGroupId(0)].wildcard->namespaces = {
                 NamespaceConstraint::Only{{names::Namespace{123456}}}};
         },
         "attribute group 0: name 123456 is not interned"},
        {"element-only content with a particle past the table",
         [](Schemas& s) {
             s.types[s.symbols.types.at(*s.qname("urn:t", "rich"))].complex().content_type = {
                 ContentType::ElementOnly{ParticleId(999999)}};
         },
         "type 54: particle 999999 does not exist"},
        {"group reference",
         [](Schemas& s) { s.particles[ParticleId(5)].term = {Term::GroupRef{GroupId(50)}}; },
         "particle 5: model group 50 does not exist"},
        {"inline group holding its own particle",
         [](Schemas& s) {
             std::get<Term::Group>(s.particles[ParticleId(6)].term.value)
                 .group.particles.push_back(ParticleId(6));
         },
         "particle 6: child particle 6 does not come before it"},
        {"annotation", [](Schemas& s) { s.notations[NotationId(0)].annotation = AnnotationId(3); },
         "notation 0: annotation 3 does not exist"},
        {"symbol table entry",
         [](Schemas& s) { s.symbols.notations.begin().value() = NotationId(2); },
         "the symbol tables: notation 2 does not exist"},
        {"substitution group member",
         [](Schemas& s) { s.substitution_groups.begin().value().push_back(ElementId(77)); },
         "the substitution groups: element 77 does not exist"},
        {"document namespace",
         [](Schemas& s) { s.documents[1].target_namespace = names::Namespace{1000}; },
         "document 1: name 1000 is not interned"},
        {"identity path name",
         [](Schemas& s) {
             s.identity_constraints[IdcId(0)].fields[0][0].attribute = names::QName{std::nullopt, 4000};
         },
         "identity constraint 0: name 4000 is not interned"},
        {"interner without the empty text",
         [](Schemas& s) {
             std::vector<std::string> strings(s.interner.strings().begin(), s.interner.strings().end());
             strings[0] = "x";
             s.interner = names::Interner::from_strings(std::move(strings));
         },
         "the interner: the first text is not the empty text"},
        {"content list too short", [](Schemas& s) { s.content.pop_back(); },
         "the content list: not one entry per type"},
        {"content of a simple type", [](Schemas& s) { s.content[1] = content::Content{}; },
         "the content of type 1: present for a simple type"},
        {"content of a complex type missing", [](Schemas& s) { s.content[0].reset(); },
         "the content of type 0: missing for a complex type"},
        {"initial position", [](Schemas& s) { first_automaton(s).initial.push_back(7); },
         "the content of type 54: position 7 does not exist"},
        {"follow position", [](Schemas& s) { edit_follow(first_automaton(s), [](auto& f) { f[2].push_back(3); }); },
         "the content of type 54: position 3 does not exist"},
        {"follow entry twice", [](Schemas& s) { edit_follow(first_automaton(s), [](auto& f) { f[1].push_back(f[1][0]); }); },
         "the content of type 54: position 1: a follow entry listed twice"},
        {"empty follow run", [](Schemas& s) { first_automaton(s).follow.runs[0].end = first_automaton(s).follow.runs[0].begin; },
         "the content of type 54: position 0: an empty follow run"},
        {"final position", [](Schemas& s) { first_automaton(s).finals = {4096}; },
         "the content of type 54: position 4096 does not exist"},
        {"follow lists", [](Schemas& s) { first_automaton(s).follow.starts.pop_back(); },
         "the content of type 54: not one follow list per position"},
        {"position cap",
         [](Schemas& s) {
             content::Automaton& a = first_automaton(s);
             a.positions.resize(content::kMaxPositions + content::kMaxOverflowPositions + 1, a.positions[1]);
             while (a.follow.size() < a.positions.size()) a.follow.push_back(std::vector<std::uint32_t>{});
         },
         "the content of type 54: more than 4160 positions"},
        {"label against its particle",
         [](Schemas& s) {
             first_automaton(s).positions[0].label = {content::Label::Wildcard{}};
         },
         "the content of type 54: a label does not match particle 2"},
        {"element label against its particle",
         [](Schemas& s) {
             first_automaton(s).positions[2].label = {content::Label::Element{ElementId(1)}};
         },
         "the content of type 54: a label does not match particle 4"},
        {"all member label",
         [](Schemas& s) {
             auto& all = std::get<content::ContentModel::All>(s.content[57]->model.value);
             all.members[1].label = {content::Label::Element{ElementId(1)}};
         },
         "the content of type 57: a label does not match particle 3"},
        {"position element",
         [](Schemas& s) { first_automaton(s).positions[2].elements.push_back(ElementId(5)); },
         "the content of type 54: element 5 does not exist"},
        {"built-in type away from its id",
         [](Schemas& s) { s.types[TypeId(5)].simple().builtin = datatypes::Builtin::Float; },
         "type 5: not the built-in type xs:decimal"},
        {"anyType simple",
         [](Schemas& s) { s.types[TypeId(0)] = s.types[TypeId(1)]; s.content[0].reset(); },
         "type 0: not the built-in type xs:anyType"},
        {"built-in table entry",
         [](Schemas& s) { s.builtins[datatypes::Builtin::Int] = TypeId(3); },
         "the table of built-in types: xs:int away from its fixed id"},
        {"built-in table incomplete",
         [](Schemas& s) { s.builtins.erase(datatypes::Builtin::Int); },
         "the table of built-in types: incomplete"},
    };
    const Schemas base = fixture::rich_set();
    for (const Case& c : cases) {
        Schemas s = base;
        c.mutate(s);
        std::string bytes;
        s.serialize(bytes);
        auto result = Schemas::deserialize(bytes);
        ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << c.what;
        EXPECT_EQ(std::get<ReadError>(result).kind, Kind::Inconsistent) << c.what;
        EXPECT_EQ(std::get<ReadError>(result).message, c.message) << c.what;
    }
}

namespace {

// The fixture with positions 0 and 1 of its automaton counted: 0 repeats, 0 leads to 1 within one
// occurrence, 1 repeats and is entered afresh; position 2 is not counted.
Schemas with_counters() {
    Schemas s = fixture::rich_set();
    content::Automaton& a = first_automaton(s);
    a.counters = {content::Counter{a.positions[0].particle, 2, MaxOccurs::bounded(100)}};
    a.counter_of = {0, 0, content::kNoCounter};
    a.counted_edges = {{0, 0, 1, content::kStepAgain},
                       {0, 1, 2, content::kStepWithin},
                       {1, 1, 2, content::kStepAgain | content::kStepRestart}};
    return s;
}

}  // namespace

TEST(ByteForm, CountersRoundTrip) {
    const Schemas original = with_counters();
    ASSERT_EQ(original.check(), std::nullopt);
    std::string bytes;
    original.serialize(bytes);
    auto result = Schemas::deserialize(bytes);
    ASSERT_TRUE(std::holds_alternative<Schemas>(result)) << std::get<ReadError>(result).message;
    EXPECT_TRUE(std::get<Schemas>(result) == original);
}

TEST(ByteForm, InconsistentCountersAreRefused) {
    struct Case {
        const char* what;
        void (*mutate)(content::Automaton&);
        const char* problem;  // after "the content of type 54: "
    };
    const std::vector<Case> cases = {
        {"counter list short", [](content::Automaton& a) { a.counter_of.pop_back(); },
         "not one counter entry per position"},
        {"counter list without counters", [](content::Automaton& a) { a.counters.clear(); },
         "not one counter entry per position"},
        {"edges without counters",
         [](content::Automaton& a) {
             a.counters.clear();
             a.counter_of.clear();
         },
         "counted edges without counters"},
        {"counter of a position", [](content::Automaton& a) { a.counter_of[2] = 1; },
         "position 2: counter 1 does not exist"},
        {"counter particle", [](content::Automaton& a) { a.counters[0].particle = ParticleId(9999); },
         "particle 9999 does not exist"},
        {"counter min", [](content::Automaton& a) { a.counters[0].min = 0; }, "counter 0 has a min of 0"},
        {"counter max", [](content::Automaton& a) { a.counters[0].max = MaxOccurs::bounded(0); },
         "counter 0 has a max of 0"},
        {"edge position", [](content::Automaton& a) { a.counted_edges.push_back({1, 7, 8, content::kStepWithin}); },
         "counted edge 3: a position does not exist"},
        {"edge without steps", [](content::Automaton& a) { a.counted_edges[1].steps = 0; },
         "counted edge 1: steps 0"},
        {"edge with an unknown step", [](content::Automaton& a) { a.counted_edges[1].steps = 8; },
         "counted edge 1: steps 8"},
        {"edge across counters",
         [](content::Automaton& a) {
             a.counted_edges[1].begin = 2;
             a.counted_edges[1].end = 3;
         },
         "counted edge 1: its positions do not share a counter"},
        {"edge run past its counter", [](content::Automaton& a) { a.counted_edges[1].end = 3; },
         "counted edge 1: its positions do not share a counter"},
        {"empty edge run", [](content::Automaton& a) { a.counted_edges[1].end = 1; },
         "counted edge 1: a position does not exist"},
        {"edges out of order",
         [](content::Automaton& a) { std::swap(a.counted_edges[0], a.counted_edges[1]); },
         "counted edge 1: out of order or repeated"},
        {"edge repeated",
         [](content::Automaton& a) { a.counted_edges.insert(a.counted_edges.begin(), a.counted_edges[0]); },
         "counted edge 1: out of order or repeated"},
        {"edge not followed", [](content::Automaton& a) { edit_follow(a, [](auto& f) { f[0] = {0}; }); },
         "position 0: its counted edges are not its follow entries within its counter"},
        {"follow entry without its edge",
         [](content::Automaton& a) { a.counted_edges.erase(a.counted_edges.begin() + 1); },
         "position 0: its counted edges are not its follow entries within its counter"},
    };
    const Schemas base = with_counters();
    for (const Case& c : cases) {
        Schemas s = base;
        c.mutate(first_automaton(s));
        std::string bytes;
        s.serialize(bytes);
        auto result = Schemas::deserialize(bytes);
        ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << c.what;
        EXPECT_EQ(std::get<ReadError>(result).kind, Kind::Inconsistent) << c.what;
        EXPECT_EQ(std::get<ReadError>(result).message, std::string("the content of type 54: ") + c.problem) << c.what;
    }
}

TEST(ByteForm, UnresolvedIdsWhereACompiledSetKeepsThem) {
    Schemas s = fixture::rich_set();
    s.types[TypeId(55)].complex().base = TypeId::unresolved();
    s.types[s.symbols.types.at(*s.qname("urn:t", "rich"))].complex().content_type = {
        ContentType::Simple{TypeId::unresolved()}};
    std::string bytes;
    s.serialize(bytes);
    auto result = Schemas::deserialize(bytes);
    ASSERT_TRUE(std::holds_alternative<Schemas>(result)) << std::get<ReadError>(result).message;
}

namespace {

// Uses a set the way consumers do, indexing arenas and the interner directly, so that the
// sanitizers see any read outside them.
std::size_t exercise(const Schemas& s) {
    std::size_t touched = 0;
    for (std::uint32_t t = 0; t < s.types.size(); ++t) {
        touched += s.base_chain(TypeId(t)).size();
        touched += s.derives_from(TypeId(t), TypeId(0));
        touched += s.derives_from_unblocked(TypeId(t), TypeId(0), DerivationSet{true, false});
        if (const auto& name = s.types[TypeId(t)].name()) touched += s.interner.display(*name).size();
    }
    for (std::uint32_t e = 0; e < s.elements.size(); ++e) {
        touched += s.permitted_substitutes(ElementId(e)).size();
        touched += s.interner.display(s.elements[ElementId(e)].name).size();
        touched += s.types[s.elements[ElementId(e)].type].is_complex();
    }
    for (const auto& [name, id] : s.symbols.elements) touched += s.elements[id].nillable;
    for (const auto& content : s.content) {
        if (!content) continue;
        if (const auto* a = std::get_if<content::Automaton>(&content->model.value)) {
            for (std::uint32_t p : a->initial) touched += s.particles[a->positions[p].particle].min_occurs;
            for (const auto& follow : a->follow) {
                for (std::uint32_t p : follow) touched += a->positions[p].elements.size();
            }
        }
        for (const auto& [name, id] : content->sibling_declarations) {
            touched += s.interner.display(name).size() + s.elements[id].abstract;
        }
    }
    return touched;
}

}  // namespace

// Every prefix of a real body fails as a short input, and every single-byte change of it either
// fails cleanly or gives a set that passes the check and can be used.
TEST(ByteForm, DamagedBodiesFailCleanly) {
    std::string body;
    fixture::rich_set().serialize(body);
    for (std::size_t n = 0; n < body.size(); ++n) {
        auto result = Schemas::deserialize(std::string_view(body).substr(0, n));
        ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << n;
        ASSERT_EQ(std::get<ReadError>(result).kind, Kind::EndOfInput) << n;
    }
    std::size_t accepted = 0;
    std::string damaged = body;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto original = static_cast<unsigned char>(body[i]);
        for (unsigned replacement : {original ^ 0x01u, original ^ 0x80u, original + 1u, 0x00u,
                                     0x7Fu, 0xFFu}) {
            if ((replacement & 0xFF) == original) continue;
            damaged[i] = static_cast<char>(replacement);
            auto result = Schemas::deserialize(damaged);
            if (const auto* s = std::get_if<Schemas>(&result)) {
                ASSERT_EQ(s->check(), std::nullopt);
                exercise(*s);
                ++accepted;
            }
        }
        damaged[i] = body[i];
    }
    EXPECT_GT(accepted, 0u);  // the test reaches consumers, not only the reader
}
