/*
 * Plays recordings with known contents through sampler voices and checks the rendered samples
 * against values worked out from the inputs. Most tests set up a sound and its settings in a
 * PlayingFixture, send MIDI with play, and inspect the fixture's main buffer, which holds the
 * output of the latest call from index 0. The RampReader tests leave out the synthesiser and pull
 * samples straight from the sample reader. The streaming tests start notes before or after the
 * file's blocks have reached memory. Two of the rendering tests demand equality to the bit, so
 * there even the order of float multiplications matters.
 */
#include "core/QFLargePageArena.h"
#include "engine/QFBlockTable.h"
#include "engine/QFResampler.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "engine/QFSamplerVoicePlayback.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "support/PlayingFixture.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using testsupport::PlayingFixture;

namespace
{
constexpr double concertA = 440.0;

// Turns a distance in equal-tempered steps into a frequency ratio: 12 gives 2.0, -12 gives 0.5.
// Fractions are allowed, so 0.5 stands for 50 cents.
double semitones (double steps)
{
    return std::pow (2.0, steps / 12.0);
}
} // namespace

TEST (SamplerVoicePitch, FollowsTheNoteTheRootAndEveryTuning)
{
    struct Case
    {
        const char* name;
        int note;
        double fileRate;
        // Runs after the sound is added and before the note starts. It gets both objects because
        // some settings live in the layer and others in the sound itself.
        std::function<void (PlayingFixture&, QFSamplerSound&)> setUp;
        double expected;
    };
    const auto none = [] (PlayingFixture&, QFSamplerSound&) {};
    // Expected values are absolute frequencies in Hz. The layer's octave setting is neutral at 2,
    // not at 0: storing 0 shifts the note down two octaves, so 440 Hz becomes 110 Hz.
    const Case cases[] = {
        { "the root note plays the recording's pitch", 69, 44100.0, none, concertA },
        { "an octave above the root", 81, 44100.0, none, 2.0 * concertA },
        { "an octave below the root", 57, 44100.0, none, 0.5 * concertA },
        { "a 48 kHz recording keeps its pitch at 44.1 kHz", 69, 48000.0, none, concertA },
        { "layer transpose", 69, 44100.0,
          [] (PlayingFixture& f, QFSamplerSound&) { f.layer().transpose.setStoredTyped (7); },
          concertA * semitones (7) },
        { "layer octave", 69, 44100.0, [] (PlayingFixture& f, QFSamplerSound&) { f.layer().octave.setStoredTyped (0); },
          0.25 * concertA },
        { "sound tune", 69, 44100.0, [] (PlayingFixture&, QFSamplerSound& s) { s.tune = -5; },
          concertA * semitones (-5) },
        { "fine tune in cents", 69, 44100.0,
          [] (PlayingFixture& f, QFSamplerSound&) { f.layer().fineTune.setStoredTyped (50.0f); },
          concertA * semitones (0.5) },
        { "pitch wheel fully up over the global depth of 2", 69, 44100.0,
          [] (PlayingFixture& f, QFSamplerSound&) { f.play (juce::MidiMessage::pitchWheel (1, 16383), 64); },
          concertA * semitones (2) },
        { "a global depth of 12", 69, 44100.0,
          [] (PlayingFixture& f, QFSamplerSound&)
          {
              // The depth has to be in place for the wheel to mean a full octave: wheel value 0 is
              // fully down, so a depth of 12 gives -12 semitones and half the frequency.
              f.midiManager().setGlobalPitchBendDepth (12);
              f.play (juce::MidiMessage::pitchWheel (1, 0), 64);
          },
          0.5 * concertA },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each case keeps one case's tuning or wheel position from carrying
        // over into the next.
        PlayingFixture fixture;
        auto& sound = fixture.addSound (PlayingFixture::describe (fixture.sine (concertA, c.fileRate), { 0, 127 }, 69));
        c.setUp (fixture, sound);
        fixture.play (PlayingFixture::noteOn (c.note), 8192);

        // The first 1024 samples are left out so that the note's onset cannot disturb the
        // measurement, which leaves 7168 samples to measure over.
        const double measured = PlayingFixture::frequencyOf (fixture.main.getReadPointer (0, 1024), 8192 - 1024);
        // Comparing the ratio with 1 makes the tolerance relative: 0.001 is about 1.7 cents at
        // whatever pitch the case expects, far below the 100 cents of a single semitone.
        EXPECT_NEAR (measured / c.expected, 1.0, 1.0e-3) << c.name << ": " << measured << " Hz";
    }
}

