#include "engine/QFSamplerVoicePlayback.h"
#include "panels/QFChordsPanel.h"
#include "soundeditor/QFEnvelopeController.h"
#include "soundeditor/QFLayerControlsComponent.h"

#include "support/MouseEvents.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// What the chords page and a layer's controls strip, on the desktop and bound to the live
// state, do to what the instance renders.
class PerformancePagesSound : public testsupport::PlayingFixture, public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! testsupport::DesktopWindow::isDisplayAvailable())
            GTEST_SKIP() << "needs a display";
    }

    /** The magnitude of one frequency in a Hann-windowed stretch of the signal, relative to a
        full-scale sine's. */
    static double magnitudeAt (const float* samples, int numSamples, double frequency)
    {
        double re = 0.0, im = 0.0, windowSum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1));
            const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
            re += samples[i] * window * std::cos (phase);
            im += samples[i] * window * std::sin (phase);
            windowSum += window;
        }
        return 2.0 * std::sqrt (re * re + im * im) / windowSum;
    }

    /** Holds the key for a while and returns channel 0 of the mix once the notes have started. */
    std::vector<float> holdKey (int note, int numSamples)
    {
        juce::MidiBuffer events;
        events.addEvent (noteOn (note), 0);
        render (numSamples + settle, events);
        std::vector<float> held (main.getReadPointer (0) + settle, main.getReadPointer (0) + settle + numSamples);
        play (noteOff (note), 8 * blockSize);
        return held;
    }

    static constexpr int settle = 2048;
};

// Each of the three keys of the chord that C4 makes by default (C, E flat and G of C minor)
// plays a sine at its own pitch. Chords off, the held C4 sounds only its own pitch; switched on
// by a click on the page, the same key sounds all three.
TEST_F (PerformancePagesSound, ChordsTurnedOnFromThePageMakeAHeldKeySoundTheChord)
{
    const int root = 60;
    const int chord[] = { 60, 63, 67 };
    for (const int note : chord)
        addSound (describe (sine (juce::MidiMessage::getMidiNoteInHertz (note)), { note, note + 1 }, note));

    QFChordsPanel page;
    page.setBounds (0, 0, 1200, 700);
    page.bind (state());
    testsupport::DesktopWindow window (page);
    auto& chordsSwitch = page.columns[0]->chordsSwitch;
    ASSERT_FALSE (layer (0).getChordEngine().isEnabled());

    const auto pitchesOf = [this, &chord] (int key)
    {
        const int n = 8192;
        const auto held = holdKey (key, n);
        std::vector<double> magnitudes;
        for (const int note : chord)
            magnitudes.push_back (magnitudeAt (held.data(), n, juce::MidiMessage::getMidiNoteInHertz (note)));
        return magnitudes;
    };

    const auto alone = pitchesOf (root);
    window.click (
        page.getLocalArea (&chordsSwitch, chordsSwitch.getLocalBounds().withTrimmedLeft (chordsSwitch.getWidth() / 2))
            .getCentre());
    ASSERT_TRUE (layer (0).getChordEngine().isEnabled()) << "the click switched chords on";
    const auto asChord = pitchesOf (root);
    page.unbind();

    EXPECT_GT (alone[0], 0.2) << "the key's own pitch";
    for (size_t k : { 1u, 2u })
        EXPECT_LT (alone[k], alone[0] * 0.02) << "no chord tone " << chord[k] << " with chords off";
    const auto strongest = *std::max_element (asChord.begin(), asChord.end());
    for (size_t k = 0; k < asChord.size(); ++k)
        EXPECT_GT (asChord[k], strongest * 0.1) << "chord tone " << chord[k];
}

// An attack bar dragged on the strip stretches the note's rise: with no attack the constant is
// at 90 % of its level at once; after the drag it takes 90 % of the attack time the bar stored.
TEST_F (PerformancePagesSound, AnAttackDragOnTheStripLengthensTheRenderedAttack)
{
    const int note = 64;
    const float level = 0.5f;
    addSound (describe (constant (level, 1 << 18), { note, note + 1 }, note));

    QFLayerControlsComponent strip;
    strip.setBounds (0, 0, 256, 600);
    strip.bind (state(), layer (0));
    testsupport::DesktopWindow window (strip);
    auto& bar = *strip.envelope->attackSlider;
    ASSERT_FALSE (bar.getLocalBounds().isEmpty());
    ASSERT_EQ (layer (0).attack.getStoredValue(), 0.0f);

    const auto samplesToNinetyPercent = [this, note, level]
    {
        render (1 << 17,
                [note]
                {
                    juce::MidiBuffer events;
                    events.addEvent (noteOn (note), 0);
                    return events;
                }());
        const auto* out = main.getReadPointer (0);
        const auto peak = main.getMagnitude (0, 0, main.getNumSamples());
        EXPECT_GT (peak, level * 0.5f) << "the note sounds";
        const auto reached =
            std::find_if (out, out + main.getNumSamples(), [peak] (float s) { return std::abs (s) >= 0.9f * peak; });
        play (noteOff (note), 8 * blockSize);
        render (1 << 16); // past the release
        return (int) (reached - out);
    };

    const int before = samplesToNinetyPercent();

    const auto row = strip.getLocalArea (&bar, bar.getLocalBounds());
    const juce::Point<int> start (row.getX() + 4, row.getCentreY());
    window.press (start);
    for (int step = 1; step <= 4; ++step)
        window.drag (start + juce::Point<int> (step * row.getWidth() / 12, 0));
    window.release (start + juce::Point<int> (4 * row.getWidth() / 12, 0));
    const auto attackSeconds = layer (0).attack.getStoredTyped() * QFSamplerVoicePlayback::maxAttackSeconds;
    ASSERT_GT (attackSeconds, 0.05f);
    ASSERT_LT (attackSeconds, 1.0f) << "the render is long enough to reach the level";

    const int after = samplesToNinetyPercent();
    strip.unbind();

    EXPECT_LT (before, 64) << "no attack";
    EXPECT_NEAR (after, 0.9 * attackSeconds * sampleRate, 0.05 * attackSeconds * sampleRate);
}
} // namespace
