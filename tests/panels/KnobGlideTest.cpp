/*
 * Ticks a glide by hand until it reports that it has arrived, and compares each position on the
 * way.
 */
#include "panels/QFKnobGlide.h"

#include <gtest/gtest.h>

#include <vector>

TEST (KnobGlide, MovesInEqualStepsAndStopsOnItsTarget)
{
    const struct
    {
        const char* what;
        int steps;
        float from, to;
        std::vector<float> positions; // after each tick, until the glide says it is there
    } cases[] = {
        { "equal steps", 4, 0.0f, 8.0f, { 2.0f, 4.0f, 6.0f, 8.0f } },
        { "backwards", 2, 8.0f, 0.0f, { 4.0f, 0.0f } },
        { "one step", 1, 0.0f, 8.0f, { 8.0f } },
        { "no steps jumps", 0, 0.0f, 8.0f, { 8.0f } },
        { "already at rest", 4, 5.0f, 5.0f, { 5.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QFKnobGlide glide (c.steps);
        glide.settleAt (c.from);
        std::vector<float> seen;
        // The position is recorded even on the tick that returns false, so the target is the last
        // entry; at most 20 ticks run. From 0 to 8 in four steps gives 2, 4, 6, 8.
        for (bool moving = true; moving && seen.size() < 20;)
        {
            moving = glide.glideToward (c.to);
            seen.push_back (glide.knobX);
        }
        EXPECT_EQ (seen, c.positions);
    }
}