TEST (SamplerVoicePitch, ThePitchWheelMovesASoundingNote)
{
    PlayingFixture fixture;
    fixture.addSound (PlayingFixture::describe (fixture.sine (concertA), { 0, 127 }, 69));
    // The note must already sound when the wheel moves, so this call renders 2048 samples before
    // the wheel message is sent.
    fixture.play (PlayingFixture::noteOn (69), 2048);
    // This output replaces that of the note's start, so index 0 is the first sample after the
    // wheel event. At the default depth of 2, wheel value 0 lowers 440 Hz to about 392 Hz.
    fixture.play (juce::MidiMessage::pitchWheel (1, 0), 8192);
    const double measured = PlayingFixture::frequencyOf (fixture.main.getReadPointer (0, 1024), 8192 - 1024);
    EXPECT_NEAR (measured / (concertA * semitones (-2)), 1.0, 1.0e-3) << measured;
}

// A voice keeps its pitch ratio between render calls: each thing the ratio depends on must still
// move a note that already sounds.
TEST (SamplerVoicePitch, EveryTuningMovesASoundingNote)
{
    const struct
    {
        const char* name;
        // Applied between two render calls while the note is held, so a ratio worked out once at
        // note-on would fail these cases.
        std::function<void (PlayingFixture&, QFSamplerSound&)> change;
        // The direction of a change is not always that of the pitch: raising the root from 69 to
        // 71 puts the held key two steps below it, so the note falls by two semitones. Octave 3 is
        // one above the neutral 2 and doubles the frequency.
        double expected;
    } cases[] = {
        { "layer transpose", [] (PlayingFixture& f, QFSamplerSound&) { f.layer().transpose.setStoredTyped (-3); },
          concertA * semitones (-3) },
        { "layer octave", [] (PlayingFixture& f, QFSamplerSound&) { f.layer().octave.setStoredTyped (3); },
          2.0 * concertA },
        { "fine tune", [] (PlayingFixture& f, QFSamplerSound&) { f.layer().fineTune.setStoredTyped (-100.0f); },
          concertA * semitones (-1) },
        { "sound tune", [] (PlayingFixture&, QFSamplerSound& s) { s.tune = 4; }, concertA * semitones (4) },
        { "sound root note", [] (PlayingFixture&, QFSamplerSound& s) { s.rootNote = 71; }, concertA * semitones (-2) },
    };

    for (const auto& c : cases)
    {
        PlayingFixture fixture;
        auto& sound = fixture.addSound (PlayingFixture::describe (fixture.sine (concertA), { 0, 127 }, 69));
        fixture.play (PlayingFixture::noteOn (69), 2048);
        c.change (fixture, sound);
        // Renders with no MIDI event, so the voice has to notice the changed setting by itself.
        fixture.render (8192);

        const double measured = PlayingFixture::frequencyOf (fixture.main.getReadPointer (0, 1024), 8192 - 1024);
        EXPECT_NEAR (measured / c.expected, 1.0, 1.0e-3) << c.name << ": " << measured << " Hz";
    }
}

