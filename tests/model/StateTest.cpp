/*
 * Checks how a block is cut into sub-blocks at its MIDI events, and how the live state ramps,
 * fades and retires its layers. The cutting tests need no synthesiser: they compare the ranges
 * handed to a callback with tables. The ramp tests let each layer sound a constant 1, so a
 * rendered sample can be read directly as a gain. A replaced layer is followed from resetLayer
 * through its fade in later renders to its deletion once the message loop runs, and the tests have
 * to take these steps in that order.
 */
#include "core/QFSubBlocks.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoice.h"
#include "model/QFSynthesiser.h"
#include "support/MessagePump.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Holds a length, as the callback receives it; describe() turns it into an end for the failure
// text.
struct Cut
{
    int start, length;
    bool operator== (const Cut& other) const { return start == other.start && length == other.length; }
};

// Keeps the order of the callbacks, so comparing with a table also checks that the sub-blocks come
// in sequence.
std::vector<Cut> cutsOf (const juce::MidiBuffer& midi, int numSamples)
{
    std::vector<Cut> cuts;
    QFSubBlocks::forEachSubBlock (midi, numSamples,
                                  [&] (int start, int length) {
                                      cuts.push_back ({ start, length });
                                  });
    return cuts;
}

// The velocity is above 0 because MIDI reads a note-on with velocity 0 as a note-off.
juce::MidiMessage noteOn (int note = 60)
{
    return juce::MidiMessage::noteOn (1, note, 0.8f);
}
juce::MidiMessage noteOff (int note = 60)
{
    return juce::MidiMessage::noteOff (1, note);
}
juce::MidiMessage bend()
{
    return juce::MidiMessage::pitchWheel (1, 9000);
}
juce::MidiMessage controller()
{
    return juce::MidiMessage::controllerEvent (1, 1, 64);
}
juce::MidiMessage pressure()
{
    return juce::MidiMessage::channelPressureChange (1, 30);
}

// Prints half-open ranges, so a start of 128 with length 72 reads [128,200).
std::string describe (const std::vector<Cut>& cuts)
{
    std::string text;
    for (const auto& c : cuts)
        text += "[" + std::to_string (c.start) + "," + std::to_string (c.start + c.length) + ") ";
    return text;
}
} // namespace

// A sub-block ends after 128 samples or at an event that cuts, whichever comes first. The steps
// count from the last cut and not from the block's start: an event at 50 gives [0,50), [50,178)
// and [178,300).
TEST (StateSubBlocks, BoundaryTable)
{
    struct Event
    {
        int time;
        juce::MidiMessage message;
    };
    struct Case
    {
        const char* name;
        int numSamples;
        std::vector<Event> events;
        std::vector<Cut> expected;
    };
    // The first event cuts whatever its kind; after it, note-ons and controllers cut while pitch
    // bends and pressure do not. With pressure at 10, a note-on at 60, pressure at 90 and a
    // controller at 150, the cuts are at 10, 60 and 150. Events at or past the block's end are
    // ignored, and an empty block gives no callback at all.
    const Case cases[] = {
        { "no events: 128-sample steps", 300, {}, { { 0, 128 }, { 128, 128 }, { 256, 44 } } },
        { "note-on inside", 300, { { 200, noteOn() } }, { { 0, 128 }, { 128, 72 }, { 200, 100 } } },
        { "event at 0 cuts nothing before it", 300, { { 0, noteOn() } }, { { 0, 128 }, { 128, 128 }, { 256, 44 } } },
        { "event at 128 falls on a step", 300, { { 128, noteOn() } }, { { 0, 128 }, { 128, 128 }, { 256, 44 } } },
        { "several at one sample cut once",
          300,
          { { 50, noteOn (60) }, { 50, noteOn (64) }, { 50, noteOff (67) } },
          { { 0, 50 }, { 50, 128 }, { 178, 122 } } },
        { "pitch bends after the first event do not cut",
          300,
          { { 40, bend() }, { 100, bend() }, { 200, bend() } },
          { { 0, 40 }, { 40, 128 }, { 168, 128 }, { 296, 4 } } },
        { "the first event cuts whatever it is",
          300,
          { { 10, pressure() }, { 60, noteOn() }, { 90, pressure() }, { 150, controller() } },
          { { 0, 10 }, { 10, 50 }, { 60, 90 }, { 150, 128 }, { 278, 22 } } },
        { "note-off and note-on at one sample, then one more",
          200,
          { { 20, noteOff() }, { 20, noteOn() }, { 21, noteOn (62) } },
          { { 0, 20 }, { 20, 1 }, { 21, 128 }, { 149, 51 } } },
        { "events past the block do not cut",
          256,
          { { 256, noteOn() }, { 400, noteOn() } },
          { { 0, 128 }, { 128, 128 } } },
        { "an event before the block start", 100, { { -5, noteOn() }, { 30, noteOn() } }, { { 0, 30 }, { 30, 70 } } },
        { "a one-sample block", 1, { { 0, noteOn() } }, { { 0, 1 } } },
        { "an empty block", 0, { { 0, noteOn() } }, {} },
    };

    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        for (const auto& e : c.events)
            midi.addEvent (e.message, e.time);
        const auto cuts = cutsOf (midi, c.numSamples);
        EXPECT_EQ (cuts, c.expected) << c.name << ": " << describe (cuts);
    }
}

