/*
 * Plays MIDI through a whole layer with MPE switched on and checks what comes out: pitch, gain and
 * effects channel in the rendered audio, and the state of the voices and of the instrument's
 * notes. Notes reach the renderer's QFMPEInstrument, and QFMPESynthesiser sounds them with its
 * voices. The MpeLayer fixture switches MPE on through a callback that the renderer reads at the
 * next block, so a change of that setting needs a render before it shows. Later tests cover
 * switching between the plain and the MPE synthesiser, the lock order, and keeping held notes and
 * voices in step.
 */
#include "effects/QFEffectsStack.h"
#include "engine/QFSamplerVoiceMPE.h"
#include "model/QFMPEInstrument.h"
#include "model/QFMPESynthesiser.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using testsupport::PlayingFixture;

namespace
{
/** A layer whose MIDI goes to its MPE instrument (lower zone: channel 1 the master, 2..16 one per
    note). */
struct MpeLayer : ::testing::Test
{
    PlayingFixture fixture;

    MpeLayer()
    {
        fixture.midiManager().setMpeEnabledSource ([] { return true; });
        fixture.render (1); // the renderer takes the setting at the next block
    }
    // This body runs before the members are destroyed, so the fixture still exists when its source
    // is taken away.
    ~MpeLayer() override { fixture.midiManager().setMpeEnabledSource (nullptr); }

    QFLayerRenderer& renderer() { return fixture.layer().getRenderer(); }
    QFMPESynthesiser& mpe() { return renderer().getMPESynthesiser(); }

    // Counts voices in their release too, so a count of 2 does not mean that two keys are down.
    int activeMpeVoices()
    {
        int count = 0;
        for (int i = 0; i < QFMPESynthesiser::numVoices; ++i)
            count += mpe().getSamplerVoice (i).isActive() ? 1 : 0;
        return count;
    }

    /** The one active MPE voice (the test makes sure there is exactly one). */
    QFSamplerVoiceMPE& soundingVoice()
    {
        for (int i = 0; i < QFMPESynthesiser::numVoices; ++i)
            if (mpe().getSamplerVoice (i).isActive())
                return mpe().getSamplerVoice (i);
        // Records the failure without ending the test. The function must still return a reference,
        // so voice 0 stands in.
        ADD_FAILURE() << "no MPE voice sounds";
        return mpe().getSamplerVoice (0);
    }

    /** A sine of 440 Hz on keys, heard at root, panned to one side. */
    QFSamplerSound& addPannedSine (juce::Range<int> keys, int root, float pan)
    {
        auto description = PlayingFixture::describe (fixture.sine (440.0), keys, root);
        description.pan = pan;
        return fixture.addSound (description);
    }

    // Puts all the messages at sample 0 in the order given, then renders. Reads of fixture.main
    // afterwards index into this render, so sample 1000 is 1000 samples after the messages.
    void play (std::initializer_list<juce::MidiMessage> messages, int numSamples)
    {
        juce::MidiBuffer events;
        for (const auto& message : messages)
            events.addEvent (message, 0);
        fixture.render (numSamples, events);
    }

    // Far smaller than one 14-bit step, which is 1 / 16383 or about 0.00006, so a value that is
    // off by one step fails.
    static constexpr float expressionTolerance = 1.0e-6f;
};

// Scales so that 127 gives exactly 1; 64 therefore gives about 0.504, not 0.5.
float sevenBit (int value)
{
    return (float) value / 127.0f;
}
} // namespace

