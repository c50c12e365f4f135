#include "effects/QFFilter.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

using QFEffects::QFFilter;
using testsupport::BoundEffect;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

double gainAt (BoundEffect<QFFilter>& filter, double frequency)
{
    return filter.sineGain (frequency, sampleRate, blockSize);
}

double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

std::unique_ptr<BoundEffect<QFFilter>> makeFilter (QFFilter::Type type, float cutoff, float resonance)
{
    auto filter = std::make_unique<BoundEffect<QFFilter>>();
    filter->common.type.setStoredTyped (type);
    filter->common.frequency.setStoredTyped (cutoff);
    filter->common.resonance.setStoredTyped (resonance);
    filter->effect.prepare (sampleRate, blockSize);
    return filter;
}
} // namespace

TEST (Filter, AttenuatesAnOctaveBeyondTheCutoff)
{
    struct Case
    {
        QFFilter::Type type;
        double passFrequency, stopFrequency;
    };
    // Cutoff 1 kHz, resonance 1: a second-order slope loses about 11 dB one octave out.
    for (const auto& c :
         { Case { QFFilter::Type::lowpass, 250.0, 2000.0 }, Case { QFFilter::Type::highpass, 4000.0, 500.0 } })
    {
        const auto filter = makeFilter (c.type, 1000.0f, 1.0f);
        EXPECT_NEAR (decibels (gainAt (*filter, c.passFrequency)), 0.0, 1.0);
        const auto stop = decibels (gainAt (*filter, c.stopFrequency));
        EXPECT_LT (stop, -10.0);
        EXPECT_GT (stop, -13.0);
    }

    // Band-pass: the resonance is its gain at the cutoff; an octave away it is far lower.
    const auto band = makeFilter (QFFilter::Type::bandpass, 1000.0f, 4.0f);
    const auto centre = decibels (gainAt (*band, 1000.0));
    EXPECT_NEAR (centre, decibels (4.0), 0.5);
    EXPECT_LT (decibels (gainAt (*band, 2000.0)), centre - 12.0);
    EXPECT_LT (decibels (gainAt (*band, 500.0)), centre - 12.0);
}

TEST (Filter, TypeAtTheTopOfItsRangeIsHighPass)
{
    const auto filter = makeFilter (QFFilter::Type::lowpass, 1000.0f, 1.0f);
    filter->common.type.setStoredValue (1.0f);
    EXPECT_LT (decibels (gainAt (*filter, 250.0)), -20.0);
    EXPECT_NEAR (decibels (gainAt (*filter, 8000.0)), 0.0, 1.0);
}

TEST (Filter, ResonanceChangesAtOnceAndTheCutoffGlidesOverHalfAMillisecond)
{
    // Resonance 10 at the cutoff of a low-pass: a 20 dB peak from the very next block.
    const auto filter = makeFilter (QFFilter::Type::lowpass, 1000.0f, 1.0f);
    filter->common.resonance.setStoredTyped (10.0f);
    EXPECT_NEAR (decibels (gainAt (*filter, 1000.0)), 20.0, 0.5);

    // A cutoff change: the first block after it runs at the glided value, which is the target
    // once the block is longer than the 22-sample ramp.
    const auto moving = makeFilter (QFFilter::Type::lowpass, 500.0f, 10.0f);
    moving->common.frequency.setStoredTyped (4000.0f);
    EXPECT_NEAR (decibels (gainAt (*moving, 4000.0)), 20.0, 0.5);
}

TEST (Filter, StaysDefinedForHostileValuesAndLowSampleRates)
{
    struct Case
    {
        double rate;
        float cutoff, resonance;
    };
    for (const auto& c :
         { Case { 22050.0, 15001.0f, 1.0f }, Case { 44100.0, -300.0f, 1.0f }, Case { 44100.0, 1000.0f, 0.0f },
           Case { 44100.0, 1000.0f, -4.0f }, Case { 44100.0, 1.0e9f, 1.0e6f } })
    {
        BoundEffect<QFFilter> filter;
        filter.common.frequency.setStoredTyped (c.cutoff);
        filter.common.resonance.setStoredTyped (c.resonance);
        filter.effect.prepare (c.rate, blockSize);
        auto buffer = testsupport::makeSine (2, 22050, 440.0, c.rate, 0.5f);
        filter.render (buffer, blockSize);
        EXPECT_FALSE (testsupport::hasAbnormalSamples (buffer)) << c.rate << " " << c.cutoff << " " << c.resonance;
        EXPECT_LT (buffer.getMagnitude (0, 22050), 10.0f) << c.rate << " " << c.cutoff << " " << c.resonance;
    }
}