TEST (SamplerVoiceGain, VelocityVolumeAndBalance)
{
    struct Case
    {
        const char* name;
        juce::uint8 velocity;
        int volume;
        float pan;
        // Expected output samples, not gains: the recording is a constant 0.5, so full gain on a
        // channel reads as 0.5.
        float left, right;
    };
    // Pan lowers the side it moves away from and leaves the other at full gain, so the centre is
    // not attenuated. Pan 0.5 halves the left channel to 0.25 while the right stays at 0.5.
    // Velocity is linear: 64 of 127 gives about 0.252.
    const Case cases[] = {
        { "full", 127, 100, 0.0f, 0.5f, 0.5f },
        { "volume 50 halves the gain", 127, 50, 0.0f, 0.25f, 0.25f },
        { "velocity scales the gain", 64, 100, 0.0f, 0.5f * 64.0f / 127.0f, 0.5f * 64.0f / 127.0f },
        { "pan fully left silences the right", 127, 100, -1.0f, 0.5f, 0.0f },
        { "pan half right lowers the left only", 127, 100, 0.5f, 0.25f, 0.5f },
        { "pan fully right silences the left", 127, 100, 1.0f, 0.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        PlayingFixture fixture;
        // Key and root are both 60 and the input never changes, so each settled output sample
        // shows the gain directly.
        auto& sound = fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 60, 61 }, 60));
        sound.volume = c.volume;
        sound.pan = c.pan;
        fixture.play (PlayingFixture::noteOn (60, c.velocity), 2048);

        // Two points well past the fade-in, one in the middle and one at the very end, show that
        // the gain has settled and stays put.
        for (const int i : { 1024, 2047 })
        {
            EXPECT_NEAR (fixture.main.getSample (0, i), c.left, 1.0e-6f) << c.name << " left at " << i;
            EXPECT_NEAR (fixture.main.getSample (1, i), c.right, 1.0e-6f) << c.name << " right at " << i;
        }
        // A silenced channel must be exactly zero from the first sample on, the fade-in included,
        // so this check has no tolerance and covers the whole block.
        if (c.right == 0.0f)
        {
            EXPECT_EQ (fixture.main.getMagnitude (1, 0, 2048), 0.0f) << c.name;
        }
    }
}

TEST (SamplerVoiceEnvelope, TheReleaseTailEndsInSilenceAndFreesTheVoice)
{
    PlayingFixture fixture;
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 60, 61 }, 60));
    fixture.layer().release.setStoredTyped (0.0f); // 0.01 s: 441 samples
    // Lets the note reach its full level first, so that the release starts from 0.5 and the
    // expected slope below holds.
    fixture.play (PlayingFixture::noteOn (60), 1024);
    ASSERT_EQ (fixture.activeVoices(), 1);

    fixture.play (PlayingFixture::noteOff (60), 2048);
    const auto* out = fixture.main.getReadPointer (0);
    // The level has already dropped by one of its 441 steps in the first sample after note-off:
    // 0.5 * 440 / 441 is about 0.4989. Index 219 is the 220th step, a little above half of the
    // starting level.
    EXPECT_NEAR (out[0], 0.5f * (1.0f - 1.0f / 441.0f), 1.0e-5f);
    EXPECT_NEAR (out[219], 0.5f * (1.0f - 220.0f / 441.0f), 1.0e-4f);
    for (int i = 1; i < 441; ++i)
        ASSERT_LE (out[i], out[i - 1]) << "falls without a step back at " << i;
    // The fall takes 441 samples, so from index 441 on the output must be exactly zero, not merely
    // quiet.
    EXPECT_EQ (fixture.main.getMagnitude (441, 2048 - 441), 0.0f);
    EXPECT_TRUE (PlayingFixture::allFinite (fixture.main));
    EXPECT_EQ (fixture.activeVoices(), 0);
}

TEST (SamplerVoiceEnvelope, TheAttackRisesOverItsTime)
{
    PlayingFixture fixture;
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 60, 61 }, 60));
    fixture.layer().attack.setStoredTyped (0.025f); // 0.1 s: 4410 samples
    fixture.play (PlayingFixture::noteOn (60), 8192);
    // Sample 2205 is halfway through the 4410-sample rise, so the level is half of 0.5. By sample
    // 6000 the attack is over and the full value is expected, with a tighter tolerance.
    EXPECT_NEAR (fixture.main.getSample (0, 2205), 0.25f, 1.0e-3f);
    EXPECT_NEAR (fixture.main.getSample (0, 6000), 0.5f, 1.0e-5f);
}

TEST (SamplerVoiceEnvelope, AVoiceEndsWithItsRecording)
{
    PlayingFixture fixture;
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f, 1000), { 60, 61 }, 60));
    fixture.play (PlayingFixture::noteOn (60), 2048);
    // Sample 900 lies before the short fade at the end of the 1000-sample recording, so the voice
    // must still be near its full level there.
    EXPECT_GT (fixture.main.getSample (0, 900), 0.4f);
    EXPECT_EQ (fixture.main.getMagnitude (0, 1000, 1048), 0.0f) << "the rest of the block is silent";
    EXPECT_EQ (fixture.activeVoices(), 0) << "the key is still down, but the voice has ended";
}

