#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitInstance.h"
#include "platform/QFShifterKitPool.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float rate = 44100.0f;
constexpr int piece = 32;

/** The next sample of a sine at half scale, moving phase on by one sample. */
float nextSineSample (double& phase, double frequency)
{
    const auto value = 0.5f * (float) std::sin (phase);
    phase += juce::MathConstants<double>::twoPi * frequency / rate;
    return value;
}

/** One stream of the kit over a generated sine, played in the voices' 32-sample pieces; it notes
    how much input every process call pulled. The streams share one owner whose demand stays, so
    that one stream after another runs on the same instance. */
class KitStream
{
public:
    explicit KitStream (double inputFrequency) : frequency (inputFrequency)
    {
        ztxSetDemand (&owner, 2, rate, 1);
        instance = ztxCreate (&owner, ztxModeStreaming, ztxQualityFine, 2, rate, &KitStream::pull, this);
    }

    ~KitStream() { ztxDestroy (instance); }

    void set (int property, double value) { ztxSetProperty (instance, property, value); }

    /** The samples the shifter gave (its silence left out), as play collects them. */
    std::vector<float> given;

    /** Plays numSamples; returns false once the stream reports that it has stalled. */
    bool play (int numSamples)
    {
        std::vector<float> left ((size_t) piece), right ((size_t) piece);
        float* outputs[] = { left.data(), right.data() };
        for (int done = 0; done < numSamples; done += piece)
        {
            pulledInCall = 0;
            const int written = ztxProcess (outputs, piece, instance, this);
            pulledPerCall.push_back (pulledInCall);
            output.insert (output.end(), left.begin(), left.end());
            given.insert (given.end(), left.begin(), left.begin() + std::max (written, 0));
            if (written == ztxStalled)
                return false;
        }
        return true;
    }

    /** The frequency of the output after its first quarter, from its rising zero crossings. */
    double outputFrequency() const
    {
        const auto begin = output.size() / 4;
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (auto i = begin + 1; i < output.size(); ++i)
            if (output[i - 1] < 0.0f && output[i] >= 0.0f)
            {
                const double at = (double) (i - 1) + output[i - 1] / (double) (output[i - 1] - output[i]);
                first = crossings++ == 0 ? at : first;
                last = at;
            }
        return crossings < 2 ? 0.0 : (crossings - 1) * (double) rate / (last - first);
    }

    bool allFinite() const
    {
        return std::all_of (output.begin(), output.end(), [] (float sample) { return std::isfinite (sample); });
    }

    float peakOfLast (int numSamples) const
    {
        float peak = 0.0f;
        for (auto i = output.size() - (size_t) std::min ((int) output.size(), numSamples); i < output.size(); ++i)
            peak = std::max (peak, std::abs (output[i]));
        return peak;
    }

    /** Input pulled per output sample over the second half of what was played. */
    double inputPerOutput() const
    {
        const auto half = pulledPerCall.size() / 2;
        double pulled = 0.0;
        for (auto i = half; i < pulledPerCall.size(); ++i)
            pulled += pulledPerCall[i];
        return pulled / (double) ((pulledPerCall.size() - half) * piece);
    }

    QFShifterKitInstance* instance = nullptr;
    std::vector<float> output;
    std::vector<int> pulledPerCall;
    bool nonFiniteInput = false;
    bool inputRunsDry = false;

private:
    static inline const int owner = 0;

    static int pull (float* const* channels, int numSamples, void* user)
    {
        auto& self = *static_cast<KitStream*> (user);
        if (self.inputRunsDry)
            return 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sine = nextSineSample (self.phase, self.frequency);
            const auto value = self.nonFiniteInput ? (i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                 : std::numeric_limits<float>::infinity())
                                                   : sine;
            channels[0][i] = channels[1][i] = value;
        }
        self.pulledInCall += numSamples;
        return numSamples;
    }

    double frequency;
    double phase = 0.0;
    int pulledInCall = 0;
};

/** A sine pulled by an instance of the kit as one stream; the left channel of what it gives. */
std::vector<float> playThrough (QFShifterKitInstance& instance, const std::vector<std::pair<int, double>>& properties,
                                int numSamples)
{
    struct Sine
    {
        static int pull (float* const* channels, int count, void* user)
        {
            auto& phase = static_cast<Sine*> (user)->phase;
            for (int i = 0; i < count; ++i)
                channels[0][i] = channels[1][i] = nextSineSample (phase, 441.0);
            return count;
        }
        double phase = 0.0;
    } sine;

    instance.start (&Sine::pull, &sine);
    for (const auto& [property, value] : properties)
        instance.setProperty (property, value);
    std::vector<float> left ((size_t) piece), right ((size_t) piece), output;
    float* outputs[] = { left.data(), right.data() };
    for (int done = 0; done < numSamples; done += piece)
    {
        instance.process (outputs, piece, &sine);
        output.insert (output.end(), left.begin(), left.end());
    }
    return output;
}
} // namespace