TEST_F (MpeLayer, APerNoteBendMovesOnlyItsOwnVoice)
{
    fixture.midiManager().setMpePitchBendDepth (2); // a full bend is two semitones
    // The two key ranges do not overlap and each note is played at its sound's root, so both start
    // at 440 Hz, one on each side. Each output channel then measures one voice alone.
    addPannedSine ({ 55, 66 }, 60, -1.0f);          // left channel only
    addPannedSine ({ 70, 81 }, 72, 1.0f);           // right channel only
    play ({ PlayingFixture::noteOn (60, 100, 2), PlayingFixture::noteOn (72, 100, 3) }, 4096);
    ASSERT_EQ (activeMpeVoices(), 2);
    EXPECT_NEAR (PlayingFixture::frequencyOf (fixture.main.getReadPointer (0) + 1024, 3072) / 440.0, 1.0, 1.0e-3);

    // The top bend value on channel 2 only: 440 Hz should become 440 * 2^(2/12), about 493.9 Hz,
    // on the left.
    play ({ juce::MidiMessage::pitchWheel (2, 16383) }, 8192);
    // Skips the first 1024 samples and measures the remaining 7168 of the 8192, so the start of
    // the bend stays out of the result.
    const double left = PlayingFixture::frequencyOf (fixture.main.getReadPointer (0) + 1024, 7168);
    const double right = PlayingFixture::frequencyOf (fixture.main.getReadPointer (1) + 1024, 7168);
    EXPECT_NEAR (left / (440.0 * std::pow (2.0, 2.0 / 12.0)), 1.0, 1.0e-3) << "the bent note rises two semitones";
    EXPECT_NEAR (right / 440.0, 1.0, 1.0e-3) << "the note on another channel keeps its pitch";
}

TEST_F (MpeLayer, VoicesThatFellSilentAreLeftOutUntilTheNextNoteWhichStillSounds)
{
    // Only 2048 samples long, so a voice ends by running out of recording while its key is still
    // down.
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f, 2048), { 0, 127 }, 60));
    fixture.render (256);
    EXPECT_FALSE (mpe().mayBeSounding()) << "no note has started";

    // The second pass is the important one: after the synthesiser has gone silent, a new note must
    // wake it again.
    for (int note : { 60, 62 })
    {
        play ({ PlayingFixture::noteOn (note, 127, 2) }, 1024);
        EXPECT_TRUE (mpe().mayBeSounding());
        // Key 62 reads the recording about 1.12 times faster, so sample 1000 lies near 1122 in it,
        // still before the end at 2048.
        EXPECT_NEAR (fixture.main.getSample (0, 1000), 0.5f, 1.0e-5f) << "note " << note << " sounds";

        fixture.render (4096); // the recording ends, and with it the voice
        EXPECT_EQ (activeMpeVoices(), 0);
        EXPECT_FALSE (mpe().mayBeSounding()) << "after note " << note;
    }
}

TEST_F (MpeLayer, FourteenBitVelocityAndVolumeSetTheGain)
{
    // Kept by reference because the loop changes the volume of this same sound between notes.
    auto& sound = fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 60));
    struct Case
    {
        int velocity14;
        int volume;
        float gain;
    };
    // The expected gain is velocity / 16383 times volume / 100. A velocity of 8192 gives about
    // 0.5, so the constant 0.5 comes out near 0.25.
    const Case cases[] = {
        { 16383, 100, 1.0f },
        { 8192, 100, 8192.0f / 16383.0f },
        { 1000, 100, 1000.0f / 16383.0f },
        { 16383, 50, 0.5f },
    };
    for (const auto& c : cases)
    {
        sound.volume = c.volume;
        // Goes straight to the instrument, because a MIDI note-on carries only 7 bits of velocity
        // and could not express 1000 of 16383.
        renderer().getMPEInstrument().noteOn (2, 60, juce::MPEValue::from14BitInt (c.velocity14));
        fixture.render (1024);
        EXPECT_NEAR (fixture.main.getSample (0, 1000), 0.5f * c.gain, 1.0e-5f)
            << "velocity " << c.velocity14 << " volume " << c.volume;
        // Ends the voice and its note, so the next case can start the same key on the same channel
        // afresh.
        renderer().stopAllVoices();
    }
}

TEST_F (MpeLayer, ASevenBitVelocityOf127MatchesARangeEndingAt127)
{
    auto description = PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 60);
    // A juce::Range normally leaves out its end, yet velocity 127 has to match here.
    description.velocityRange = { 100, 127 };
    fixture.addSound (description);

    // One below the start of the range, so no voice may start.
    play ({ PlayingFixture::noteOn (60, 99, 2) }, 256);
    EXPECT_EQ (activeMpeVoices(), 0);
    play ({ PlayingFixture::noteOn (62, 127, 3) }, 1024);
    EXPECT_EQ (activeMpeVoices(), 1);
    EXPECT_NEAR (fixture.main.getSample (0, 1000), 0.5f, 1.0e-5f) << "full velocity plays at gain 1";
}

