#include <gtest/gtest.h>

#include <vector>

#include "values/value_namespaces.hpp"

using namespace velmor::values;
using velmor::datatypes::NamespaceBinding;

TEST(Namespaces, NoNamespacesBindsNothingNotEvenXml) {
    NoNamespaces none;
    EXPECT_FALSE(none.resolve("xml").has_value());
    EXPECT_FALSE(none.resolve(std::nullopt).has_value());
}

TEST(Namespaces, BindingListFirstEqualPrefixWins) {
    std::vector<NamespaceBinding> pairs = {
        {"p", "urn:first"}, {std::nullopt, ""}, {"p", "urn:second"},
        {"", "urn:empty-prefix"}, {std::nullopt, "urn:default-later"},
    };
    BindingList list(pairs);
    EXPECT_EQ(list.resolve("p"), "urn:first");
    // An empty URI counts as bound: present and empty, not absent.
    auto dflt = list.resolve(std::nullopt);
    ASSERT_TRUE(dflt.has_value());
    EXPECT_EQ(*dflt, "");
    // A present empty prefix is not the default namespace.
    EXPECT_EQ(list.resolve(""), "urn:empty-prefix");
    EXPECT_FALSE(list.resolve("q").has_value());
    EXPECT_FALSE(BindingList({}).resolve(std::nullopt).has_value());
}
