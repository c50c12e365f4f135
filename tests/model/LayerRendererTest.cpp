/*
 * Renders notes through a live layer block by block and checks the samples, peaks, voice snapshots
 * and modulation that come out. The recordings hold one constant level, so an expected output is a
 * plain sum of levels, apart from short fades at the start and end of a note. A test adds its
 * sounds and settings first, then renders, then reads the fixture's buffers, which hold the latest
 * block. The later tests switch MPE on and off and put the chord engine and arpeggiator in front
 * of the layer.
 */
#include "model/QFMPEInstrument.h"
#include "performance/QFArpEngine.h"
#include "performance/QFChordEngine.h"
#include "performance/QFModulationEngine.h"
#include "support/MessagePump.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using testsupport::PlayingFixture;

namespace
{
struct Renderer : ::testing::Test
{
    PlayingFixture fixture;
    // This reference is bound through fixture, so it has to stay declared after it: members are
    // initialised in the order of their declaration.
    QFLayerRenderer& renderer = fixture.layer().getRenderer();

    // The key range leaves out its end, so a sound for 60 covers { 60, 61 } and does not answer
    // 61. That lets tests use neighbouring keys without doubling their levels. The root is the key
    // itself, so the recording plays at its own pitch.
    QFSamplerSound& addConstant (float level, int note, int layer = 0)
    {
        return fixture.addSound (PlayingFixture::describe (fixture.constant (level), { note, note + 1 }, note), layer);
    }
};
} // namespace

TEST_F (Renderer, ANoteIsHeardOnTheMainOutputAndOnlyOnItsLayersBus)
{
    addConstant (0.25f, 60, 0);
    addConstant (0.5f, 62, 2);
    juce::MidiBuffer notes;
    notes.addEvent (PlayingFixture::noteOn (60), 0);
    notes.addEvent (PlayingFixture::noteOn (62), 0);
    fixture.render (2048, notes);

    // The last sample of the block is read because the fade-in is long over by then. Layers 0 and
    // 2 give 0.25 and 0.5, and the main output their sum, 0.75. Buses 1 and 3 must be exactly zero
    // over the whole block, not merely close to it.
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_NEAR (fixture.layerBuses[0].getSample (channel, 2047), 0.25f, 1.0e-6f);
        EXPECT_NEAR (fixture.layerBuses[2].getSample (channel, 2047), 0.5f, 1.0e-6f);
        EXPECT_NEAR (fixture.main.getSample (channel, 2047), 0.75f, 1.0e-6f);
        EXPECT_EQ (fixture.layerBuses[1].getMagnitude (channel, 0, 2048), 0.0f);
        EXPECT_EQ (fixture.layerBuses[3].getMagnitude (channel, 0, 2048), 0.0f);
    }
}

TEST_F (Renderer, AnEventTakesEffectAtItsSample)
{
    addConstant (0.5f, 60);
    juce::MidiBuffer notes;
    // The note falls on sample 50, where the fade still stands at 0. The silent stretch below
    // therefore takes in samples 0 to 50, and sample 51 is the first with a level: 0.5 / 32 =
    // 0.015625.
    notes.addEvent (PlayingFixture::noteOn (60), 50);
    fixture.render (512, notes);

    // Silent up to the note; the recording then fades in over 32 samples from 0.
    EXPECT_EQ (fixture.main.getMagnitude (0, 0, 51), 0.0f);
    EXPECT_NEAR (fixture.main.getSample (0, 51), 0.5f / 32.0f, 1.0e-5f);
    EXPECT_NEAR (fixture.main.getSample (0, 200), 0.5f, 1.0e-6f);
}

TEST_F (Renderer, NotesInOneBlockCutItIntoPiecesThatStartTheirVoicesInTime)
{
    addConstant (0.25f, 60);
    addConstant (0.25f, 61);
    juce::MidiBuffer notes;
    notes.addEvent (PlayingFixture::noteOn (60), 10);
    notes.addEvent (PlayingFixture::noteOn (61), 300);
    notes.addEvent (PlayingFixture::noteOff (60), 400);
    // Even with a release of 0 the voice fades out over 441 samples. The first of them, at sample
    // 400, gives 0.25 + 0.25 * 440 / 441, about 0.4994. By sample 1000 the fade is over and only
    // note 61 is left, at 0.25.
    fixture.layer().release.setStoredTyped (0.0f);
    fixture.render (1024, notes);

    const auto* out = fixture.main.getReadPointer (0);
    EXPECT_EQ (out[10], 0.0f);
    EXPECT_NEAR (out[299], 0.25f, 1.0e-6f);
    EXPECT_NEAR (out[399], 0.5f, 1.0e-6f);
    EXPECT_NEAR (out[400], 0.25f + 0.25f * (1.0f - 1.0f / 441.0f), 1.0e-5f);
    EXPECT_NEAR (out[1000], 0.25f, 1.0e-6f);
}