TEST_F (MpeLayer, EveryMidiVelocityIsMatchedAsItself)
{
    // Its float form times 127 truncates some velocities (72 among them) to one less.
    auto& sound = fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 60));
    // Stops early enough that the range from the velocity up to 127 keeps the minimum span a sound
    // needs.
    for (int velocity = 1; velocity <= 127 - QFSamplerSound::minimumVelocitySpan; ++velocity)
    {
        // The range starts at the velocity itself, so a value read one too low falls outside it:
        // 72 taken as 71 would start no voice.
        sound.velocityRange = juce::Range<int> (velocity, 127);
        play ({ PlayingFixture::noteOn (60, (juce::uint8) velocity, 2) }, 32);
        ASSERT_EQ (activeMpeVoices(), 1) << velocity;
        play ({ PlayingFixture::noteOff (60, 2) }, 32);
        renderer().stopAllVoices();
    }
}

TEST_F (MpeLayer, EachNoteSoundsThroughTheEffectsChannelOfItsMemberChannel)
{
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 60));
    auto& effects = fixture.layer().getEffects();
    // Member channels count from 1 and buffers from 0, so channels 2, 5 and 16 belong to buffers
    // 1, 4 and 15.
    for (const int channel : { 2, 5, 16 })
    {
        play ({ PlayingFixture::noteOn (60, 127, channel) }, 512);
        for (int buffer = 0; buffer < QFEffectsStack::numChannelBuffers; ++buffer)
        {
            const auto& channelBuffer = effects.getChannelBuffer (buffer);
            const float level = channelBuffer.getMagnitude (0, 0, channelBuffer.getNumSamples());
            if (buffer == channel - 1)
                EXPECT_GT (level, 0.4f) << "channel " << channel;
            else
                EXPECT_EQ (level, 0.0f) << "channel " << channel << " leaks into buffer " << buffer;
        }
        // The voice must be gone before the next channel is tried, or its sound would count as a
        // leak there.
        renderer().stopAllVoices();
    }
}

TEST_F (MpeLayer, LegatoHandsTheSoundingVoiceTheWholeNewNote)
{
    fixture.layer().voiceMode.setStoredTyped (QFVoiceMode::legato);
    // With no release time the voice ends at once, which the exact silence at the end of the test
    // relies on.
    fixture.layer().release.setStoredTyped (0.0f);
    fixture.addSound (PlayingFixture::describe (fixture.sine (440.0), { 0, 127 }, 60));

    play ({ PlayingFixture::noteOn (60, 100, 2) }, 2048);
    play ({ PlayingFixture::noteOn (67, 100, 3) }, 4096);
    ASSERT_EQ (activeMpeVoices(), 1);
    // The reference stays good for the rest of the test because legato retargets this voice
    // instead of starting another.
    auto& voice = soundingVoice();
    EXPECT_EQ (voice.getNote().midiChannel, 3);
    EXPECT_EQ (voice.getNote().initialNote, 67);
    // Key 67 is seven semitones above the root, so the pitch should be about 659.3 Hz.
    EXPECT_NEAR (PlayingFixture::frequencyOf (fixture.main.getReadPointer (0) + 1024, 3072)
                     / (440.0 * std::pow (2.0, 7.0 / 12.0)),
                 1.0, 1.0e-3);

    play ({ juce::MidiMessage::channelPressureChange (3, 100) }, 64);
    EXPECT_NEAR (voice.getParameters().pressure.getValue(), sevenBit (100), expressionTolerance)
        << "the new note's pressure reaches the retargeted voice";

    play ({ PlayingFixture::noteOff (60, 2) }, 1024); // the old note lets go: nothing happens
    EXPECT_EQ (activeMpeVoices(), 1);
    play ({ PlayingFixture::noteOff (67, 3) }, 2048); // the note the voice now answers releases it
    EXPECT_EQ (activeMpeVoices(), 0);
    // Reads the second half of the 2048 samples, well after the note-off at sample 0.
    EXPECT_EQ (fixture.main.getMagnitude (0, 1024, 1024), 0.0f);
}

