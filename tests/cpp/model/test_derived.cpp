#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "model/derived.hpp"

using velmor::model::DerivedData;
using velmor::model::DerivedKind;

// A fill of one kind still running does not hold up a request for another: the slow fill
// waits for the other kind to be served, which it could never be under one lock for all.
TEST(DerivedData, SlowFillOfOneKindLeavesTheOthersFree) {
    const DerivedData data;
    std::promise<void> other_served;
    std::future<void> served = other_served.get_future();
    std::promise<void> slow_started;
    std::thread slow([&] {
        data.get<int>(DerivedKind::DerivationIndex, [&] {
            slow_started.set_value();
            // Generous: a correct build never waits long here, and a wrong one fails instead of hanging.
            const bool freed = served.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            return std::make_unique<int>(freed ? 1 : 0);
        });
    });
    slow_started.get_future().wait();
    EXPECT_EQ(data.get<int>(DerivedKind::ContentIndexes, [] { return std::make_unique<int>(7); }), 7);
    other_served.set_value();
    slow.join();
    EXPECT_EQ(data.get<int>(DerivedKind::DerivationIndex, [] { return std::make_unique<int>(2); }), 1);
}

// Each kind is made once; a fill that throws leaves its kind empty for the next request.
TEST(DerivedData, FillsOncePerKindAndRetriesAfterAThrow) {
    const DerivedData data;
    int makes = 0;
    auto make = [&] { return std::make_unique<int>(++makes); };
    const int& first = data.get<int>(DerivedKind::PreparedTypes, make);
    EXPECT_EQ(&data.get<int>(DerivedKind::PreparedTypes, make), &first);
    EXPECT_EQ(makes, 1);
    EXPECT_THROW(data.get<int>(DerivedKind::ContentIndexes,
                               []() -> std::unique_ptr<int> { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(data.get<int>(DerivedKind::ContentIndexes, make), 2);
}