TEST (StateSubBlocks, EventsReachTheSubBlockInWhichTheyLieAtTheirOffset)
{
    juce::MidiBuffer midi;
    midi.addEvent (bend(), 150);
    midi.addEvent (noteOn(), 200);
    midi.addEvent (pressure(), 299);

    std::vector<std::vector<int>> timesPerSubBlock;
    QFSubBlocks::forEachSubBlock (midi, 300,
                                  [&] (int start, int length)
                                  {
                                      // A new buffer for each sub-block, so that no event of an
                                      // earlier one can be left in it.
                                      juce::MidiBuffer subBlock;
                                      // The copied times count from the sub-block's start, so the
                                      // pressure at 299 arrives at 299 - 200 = 99.
                                      QFSubBlocks::copySubBlockMidi (midi, start, length, subBlock);
                                      std::vector<int> times;
                                      for (const auto metadata : subBlock)
                                          times.push_back (metadata.samplePosition);
                                      timesPerSubBlock.push_back (times);
                                  });

    // [0,128), [128,150), [150,200) with the bend at 0, [200,300) with the note-on at 0 and the
    // pressure (which does not cut) at 99.
    const std::vector<std::vector<int>> expected { {}, {}, { 0 }, { 0, 99 } };
    EXPECT_EQ (timesPerSubBlock, expected);
}

namespace
{
// Starts each test with the layers at a steady 1, so a layer's own output shows its gain and the
// main output the sum of the gains.
struct StateRamps : ::testing::Test
{
    testsupport::RenderFixture fixture;

    void SetUp() override
    {
        testsupport::RenderFixture::prepareForMeasuring (fixture.live());
        for (int layer = 0; layer < QFState::numLayers; ++layer)
            fixture.playConstant (fixture.live(), layer, 1.0f);
        fixture.renderSamples (1024); // lets the master stage settle at volume 1
    }

    // Looks the layer up at each call, because resetLayer puts a different object at the index; a
    // reference kept across a reset would still mean the old one.
    QFLayer& layer (int index) { return fixture.live().getLayer (index); }

    /** Makes a layer's preview voice sound a constant level. Replacing a layer cuts its played
        notes at once, but the preview goes into its release, so it shows the removed layer's fade. */
    void previewConstant (int index, float level)
    {
        auto& target = layer (index);
        target.addSound (fixture.describeConstant (level, previewNote), 0, 0, false);
        // Set here as well because a layer made by resetLayer came after the preparation in SetUp.
        target.getEffects().getVolumePanState().volume.setStoredValue (1.0f);
        // The sound just added is the last in the list, so back() is the one to preview.
        target.getRenderer().getSynthesiser().startPreview (*target.sounds.back());
    }

    /** The released preview's level, k samples after the release began: the envelope falls from 1
        to 0 over its release time (layer default, 2.009 s), in a straight line. */
    static float releasedLevel (int k)
    {
        // 2.009 s are about 88597 samples, so after 440 samples the level is still about 0.995.
        // That small loss is far above the tolerance of 1e-4, so the fade tests have to include
        // it. The line holds for k up to the end of the release.
        const float release = 0.1f * QFSamplerVoice::releaseRangeSeconds + QFSamplerVoice::minReleaseSeconds;
        return 1.0f - (float) k / (release * 44100.0f);
    }