// An instance goes from stream to stream in the kit's reserve: what a stream gives must not
// depend on what the instance played before, or the same notes would render differently.
TEST (ShifterKit, AStreamSoundsTheSameWhateverItsInstancePlayedBefore)
{
    using Properties = std::vector<std::pair<int, double>>;
    const Properties note { { ztxPropertyBlockSize, ztxMaxBlockSize }, { ztxPropertyPitch, 1.5 } };
    QFShifterKitInstance fresh (2, rate, 0);
    const auto expected = playThrough (fresh, note, 8192);
    ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.1f);

    const std::pair<const char*, Properties> before[] = {
        { "the highest pitch", { { ztxPropertyPitch, ztxMaxRatio } } },
        { "the lowest pitch", { { ztxPropertyPitch, ztxMinRatio } } },
        { "the longest stretch", { { ztxPropertyTimeRatio, ztxMaxRatio } } },
        { "the shortest stretch", { { ztxPropertyTimeRatio, ztxMinRatio } } },
        { "formants kept", { { ztxPropertyPitch, 2.0 }, { ztxPropertyFormantRatio, 0.5 } } },
    };
    for (const auto& [name, properties] : before)
    {
        QFShifterKitInstance used (2, rate, 1);
        playThrough (used, properties, 8192);
        EXPECT_EQ (playThrough (used, note, 8192), expected) << "after " << name;
    }
}

TEST (ShifterKit, PitchesBeyondItsRangePlayAtTheNearestEnd)
{
    struct Case
    {
        double pitch, held;
    };
    // Up to +186 semitones, the largest pitch a voice can ask for, and as far down.
    for (const auto& c :
         { Case { 1.0 / 46341.0, ztxMinRatio }, Case { 1.0 / 64.0, ztxMinRatio }, Case { ztxMinRatio, ztxMinRatio },
           Case { ztxMaxRatio, ztxMaxRatio }, Case { 33.9, ztxMaxRatio }, Case { 46341.0, ztxMaxRatio } })
    {
        // The input sits where the held pitch puts the output between 55 Hz and 3.5 kHz.
        const double input = c.held > 1.0 ? 441.0 : 441.0 * 4.0;
        KitStream stream (input);
        ASSERT_NE (stream.instance, nullptr);
        stream.set (ztxPropertyBlockSize, ztxMaxBlockSize);
        stream.set (ztxPropertyPitch, c.pitch);
        EXPECT_TRUE (stream.play ((int) rate)) << c.pitch;
        EXPECT_TRUE (stream.allFinite()) << c.pitch;
        EXPECT_NEAR (stream.outputFrequency() / (input * c.held), 1.0, 0.01) << c.pitch;
    }
}

TEST (ShifterKit, TimeRatiosBeyondItsRangeStretchAtTheNearestEnd)
{
    struct Case
    {
        double timeRatio, held;
    };
    for (const auto& c : { Case { 1.0e-6, ztxMinRatio }, Case { 0.25, 0.25 }, Case { 4.0, 4.0 },
                           Case { 240.0, ztxMaxRatio }, Case { 1.0e9, ztxMaxRatio } })
    {
        KitStream stream (441.0);
        stream.set (ztxPropertyTimeRatio, c.timeRatio);
        EXPECT_TRUE (stream.play ((int) rate)) << c.timeRatio;
        EXPECT_TRUE (stream.allFinite()) << c.timeRatio;
        // Output length over input length: once running, the stream pulls 1 / ratio per sample.
        EXPECT_NEAR (stream.inputPerOutput() * c.held, 1.0, 0.1) << c.timeRatio;
    }
}

