#include "engine/QFResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** Input whose samples depend only on their index, however they are pulled: a sweep with some
    noise from a seeded generator, different on the two channels. */
class IndexedSignal
{
public:
    float sample (int channel, juce::int64 index) const
    {
        if (index >= silentFrom)
            return 0.0f;
        const auto t = (double) index;
        const auto noise = (float) ((index * 2654435761u) % 1000u) / 1000.0f - 0.5f;
        return 0.6f * (float) std::sin (0.0003 * t * t / 4096.0 + channel) + 0.05f * noise;
    }

    void fill (juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, start + i, sample (c, next + i));
        next += numSamples;
    }

    juce::int64 next = 0;
    /** From here on the input is silent, so that the filter's tail dies away through the values
        it flushes to zero. */
    juce::int64 silentFrom = std::numeric_limits<juce::int64>::max();
};

/** The framework's resampler's input. */
class FrameworkInput : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        signal.fill (*info.buffer, info.startSample, info.numSamples);
    }

    IndexedSignal signal;
};

/** Ours. */
class RunInput : public QFResampler::Input
{
public:
    int pull (juce::AudioBuffer<float>& run) override
    {
        signal.fill (run, 0, run.getNumSamples());
        return run.getNumSamples();
    }

    IndexedSignal signal;
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

// Every voice of the legacy mode pitches through this resampler; it must sound exactly like the
// framework's, whatever the ratio does from one 32-sample chunk to the next.
TEST (Resampler, GivesTheFrameworkResamplersOutputSampleForSample)
{
    struct Case
    {
        const char* name;
        std::vector<double> ratios; // one per chunk, repeated
        int chunk;
        juce::int64 silentFrom = std::numeric_limits<juce::int64>::max();
    };
    const Case cases[] = {
        { "44.1 kHz played at 48 kHz", { 44100.0 / 48000.0 }, 32 },
        { "the same rate (no filter, kept primed)", { 1.0 }, 32 },
        { "the same rate in odd chunks", { 1.0 }, 7 },
        { "back to the same rate on a whole sample", { 0.5, 1.0 }, 7 },
        { "just inside the unfiltered band", { 1.00005, 0.99995 }, 32 },
        { "an octave up (filtered before interpolating)", { 2.0 }, 32 },
        { "two octaves down", { 0.25 }, 32 },
        { "the highest ratio a voice uses", { 16.0 }, 32 },
        { "vibrato across both filter directions", { 0.9, 0.95, 1.0, 1.05, 1.1, 1.05, 1.0, 0.95 }, 32 },
        { "a glide up", { 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.5, 1.9, 2.5, 3.3 }, 32 },
        { "short and odd chunks", { 1.3, 0.7 }, 7 },
        { "single samples", { 1.7, 0.8 }, 1 },
        { "whole blocks", { 0.91875, 1.4 }, 512 },
        { "going up in rate into silence", { 44100.0 / 48000.0 }, 32, 3000 },
        { "going down in rate into silence", { 1.5 }, 32, 3000 },
    };

    for (const auto& c : cases)
    {
        FrameworkInput frameworkInput;
        juce::ResamplingAudioSource framework (&frameworkInput, false, QFResampler::numChannels);
        RunInput ourInput;
        QFResampler ours (ourInput);
        frameworkInput.signal.silentFrom = ourInput.signal.silentFrom = c.silentFrom;

        // As a voice is made and then plays two notes: prepared at ratio 1, flushed per note.
        framework.setResamplingRatio (1.0);
        framework.prepareToPlay (512, 44100.0);
        ours.setRatio (1.0);
        ours.prepare();

        juce::AudioBuffer<float> expected (2, c.chunk), actual (2, c.chunk);
        int chunkIndex = 0;
        for (int note = 0; note < 2; ++note)
        {
            // A note starts its input afresh.
            framework.flushBuffers();
            ours.flush();
            frameworkInput.signal.next = ourInput.signal.next = 0;
            for (int i = 0; i < 400; ++i, ++chunkIndex)
            {
                const auto ratio = c.ratios[(size_t) chunkIndex % c.ratios.size()];
                framework.setResamplingRatio (ratio);
                ours.setRatio (ratio);
                framework.getNextAudioBlock (juce::AudioSourceChannelInfo (&expected, 0, c.chunk));
                ours.render (juce::AudioSourceChannelInfo (&actual, 0, c.chunk));

                for (int ch = 0; ch < 2; ++ch)
                    for (int k = 0; k < c.chunk; ++k)
                        ASSERT_TRUE (sameBits (actual.getSample (ch, k), expected.getSample (ch, k)))
                            << c.name << ", note " << note << ", chunk " << i << ", channel " << ch << ", sample " << k
                            << ": " << actual.getSample (ch, k) << " instead of " << expected.getSample (ch, k);
            }
        }
        // Ours reads ahead, but no further than one run.
        EXPECT_GE (ourInput.signal.next, frameworkInput.signal.next) << c.name;
        EXPECT_LE (ourInput.signal.next, frameworkInput.signal.next + QFResampler::pullLength) << c.name;
    }
}

TEST (Resampler, PlaysOutTheInputThatCameBeforeItsEnd)
{
    /** An input of 1000 samples of 1, then silence. */
    class EndingInput : public QFResampler::Input
    {
    public:
        int pull (juce::AudioBuffer<float>& run) override
        {
            const auto own = juce::jlimit (0, run.getNumSamples(), 1000 - given);
            run.clear();
            for (int c = 0; c < run.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (run.getWritePointer (c), 1.0f, own);
            given += run.getNumSamples();
            return own;
        }
        int given = 0;
    } input;

    QFResampler resampler (input);
    resampler.setRatio (1.0);
    resampler.prepare();
    juce::AudioBuffer<float> out (2, 10);
    int played = 0;
    while ((! resampler.hasInputEnded() || resampler.isPlayingLastInput()) && played < 2000)
    {
        resampler.render (juce::AudioSourceChannelInfo (&out, 0, 10));
        played += 10;
    }
    // Read ahead to the input's end long before, yet played to its last sample.
    EXPECT_EQ (played, 1000);
    EXPECT_EQ (out.getSample (0, 9), 1.0f);
}

// Behind a pitch shifter the input is rendered as it is pulled, at the pitch of that moment: read
// as needed, the resampler asks in each render call for what the framework's asks, so that an
// input whose samples depend on the call they are pulled in sounds the same as through the
// framework's (read in runs ahead, it would not).
TEST (Resampler, ReadAsNeededItPullsInEachCallWhatTheFrameworkPulls)
{
    /** The indexed signal scaled by the gain of the render call in which it is pulled. */
    struct CallDependentSignal
    {
        void fill (juce::AudioBuffer<float>& buffer, int start, int numSamples)
        {
            signal.fill (buffer, start, numSamples);
            buffer.applyGain (start, numSamples, gain);
        }
        IndexedSignal signal;
        float gain = 1.0f;
    };
    struct Framework : juce::AudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            signal.fill (*info.buffer, info.startSample, info.numSamples);
        }
        CallDependentSignal signal;
    };
    struct Ours : QFResampler::Input
    {
        int pull (juce::AudioBuffer<float>& run) override
        {
            signal.fill (run, 0, run.getNumSamples());
            return run.getNumSamples();
        }
        CallDependentSignal signal;
    };