    static constexpr int previewNote = 100;

    /** Checks that a layer's own output goes from `from` to `to` in a straight line over length
        samples and then stays there. */
    void expectLinearRamp (const std::vector<float>& samples, float from, float to, int length, const char* name)
    {
        for (int i = 0; i < (int) samples.size(); ++i)
        {
            // With i + 1, the first sample has already moved by one step and sample length - 1
            // lands exactly on the target: from 1 to 0 over 441 samples, sample 0 is 440/441 and
            // sample 440 is 0. A length of 0 never reaches the division and checks for a constant
            // level.
            const float expected = i < length ? from + (to - from) * (float) (i + 1) / (float) length : to;
            // A failed ASSERT leaves this helper but not the test that called it, so one bad ramp
            // gives one message and the test goes on.
            ASSERT_NEAR (samples[(size_t) i], expected, 1.0e-4f) << name << " at sample " << i;
        }
    }
};
} // namespace

// Ten milliseconds at 44100 are 441 samples. Each render of 1000 samples outlasts the ramp, so the
// second one starts from a settled 0.
TEST_F (StateRamps, EnableSwitchRampsOverTenMilliseconds)
{
    layer (1).enabled.setStoredTyped (false);
    expectLinearRamp (fixture.renderSamples (1000, 1), 1.0f, 0.0f, 441, "off");
    layer (1).enabled.setStoredTyped (true);
    expectLinearRamp (fixture.renderSamples (1000, 1), 0.0f, 1.0f, 441, "on again");
}

TEST_F (StateRamps, SoloRampsTheOtherLayersAndMarksThemMuted)
{
    layer (2).solo.setStoredTyped (true);
    const auto soloed = fixture.renderSamples (1000, 2);
    // The flags are read after a render, so they are checked in the state that the audio was made
    // with.
    for (int other : { 0, 1, 3 })
        EXPECT_TRUE (layer (other).mutedBySolo.load()) << other;
    EXPECT_FALSE (layer (2).mutedBySolo.load());
    expectLinearRamp (soloed, 1.0f, 1.0f, 0, "the soloed layer");

    // The main output carries the three others ramping down and the soloed layer unchanged.
    layer (2).solo.setStoredTyped (false);
    // Both solo changes are made before the next render, so layer 2 goes from soloed to muted in
    // one step and its ramp starts at a full 1.
    layer (0).solo.setStoredTyped (true);
    const auto layer2 = fixture.renderSamples (1000, 2);
    expectLinearRamp (layer2, 1.0f, 0.0f, 441, "layer 2 after the solo moved to layer 0");

    layer (0).solo.setStoredTyped (false);
    // The three returning layers ramp together, so the sum is 1 + 3 x (i + 1) / 441 and reaches 4
    // at sample 440.
    const auto main = fixture.renderSamples (1000);
    // Layer 0 stays at 1, layers 1, 2 and 3 come back from 0.
    expectLinearRamp (main, 1.0f, 4.0f, 441, "un-solo on the main output");
    EXPECT_FALSE (layer (1).mutedBySolo.load());
}

TEST (StateRampLength, FollowsTheSampleRate)
{
    testsupport::RenderFixture fixture (48000.0, 256);
    testsupport::RenderFixture::prepareForMeasuring (fixture.live());
    auto& layer = fixture.live().getLayer (0);
    fixture.playConstant (fixture.live(), 0, 1.0f);
    fixture.renderSamples (512);

    layer.enabled.setStoredTyped (false);
    const auto samples = fixture.renderSamples (600, 0);
    EXPECT_GT (samples[478], 0.0f);
    EXPECT_EQ (samples[479], 0.0f);
    EXPECT_NEAR (samples[239], 0.5f, 1.0e-4f);
}