//==================================================================================================
namespace
{
/** A recording whose sample k holds (k + 1) / length, so every position reads back as itself. */
struct RampReader : ::testing::Test
{
    // A power of two makes each ramp value (k + 1) / 4096 exact in a float. The + 1 keeps the
    // first sample above zero, so it can be told apart from silence.
    static constexpr int length = 4096;

    // Declared before source, so it is destroyed after it: the sound that the source was prepared
    // with still exists while the source goes.
    PlayingFixture fixture;
    juce::AudioBuffer<float> ramp { 1, length };
    QFSamplerVoiceMPEBackendResampling source;

    // Fills the ramp, writes it to disk and adds it as a sound. It has to run before file() is
    // used, since the buffer has no defined contents until then.
    QFSamplerSound& makeSound()
    {
        for (int k = 0; k < length; ++k)
            ramp.setSample (0, k, (float) (k + 1) / (float) length);
        const auto file = fixture.samples.write ("ramp.wav", ramp, PlayingFixture::sampleRate);
        return fixture.addSound (PlayingFixture::describe (file, { 0, 127 }, 60));
    }

    /** What the reader gives at the file's rate, without resampling. */
    juce::AudioBuffer<float> read (QFSamplerSound& sound, int numSamples)
    {
        source.prepareResources (PlayingFixture::sampleRate);
        source.prepare (&sound, 0, 512, PlayingFixture::sampleRate);
        juce::AudioBuffer<float> out (2, numSamples);
        // A new AudioBuffer holds whatever was in its memory, so it is cleared to give each sample
        // a defined value before the source is asked for audio.
        out.clear();
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, numSamples));
        return out;
    }

    // Looks up the ramp in memory rather than on disk, so expected values do not pass through the
    // reader under test.
    float file (int k) const { return ramp.getSample (0, k); }
};
} // namespace

TEST_F (RampReader, PlaysTheRegionWithShortFadesAtBothEndsThenStops)
{
    auto& sound = makeSound();
    sound.setEndSoundPosition (0.75f);
    sound.setStartSoundPosition (0.25f);
    const auto out = read (sound, length);

    // The positions are fractions of the 4096 samples: 0.25 is sample 1024 and 0.75 is sample
    // 3072, a region of 2048 samples.
    const int start = 1024, end = 3072, fade = 32;
    for (int k = 0; k < end - start; ++k)
    {
        // The fade-in runs from 0 at k = 0 through 0.5 at k = 16. The fade-out starts at full gain
        // at k = 2016 and still has 1/32 left at the last sample, k = 2047; the silence after it
        // is checked separately.
        float gain = 1.0f;
        if (k < fade)
            gain = (float) k / (float) fade;
        else if (k >= end - start - fade)
            gain = 1.0f - (float) (k - (end - start - fade)) / (float) fade;
        ASSERT_NEAR (out.getSample (0, k), file (start + k) * gain, 1.0e-6f) << k;
        ASSERT_EQ (out.getSample (1, k), out.getSample (0, k)) << "a mono file feeds both channels";
    }
    EXPECT_EQ (out.getMagnitude (end - start, length - (end - start)), 0.0f);
    EXPECT_FALSE (source.isPlaying());
    // The position stays at the end of the region, as a fraction of the whole file, and does not
    // return to the start.
    EXPECT_NEAR (source.getMainPosition(), 0.75f, 1.0e-6f);
}

TEST_F (RampReader, LongerFadesTakeTheirShareOfTheRegion)
{
    auto& sound = makeSound();
    // The region is the whole file here, so a quarter of it is a fade of 1024 samples. Sample 512
    // is halfway up and gets half gain; sample 1500 is past the fade and must come through
    // unchanged.
    sound.fadeIn = 0.25f;
    const auto out = read (sound, 2048);
    EXPECT_NEAR (out.getSample (0, 512), file (512) * 0.5f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, 1500), file (1500), 1.0e-6f);
}

TEST_F (RampReader, AReversedSoundReadsTheFileBackwards)
{
    auto& sound = makeSound();
    sound.reverse = true;
    const auto out = read (sound, length);
    // The chosen positions avoid the 32-sample fades at both ends. Output 40 is file sample 4055,
    // and output 4000 is file sample 95.
    for (const int k : { 40, 1000, 4000 })
        EXPECT_NEAR (out.getSample (0, k), file (length - 1 - k), 1.0e-6f) << k;
}

