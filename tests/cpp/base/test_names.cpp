#include <gtest/gtest.h>

#include "base/names.hpp"

using velmor::names::Interner;
using velmor::names::Namespace;
using velmor::names::QName;

TEST(Interner, IdsAreDenseInOrderOfFirstAppearance) {
    Interner interner;
    EXPECT_EQ(interner.intern("a"), 0u);
    EXPECT_EQ(interner.intern("b"), 1u);
    EXPECT_EQ(interner.intern("a"), 0u);
    EXPECT_EQ(interner.intern("c"), 2u);
    EXPECT_EQ(interner.size(), 3u);
}

TEST(Interner, LookupNeverInserts) {
    Interner interner;
    EXPECT_FALSE(interner.lookup("a").has_value());
    interner.intern("a");
    EXPECT_FALSE(interner.lookup("b").has_value());
    EXPECT_FALSE(interner.lookup("").has_value());
    EXPECT_EQ(interner.size(), 1u);
    EXPECT_EQ(interner.lookup("a"), 0u);
}

TEST(Interner, ManyStringsSurviveGrowthAndKeepTheirViews) {
    Interner interner;
    interner.intern("first");
    std::string_view first = interner.text(0);
    for (int i = 0; i < 20000; ++i) {
        EXPECT_EQ(interner.intern("name" + std::to_string(i)), static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(first.data(), interner.text(0).data());
    for (int i = 0; i < 20000; i += 997) {
        EXPECT_EQ(interner.lookup("name" + std::to_string(i)), static_cast<std::uint32_t>(i + 1));
    }
    // A copy answers on its own, independent of the original.
    Interner copy = interner;
    interner.intern("only-in-original");
    EXPECT_FALSE(copy.lookup("only-in-original").has_value());
    EXPECT_EQ(copy.lookup("name19999"), 20000u);
}

TEST(Interner, ClarkDisplay) {
    Interner interner;
    const std::uint32_t x = interner.intern("urn:x");
    const std::uint32_t a = interner.intern("a");
    EXPECT_EQ(interner.display(QName{Namespace{x}, a}), "{urn:x}a");
    EXPECT_EQ(interner.display(QName{std::nullopt, a}), "a");
    // One text may be both the namespace and the local name.
    EXPECT_EQ(interner.display(QName{Namespace{a}, a}), "{a}a");
}

TEST(QName, AbsentNamespaceDiffersFromEmptyNamespace) {
    Interner interner;
    const std::uint32_t empty = interner.intern("");
    const std::uint32_t a = interner.intern("a");
    QName none{std::nullopt, a};
    QName in_empty{Namespace{empty}, a};
    EXPECT_NE(none, in_empty);
    EXPECT_NE(std::hash<QName>{}(none), std::hash<QName>{}(in_empty));
    EXPECT_EQ(none, (QName{std::nullopt, a}));
}

TEST(Interner, FromStringsKeepsPositionsAndFindsLaterDuplicates) {
    std::vector<std::string> strings{"", "a", "b", "a"};
    for (int i = 0; i < 200; ++i) strings.push_back("n" + std::to_string(i));
    Interner interner = Interner::from_strings(strings);
    EXPECT_EQ(interner.size(), strings.size());
    EXPECT_EQ(interner.lookup("a"), 3u);
    EXPECT_EQ(interner.lookup(""), 0u);
    EXPECT_EQ(interner.lookup("n199"), 203u);
    EXPECT_EQ(interner.text(1), "a");
    EXPECT_EQ(interner.intern("new"), 204u);
    EXPECT_EQ(interner.intern("b"), 2u);
}

TEST(Interner, CopiesAndMovesKeepIdsAndEndTextsWithNul) {
    const std::string long_text(5000, 'x');
    Interner interner;
    for (const std::string_view text : {std::string_view(""), std::string_view("a"), std::string_view(long_text),
                                        std::string_view("b")}) {
        interner.intern(text);
    }
    const Interner copy = interner;
    Interner moved = std::move(interner);
    for (const Interner* table : {&copy, static_cast<const Interner*>(&moved)}) {
        ASSERT_EQ(table->size(), 4u);
        EXPECT_EQ(table->text(2), long_text);
        EXPECT_EQ(table->lookup(long_text), 2u);
        for (std::uint32_t id = 0; id < table->size(); ++id) {
            EXPECT_EQ(table->text(id).data()[table->text(id).size()], '\0');
        }
    }
    EXPECT_NE(copy.text(2).data(), moved.text(2).data());
    // The table moved from is empty and takes texts again; the one moved to keeps its views.
    const std::string_view kept = moved.text(1);
    EXPECT_EQ(interner.size(), 0u);
    EXPECT_EQ(interner.intern("c"), 0u);
    EXPECT_EQ(interner.text(0), "c");
    EXPECT_EQ(kept, "a");
    EXPECT_EQ(moved.intern("d"), 4u);
    EXPECT_EQ(moved.text(1).data(), kept.data());
}

TEST(Interner, AViewingCopySharesTheLastingTextsAndAddsItsOwn) {
    Interner lasting;
    for (int i = 0; i < 100; ++i) lasting.intern("name" + std::to_string(i));
    Interner copy = Interner::viewing(lasting);
    EXPECT_EQ(copy.text(7).data(), lasting.text(7).data());
    EXPECT_EQ(copy.lookup("name42"), 42u);
    for (int i = 100; i < 300; ++i) EXPECT_EQ(copy.intern("name" + std::to_string(i)), static_cast<std::uint32_t>(i));
    EXPECT_EQ(lasting.size(), 100u);
    EXPECT_FALSE(lasting.lookup("name150").has_value());
    // Copied again, it owns every text.
    const Interner owned = copy;
    EXPECT_NE(owned.text(7).data(), lasting.text(7).data());
    EXPECT_EQ(owned.text(7), "name7");
    EXPECT_EQ(owned.lookup("name250"), 250u);
}
