/*
 * Checks the percent-of-a-length helpers with integer, float and double arguments, where
 * truncation, clamping at zero and the precision of the product decide the last digit.
 */
#include "editor/QFProportions.h"

#include <gtest/gtest.h>

namespace
{
using namespace QFProportions;

struct IntCase
{
    int length;
    float percent;
    int truncated;
    int clamped;
};

// Lengths and percents the layouts use, plus the negative ones a squeezed layout can produce.
constexpr IntCase intCases[] = {
    { 200, 12.5f, 25, 25 }, { 199, 50.0f, 99, 99 }, { 1000, 0.4f, 4, 4 },   { 0, 33.3f, 0, 0 },
    { -15, 50.0f, -7, 0 },  { 100, -2.5f, -2, 0 },  { 1500, 2.6f, 38, 38 }, // the float product is 38.99998: truncated, not rounded
};

TEST (Proportions, IntegerLengthsTruncateTowardsZeroAndTheClampedOnesStopAtZero)
{
    for (const auto& c : intCases)
    {
        SCOPED_TRACE (juce::String (c.length) + " x " + juce::String (c.percent) + "%");
        EXPECT_EQ (truncatedPercentOf (c.length, c.percent), c.truncated);
        // A float length has to truncate like an integer one: -15 at 50 % is -7.5 and gives -7,
        // where rounding down would give -8.
        EXPECT_EQ (truncatedPercentOf ((float) c.length, c.percent), c.truncated);
        EXPECT_EQ (clampedPercentOf (c.length, c.percent), c.clamped);
    }
}

TEST (Proportions, DoublePercentsAreWorkedOutInDoublePrecision)
{
    // 1500 x 2.6 / 100 reaches 39 in double, but 2.6f lies slightly under 2.6 and its product
    // truncates to 38.
    EXPECT_EQ (truncatedPercentOf (1500, 2.6), 39);
    EXPECT_EQ (truncatedPercentOf (1500, 2.6f), 38);
    EXPECT_EQ (truncatedPercentOf (-15, 50.0), -7);
}

TEST (Proportions, FloatLengthsAreNotRounded)
{
    EXPECT_FLOAT_EQ (percentOf (57.0f, 50.0f), 28.5f);
    EXPECT_FLOAT_EQ (percentOf (10.0f, 2.5f), 0.25f);
    EXPECT_FLOAT_EQ (percentOf (-8.0f, 25.0f), -2.0f);
}
} // namespace
