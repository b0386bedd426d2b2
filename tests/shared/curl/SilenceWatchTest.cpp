#include <gtest/gtest.h>

#include "SilenceWatch.h"

// The watch on a clock the test moves: a transfer ends only once the bound
// has passed since the last byte, and never while bytes still move.

namespace {

using namespace std::chrono_literals;

struct TestClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    SilenceWatch::Clock reader() {
        return [this] { return now; };
    }
};

TEST(SilenceWatchTest, EndsOnlyAfterTheBoundPassesWithoutAByte) {
    TestClock clock;
    SilenceWatch watch(2000ms, SilenceWatch::Start::AtFirstByte, clock.reader());
    // Before the first byte the connect bound holds, however long it takes.
    clock.now += 60s;
    EXPECT_FALSE(watch.tooLong(0));
    EXPECT_FALSE(watch.tooLong(10));
    clock.now += 2000ms;
    EXPECT_FALSE(watch.tooLong(10)) << "the bound itself is still within it";
    clock.now += 1ms;
    EXPECT_FALSE(watch.tooLong(11)) << "a byte just now restarts the count";
    clock.now += 1500ms;
    watch.byteMoved();
    clock.now += 1999ms;
    EXPECT_FALSE(watch.tooLong(11)) << "a byte a callback saw counts too";
    EXPECT_FALSE(watch.ended());
    clock.now += 2ms;
    EXPECT_TRUE(watch.tooLong(11));
    EXPECT_TRUE(watch.ended());
}

TEST(SilenceWatchTest, CountingFromNowEndsAPeerThatNeverSendsAByte) {
    TestClock clock;
    SilenceWatch watch(2000ms, SilenceWatch::Start::Now, clock.reader());
    clock.now += 1000ms;
    EXPECT_FALSE(watch.tooLong(0)) << "libcurl's first count is taken as news";
    clock.now += 2001ms;
    EXPECT_TRUE(watch.tooLong(0));
}

}  // namespace