// A note that starts before the preload thread or the read-cache workers have read anything of its
// file, and plays on faster than they can follow, still plays exactly the file: what is not in
// memory yet is read from the file, never left out or taken from elsewhere.
TEST (SamplerVoiceStreaming, ANoteWhoseBlocksAreNotInMemoryYetPlaysTheFileExactly)
{
    constexpr int length = 3 * 44100;
    PlayingFixture fixture;
    juce::AudioBuffer<float> audio (1, length);
    // Noise hardly repeats itself, so a block taken from the wrong place shows up at once, which a
    // steady tone could hide. The fixed seed makes each run use the same samples.
    juce::Random random (7);
    for (int k = 0; k < length; ++k)
        audio.setSample (0, k, random.nextFloat() - 0.5f);
    const auto file = fixture.samples.write ("cold.flac", audio, PlayingFixture::sampleRate, 24);
    fixture.addSound (PlayingFixture::describe (file, { 60, 61 }, 60));

    // Decodes the file separately, outside the pool and its caches. The expected values then carry
    // the same 24-bit rounding as the played ones, which the audio in memory does not.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::FlacAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> expected (1, length);
    reader->read (&expected, 0, length, 0, true, false);

    // Without a pitch-wheel range the note plays the file at exactly its own rate, sample for sample.
    fixture.midiManager().setGlobalPitchBendDepth (0);
    // Two of the file's three seconds, so the comparison ends long before the fade at the end of
    // the recording.
    constexpr int played = 2 * 44100;
    fixture.play (PlayingFixture::noteOn (60), played);
    // Past the fade-in the output is the file at one constant gain (the layer's and master's
    // stages), so every sample, wherever it was read from, must match at that gain.
    const int fadeIn = QFSamplerVoiceMPEBackend::minimumFadeLength;
    // Measured once, at the first sample past the fade-in, then held for the rest: a gain that
    // drifted would fail the loop below. The fixed seed also fixes the divisor, so it cannot land
    // near zero on one run and not on another.
    const auto gain = fixture.main.getSample (0, fadeIn) / expected.getSample (0, fadeIn);
    EXPECT_NEAR (gain, 1.0f, 1.0e-3f);
    for (int k = fadeIn; k < played; ++k)
        ASSERT_NEAR (fixture.main.getSample (0, k), gain * expected.getSample (0, k), 1.0e-6f) << "sample " << k;
}

// Float recordings can hold anything; what a voice plays of them stays finite and within range,
// whether it comes from the file, the preloaded blocks or the read cache.
TEST (SamplerVoiceStreaming, NonFiniteAndHugeFloatSamplesNeverReachTheOutput)
{
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              3.0e38f,
                              -3.0e38f,
                              0.5f };
    constexpr int length = 1 << 16;
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < length; ++k)
            audio.setSample (c, k, hostile[(k + c) % std::size (hostile)]);

    for (const bool preloaded : { false, true })
    {
        SCOPED_TRACE (preloaded ? "after the caches took the file in" : "from the file");
        PlayingFixture fixture;
        const auto file = fixture.samples.write ("hostile.wav", audio, PlayingFixture::sampleRate, 32);
        // Key 60 under root 62 makes the voice interpolate. One non-finite input would then spread
        // into the neighbouring outputs instead of staying in its own sample.
        auto& sound = fixture.addSound (PlayingFixture::describe (file, { 60, 61 }, 62));
        if (preloaded)
        {
            auto& handle = *sound.entries.front().handle;
            // The preload runs on another thread, so the test waits until it has stored something.
            // Without the wait, the note could still be served from the file.
            ASSERT_TRUE (testsupport::waitFor ([&] { return handle.getFile()->preloaded->size() > 0; }));
            juce::AudioBuffer<float> first (2, 512);
            // This read has to come before the wait on the block table, because it is what makes
            // the workers fetch those blocks.
            handle.getPool().read (handle.getUser(), first, 512, 0, true); // asks for the read-ahead
            ASSERT_TRUE (testsupport::waitFor ([&] { return handle.getFile()->blockTable->holdsAll (0, 9); }));
        }

        fixture.play (PlayingFixture::noteOn (60), 10 * PlayingFixture::blockSize);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < fixture.main.getNumSamples(); ++k)
            {
                const auto value = fixture.main.getSample (c, k);
                // Interpolation can overshoot the samples it runs between, so the bound is twice
                // the limit for a single sample. The finite check comes first and stands by
                // itself.
                ASSERT_TRUE (std::isfinite (value) && std::abs (value) <= 2 * QFSampleBlocks::maxSampleMagnitude)
                    << value << " at " << k;
            }
    }
}

