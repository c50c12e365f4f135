/*
 * Tests a noise effect at three levels: the shared set of decoded recordings, a single instance
 * with its State, and a layer stack that routes each MIDI channel to an instance of its own. A
 * typical test writes values into the State, sends a note, renders, and compares the output sample
 * for sample with the same recording read straight from the shared set. Such a comparison needs a
 * note-on first, since that puts the reading position back to the start. Further tests carry the
 * State through XML and back, and the last one plays notes on one thread while another switches
 * and edits the stack.
 */
#include "core/QFEffectVocabulary.h"
#include "effects/QFEffectsStack.h"
#include "effects/QFNoise.h"
#include "effects/QFNoiseSamples.h"
#include "session/QFPlayhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using QFEffects::QFNoise;

namespace
{
// The recordings' own rate: at tune 0 one recording sample per output sample.
constexpr double recordingRate = 48000.0;
// Handed to prepare(). Several tests then render far longer buffers in one call, such as 12000
// samples, so process() is not limited to this length here.
constexpr int blockSize = 512;
// Volume 1 and an envelope at 1: the recording reaches the output at half its level.
constexpr float fullGain = 0.5f;

juce::MidiMessage on (int channel, int note = 60)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100);
}
juce::MidiMessage off (int channel, int note = 60)
{
    return juce::MidiMessage::noteOff (channel, note);
}
juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

/** One instance on its own, at the recordings' rate, at volume 1, as the master stack holds it. */
struct NoiseInstance : ::testing::Test
{
    // The same decoded set that the instance plays from. Holding it here keeps it alive for the
    // whole test and lets recorded() give the exact floats the output is compared with.
    std::shared_ptr<QFNoiseSamples> samples = QFNoiseSamples::getSharedInstance();
    QFNoise noise { nullptr };
    // Refers into the instance above, so it has to stay declared after it.
    QFNoise::State& state = noise.getNoiseState();
    juce::MidiBuffer noMidi;

    NoiseInstance()
    {
        state.volume.setStoredTyped (1.0f);
        noise.prepare (recordingRate, blockSize);
    }

    // Calls process() once on a cleared stereo buffer, so what comes back is the noise alone. The
    // result is a copy of the left channel; the right one is checked elsewhere.
    std::vector<float> render (int numSamples, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        noise.process (buffer, midi);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
    }

    std::vector<float> render (int numSamples) { return render (numSamples, noMidi); }

    /** The sample of recording index at position, as the left channel plays it. */
    float recorded (int index, int position) const
    {
        return samples->getRecording (index).data->getSample (0, position);
    }

    /** True when out[i] is the recording read at readPosition(i), times gain, for every i. */
    bool plays (const std::vector<float>& out, int index, const std::function<int (int)>& readPosition,
                float gain = fullGain) const
    {
        // The comparison is exact, without a tolerance. That works because the gains used are
        // powers of two (0.5, or 0.125 with volume and sustain at 0.5), which scale a float
        // without rounding, and because tunes are chosen that read whole sample positions. An
        // empty output counts as a match.
        for (int i = 0; i < (int) out.size(); ++i)
            if (out[(size_t) i] != recorded (index, readPosition (i)) * gain)
                return false;
        return true;
    }

    /** The recording that out starts to play from its beginning at tune 0, or -1. */
    int recordingPlayed (const std::vector<float>& out) const
    {
        // The lowest matching index wins, so callers must render enough samples for the recordings
        // to differ from one another; 50 or 64 are used here.
        for (int index = 0; index < QFNoiseSamples::numRecordings; ++index)
            if (plays (out, index, [] (int i) { return i; }))
                return index;
        return -1;
    }
};

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (auto x : samples)
        peak = std::max (peak, std::abs (x));
    return peak;
}
} // namespace

