#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <functional>

using testsupport::PlayingFixture;

namespace
{
/** A recording whose sample k holds (k + 1) / length, so every output sample shows which file
    sample it came from; the reader is read at the file's rate, without resampling. */
class RampSample
{
public:
    explicit RampSample (int numSamples = 4096) : length (numSamples), ramp (1, numSamples)
    {
        for (int k = 0; k < length; ++k)
            ramp.setSample (0, k, (float) (k + 1) / (float) length);
        const auto file = fixture.samples.write ("ramp.wav", ramp, PlayingFixture::sampleRate);
        sound = &fixture.addSound (PlayingFixture::describe (file, { 0, 127 }, 60));
        source.prepareResources (PlayingFixture::sampleRate);
    }

    void start() { source.prepare (sound, 0, 512, PlayingFixture::sampleRate); }

    /** The next numSamples the reader gives, in one call. */
    juce::AudioBuffer<float> read (int numSamples)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, numSamples));
        return out;
    }

    /** File sample k (silence outside the file). */
    float file (int k) const { return juce::isPositiveAndBelow (k, length) ? ramp.getSample (0, k) : 0.0f; }

    /** A loop on [first, last) of the file, set straight on the sound's fields. */
    void loop (int first, int last, float crossfade, bool pingPong)
    {
        sound->loopStart = (float) first / (float) length;
        sound->loopEnd = (float) last / (float) length;
        sound->loopCrossfade = crossfade;
        sound->pingPong = pingPong;
        sound->loopOn = true;
    }

    const int length;
    PlayingFixture fixture;
    juce::AudioBuffer<float> ramp;
    QFSamplerSound* sound = nullptr;
    QFSamplerVoiceMPEBackendResampling source;
};

/** Compares every output sample from first on with what the reader must give there. */
void expectSamples (const juce::AudioBuffer<float>& out, int first, int last,
                    const std::function<float (int)>& expected, const char* name, float tolerance = 2.0e-6f)
{
    for (int k = first; k < last; ++k)
        ASSERT_NEAR (out.getSample (0, k), expected (k), tolerance) << name << " at output sample " << k;
}

constexpr int loopStart = 1024;
constexpr int loopEnd = 2048;
constexpr int fadeIn = QFSamplerVoiceMPEBackend::minimumFadeLength;
} // namespace

TEST (SampleReader, APlainLoopWrapsHardWithoutACrossfade)
{
    RampSample ramp;
    ramp.loop (loopStart, loopEnd, 0.0f, false);
    ramp.start();
    const auto out = ramp.read (6000);

    expectSamples (
        out, 0, fadeIn, [&] (int k) { return ramp.file (k) * (float) k / fadeIn; }, "fade-in");
    expectSamples (
        out, fadeIn, 6000,
        [&] (int k) { return ramp.file (k < loopEnd ? k : loopStart + (k - loopEnd) % (loopEnd - loopStart)); },
        "loop");
    EXPECT_TRUE (ramp.source.isPlaying());
    EXPECT_TRUE (ramp.source.isInLoop());
    EXPECT_FALSE (ramp.source.isHeadSwapped());
}

TEST (SampleReader, APlainLoopCrossfadesTheLoopEndIntoItsStart)
{
    struct Case
    {
        const char* name;
        float fraction;
        int crossfade;
    };
    const Case cases[] = {
        { "an eighth of the loop", 0.125f, 128 },
        { "a tiny fraction still fades over 32 samples", 0.001f, 32 },
    };

    for (const auto& c : cases)
    {
        RampSample ramp;
        ramp.loop (loopStart, loopEnd, c.fraction, false);
        ramp.start();
        const auto out = ramp.read (6000);

        const int wrapAt = loopEnd - c.crossfade;
        const int period = wrapAt - loopStart;
        expectSamples (
            out, fadeIn, wrapAt, [&] (int k) { return ramp.file (k); }, c.name);
        expectSamples (
            out, wrapAt, 6000,
            [&] (int k)
            {
                const int j = (k - wrapAt) % period;
                if (j >= c.crossfade)
                    return ramp.file (loopStart + j);
                // The loop start fades in while the audio beyond the loop end fades out.
                const float in = (float) j / (float) c.crossfade;
                return ramp.file (loopStart + j) * in + ramp.file (wrapAt + j) * (1.0f - in);
            },
            c.name);
    }
}