TEST_F (MpeLayer, MonoReleasesTheSoundingVoicesBeforeTheNewOneStarts)
{
    fixture.layer().voiceMode.setStoredTyped (QFVoiceMode::mono);
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.25f), { 0, 127 }, 60));
    play ({ PlayingFixture::noteOn (60, 127, 2) }, 1024);
    play ({ PlayingFixture::noteOn (64, 127, 3) }, 1024);

    // Unlike legato, mono starts a second voice, and the first one is still fading out.
    EXPECT_EQ (activeMpeVoices(), 2);
    for (int i = 0; i < QFMPESynthesiser::numVoices; ++i)
        if (const auto& voice = mpe().getSamplerVoice (i); voice.isActive() && voice.getNote().initialNote == 60)
        {
            EXPECT_LT (voice.getEnvelopeLevel(), 1.0f) << "the first note is in its release";
        }
    // Both voices add up to almost 0.5. With the new one at 0.25, the old one must still give more
    // than 0.23, so it fades and is not cut.
    EXPECT_GT (fixture.main.getSample (0, 1023), 0.48f);
}

TEST_F (MpeLayer, TheNoteDrivesItsExpressionSources)
{
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.25f), { 0, 127 }, 60));
    play ({ PlayingFixture::noteOn (60, 90, 2) }, 64);
    ASSERT_EQ (activeMpeVoices(), 1);
    auto& voice = soundingVoice();
    // Stays bound to the voice's parameters, so the later checks read the values as the
    // controllers move them.
    const auto& p = voice.getParameters();
    // Strike follows the 7-bit scale, 90 / 127 or about 0.709, while bend below uses the 14-bit
    // one, where the centre 8192 gives about 0.50003.
    EXPECT_NEAR (p.strike.getValue(), sevenBit (90), expressionTolerance);
    EXPECT_NEAR (p.lift.getValue(), sevenBit (64), expressionTolerance) << "before the release";
    EXPECT_NEAR (p.bend.getValue(), 8192.0f / 16383.0f, expressionTolerance);

    play ({ juce::MidiMessage::pitchWheel (2, 12000), juce::MidiMessage::controllerEvent (2, 74, 30) }, 64);
    EXPECT_NEAR (p.bend.getValue(), 12000.0f / 16383.0f, expressionTolerance);
    EXPECT_NEAR (p.timbre.getValue(), sevenBit (30), expressionTolerance);

    // With the sustain pedal down the key lets go into the sustained state: lift already follows.
    play ({ juce::MidiMessage::controllerEvent (1, 64, 127) }, 64);
    // Has its own release velocity of 20, so lift must move away from the 64 it shows before the
    // release.
    play ({ juce::MidiMessage::noteOff (2, 60, (juce::uint8) 20) }, 64);
    EXPECT_EQ (voice.getNote().keyState, juce::MPENote::sustained);
    EXPECT_NEAR (p.lift.getValue(), sevenBit (20), expressionTolerance);
    EXPECT_TRUE (voice.isActive()) << "the pedal holds the voice";
}