TEST_F (StateRamps, ResetLayerFadesTheOldLayerOutAndDeletesItOnTheMessageThread)
{
    previewConstant (1, 0.5f);
    fixture.renderSamples (512);
    // Kept for its address alone. The comparison below means something because the old layer still
    // exists, so the new one cannot have been given the same address.
    const auto* oldLayer = &layer (1);
    fixture.live().resetLayer (1);
    EXPECT_NE (&layer (1), oldLayer);
    EXPECT_TRUE (fixture.live().hasRemovedLayers());

    // The fresh layer is silent and the old one's held note stops at once; what the old layer still
    // sounds (its preview's release) fades over floor(44100 x 0.01f) = 440 samples on the main
    // output and on its own output. Rendered on another thread, as a host would.
    std::vector<float> layer1;
    std::thread audioThread ([&] { layer1 = fixture.renderSamples (2048, 1); });
    // The join has to come before layer1 is read, as nothing else synchronises the two threads.
    audioThread.join();

    for (int i = 0; i < (int) layer1.size(); ++i)
    {
        // Two lines multiply here, the preview's slow release and the layer's fade. The fade is
        // 439/440 at sample 0 and reaches 0 at sample 439.
        const float fade = i < 440 ? 1.0f - (float) (i + 1) / 440.0f : 0.0f;
        ASSERT_NEAR (layer1[(size_t) i], 0.5f * releasedLevel (i + 1) * fade, 1.0e-4f) << "old layer 1 at " << i;
    }
    EXPECT_TRUE (fixture.live().hasRemovedLayers()) << "retired layers wait for the message thread";
    // Nothing has run the message loop since the reset, so the deletion can happen in this call
    // and not before.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! fixture.live().hasRemovedLayers(); }));
}

TEST_F (StateRamps, TwoQuickResetsRetireTogetherAfterTheLaterFade)
{
    previewConstant (3, 1.0f);
    fixture.renderSamples (512);
    fixture.live().resetLayer (3);
    previewConstant (3, 0.5f);
    // Uses up 200 of the first old layer's 440 fade samples while the second preview starts, so
    // the two fades overlap but end at different times.
    fixture.renderSamples (200);
    fixture.live().resetLayer (3);

    const auto layer3 = fixture.renderSamples (440, 3);
    // First old layer: 240 samples left of its fade; second: 440 from 0.5; the fresh one is silent.
    // Both previews are in their release since their layer was replaced.
    const auto first = [] (int i) { return releasedLevel (200 + i + 1) * (1.0f - (float) (200 + i + 1) / 440.0f); };
    const auto second = [] (int i) { return 0.5f * releasedLevel (i + 1) * (1.0f - (float) (i + 1) / 440.0f); };
    // At sample 0 the first layer gives about 0.542 and the second about 0.499. Sample 239 is
    // where the first one's fade ends: 200 + 239 + 1 = 440.
    for (int i : { 0, 100, 239 })
        EXPECT_NEAR (layer3[(size_t) i], first (i) + second (i), 1.0e-4f) << i;
    // Past sample 239 the second layer has to be alone, with nothing left of the first.
    EXPECT_NEAR (layer3[300], second (300), 1.0e-4f);

    // Renders well past the end of the later fade, so that both old layers are finished before the
    // message loop runs.
    fixture.renderSamples (512);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! fixture.live().hasRemovedLayers(); }));
}

TEST (StateSelectedEngine, IsLimitedToTheFourEnginesAndNotStored)
{
    testsupport::RenderFixture fixture;
    auto& state = fixture.live();
    EXPECT_EQ (state.getSelectedEngine(), 0);

    const std::pair<int, int> cases[] = { { 2, 2 }, { 3, 3 }, { 4, 3 }, { 99, 3 }, { -1, 0 }, { 1, 1 } };
    for (const auto& [asked, selected] : cases)
    {
        state.setSelectedEngine (asked);
        EXPECT_EQ (state.getSelectedEngine(), selected) << asked;
    }

    // The last case above left engine 1 selected, so a 0 in the loaded state shows that the
    // selection was not written.
    juce::XmlElement stored ("S");
    state.saveToXml (stored, QFSerializationMode::state);
    auto loaded = fixture.makeState (0.0f);
    loaded->loadFromXml (stored);
    EXPECT_EQ (loaded->getSelectedEngine(), 0);
}
