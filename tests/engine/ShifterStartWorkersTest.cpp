#include "engine/QFShifterStartWorkers.h"

#include <gtest/gtest.h>

// The audio thread, its render helpers and the start workers together must fit the cores where
// they can: a helper woken for a chord's first block found every core taken by starts, and the
// block came late. On too few cores the starts still get their own workers.
TEST (ShifterStartWorkers, LeaveACoreToTheAudioThreadAndEachRenderHelper)
{
    struct Case
    {
        int cores, helpers, expected;
    };
    for (const auto& c :
         { Case { 15, 8, 6 }, Case { 12, 8, 3 }, Case { 8, 7, QFShifterStartWorkers::minWorkers },
           Case { 2, 1, QFShifterStartWorkers::minWorkers }, Case { 1, 0, QFShifterStartWorkers::minWorkers },
           Case { 64, 8, QFShifterStartWorkers::maxWorkers } })
        EXPECT_EQ (QFShifterStartWorkers::countWorkers (c.cores, c.helpers), c.expected)
            << c.cores << " cores, " << c.helpers << " helpers";
}
