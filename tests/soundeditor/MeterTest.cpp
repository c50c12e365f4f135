/*
 * Feeds the two level meters known peaks and reads pixels back from snapshots of them. The layer
 * meter polls a lambda or follows a bound layer, while the master meter takes its peaks from a
 * model that has just rendered a state of known gain. The tables give levels in decibels, with
 * -100 as the mark for silence, and gainOf turns the others into gains. Taking a peak also resets
 * it to 0, so the order of render, refresh and check matters.
 */
#include "soundeditor/QFMeter.h"
#include "soundeditor/QFMeterMaster.h"

#include "support/ComponentSnapshot.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour orange { QFMeterMaster::warningColour };
const juce::Colour red { QFMeterMaster::dangerColour };
// Has the same red, green and blue as a lit white dot, so only the alpha comparison in near tells
// the two apart.
const juce::Colour unlitMaster = juce::Colours::white.withAlpha (QFMeterMaster::unlitAlpha);

// Turns decibels into an amplitude: 0 dB gives 1.0 and -6 dB about 0.501. The result is never
// exactly 0, so callers pass 0 themselves for -100 dB.
float gainOf (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

/** The painted colour at the centre of dot i of a 380 x 20 layer meter (dots 10 pixels apart). */
juce::Colour layerDot (const juce::Image& picture, int dot)
{
    return picture.getPixelAt (dot * 10 + 5, 10);
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

TEST (Meter, LightsItsDotsFromTheLeftUpToTheLevel)
{
    const juce::Colour layerColour { 0xff3070e0 };
    const struct
    {
        float decibels;
        int lit;
    } cases[] { { -100.0f, 0 }, { -70.0f, 3 }, { -30.0f, 23 }, { -6.0f, 35 }, { 0.0f, 38 }, { 6.0f, 38 } };
    for (const auto& c : cases)
    {
        QFMeter meter;
        meter.setBounds (0, 0, 380, 20);
        meter.colour = layerColour;
        float peak = c.decibels > -100.0f ? gainOf (c.decibels) : 0.0f;
        // The peak is captured by reference so that the poll can write 0 back into it, which the
        // next check looks for.
        meter.setSources ([&peak] { return std::exchange (peak, 0.0f); }, {});
        meter.refresh();
        EXPECT_EQ (peak, 0.0f) << "the poll takes the peak";
        EXPECT_EQ (juce::jlimit (0, QFMeter::numDots, QFMeter::litDots (meter.getLevel())), c.lit);

        const auto picture = testsupport::snapshot (meter);
        // At -70 dB dots 0 to 2 are white and the rest keep the meter's own colour.
        for (int dot = 0; dot < QFMeter::numDots; ++dot)
            EXPECT_TRUE (near (layerDot (picture, dot), dot < c.lit ? juce::Colours::white : layerColour))
                << c.decibels << " dB, dot " << dot;
    }
}

TEST (Meter, ABoundLayerMutedBySoloDrawsFaintlyAndAnUnboundMeterStaysUnlit)
{
    testsupport::RenderFixture fixture;
    auto& layer = fixture.live().getLayer (0);
    QFMeter meter;
    meter.setBounds (0, 0, 380, 20);
    EXPECT_EQ (meter.getAlpha(), 255);
    meter.refresh();
    EXPECT_EQ (meter.getLevel(), QFMeter::lowestDecibels) << "unbound, nothing is read";

    meter.bindToLayer (layer);
    // No refresh follows: the opacity has to come from the layer's flag when it is asked for.
    layer.mutedBySolo = true;
    EXPECT_EQ (meter.getAlpha(), juce::roundToInt (QFMeter::mutedOpacity * 255.0f));
    const auto faint = testsupport::snapshot (meter);
    EXPECT_LE (layerDot (faint, 0).getAlpha(), 30);
    layer.mutedBySolo = false;
    EXPECT_EQ (meter.getAlpha(), 255);
    meter.unbind();
    EXPECT_FALSE (meter.isBound());
}

TEST (MeterMaster, TakesTheModelsPeaksAndLightsDotsInItsColours)
{
    testsupport::RenderFixture fixture;
    const struct
    {
        float decibels;
        int lastLit; // -1: none; the recordings stop at full scale, so 0 dB is the loudest
    } cases[] { { -100.0f, -1 }, { -70.0f, -1 }, { -30.0f, 11 }, { -6.0f, 20 }, { 0.0f, 22 } };
    for (const auto& c : cases)
    {
        fixture.model().setState (fixture.makeState (c.decibels > -100.0f ? gainOf (c.decibels) : 0.0f));
        // Renders through the fade first; a peak kept from it would be read as this case's level.
        fixture.renderSamples (8192);
        fixture.model().takePeaks(); // the swap's fade is over; measure the steady level
        fixture.renderSamples (1024);
        QFMeterMaster meter (&fixture.model());
        meter.setBounds (0, 0, 480, 40);
        meter.refresh();
        const auto [left, right] = fixture.model().takePeaks();
        EXPECT_EQ (left, 0.0f) << "the meter left 0 behind";
        EXPECT_EQ (right, 0.0f);
        EXPECT_NEAR (QFMeterMaster::toDecibels (meter.getLeftLevel()), c.decibels, 0.05f) << c.decibels;

        // Dot i of a row sits at x = 0.43 H + i W / 24, the rows at 25 % and 64 % of the height.
        const auto picture = testsupport::snapshot (meter);
        const auto diameter = 40.0f - 2.0f * 40.0f * 0.43f;
        for (int dot = 0; dot <= QFMeterMaster::segmentCount; ++dot)
        {
            // Comes to 17.2 + 20 i + 2.8, so dot 0 is probed at x = 20 and dot 22 at 460. Dot 23
            // would be at 480, just past the last pixel.
            const auto x = juce::roundToInt (0.43f * 40.0f + (float) dot * 20.0f + diameter / 2.0f);
            if (x >= meter.getWidth())
                continue; // the row's last dots lie past the right edge
            // The position picks the colour of a lit dot. With lastLit = 20, dots 0 to 19 are
            // white, 20 is orange, and 21 and 22 are unlit.
            const auto expected = dot > c.lastLit          ? unlitMaster
                                  : dot < 20               ? juce::Colours::white
                                  : dot <= 22 || dot == 24 ? orange
                                                           : red;
            for (const auto rowY : { 10.0f, 25.6f })
            {
                const auto pixel = picture.getPixelAt (x, juce::roundToInt (rowY + diameter / 2.0f));
                EXPECT_TRUE (near (pixel, expected, 20))
                    << c.decibels << " dB, dot " << dot << ": " << pixel.toDisplayString (true).toStdString();
            }
        }
    }
}