//==================================================================================================
namespace
{
/** The sample reader as a framework source, read in runs of the voice's resampler's pull length,
    so that its fades are cut where the voice's own reads cut them. */
class ReaderInRuns : public juce::AudioSource
{
public:
    // Keeps a reference and does not own the reader, which the caller prepares and must keep alive
    // for as long as this object is used.
    explicit ReaderInRuns (QFSamplerVoiceMPEBackend& sampleReader) : reader (sampleReader) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i, ++next)
        {
            // Refills when the run is used up, not when a request begins. The reader therefore
            // advances in whole runs however the requests are cut: a request for 7 samples
            // followed by a shorter one can be served from the same run.
            if (next == run.getNumSamples())
            {
                reader.getNextAudioBlock (juce::AudioSourceChannelInfo (&run, 0, run.getNumSamples()));
                next = 0;
            }
            for (int c = 0; c < 2; ++c)
                info.buffer->setSample (c, info.startSample + i, run.getSample (c, next));
        }
    }

private:
    QFSamplerVoiceMPEBackend& reader;
    juce::AudioBuffer<float> run { 2, QFResampler::pullLength };
    // Starts at the end of the still empty run, so the first sample asked for triggers the first
    // read.
    int next = QFResampler::pullLength;
};
} // namespace

// The resampler reads its input in runs: a recording that ends exactly where a run ends must not
// stop the voice before the resampler has played that run.
TEST (SamplerVoiceRendering, ARecordingThatEndsWhereARunOfInputEndsPlaysToItsEnd)
{
    constexpr int run = QFResampler::pullLength;
    // Recordings that end one sample before a run's edge, exactly on an edge after one and two
    // runs, and one sample past it, where a further run holds a single sample of audio.
    for (const int length : { run - 1, run, 2 * run, 2 * run + 1 })
    {
        SCOPED_TRACE (length);
        PlayingFixture fixture;
        fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f, length), { 60, 61 }, 60));
        fixture.play (PlayingFixture::noteOn (60), length + 512);

        EXPECT_NEAR (fixture.main.getSample (0, length / 2), 0.5f, 1.0e-5f);
        // 100 samples before the end lies ahead of the 32-sample fade-out, so the full level is
        // expected there.
        EXPECT_NEAR (fixture.main.getSample (0, length - 100), 0.5f, 1.0e-5f) << "the last run sounds";
        EXPECT_EQ (fixture.main.getSample (0, length + 100), 0.0f);
        EXPECT_EQ (fixture.activeVoices(), 0) << "and the voice ends after it";
    }
}