TEST (NoiseSamples, EveryRecordingDecodesToTwoChannelsWithRoomBeyondItsEnd)
{
    const auto samples = QFNoiseSamples::getSharedInstance();
    for (int index = 0; index < QFNoiseSamples::numRecordings; ++index)
    {
        const auto& sound = samples->getRecording (index);
        // Stops the test on null, because the checks below dereference the data.
        ASSERT_NE (sound.data, nullptr) << index;
        EXPECT_EQ (sound.sampleRate, recordingRate) << index;
        EXPECT_EQ (sound.data->getNumChannels(), 2) << index;
        // The buffer is longer than the sound: length counts the samples that are looped, and the
        // extra ones follow it. The magnitude below is therefore taken over length alone.
        EXPECT_EQ (sound.data->getNumSamples(), sound.length + QFNoiseSound::extraSamples) << index;
        EXPECT_GT (sound.data->getMagnitude (0, sound.length), 0.01f) << index;
        EXPECT_TRUE (sound.notes[0] && sound.notes[127]) << index;
    }
}

TEST (NoiseSamples, BytesThatAreNotFlacLeaveAnEmptySound)
{
    // The array includes the terminating zero, so 17 bytes are passed. Undecodable bytes and a
    // null pointer both have to end in length 0 rather than in a failure.
    const char notFlac[] = "RIFF....WAVEfmt ";
    const QFNoiseSound sound (notFlac, (int) sizeof (notFlac));
    EXPECT_EQ (sound.length, 0);
    EXPECT_EQ (sound.data, nullptr);
    EXPECT_EQ (QFNoiseSound (nullptr, 0).length, 0);
}

TEST (NoiseSamples, DecodedOncePerProcessHoweverManyInstancesRun)
{
    {
        const auto held = QFNoiseSamples::getSharedInstance();
        // Read after the set is held, so the decoding is already counted and any increase further
        // down would come from the stacks.
        const int decoded = QFNoiseSamples::getNumSetsDecoded();

        juce::CriticalSection callbackLock;
        QFPlayhead playhead { callbackLock };
        QFEffectsStack layer { playhead, QFEffectsStack::layerMode };
        QFEffectsStack master { playhead, QFEffectsStack::masterMode };
        layer.setEffectType (0, QFEffectType::noise);
        layer.setEffectType (3, QFEffectType::noise);
        master.setEffectType (1, QFEffectType::noise);

        EXPECT_EQ (QFNoiseSamples::getNumSetsDecoded(), decoded);
        // One reference for held, one for each instance in the two layer slots, and one for the
        // single instance in the master slot. The sum shows that every instance shares this set
        // instead of owning another.
        EXPECT_EQ (held.use_count(), 1 + 2 * QFEffectsStack::numLayerInstances + 1);
    }

    // Nobody holds a set now: threads that ask at the same time share one new decoding.
    const int before = QFNoiseSamples::getNumSetsDecoded();
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    // The vector also keeps every received set alive; otherwise an early thread could drop the
    // last reference and a later one would cause a second decoding.
    std::vector<std::shared_ptr<QFNoiseSamples>> received (8);
    std::vector<std::thread> threads;
    for (auto& slot : received)
        threads.emplace_back ([&slot] { slot = QFNoiseSamples::getSharedInstance(); });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (QFNoiseSamples::getNumSetsDecoded(), before + 1);
    for (const auto& set : received)
        EXPECT_EQ (set, received.front());
}

TEST_F (NoiseInstance, TypeValuesMapToRecordingsAndClampAtTheirEdges)
{
    struct Case
    {
        float normalised;
        int recording;
    };
    // The normalised range is cut into 16 equal steps and the step number is limited to 0..14. For
    // example 7.5 / 16 lies in the middle of step 7 and plays recording 7, while 15.5 / 16 gives
    // step 15 and is limited to 14. Middles are used so that rounding cannot tip a case into its
    // neighbour.
    const Case cases[] = {
        { -0.25f, 0 },                              // below the range
        { 0.0f, 0 },           { 0.5f / 16.0f, 0 }, // the default
        { 1.5f / 16.0f, 1 },   { 7.5f / 16.0f, 7 },
        { 14.5f / 16.0f, 14 }, { 15.5f / 16.0f, 14 }, // type 15 plays the last recording
        { 1.0f, 14 },                                 // modulated to the top
        { 1.75f, 14 },
    };
    for (const auto& c : cases)
    {
        // Sets the normalised value, not the typed one, which is how values outside 0..1 such as
        // -0.25 and 1.75 get in.
        state.type.setStoredValue (c.normalised);
        noise.handleMidi (on (1));
        EXPECT_EQ (recordingPlayed (render (64)), c.recording) << c.normalised;
    }
}

