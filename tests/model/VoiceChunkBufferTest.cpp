#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testsupport::PlayingFixture;

namespace
{
constexpr int renderLength = 8192;
constexpr int filteredKey = 60;
constexpr int loopedKey = 72;

/** The main output of a fresh instance whose first layer holds two sounds (one a 32 kHz recording
    resampled through the filter, one a loop with a crossfade at the output's rate), with the keys
    held from the first sample, through the plain or the MPE synthesiser. */
juce::AudioBuffer<float> renderKeys (bool mpe, const std::vector<int>& keys)
{
    PlayingFixture fixture;
    if (mpe)
    {
        fixture.midiManager().setMpeEnabledSource ([] { return true; });
        fixture.render (1); // the renderer takes the setting at the next block
    }
    fixture.addSound (
        PlayingFixture::describe (fixture.sine (440.0, 32000.0), { filteredKey, filteredKey + 1 }, filteredKey + 3));
    auto& looped = fixture.addSound (PlayingFixture::describe (fixture.sine (660.0, PlayingFixture::sampleRate, 4096),
                                                               { loopedKey, loopedKey + 1 }, loopedKey));
    looped.loopStart = 0.25f;
    looped.loopEnd = 0.75f;
    looped.loopCrossfade = 0.5f;
    looped.loopOn = true;

    juce::MidiBuffer events;
    int channel = 2; // MPE: one member channel per note; the plain synthesiser takes any
    for (const auto key : keys)
        events.addEvent (PlayingFixture::noteOn (key, 100, channel++), 0);
    fixture.render (renderLength, events);
    fixture.midiManager().setMpeEnabledSource (nullptr);
    return fixture.main;
}
} // namespace

// A synthesiser's voices render one after another through one chunk buffer: two notes sounding
// together give what each gives alone, summed, on the plain and on the MPE synthesiser.
TEST (VoiceChunkBuffer, TwoNotesTogetherSoundAsEachAloneSummed)
{
    for (const bool mpe : { false, true })
    {
        SCOPED_TRACE (mpe ? "MPE" : "plain");
        const auto filtered = renderKeys (mpe, { filteredKey });
        const auto looped = renderKeys (mpe, { loopedKey });
        const auto both = renderKeys (mpe, { filteredKey, loopedKey });

        ASSERT_GT (filtered.getMagnitude (0, renderLength), 0.1f);
        ASSERT_GT (looped.getMagnitude (renderLength / 2, renderLength / 2), 0.1f) << "the loop still sounds";
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < renderLength; ++k)
                ASSERT_NEAR (both.getSample (channel, k),
                             filtered.getSample (channel, k) + looped.getSample (channel, k), 1.0e-6f)
                    << "channel " << channel << ", sample " << k;
    }
}