TEST_F (Renderer, ThePeakAndTheVoiceSnapshotDescribeTheLastBlock)
{
    auto& sound = addConstant (0.5f, 60);
    // Reading the peak also resets it, so this call throws away whatever was gathered before the
    // note. For the same reason the second read after the note gives 0.
    renderer.takePeak();
    // The block plays 1024 of the recording's 65536 samples, and the snapshot gives its heads as
    // fractions of the length, so headA should stand near 0.0156. The level is 1 though the
    // recording holds 0.5: it does not include the recording's own amplitude.
    fixture.play (PlayingFixture::noteOn (60), 1024);
    EXPECT_NEAR (renderer.takePeak(), 0.5f, 1.0e-6f);
    EXPECT_EQ (renderer.takePeak(), 0.0f);

    std::vector<QFVoicePosition> positions;
    renderer.copyVoicePositions (positions);
    ASSERT_EQ (positions.size(), 1u);
    EXPECT_EQ (positions[0].sound, &sound);
    EXPECT_EQ (positions[0].level, 1.0f);
    // The read head stands where the block ended, give or take the resampler's few samples ahead.
    EXPECT_NEAR (positions[0].headA, 1024.0f / (float) (1 << 16), 8.0f / (float) (1 << 16));
    EXPECT_EQ (positions[0].headB, 0.0f) << "no crossfade head sounds";

    // No block is rendered between this call and the next copy, so the snapshot has to be cleared
    // by the call itself. The render after it shows that the voice ended without a tail.
    fixture.layer().getRenderer().stopVoicesOfSounds ({ &sound });
    renderer.copyVoicePositions (positions);
    EXPECT_TRUE (positions.empty()) << "a sound about to go leaves the snapshot at once";
    fixture.render (512);
    EXPECT_EQ (fixture.main.getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (Renderer, TheSnapshotIsCopiedIntoRoomMadeBeforeTheLock)
{
    addConstant (0.5f, 60);
    addConstant (0.5f, 62);
    fixture.play (PlayingFixture::noteOn (60), 512);
    fixture.play (PlayingFixture::noteOn (62), 512);

    // The editor's vector starts with no room; growing it under the lock would let the audio
    // thread wait for an allocation.
    std::vector<QFVoicePosition> positions;
    renderer.copyVoicePositions (positions);
    EXPECT_EQ (positions.size(), 2u);
    // The size alone would not show where the memory came from. Room for the greatest possible
    // number of positions shows that it was reserved without knowing how many voices sound.
    EXPECT_GE (positions.capacity(), (size_t) QFLayerRenderer::maxVoicePositions);

    // While a page copies on its thread, blocks keep rendering.
    std::atomic<bool> stop { false };
    std::thread page (
        [&]
        {
            // The vector belongs to the page's thread; only the renderer is shared with the
            // rendering thread.
            std::vector<QFVoicePosition> copy;
            while (! stop.load())
                renderer.copyVoicePositions (copy);
        });
    fixture.render (8192);
    // The thread uses local variables of this test by reference, so it has to be joined before the
    // test returns. Both notes are still held and far from the end of their recordings, hence two
    // positions again.
    stop = true;
    page.join();
    renderer.copyVoicePositions (positions);
    EXPECT_EQ (positions.size(), 2u);
}

TEST_F (Renderer, ANoteOnRestartsTheEnginesThatRetrigger)
{
    addConstant (0.5f, 60);
    // Only engine 1 retriggers. The others run on and serve as the comparison; with sync off, none
    // of them follows the host's tempo.
    for (int index = 0; index < QFState::numEngines; ++index)
    {
        auto& engine = fixture.state().getEngine (index);
        engine.setSyncActive (false);
        engine.setRetriggerActive (index == 1);
    }
    // This moves the engines away from the start of their shapes; without it, a restart could not
    // be told from standing still.
    fixture.render (4096);

    // The engines advance before the layers play the note, so the restart shows one sub-block later.
    fixture.play (PlayingFixture::noteOn (60), 1);
    // One further sample is enough to show the restart, and too short for engine 1 to move on from
    // the value at phase 0. Engine 2 must not show that value.
    fixture.render (1);
    auto& retriggered = fixture.state().getEngine (1);
    auto& freeRunning = fixture.state().getEngine (2);
    EXPECT_EQ (retriggered.getOutput().getValue(), retriggered.getShapeValue (0.0f));
    EXPECT_NE (freeRunning.getOutput().getValue(), freeRunning.getShapeValue (0.0f));
}

//==================================================================================================
TEST_F (Renderer, TheMpeZoneFollowsTheDepthsWithinItsLimits)
{
    auto& midi = fixture.midiManager();
    // A depth of 120 lies above the 96 semitones that the zone takes for its master range, so the
    // zone is held at 96 while the plain synthesiser keeps 120. The per-note depth of 30 is within
    // the limit and passes unchanged. With 15 member channels the lower zone fills all 16 channels
    // and leaves none for an upper one.
    midi.setGlobalPitchBendDepth (120);
    midi.setMpePitchBendDepth (30);
    EXPECT_EQ (fixture.synthesiser().getPitchWheelRange(), 120) << "the plain synthesiser takes the depth as stored";
    const auto zone = renderer.getMPEInstrument().getZoneLayout().getLowerZone();
    EXPECT_EQ (zone.numMemberChannels, 15);
    EXPECT_EQ (zone.masterPitchbendRange, 96);
    EXPECT_EQ (zone.perNotePitchbendRange, 30);
    EXPECT_FALSE (renderer.getMPEInstrument().getZoneLayout().getUpperZone().isActive());
}

TEST_F (Renderer, SwitchingMpeOnReleasesThePlainVoicesAndRoutesNewNotesAway)
{
    bool mpe = false;
    // The source reads a local variable by reference, so it has to be taken away again at the end
    // of the test: the fixture outlives that variable.
    fixture.midiManager().setMpeEnabledSource ([&mpe] { return mpe; });
    addConstant (0.5f, 60);
    addConstant (0.5f, 62);
    fixture.play (PlayingFixture::noteOn (60), 1024);
    ASSERT_EQ (fixture.activeVoices(), 1);

    // Changing the variable tells nobody. The mode is checked after the next block, which has to
    // notice the change, release note 60 and hand note 62 to the other synthesiser.
    mpe = true;
    fixture.play (PlayingFixture::noteOn (62), 1024);
    EXPECT_TRUE (renderer.isMpeActive());
    EXPECT_EQ (fixture.soundingSounds().size(), 1u) << "the new note went to the MPE instrument";
    EXPECT_LT (fixture.synthesiser().getSamplerVoice (0).getEnvelopeLevel(), 1.0f) << "released with its tail";
    EXPECT_GT (fixture.main.getSample (0, 1023), 0.45f);

    mpe = false;
    fixture.play (PlayingFixture::noteOn (62), 64);
    EXPECT_FALSE (renderer.isMpeActive());
    EXPECT_EQ (fixture.activeVoices(), 2);
    fixture.midiManager().setMpeEnabledSource (nullptr);
}

//==================================================================================================
namespace
{
/** Counts the note-ons that reached the layer's synthesiser. */
struct NoteOnCounter : QFLayer::Listener
{
    int count = 0;
    void blinkRoundRobinLayer (int) override { ++count; }
};

/** A layer whose one sound answers every key. */
struct EnginesInFront : ::testing::Test
{
    PlayingFixture fixture;
    NoteOnCounter noteOns;

    void SetUp() override
    {
        fixture.addSound (PlayingFixture::describe (fixture.constant (0.1f), { 0, 127 }, 60));
        fixture.layer().listeners.add (&noteOns);
    }
    // The counter is destroyed before the fixture, being declared after it, so it has to leave the
    // layer's listener list first.
    void TearDown() override { fixture.layer().listeners.remove (&noteOns); }
};
} // namespace

TEST_F (EnginesInFront, TheChordEnginePlaysAChordForAKey)
{
    // With the shortest release, the voices of the chord fade out well within the 1024 samples of
    // the second block, so only the note for key 72 can still be active there.
    fixture.layer().release.setStoredTyped (0.0f);
    fixture.layer().getChordEngine().setEnabled (true);
    fixture.play (PlayingFixture::noteOn (60), 1024);
    EXPECT_GE (fixture.activeVoices(), 3);

    // Switched off, the engine ends its chord (the voices release) and lets keys through.
    fixture.layer().getChordEngine().setEnabled (false);
    fixture.play (PlayingFixture::noteOn (72), 1024);
    ASSERT_EQ (fixture.activeVoices(), 1);
    // The search goes through all voices because the test does not rely on which one the
    // synthesiser picks.
    for (int i = 0; i < QFSynthesiser::numVoices; ++i)
        if (const auto& voice = fixture.synthesiser().getSamplerVoice (i); voice.isVoiceActive())
        {
            EXPECT_EQ (voice.getNoteNumber(), 72);
        }
}

TEST_F (EnginesInFront, TheArpeggiatorPlaysStepsForAHeldKey)
{
    fixture.layer().getArpEngine().setActive (true, false);
    // A sixteenth at this tempo lasts an eighth of a second, so the block has room for four steps;
    // three are asked for, which leaves one to spare. The count is read while messages are pumped.
    fixture.play (PlayingFixture::noteOn (60), 22050); // half a second at 120 beats per minute
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this] { return noteOns.count >= 3; }))
        << "steps of a sixteenth note: several note-ons from one held key";
}