TEST_F (NoiseInstance, ANewNoteRestartsTheRecordingAndATypeChangeKeepsThePosition)
{
    state.type.setStoredTyped (2);
    noise.handleMidi (on (1));
    render (100);
    noise.handleMidi (on (1, 64));
    // 100 samples were already played, so a match from position 0 proves the restart. These 50
    // samples leave the position at 50, which is where recording 5 has to carry on after the type
    // change.
    EXPECT_EQ (recordingPlayed (render (50)), 2);

    state.type.setStoredTyped (5);
    EXPECT_TRUE (plays (render (50), 5, [] (int i) { return 50 + i; }));
}

TEST_F (NoiseInstance, TuneAndPlaybackRateSetTheReadingSpeed)
{
    struct Case
    {
        int tune;
        double playbackRate;
        std::function<int (int)> readPosition;
    };
    // The reading speed is 2^(tune / 12) times the recording rate over the playback rate. Tune 12
    // reads every second sample; tune -12 reads each sample twice, as i / 2 gives 0, 0, 1, 1, with
    // no interpolation between them. Playing at twice the recording rate halves the speed just as
    // tune -12 does.
    const Case cases[] = {
        { 0, recordingRate, [] (int i) { return i; } },       { 12, recordingRate, [] (int i) { return 2 * i; } },
        { -12, recordingRate, [] (int i) { return i / 2; } }, { 24, recordingRate, [] (int i) { return 4 * i; } },
        { -24, recordingRate, [] (int i) { return i / 4; } }, { 0, 2.0 * recordingRate, [] (int i) { return i / 2; } },
    };
    for (const auto& c : cases)
    {
        state.tune.setStoredTyped (c.tune);
        noise.prepare (c.playbackRate, blockSize);
        noise.handleMidi (on (1));
        EXPECT_TRUE (plays (render (256), 0, c.readPosition)) << c.tune << " at " << c.playbackRate;
    }
}

TEST_F (NoiseInstance, TheRecordingLoopsWithoutEnd)
{
    const int length = samples->getRecording (14).length; // the shortest
    state.type.setStoredTyped (14);
    noise.handleMidi (on (1));
    // Stops ten samples before the end, so the next 20 read positions length - 10 to length - 1
    // and then 0 to 9, with no gap at the seam.
    render (length - 10);
    EXPECT_TRUE (plays (render (20), 14, [length] (int i) { return (length - 10 + i) % length; }));
}

TEST_F (NoiseInstance, EnvelopeStartsAtTheSustainLevelWithoutAttackOrDecay)
{
    state.sustain.setStoredTyped (0.5f);
    state.volume.setStoredTyped (0.5f);
    noise.handleMidi (on (1));
    EXPECT_TRUE (plays (
        render (64), 0, [] (int i) { return i; }, 0.5f * 0.5f * fullGain));

    // With an attack the noise fades in from silence instead.
    state.attack.setStoredTyped (0.5f);
    // The voice of the first note is still sounding here. The near-silent first 100 samples show
    // that the attack starts from zero and not from the level the envelope had reached.
    noise.handleMidi (on (1));
    const auto faded = render (12000); // half the attack
    EXPECT_LT (peakOf ({ faded.begin(), faded.begin() + 100 }), 0.001f);
    EXPECT_GT (peakOf ({ faded.end() - 100, faded.end() }), 0.01f);
}

