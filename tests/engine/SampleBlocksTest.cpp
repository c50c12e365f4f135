#include "engine/QFSampleBlocks.h"

#include <gtest/gtest.h>

#include <limits>

// What a float recording holds is anything at all; what the voices get of it is silence for NaN
// and the infinities and a value within full scale for the rest, the ordinary range passing unchanged.
TEST (SampleBlocks, MakeFiniteSilencesNonFiniteSamplesAndLimitsTheRest)
{
    constexpr auto limit = QFSampleBlocks::maxSampleMagnitude;
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float decoded, played;
    };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { -std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { infinity, 0.0f },
        { -infinity, 0.0f },
        { std::numeric_limits<float>::max(), limit },
        { std::numeric_limits<float>::lowest(), -limit },
        { 2.0f * limit, limit },
        { limit, limit },
        { -limit, -limit },
        { 1.0f, 1.0f },
        { -1.0f, -1.0f },
        { 1.5f, limit },
        { -0.75f, -0.75f },
        { 0.0f, 0.0f },
        { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min() },
    };

    // Through the buffer form, on both channels and only within the range asked for.
    constexpr int untouched = 1;
    juce::AudioBuffer<float> buffer (2, (int) std::size (cases) + untouched);
    for (int channel = 0; channel < 2; ++channel)
    {
        buffer.setSample (channel, 0, infinity);
        for (size_t i = 0; i < std::size (cases); ++i)
            buffer.setSample (channel, untouched + (int) i, cases[i].decoded);
    }

    QFSampleBlocks::makeFinite (buffer, untouched, (int) std::size (cases));

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (buffer.getSample (channel, 0), infinity);
        for (size_t i = 0; i < std::size (cases); ++i)
            EXPECT_EQ (buffer.getSample (channel, untouched + (int) i), cases[i].played)
                << "case " << i << " (" << cases[i].decoded << ") on channel " << channel;
    }
}