// What a voice plays is its sample reader through the framework's resampler at the note's ratio,
// shaped sample by sample by the framework's envelope and scaled by the note's gain and pan: to
// the last bit, through every stage of the envelope, whatever lengths the voice is rendered in.
TEST (SamplerVoiceRendering, IsTheFrameworksResamplerAndEnvelopeToTheBit)
{
    struct Case
    {
        const char* name;
        double fileRate;
        int root;
    };
    const Case cases[] = {
        { "a 48 kHz recording a tone down (filtered before interpolating)", 48000.0, 62 },
        { "a 32 kHz recording a tone up (filtered after interpolating)", 32000.0, 58 },
        { "the output's rate at the root (no filter)", PlayingFixture::sampleRate, 60 },
    };
    // Render calls of every kind of length, then a wheel move, a release and its end.
    const int lengths[] = { 1, 7, 32, 33, 100, 128, 5, 64, 128, 31 };
    // The ten lengths add up to 529 samples, so 120 calls render 6348 samples, about 0.14 s, in
    // each of the three phases. The release must fit into the last one.
    constexpr int callsPerPhase = 120;
    constexpr float velocity = 0.75f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingFixture fixture;
        auto& sound =
            fixture.addSound (PlayingFixture::describe (fixture.sine (440.0, c.fileRate), { 60, 61 }, c.root));
        sound.pan = 0.3f;
        auto& layer = fixture.layer();
        layer.attack.setStoredTyped (0.01f);
        layer.decay.setStoredTyped (0.05f);
        layer.sustain.setStoredTyped (0.6f);
        layer.release.setStoredTyped (0.005f);

        // Starts the note on the synthesiser directly, because play would also render and move the
        // voice ahead of the reference built below.
        fixture.synthesiser().noteOn (1, 60, velocity);
        QFSamplerVoice* voice = nullptr;
        // Which voice takes the note is up to the synthesiser, so the active one is searched for.
        for (int i = 0; i < QFSynthesiser::numVoices && voice == nullptr; ++i)
            if (fixture.synthesiser().getSamplerVoice (i).isVoiceActive())
                voice = &fixture.synthesiser().getSamplerVoice (i);
        ASSERT_NE (voice, nullptr);

        QFSamplerVoiceMPEBackendResampling reader;
        reader.prepareResources (PlayingFixture::sampleRate);
        // The reference reader gets the same source block size as the voice's playback code uses,
        // and it has to be prepared before the resampler pulls from it.
        reader.prepare (&sound, 0, QFSamplerVoicePlayback::sourceBlockSize, PlayingFixture::sampleRate);
        ReaderInRuns readerInRuns (reader);
        juce::ResamplingAudioSource resampler (&readerInRuns, false, 2);
        resampler.setResamplingRatio (1.0);
        resampler.prepareToPlay (QFSamplerVoicePlayback::sourceBlockSize, PlayingFixture::sampleRate);
        resampler.flushBuffers();

        juce::ADSR envelope;
        envelope.setSampleRate (PlayingFixture::sampleRate);
        // Turns stored settings into seconds as the voice does. Decay and release add a minimum to
        // the scaled value, so a setting of zero still leaves a short time; attack has no such
        // minimum.
        envelope.setParameters ({ layer.attack.getTyped() * QFSamplerVoicePlayback::maxAttackSeconds,
                                  layer.decay.getTyped() * QFSamplerVoicePlayback::decayRangeSeconds
                                      + QFSamplerVoicePlayback::minDecaySeconds,
                                  layer.sustain.getTyped(),
                                  layer.release.getTyped() * QFSamplerVoicePlayback::releaseRangeSeconds
                                      + QFSamplerVoicePlayback::minReleaseSeconds });
        envelope.noteOn();
        // Velocity, volume and pan stay fixed for the whole test, so these gains are worked out
        // once. Their order of multiplication affects the last bit.
        const float gain = velocity * (float) sound.volume.load() / QFSamplerVoice::fullVolume;
        const float channelGains[] = { gain * QFSamplerVoicePlayback::panGain (sound.pan, 0),
                                       gain * QFSamplerVoicePlayback::panGain (sound.pan, 1) };

        for (int call = 0; call < 3 * callsPerPhase; ++call)
        {
            // Event changes fall between render calls, so the voice and the reference switch at
            // the same sample. The wheel changes the ratio of a note that is already playing.
            if (call == callsPerPhase)
                voice->pitchWheelMoved (12000);
            if (call == 2 * callsPerPhase)
            {
                // The second argument allows a tail, so the voice enters its release instead of
                // stopping. The reference envelope has to be released at the same point.
                voice->stopNote (0.0f, true);
                envelope.noteOff();
            }

            const int n = lengths[(size_t) call % std::size (lengths)];
            juce::AudioBuffer<float> played (2, n), expected (2, n);
            // A synthesiser voice adds its output to the buffer, so the buffer must hold zeros for
            // the result to be the voice alone.
            played.clear();
            voice->renderNextBlock (played, 0, n);

            const auto* source = dynamic_cast<const QFSamplerVoiceMPEBackendResampling*> (voice->getSource());
            ASSERT_NE (source, nullptr);
            // Taken after the voice has rendered, so the reference uses the ratio that belongs to
            // this call. Borrowing it from the voice keeps the test about resampling; the pitch
            // calculation is tested above.
            resampler.setResamplingRatio (source->getResamplingRatio());
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&expected, 0, n));
            for (int i = 0; i < n; ++i)
            {
                // One level serves both channels of a frame. Fetching it inside the channel loop
                // would advance the envelope twice per sample.
                const auto level = envelope.getNextSample();
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (played.getSample (ch, i), expected.getSample (ch, i) * level * channelGains[ch])
                        << "call " << call << ", sample " << i << ", channel " << ch;
            }
        }
        EXPECT_FALSE (envelope.isActive()) << "the release has ended within the calls";
        EXPECT_FALSE (voice->isVoiceActive());
    }
}