// Each case is a sequence of messages on one instance. The controller values 64 and 63 sit on
// either side of the point where a pedal counts as down. Sostenuto holds a key that is down when
// the pedal is pressed, so a note kept alive by the sustain pedal alone ends when that pedal
// lifts. After all notes off, the second note ends at its own note-off, which proves that the
// earlier pedal press was forgotten.
TEST_F (NoiseInstance, NotesAndPedalsStartHoldAndReleaseTheVoice)
{
    struct Step
    {
        juce::MidiMessage message;
        bool soundingAfter;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // Release time 0 (the default): a release silences at once.
    const Case cases[] = {
        { "note-off releases", { { on (1), true }, { off (1), false } } },
        { "another note's note-off is ignored", { { on (1), true }, { off (1, 61), true }, { off (1), false } } },
        { "velocity 0 is a note-off",
          { { on (1), true }, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), false } } },
        { "sustain down before the note holds it",
          { { cc (1, 64, 127), false }, { on (1), true }, { off (1), true }, { cc (1, 64, 0), false } } },
        { "sustain down during the note holds it",
          { { on (1), true }, { cc (1, 64, 64), true }, { off (1), true }, { cc (1, 64, 63), false } } },
        { "sustain on another channel does nothing",
          { { on (1), true }, { cc (2, 64, 127), true }, { off (1), false } } },
        { "sostenuto holds a key that is down",
          { { on (1), true }, { cc (1, 66, 127), true }, { off (1), true }, { cc (1, 66, 0), false } } },
        { "sostenuto does not catch a key that is up",
          { { cc (1, 64, 127), false },
            { on (1), true },
            { off (1), true },
            { cc (1, 66, 127), true },
            { cc (1, 64, 0), false } } },
        { "all notes off releases and lifts the pedal",
          { { cc (1, 64, 127), false },
            { on (1), true },
            { cc (1, 123, 0), false },
            { on (1), true },
            { off (1), false } } },
        { "all sound off silences", { { on (1), true }, { cc (1, 120, 0), false } } },
        { "other messages are ignored",
          { { on (1), true },
            { cc (1, 7, 0), true },
            { cc (1, 1, 127), true },
            { juce::MidiMessage::pitchWheel (1, 0), true },
            { juce::MidiMessage::allNotesOff (2), true },
            { off (1), false } } },
    };

    for (const auto& c : cases)
    {
        noise.prepare (recordingRate, blockSize); // silent, pedals up
        for (size_t s = 0; s < c.steps.size(); ++s)
        {
            noise.handleMidi (c.steps[s].message);
            EXPECT_EQ (noise.isSounding(), c.steps[s].soundingAfter) << c.name << ", step " << s;
            // The flag and the audio are checked separately, since a voice could report that it
            // sounds and yet give silence, or the reverse.
            const bool audible = peakOf (render (32)) > 0.0f;
            EXPECT_EQ (audible, c.steps[s].soundingAfter) << c.name << ", step " << s;
        }
    }
}

TEST_F (NoiseInstance, AllNotesOffReleasesWhileAllSoundOffSilencesAtOnce)
{
    state.release.setStoredTyped (0.1f);
    const int releaseSamples = (int) (0.1 * recordingRate);

    noise.handleMidi (on (1));
    render (64);
    noise.handleMidi (cc (1, 123, 0));
    EXPECT_TRUE (noise.isSounding());
    // The release lasts 0.1 * 48000 = 4800 samples and 4864 are rendered, so the last 32 lie
    // wholly after its end while the first 256 are still near full level.
    const auto tail = render (releaseSamples + 64);
    EXPECT_GT (peakOf ({ tail.begin(), tail.begin() + 256 }), 0.05f);
    EXPECT_EQ (peakOf ({ tail.end() - 32, tail.end() }), 0.0f);
    EXPECT_FALSE (noise.isSounding());

    noise.handleMidi (on (1));
    render (64);
    // The release time is still 0.1 s, yet the voice has to stop without a tail.
    noise.handleMidi (cc (1, 120, 0));
    EXPECT_FALSE (noise.isSounding());
    EXPECT_EQ (peakOf (render (64)), 0.0f);
}