    const double ratios[] = { 44100.0 / 48000.0, 1.0, 1.5 };
    for (const auto pulling : { QFResampler::Pulling::asNeeded, QFResampler::Pulling::inRuns })
    {
        const bool asNeeded = pulling == QFResampler::Pulling::asNeeded;
        for (const auto ratio : ratios)
        {
            Framework frameworkInput;
            juce::ResamplingAudioSource framework (&frameworkInput, false, QFResampler::numChannels);
            Ours ourInput;
            QFResampler ours (ourInput, pulling);
            framework.setResamplingRatio (ratio);
            framework.prepareToPlay (512, 44100.0);
            ours.setRatio (ratio);
            ours.prepare();

            constexpr int chunk = 32;
            juce::AudioBuffer<float> expected (2, chunk), actual (2, chunk);
            bool same = true;
            for (int call = 0; call < 300 && same; ++call)
            {
                frameworkInput.signal.gain = ourInput.signal.gain = 1.0f + 0.5f * (float) std::sin (call * 0.7);
                framework.getNextAudioBlock (juce::AudioSourceChannelInfo (&expected, 0, chunk));
                ours.render (juce::AudioSourceChannelInfo (&actual, 0, chunk));
                for (int ch = 0; ch < 2; ++ch)
                    for (int k = 0; k < chunk; ++k)
                        same = same && sameBits (actual.getSample (ch, k), expected.getSample (ch, k));
            }
            EXPECT_EQ (same, asNeeded) << (asNeeded ? "as needed" : "in runs") << " at ratio " << ratio;
            if (asNeeded)
            {
                EXPECT_EQ (ourInput.signal.signal.next, frameworkInput.signal.signal.next) << "no read ahead";
            }
        }
    }
}
