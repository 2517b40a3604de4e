// How long a device link may take to open: left out, zero or negative is the standard time, never nothing.
#include "Platform/Nearby/OpeningTime.h"

#include <gtest/gtest.h>

namespace {

using Tolva::Nearby::OpeningTime;
using namespace std::chrono_literals;

TEST(OpeningTimeTest, NoValueMeansDropAtOnceOrWaitForever)
{
    struct Case {
        const char* label;
        OpeningTime given;
        std::chrono::milliseconds expected;
    };
    const Case cases[] = {
        {"left out", {}, OpeningTime::standard},
        {"empty braces", OpeningTime{}, OpeningTime::standard},
        {"zero", 0ms, OpeningTime::standard},
        {"negative", -250ms, OpeningTime::standard},
        {"under a millisecond", 300us, 1ms},
        {"short", 250ms, 250ms},
        {"in seconds", 30s, 30'000ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.given.value(), c.expected) << c.label;
        EXPECT_GT(c.given.milliseconds(), 0) << c.label;
    }
}

} // namespace