TEST_F (NoiseInstance, ResetSilencesTheNextBlockAndLiftsThePedals)
{
    noise.handleMidi (cc (1, 64, 127));
    noise.handleMidi (on (1));
    noise.reset(); // as from the message thread: only a flag until the audio path runs
    EXPECT_FALSE (noise.isSounding());
    // This render is what carries out the pending reset. The note that follows ends at its
    // note-off only if the pedal pressed at the start was lifted too.
    EXPECT_EQ (peakOf (render (64)), 0.0f);

    noise.handleMidi (on (1));
    EXPECT_TRUE (noise.isSounding());
    noise.handleMidi (off (1));
    EXPECT_FALSE (noise.isSounding()) << "the sustain pedal was lifted by the reset";
}

TEST_F (NoiseInstance, NotesOfTheBlockPlayAtTheirPositions)
{
    // The master stack's instance reads its notes from the block's MIDI.
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x00, 0xf7 };
    // A message that is neither a note nor a controller, placed ahead of the note-on to show that
    // reading goes on past it.
    midi.addEvent (juce::MidiMessage (sysex, (int) sizeof (sysex)), 10);
    midi.addEvent (on (1), 100);
    midi.addEvent (off (1), 300);
    // Falls at position 522 while the last sample of the block is 511. Were it played, the
    // instance would still be sounding at the end of the test.
    midi.addEvent (on (1), blockSize + 10); // beyond the block: ignored
    const auto out = render (blockSize, midi);

    EXPECT_EQ (peakOf ({ out.begin(), out.begin() + 100 }), 0.0f);
    EXPECT_TRUE (plays ({ out.begin() + 100, out.begin() + 300 }, 0, [] (int i) { return i; }));
    EXPECT_EQ (peakOf ({ out.begin() + 300, out.end() }), 0.0f);
    EXPECT_FALSE (noise.isSounding());
}

TEST (NoiseState, EntriesCarryTheNoiseIdentifiersAndDefaults)
{
    QFNoise::State state;
    ASSERT_EQ (state.getParameterCount(), 7);
    for (int i = 0; i < state.getParameterCount(); ++i)
        EXPECT_EQ (state.getParameterName (i), QFEffectVocabulary::noiseParameterIds.getId (i));
    EXPECT_EQ (state.findParameter (QFEffectVocabulary::hashOfIdentifier ("type")), &state.type);
    EXPECT_EQ (state.getName(), "Noise");
    EXPECT_EQ (state.getType(), QFEffectType::noise);

    // 1/32 is the middle of the first of 16 steps, so the default plays recording 0. Tune 0 is the
    // middle of -24..24, hence 0.5.
    EXPECT_FLOAT_EQ (state.type.getStoredValue(), 1.0f / 32.0f);
    EXPECT_FLOAT_EQ (state.tune.getStoredValue(), 0.5f);
    // Decay and release default to a typed 0 that lies just below their normalised range, hence
    // the small negative values. For release the figure is that of 0 in a linear range from 0.01
    // to 20. Clamping the stored value to 0..1 would lose the exact 0 that the typed reads below
    // expect.
    EXPECT_FLOAT_EQ (state.decay.getStoredValue(), -1.0f / 99.0f);
    EXPECT_FLOAT_EQ (state.release.getStoredValue(), -0.01f / 19.99f);
    EXPECT_EQ (state.decay.getStoredTyped(), 0.0f);
    EXPECT_EQ (state.release.getStoredTyped(), 0.0f);
}