TEST (SampleReader, PingPongTurnsAtTheLoopEnds)
{
    RampSample ramp;
    ramp.loop (loopStart, loopEnd, 0.0f, true);
    ramp.start();
    const auto out = ramp.read (6000);

    // Forward to the loop end, back to the loop start, forward again: the turn sample repeats.
    expectSamples (
        out, fadeIn, 6000,
        [&] (int k)
        {
            if (k < loopEnd)
                return ramp.file (k);
            const int j = (k - loopEnd) % (2 * (loopEnd - loopStart));
            return j < loopEnd - loopStart ? ramp.file (loopEnd - 1 - j)
                                           : ramp.file (loopStart + j - (loopEnd - loopStart));
        },
        "ping-pong");
}

TEST (SampleReader, PingPongWithACrossfadeTurnsEarlyAndLetsTheSecondHeadFinish)
{
    constexpr int crossfade = 128;
    RampSample ramp;
    ramp.loop (loopStart, loopEnd, 0.125f, true);
    ramp.start();
    const auto out = ramp.read (4000);

    const auto mix = [&] (int main, int second, int j)
    {
        const float in = (float) j / (float) crossfade;
        return ramp.file (main) * in + ramp.file (second) * (1.0f - in);
    };
    const int firstTurn = loopEnd - crossfade;                               // 1920
    const int backwardRun = (loopEnd - crossfade) - (loopStart + crossfade); // 768
    const int secondTurn = firstTurn + crossfade + backwardRun;              // 2816

    expectSamples (
        out, fadeIn, firstTurn, [&] (int k) { return ramp.file (k); }, "forward");
    // Turned at the loop end: the main head comes back from it while the second head runs on to it.
    expectSamples (
        out, firstTurn, firstTurn + crossfade,
        [&] (int k)
        {
            const int j = k - firstTurn;
            return mix (loopEnd - 1 - j, firstTurn + j, j);
        },
        "turn at the loop end");
    expectSamples (
        out, firstTurn + crossfade, secondTurn,
        [&] (int k) { return ramp.file (firstTurn - 1 - (k - firstTurn - crossfade)); }, "backward");
    expectSamples (
        out, secondTurn, secondTurn + crossfade,
        [&] (int k)
        {
            const int j = k - secondTurn;
            return mix (loopStart + j, loopStart + crossfade - 1 - j, j);
        },
        "turn at the loop start");
    expectSamples (
        out, secondTurn + crossfade, secondTurn + crossfade + backwardRun,
        [&] (int k) { return ramp.file (loopStart + crossfade + (k - secondTurn - crossfade)); }, "forward again");
}

TEST (SampleReader, AReversedRegionPlaysTheReversedSampleWithItsFades)
{
    RampSample ramp;
    ramp.sound->reverse = true;
    ramp.sound->start = 0.25f;
    ramp.start();
    const auto out = ramp.read (4096);

    // A quarter into the reversed sample is three quarters into the file, moving to its start.
    constexpr int played = 3072;
    expectSamples (
        out, 0, played,
        [&] (int k)
        {
            float gain = 1.0f;
            if (k < fadeIn)
                gain = (float) k / fadeIn;
            else if (k >= played - fadeIn)
                gain = 1.0f - (float) (k - (played - fadeIn)) / fadeIn;
            return ramp.file (3071 - k) * gain;
        },
        "reversed");
    EXPECT_EQ (out.getMagnitude (played, 4096 - played), 0.0f);
    EXPECT_FALSE (ramp.source.isPlaying());
}

TEST (SampleReader, FadesKeepTheirMinimumLengthAndStepLimit)
{
    struct Case
    {
        const char* name;
        int regionLength;
        float fadeFraction;
        std::function<float (int)> gain;
    };
    const Case cases[] = {
        { "fade fractions of 0 still fade over 32 samples", 1000, 0.0f,
          [] (int k) { return k < 32 ? (float) k / 32.0f : (k < 968 ? 1.0f : 1.0f - (float) (k - 968) / 32.0f); } },
        { "a fraction above the minimum takes its share", 1000, 0.1f,
          [] (int k) { return k < 100 ? (float) k / 100.0f : (k < 900 ? 1.0f : 1.0f - (float) (k - 900) / 100.0f); } },
        // Under 64 samples each fade takes half the region; the gain carried from one piece to the
        // next moves by at most 1/32 per sample, so the fade-out starts from 20/32.
        { "a region under 64 samples fades over half of it", 40, 0.0f,
          [] (int k) { return k < 20 ? (float) k / 20.0f : 0.625f - (float) (k - 20) / 32.0f; } },
    };

    for (const auto& c : cases)
    {
        RampSample ramp;
        ramp.sound->fadeIn = c.fadeFraction;
        ramp.sound->fadeOut = c.fadeFraction;
        ramp.sound->end = (float) c.regionLength / (float) ramp.length;
        ramp.start();
        const auto out = ramp.read (c.regionLength + 64);
        expectSamples (
            out, 0, c.regionLength, [&] (int k) { return ramp.file (k) * c.gain (k); }, c.name);
        EXPECT_EQ (out.getMagnitude (c.regionLength, 64), 0.0f) << c.name;
        EXPECT_FALSE (ramp.source.isPlaying()) << c.name;
    }
}

