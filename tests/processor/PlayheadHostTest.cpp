/*
 * Feeds a processor positions from a fake host play head, runs one block per case and checks which
 * tempo, position and transport flag the processor's own playhead takes over.
 */
#include "processor/QFProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** A host play head that reports what the test sets. */
struct FakeHostPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

void runBlock (QFProcessor& processor)
{
    juce::AudioBuffer<float> buffer (10, 32);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (PlayheadFromHost, PositionTempoAndTransportTable)
{
    struct Case
    {
        const char* name;
        juce::Optional<double> bpm;
        juce::Optional<juce::int64> samples;
        juce::Optional<double> quarterNotes;
        bool playing;
        double expectedTempo;
        juce::int64 expectedPosition;
    };
    // A sample time of 0 gives way to the quarter-note position: 2 quarters at 120 bpm last 1
    // second, or 48000 samples at 48 kHz. Without a sample time the position is 0, even with the
    // quarter notes at 4.
    const Case cases[] = {
        { "time in samples", 120.0, juce::int64 (5000), 3.0, true, 120.0, 5000 },
        { "samples 0 with a quarter-note position", 120.0, juce::int64 (0), 2.0, true, 120.0, 48000 },
        { "no tempo reads as 120", {}, juce::int64 (700), {}, false, 120.0, 700 },
        { "no time at all", 90.0, {}, 4.0, false, 90.0, 0 },
        { "both zero", 60.0, juce::int64 (0), 0.0, true, 60.0, 0 },
    };

    QFProcessor processor;
    processor.prepareToPlay (48000.0, 32);
    FakeHostPlayHead host;
    processor.setPlayHead (&host);

    for (const auto& c : cases)
    {
        host.info = {};
        host.info.setBpm (c.bpm);
        host.info.setTimeInSamples (c.samples);
        host.info.setPpqPosition (c.quarterNotes);
        host.info.setIsPlaying (c.playing);
        runBlock (processor);

        const auto& playhead = processor.getPlayhead();
        EXPECT_EQ (playhead.tempo, c.expectedTempo) << c.name;
        EXPECT_EQ (playhead.position, c.expectedPosition) << c.name;
        EXPECT_EQ (playhead.playing, c.playing) << c.name;
    }
    // Detached first because host, declared after the processor, is destroyed before it.
    processor.setPlayHead (nullptr);
}