//==================================================================================================
namespace
{
/** A resampling source made in arena memory filled with fill beforehand: the arena hands a freed
    block of the same size out again first. */
std::unique_ptr<QFSamplerVoiceMPEBackendResampling> resamplingSourceInMemoryHolding (float fill)
{
    constexpr auto bytes = sizeof (QFSamplerVoiceMPEBackendResampling);
    auto* memory = static_cast<float*> (QFLargePageArena::allocate (bytes));
    std::fill (memory, memory + bytes / sizeof (float), fill);
    // Must come directly before the source is made: another allocation of the same size in between
    // could take the filled block.
    QFLargePageArena::deallocate (memory, bytes);
    auto source = std::make_unique<QFSamplerVoiceMPEBackendResampling>();
    // If the source landed elsewhere, the fill would have no bearing on it and the comparison
    // would prove nothing. The old pointer is compared here, not read through.
    EXPECT_EQ (static_cast<void*> (source.get()), static_cast<void*> (memory)) << "made in the memory filled";
    return source;
}
} // namespace

// A source leaves its resampler's input and its second head's scratch unwritten when it is made,
// so every sample of them must be written before it is read: a source made in memory that held
// NaNs plays, to the bit, what one made in silent memory plays, through a crossfaded loop and at
// ratios on both sides of one.
TEST (SamplerVoiceRendering, ASourceMadeInUsedMemoryPlaysWhatOneMadeInSilentMemoryPlays)
{
    constexpr int fileLength = 1 << 14;
    // Three file lengths of output carry playback through the loop even at the slowest pitch: the
    // loop ends at file sample 8192, which a pitch of 0.7 reaches after about 11,700 of the 49,152
    // outputs.
    constexpr int numSamples = 3 * fileLength;
    const int callLengths[] = { 128, 32, 7, 128, 100 };

    for (const double pitch : { 0.7, 1.0, 1.6, 11.0 })
    {
        SCOPED_TRACE (pitch);
        PlayingFixture fixture;
        auto& sound = fixture.addSound (
            PlayingFixture::describe (fixture.sine (440.0, PlayingFixture::sampleRate, fileLength), { 0, 127 }, 60));
        sound.loopStart = 0.25f;
        sound.loopEnd = 0.5f;
        sound.loopCrossfade = 0.5f;
        sound.loopOn = true;

        juce::AudioBuffer<float> outputs[2];
        // The source made in zeroed memory gives the reference output, and the one made among NaNs
        // is compared with it. A single NaN read by mistake would spread through the arithmetic.
        const float fills[] = { 0.0f, std::numeric_limits<float>::quiet_NaN() };
        for (int i = 0; i < 2; ++i)
        {
            auto source = resamplingSourceInMemoryHolding (fills[i]);
            source->prepareResources (PlayingFixture::sampleRate);
            source->prepare (&sound, 0, QFSamplerVoicePlayback::sourceBlockSize, PlayingFixture::sampleRate);
            source->setPitch (pitch);
            outputs[i].setSize (2, numSamples);
            for (int done = 0, call = 0; done < numSamples; ++call)
            {
                // The five lengths add up to 395 and do not divide the total, so the last call is
                // shortened to fit: 5 samples remain where 128 would be next.
                const int n = std::min (callLengths[(size_t) call % std::size (callLengths)], numSamples - done);
                source->renderNextBlock (juce::AudioSourceChannelInfo (&outputs[i], done, n));
                done += n;
            }
        }

        // Two silent outputs would also match bit for bit, so the end of the reference must be
        // audible for the comparison to count.
        EXPECT_GT (outputs[0].getMagnitude (numSamples - 4096, 4096), 0.1f) << "the loop still sounds";
        // Bit patterns are compared because float equality is too loose for zeros, where 0.0
        // equals -0.0, and fails for a NaN even against itself.
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < numSamples; ++k)
                ASSERT_EQ (std::bit_cast<juce::uint32> (outputs[1].getSample (channel, k)),
                           std::bit_cast<juce::uint32> (outputs[0].getSample (channel, k)))
                    << "channel " << channel << ", sample " << k;
    }
}