TEST (NoiseState, StoredKeysRoundTrip)
{
    QFNoise::State written;
    written.type.setStoredTyped (15);
    written.tune.setStoredTyped (-7);
    written.volume.setStoredTyped (0.8f);
    written.attack.setStoredTyped (1.5f);
    written.decay.setStoredTyped (0.3f);
    written.sustain.setStoredTyped (0.6f);
    written.release.setStoredTyped (2.5f);

    juce::XmlElement first ("S");
    written.saveToXml (first);
    EXPECT_EQ (first.getStringAttribute ("NOISE"), "15");
    EXPECT_EQ (first.getStringAttribute ("TUNE"), "-7");

    QFNoise::State read;
    read.loadFromXml (first);
    EXPECT_EQ (read.type.getStoredTyped(), 15);
    EXPECT_EQ (read.tune.getStoredTyped(), -7);
    EXPECT_FLOAT_EQ (read.attack.getStoredTyped(), 1.5f);
    EXPECT_FLOAT_EQ (read.release.getStoredTyped(), 2.5f);

    juce::XmlElement second ("S");
    read.saveToXml (second);
    // Comparing the whole text also covers volume, decay and sustain, which are not checked one by
    // one above.
    EXPECT_EQ (second.toString(), first.toString());
}

TEST (NoiseState, MissingKeysTakeDefaultsAndOutlandishValuesAreLimited)
{
    QFNoise::State defaults, missing;
    // Moved off its default first, so the comparison shows that loading resets a missing key and
    // does not just leave the old value.
    missing.volume.setStoredTyped (0.9f);
    missing.loadFromXml (juce::XmlElement ("S"));
    for (int i = 0; i < defaults.getParameterCount(); ++i)
        EXPECT_FLOAT_EQ (missing.getEntries()[(size_t) i].parameter->getStoredValue(),
                         defaults.getEntries()[(size_t) i].parameter->getStoredValue())
            << defaults.getParameterName (i);

    // Finite values are limited to the nearest end of their range, as 99 becomes 15 and -1e300
    // becomes -24. Values that are not finite are not treated as large ones: an infinite release
    // ends at 0, not at the longest time.
    juce::XmlElement hostile ("S");
    hostile.setAttribute ("NOISE", "99");
    hostile.setAttribute ("TUNE", "-1e300");
    hostile.setAttribute ("VOLUME", "nan");
    hostile.setAttribute ("ATTACK", "-3");
    hostile.setAttribute ("SUSTAIN", "1e30");
    hostile.setAttribute ("RELEASE", "inf");
    QFNoise::State limited;
    limited.loadFromXml (hostile);
    EXPECT_EQ (limited.type.getStoredTyped(), 15);
    EXPECT_EQ (limited.tune.getStoredTyped(), -24);
    EXPECT_FLOAT_EQ (limited.volume.getStoredTyped(), 0.5f);
    EXPECT_FLOAT_EQ (limited.attack.getStoredTyped(), 0.0f);
    EXPECT_FLOAT_EQ (limited.sustain.getStoredTyped(), 1.0f);
    EXPECT_FLOAT_EQ (limited.release.getStoredTyped(), 0.0f);
    for (const auto& entry : limited.getEntries())
        EXPECT_TRUE (std::isfinite (entry.parameter->getStoredValue())) << entry.id;
}

TEST (NoiseState, AStoredTypeOf15ReloadsAs15AndPlaysTheLastRecording)
{
    juce::XmlElement stored ("S");
    stored.setAttribute ("NOISE", 15);
    stored.setAttribute ("VOLUME", 1.0);
    QFNoise::State common;
    common.loadFromXml (stored);
    EXPECT_EQ (common.type.getStoredTyped(), 15);

    // An instance bound to that State, as every instance of a slot is.
    QFNoise noise { nullptr };
    // The instance now reads its values from common, which is declared before it and so outlives
    // it.
    noise.bindToCommonState (common);
    noise.prepare (recordingRate, blockSize);
    noise.handleMidi (on (1));
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    noise.process (buffer, midi);

    const auto samples = QFNoiseSamples::getSharedInstance();
    const auto& last = *samples->getRecording (QFNoiseSamples::numRecordings - 1).data;
    // Reads channel 1, the right side, which the helper-based tests leave out. The State keeps 15
    // as typed; the limit to the last recording applies only when playing.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (1, i), last.getSample (1, i) * fullGain) << i;
}