TEST (ShifterKit, EveryProcessCallPullsABoundedAmountOfInput)
{
    // At the lowest time ratio the stream needs the most input to run, and far from pitch 1 the
    // most to start.
    for (const auto pitch : { ztxMaxRatio, ztxMinRatio, 1.0 })
    {
        KitStream stream (441.0 / pitch);
        stream.set (ztxPropertyPitch, pitch);
        stream.set (ztxPropertyTimeRatio, ztxMinRatio);
        EXPECT_TRUE (stream.play ((int) rate)) << pitch;
        long pulled = 0;
        for (size_t call = 0; call < stream.pulledPerCall.size(); ++call)
        {
            // A call stops feeding once its credit is spent, so its last block may go beyond it.
            ASSERT_LE (stream.pulledPerCall[call], ztxStartInput + ztxMaxBlockSize) << pitch << ", call " << call;
            pulled += stream.pulledPerCall[call];
            const auto earned = (long) (call + 1) * piece * ztxMaxInputPerOutput;
            ASSERT_LE (pulled, ztxStartInput + earned + ztxMaxBlockSize) << pitch << ", call " << call;
        }
        EXPECT_TRUE (stream.allFinite()) << pitch;
        EXPECT_GT (stream.peakOfLast (4096), 0.1f) << pitch << " sounds";
    }
}

TEST (ShifterKit, AJumpToAFarHigherPitchNeverTurnsTheOutputToNaN)
{
    // What a legato voice asks when a key three and a half octaves up retargets it: the
    // stretcher's state turned to NaN for good after such a jump.
    KitStream stream (100.0);
    stream.set (ztxPropertyPitch, 3.17);
    stream.play (piece);
    stream.set (ztxPropertyPitch, 33.9);
    stream.play (14 * piece);
    stream.set (ztxPropertyPitch, 4.24);
    EXPECT_TRUE (stream.play ((int) rate));
    EXPECT_TRUE (stream.allFinite());
    EXPECT_GT (stream.peakOfLast (4096), 0.1f) << "still sounds";
}

TEST (ShifterKit, NonFiniteInputIsTakenAsSilence)
{
    KitStream stream (441.0);
    stream.play (8192);
    stream.nonFiniteInput = true;
    EXPECT_TRUE (stream.play (8192));
    stream.nonFiniteInput = false;
    EXPECT_TRUE (stream.play (8192));
    EXPECT_TRUE (stream.allFinite());
    EXPECT_GT (stream.peakOfLast (2048), 0.1f) << "sounds again";
}

TEST (ShifterKit, AStreamThatKeepsFallingShortStallsInSilence)
{
    auto& pool = QFShifterKitPool::getInstance();
    const auto stallsBefore = pool.getNumStalls();
    KitStream stream (441.0);
    EXPECT_TRUE (stream.play (8192));

    // Its input runs dry: once the shifter has given out what it held, the output falls short.
    stream.inputRunsDry = true;
    EXPECT_FALSE (stream.play ((int) rate));
    EXPECT_LE (stream.output.size(), 8192u + 2 * QFShifterKitInstance::maxShortfall + ztxStartInput);
    EXPECT_EQ (pool.getNumStalls(), stallsBefore + 1);

    // It stays stalled, silent and without work, until it is destroyed.
    stream.inputRunsDry = false;
    EXPECT_FALSE (stream.play (piece));
    EXPECT_EQ (stream.pulledPerCall.back(), 0);
    EXPECT_EQ (stream.peakOfLast (piece), 0.0f);
    EXPECT_EQ (pool.getNumStalls(), stallsBefore + 1);
}

TEST (ShifterKit, AStreamStartedAheadGivesTheSamplesOfOneStartedInItsFirstCalls)
{
    struct Played
    {
        const QFShifterKitInstance* instance;
        std::vector<float> given;
        size_t length;
    };
    const auto play = [] (double pitch, bool ahead)
    {
        KitStream stream (441.0);
        stream.set (ztxPropertyPitch, pitch);
        const bool started = ! ahead || ztxStartAhead (stream.instance, &stream) == ztxOk;
        const bool played = stream.play (16384);
        EXPECT_TRUE (started && played) << pitch;
        return Played { stream.instance, stream.given, stream.output.size() };
    };

    for (const double pitch : { 0.25, 1.0, 2.0, ztxMinRatio, 1.5 })
    {
        // Each on the same instance after a stream like them, so that nothing older tells them apart.
        play (pitch, false);
        const auto ahead = play (pitch, true);
        const auto inCalls = play (pitch, false);
        ASSERT_EQ (ahead.instance, inCalls.instance);

        EXPECT_EQ (ahead.given.size(), ahead.length) << pitch << ": started ahead, every call gives output";
        ASSERT_GT (inCalls.given.size(), 8192u) << pitch;
        // The calls that started the stream themselves gave its first samples later. To the bit at
        // most pitches; at pitch 1 a dozen samples near zero differ by about 1e-17 (float noise).
        float largestDifference = 0.0f;
        for (size_t i = 0; i < inCalls.given.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (inCalls.given[i] - ahead.given[i]));
        EXPECT_LE (largestDifference, 1.0e-12f) << pitch;
    }
}