TEST (MpeRouting, SwitchingMpeOnRoutesNotesToTheMpeSynthesiserAndReleasesThePlainOne)
{
    // Has its own fixture instead of MpeLayer, because the test has to begin with MPE off.
    PlayingFixture fixture;
    // The source reads this flag by reference, so setting it is enough to switch; the next render
    // picks it up.
    bool mpe = false;
    fixture.midiManager().setMpeEnabledSource ([&mpe] { return mpe; });
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.25f), { 0, 127 }, 60));
    auto& renderer = fixture.layer().getRenderer();
    const auto mpeVoices = [&renderer]
    {
        int count = 0;
        for (int i = 0; i < QFMPESynthesiser::numVoices; ++i)
            count += renderer.getMPESynthesiser().getSamplerVoice (i).isActive() ? 1 : 0;
        return count;
    };

    fixture.play (PlayingFixture::noteOn (60), 1024);
    ASSERT_EQ (fixture.activeVoices(), 1);
    ASSERT_EQ (mpeVoices(), 0);

    mpe = true;
    fixture.play (PlayingFixture::noteOn (64, 127, 2), 1024);
    EXPECT_EQ (mpeVoices(), 1) << "the new note went to the MPE synthesiser";
    EXPECT_EQ (fixture.activeVoices(), 1) << "the plain voice goes on in its release";
    // The first plain note took voice 0, and a level below 1 shows it was released by the switch,
    // as no note-off was sent.
    EXPECT_LT (fixture.synthesiser().getSamplerVoice (0).getEnvelopeLevel(), 1.0f);
    EXPECT_GT (fixture.main.getSample (0, 1023), 0.49f) << "both sound";

    std::vector<QFVoicePosition> positions;
    renderer.copyVoicePositions (positions);
    ASSERT_EQ (positions.size(), 2u);
    // Exact equality holds because nothing is rendered between the snapshot and this read.
    EXPECT_EQ (positions[0].level, renderer.getMPESynthesiser().getSamplerVoice (0).getEnvelopeLevel())
        << "MPE voices come first in the snapshot";

    mpe = false;
    fixture.play (PlayingFixture::noteOn (62), 64);
    // Key 60, still in its release, and the new key 62.
    EXPECT_EQ (fixture.activeVoices(), 2);
    EXPECT_LT (renderer.getMPESynthesiser().getSamplerVoice (0).getEnvelopeLevel(), 1.0f)
        << "switching off releases the MPE voices";
    // The source refers to the local flag, which is destroyed before the fixture declared above
    // it, so it has to be taken away first.
    fixture.midiManager().setMpeEnabledSource (nullptr);
}

// Run under ThreadSanitizer, which reports the two lock orders even without a deadlock: the
// render path takes the instrument's lock before the voices', and preparing must too.
TEST_F (MpeLayer, PreparingAfterNotesPlayedTakesTheLocksInTheRenderOrder)
{
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 60));
    // This render takes the locks in one order, so the call from the other thread has an order to
    // be compared with.
    play ({ PlayingFixture::noteOn (60, 100, 2), PlayingFixture::noteOn (64, 100, 3) }, 512);
    ASSERT_EQ (activeMpeVoices(), 2);

    // The thread is joined at once, so the two never compete for the locks; a second thread is
    // enough for the order to be recorded.
    std::thread host ([&] { renderer().prepareToPlay (48000.0, 256); });
    host.join();
    EXPECT_EQ (activeMpeVoices(), 0) << "a new rate ends every voice";

    // Returns to the fixture's own rate and block size before rendering again, then checks that a
    // new note still gets a voice.
    renderer().prepareToPlay (PlayingFixture::sampleRate, PlayingFixture::blockSize);
    play ({ PlayingFixture::noteOn (62, 100, 4) }, 512);
    EXPECT_EQ (activeMpeVoices(), 1);
}

// What ends every MPE voice also ends the instrument's notes, or a held note would outlive its
// voice and answer the next pedal or note-off.
TEST_F (MpeLayer, WhatEndsEveryVoiceAlsoReleasesTheInstrumentsNotesTable)
{
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 60));
    const struct
    {
        const char* name;
        // Takes the running test as an argument, so the table entries need no capture.
        std::function<void (MpeLayer&)> end;
    } cases[] = {
        { "stopping all voices", [] (MpeLayer& t) { t.renderer().stopAllVoices(); } },
        { "a new sample rate", [] (MpeLayer& t) { t.renderer().prepareToPlay (48000.0, 256); } },
        { "switching MPE off",
          [] (MpeLayer& t)
          {
              t.fixture.midiManager().setMpeEnabledSource ([] { return false; });
              // The changed setting takes effect only in a render, so without this block the notes
              // would still be held.
              t.fixture.render (64);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Undoes what an earlier case may have left behind: MPE switched off, or the 48000 Hz
        // rate.
        fixture.midiManager().setMpeEnabledSource ([] { return true; });
        renderer().prepareToPlay (PlayingFixture::sampleRate, PlayingFixture::blockSize);
        play ({ PlayingFixture::noteOn (60, 100, 2), PlayingFixture::noteOn (64, 100, 3) }, 64);
        // Makes sure there are notes to lose; without it the check for 0 would also pass if
        // nothing had been played.
        ASSERT_EQ (renderer().getMPEInstrument().getNumPlayingNotes(), 2);

        c.end (*this);
        EXPECT_EQ (renderer().getMPEInstrument().getNumPlayingNotes(), 0);
    }
}