namespace
{
/** A layer stack with the noise effect in slot 0, rendered sub-block by sub-block as the layer
    renderer drives it (no voice renders: only the noise sounds). */
struct NoiseInLayerStack : ::testing::Test
{
    static constexpr int subBlock = 128;

    // The members build on one another: the playhead takes the lock and the stack takes the
    // playhead, so their order must stay as it is.
    juce::CriticalSection callbackLock;
    QFPlayhead playhead { callbackLock };
    QFEffectsStack layer { playhead, QFEffectsStack::layerMode };
    juce::AudioBuffer<float> view { 2, subBlock };
    juce::MidiBuffer midi;

    NoiseInLayerStack()
    {
        layer.prepareToPlay (recordingRate, blockSize);
        layer.setEffectType (0, QFEffectType::noise);
    }

    // The index is the MIDI channel minus one. The cast throws if slot 0 holds another effect.
    QFNoise& instance (int index) { return dynamic_cast<QFNoise&> (layer.getSlot (0).getInstance (index)); }

    int numSounding()
    {
        int count = 0;
        for (int i = 0; i < QFEffectsStack::numLayerInstances; ++i)
            count += instance (i).isSounding() ? 1 : 0;
        return count;
    }

    // Returns the peak over both channels, or NaN if any sample is not finite. Comparisons with
    // NaN are false, so a bad sample fails the callers' greater-than and equality checks alike.
    float renderSubBlock()
    {
        // The view is reused by every call, so without this the previous sub-block would still be
        // in it.
        view.clear();
        layer.prepareChannelBuffers (view);
        layer.process (view, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < subBlock; ++i)
                if (! std::isfinite (view.getSample (c, i)))
                    return std::numeric_limits<float>::quiet_NaN();
        return view.getMagnitude (0, subBlock);
    }
};
} // namespace

TEST_F (NoiseInLayerStack, ANoteSoundsOnItsChannelAndSilenceFollowsItsRelease)
{
    EXPECT_EQ (renderSubBlock(), 0.0f);

    layer.handleNoiseMidi (on (3), false);
    EXPECT_TRUE (instance (2).isSounding());
    EXPECT_EQ (numSounding(), 1);
    for (int block = 0; block < 4; ++block)
        EXPECT_GT (renderSubBlock(), 0.01f) << block;

    layer.handleNoiseMidi (off (3), false);
    EXPECT_EQ (numSounding(), 0);
    for (int block = 0; block < 4; ++block)
        EXPECT_EQ (renderSubBlock(), 0.0f) << block;
}

TEST_F (NoiseInLayerStack, PedalsOnTheMasterChannelReachEveryNoteOnlyWithMpe)
{
    struct Case
    {
        bool mpeEnabled;
        int heldAfterNoteOffs;
    };
    // Every channel holds a note when the pedal goes down on channel 1. With MPE the pedal keeps
    // all of them after their note-offs; without it, just the note on channel 1 stays. Lifting the
    // pedal brings the count to 0, so the second case starts from silence.
    for (const auto& c : { Case { true, QFEffectsStack::numLayerInstances }, Case { false, 1 } })
    {
        for (int channel = 1; channel <= QFEffectsStack::numLayerInstances; ++channel)
            layer.handleNoiseMidi (on (channel), c.mpeEnabled);
        ASSERT_EQ (numSounding(), QFEffectsStack::numLayerInstances);

        layer.handleNoiseMidi (cc (1, 64, 127), c.mpeEnabled);
        for (int channel = 1; channel <= QFEffectsStack::numLayerInstances; ++channel)
            layer.handleNoiseMidi (off (channel), c.mpeEnabled);
        EXPECT_EQ (numSounding(), c.heldAfterNoteOffs) << "MPE " << c.mpeEnabled;
        EXPECT_GT (renderSubBlock(), 0.0f);

        layer.handleNoiseMidi (cc (1, 64, 0), c.mpeEnabled);
        EXPECT_EQ (numSounding(), 0) << "MPE " << c.mpeEnabled;
    }

    // All sound off on the master channel silences every note at once.
    for (int channel = 1; channel <= QFEffectsStack::numLayerInstances; ++channel)
        layer.handleNoiseMidi (on (channel), true);
    layer.handleNoiseMidi (cc (1, 120, 0), true);
    EXPECT_EQ (numSounding(), 0);
    EXPECT_EQ (renderSubBlock(), 0.0f);
}

