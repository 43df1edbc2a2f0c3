#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "model/derived.hpp"

using velmor::model::DerivedData;
using velmor::model::DerivedKind;

namespace {

// Stand-ins for the kinds the layers above keep, each naming its slot.
template <DerivedKind Kind>
struct Kept {
    static constexpr DerivedKind kDerivedKind = Kind;
    int value = 0;
};
using Slow = Kept<DerivedKind::DerivationIndex>;
using Quick = Kept<DerivedKind::ContentIndexes>;
using Counted = Kept<DerivedKind::PreparedTypes>;
// Names the slot Quick has.
struct Impostor {
    static constexpr DerivedKind kDerivedKind = DerivedKind::ContentIndexes;
    double value = 0;
};

template <class T>
std::unique_ptr<T> made(int value) {
    auto kept = std::make_unique<T>();
    kept->value = value;
    return kept;
}

}  // namespace

// A fill of one kind still running does not hold up a request for another: the slow fill
// waits for the other kind to be served, which it could never be under one lock for all.
TEST(DerivedData, SlowFillOfOneKindLeavesTheOthersFree) {
    const DerivedData data;
    std::promise<void> other_served;
    std::future<void> served = other_served.get_future();
    std::promise<void> slow_started;
    std::thread slow([&] {
        data.get<Slow>([&] {
            slow_started.set_value();
            // Generous: a correct build never waits long here, and a wrong one fails instead of hanging.
            const bool freed = served.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            return made<Slow>(freed ? 1 : 0);
        });
    });
    slow_started.get_future().wait();
    EXPECT_EQ(data.get<Quick>([] { return made<Quick>(7); }).value, 7);
    other_served.set_value();
    slow.join();
    EXPECT_EQ(data.get<Slow>([] { return made<Slow>(2); }).value, 1);
}

// Each kind is made once; a fill that throws leaves its kind empty for the next request.
TEST(DerivedData, FillsOncePerKindAndRetriesAfterAThrow) {
    const DerivedData data;
    int makes = 0;
    auto make = [&] { return made<Counted>(++makes); };
    const Counted& first = data.get<Counted>(make);
    EXPECT_EQ(&data.get<Counted>(make), &first);
    EXPECT_EQ(makes, 1);
    EXPECT_THROW(data.get<Quick>([]() -> std::unique_ptr<Quick> { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(data.get<Quick>([&] { return made<Quick>(++makes); }).value, 2);
}

// A type that names the slot another type already fills is refused, and the slot keeps its value.
TEST(DerivedData, RefusesASecondTypeInOneSlot) {
    const DerivedData data;
    EXPECT_EQ(data.get<Quick>([] { return made<Quick>(3); }).value, 3);
    EXPECT_THROW(data.get<Impostor>([] { return std::make_unique<Impostor>(); }), std::logic_error);
    EXPECT_EQ(data.get<Quick>([] { return made<Quick>(4); }).value, 3);
}