TEST (SampleReader, AHeadLeftOutsideItsLoopFadesOutThenRestartsAtTheLoopStart)
{
    RampSample ramp (16384);
    ramp.loop (loopStart, loopEnd, 0.0f, false);
    ramp.start();
    ramp.read (3000); // in the loop, the head at 1024 + (3000 - 2048) = 1976
    ASSERT_TRUE (ramp.source.isInLoop());

    // The loop end moves behind the head: it plays on from where it was, fading out over 0.1 s.
    constexpr int newLoopEnd = 1536;
    ramp.sound->loopEnd = (float) newLoopEnd / (float) ramp.length;
    const int declick = (int) (PlayingFixture::sampleRate * QFSamplerVoiceMPEBackend::declickSeconds);
    const auto out = ramp.read (declick + 1200);

    expectSamples (
        out, 0, declick, [&] (int k) { return ramp.file (1976 + k) * (1.0f - (float) (k + 1) / (float) declick); },
        "declick fade", 5.0e-5f);
    // The fade's last piece runs out in silence; then the head restarts at the loop start with a
    // fade-in over one piece, looping over the shortened loop.
    const int piece = QFSamplerVoiceMPEBackend::maxChunkLength;
    const int restart = (declick + piece - 1) / piece * piece;
    EXPECT_EQ (out.getMagnitude (declick, restart - declick), 0.0f);
    const int shortened = newLoopEnd - loopStart;
    expectSamples (
        out, restart, restart + piece,
        [&] (int k)
        {
            const int j = k - restart;
            return ramp.file (loopStart + j) * (float) j / (float) piece;
        },
        "restart");
    expectSamples (
        out, restart + piece, restart + 800, [&] (int k) { return ramp.file (loopStart + (k - restart) % shortened); },
        "shortened loop");
    EXPECT_TRUE (ramp.source.isPlaying());
}

TEST (SampleReader, ALoopTurnedOffRunsOnToTheRegionEnd)
{
    RampSample ramp;
    ramp.loop (loopStart, loopEnd, 0.0f, false);
    ramp.start();
    ramp.read (2500); // the head at 1476, in the loop
    ramp.sound->loopOn = false;
    const auto out = ramp.read (3000);

    const int toEnd = ramp.length - 1476;
    expectSamples (
        out, 0, toEnd - fadeIn, [&] (int k) { return ramp.file (1476 + k); }, "runs on");
    EXPECT_EQ (out.getMagnitude (toEnd, 3000 - toEnd), 0.0f);
    EXPECT_FALSE (ramp.source.isPlaying());
}

TEST (SampleReader, LoopSyncCountsBeatsOfTheReferenceEntry)
{
    RampSample ramp (44100);
    ramp.loop (0, 0, 0.0f, false);
    ramp.sound->loopSync = true;
    ramp.sound->loopStart = 0.005f; // half a beat
    ramp.sound->loopEnd = 0.01f;    // beat 1
    ramp.start();
    const auto out = ramp.read (30000);

    // At 120 bpm and 44.1 kHz a beat is 22050 samples of this one-second file.
    const auto beatPosition = [&] (float stored)
    { return (int) ((double) stored * 100.0 * 22050.0 / 44100.0 * 44100.0); };
    const int syncedStart = beatPosition (0.005f), syncedEnd = beatPosition (0.01f);
    ASSERT_NEAR (syncedEnd, 22050, 1);
    expectSamples (
        out, fadeIn, 30000,
        [&] (int k)
        { return ramp.file (k < syncedEnd ? k : syncedStart + (k - syncedEnd) % (syncedEnd - syncedStart)); },
        "synced loop");
}