TEST_F (NoiseInLayerStack, SwitchingTheSlotOffStopsTheNoise)
{
    layer.handleNoiseMidi (on (1), false);
    ASSERT_GT (renderSubBlock(), 0.0f);
    layer.setSlotEnabled (0, false);
    // Nothing is rendered between off and on, so the stop has to survive until the next sub-block
    // even though the slot is enabled again by then.
    layer.setSlotEnabled (0, true);
    EXPECT_EQ (renderSubBlock(), 0.0f);
    EXPECT_EQ (numSounding(), 0);
}

TEST_F (NoiseInLayerStack, TheStackStoresAndRestoresTheNoiseValues)
{
    auto& common = dynamic_cast<QFNoise::State&> (layer.getSlot (0).getState());
    common.type.setStoredTyped (9);
    common.tune.setStoredTyped (5);
    common.release.setStoredTyped (1.25f);

    juce::XmlElement saved ("Effects");
    layer.saveToXml (saved);
    QFEffectsStack restored { playhead, QFEffectsStack::layerMode };
    restored.loadFromXml (saved);
    juce::XmlElement savedAgain ("Effects");
    restored.saveToXml (savedAgain);

    EXPECT_EQ (restored.getSlot (0).getType(), QFEffectType::noise);
    // Equal text after a second save shows that type, tune and release came back, without reading
    // each value from the restored stack.
    EXPECT_EQ (savedAgain.toString(), saved.toString());
}

TEST_F (NoiseInLayerStack, SwitchesAndEditsWhileTheAudioThreadPlays)
{
    // The audio thread plays notes on every channel while the message thread switches the slot and
    // the stack off and on (which resets the noise) and edits the common values.
    auto& common = dynamic_cast<QFNoise::State&> (layer.getSlot (0).getState());
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::thread audio (
        [&]
        {
            for (int n = 0; ! stop; ++n)
            {
                const int channel = 1 + n % QFEffectsStack::numLayerInstances;
                // Two note-ons for each note-off, so notes keep starting and many are still
                // sounding when the slot or the stack is switched.
                layer.handleNoiseMidi (n % 3 == 2 ? off (channel) : on (channel), true);
                // The outcome goes into an atomic flag that is checked after the join. Infinite
                // samples count as well, since renderSubBlock() reports them as NaN.
                if (std::isnan (renderSubBlock()))
                    finite = false;
            }
        });

    juce::Random random (15);
    for (int edit = 0; edit < 400; ++edit)
    {
        // The slot toggles on every edit and the stack is off on every fifth, so ten edits run
        // through all four combinations of the two switches.
        layer.setSlotEnabled (0, edit % 2 == 0);
        layer.setActive (edit % 5 != 0);
        common.type.setStoredValue (random.nextFloat());
        common.tune.setStoredValue (random.nextFloat());
        // Kept in the lowest hundredth of the range, so releases are short and voices also end
        // while the edits go on.
        common.release.setStoredValue (random.nextFloat() * 0.01f);
        std::this_thread::yield();
    }
    stop = true;
    // Joined before anything else touches the stack, as the thread uses the fixture's view, MIDI
    // buffer and layer.
    audio.join();

    EXPECT_TRUE (finite);
    layer.setSlotEnabled (0, false);
    EXPECT_EQ (numSounding(), 0) << "switching the slot off leaves every instance with a reset pending";
}
