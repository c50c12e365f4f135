#include "effects/QFReverb.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

using QFEffects::QFReverb;
using testsupport::BoundEffect;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

/** What a preset's impulse response (fully wet) measures. */
struct RoomMeasure
{
    double decaySeconds = 0.0;
    double highDecayRatio = 0.0; // decay time of the highest frequencies relative to the whole
    double onsetSeconds = 0.0;   // first sample above -40 dB of the peak
    double correlation = 0.0;    // of left and right in the tail
    double kurtosis = 0.0;       // of the tail normalised by its envelope: 3 for dense noise
};

juce::AudioBuffer<float> impulseResponse (int preset, double seconds, double rate = sampleRate)
{
    BoundEffect<QFReverb> reverb;
    reverb.common.preset.setStoredTyped (preset);
    reverb.common.dryWet.setStoredTyped (1.0f);
    reverb.effect.prepare (rate, blockSize);
    auto buffer = testsupport::makeImpulse (2, (int) (seconds * rate));
    reverb.render (buffer, blockSize);
    return buffer;
}

/** 60 dB decay time, extrapolated from the fall of the backward-integrated energy of left plus
    right from -5 to -25 dB. */
double decaySeconds (const juce::AudioBuffer<float>& ir, double rate)
{
    std::vector<double> remaining ((size_t) ir.getNumSamples());
    double sum = 0.0;
    for (int i = ir.getNumSamples(); --i >= 0;)
    {
        sum += std::pow (ir.getSample (0, i), 2.0) + std::pow (ir.getSample (1, i), 2.0);
        remaining[(size_t) i] = sum;
    }
    const auto firstBelow = [&remaining, total = sum] (double dB)
    {
        const auto limit = total * std::pow (10.0, dB / 10.0);
        return (double) std::distance (remaining.begin(), std::find_if (remaining.begin(), remaining.end(),
                                                                        [limit] (double v) { return v < limit; }));
    };
    return (firstBelow (-25.0) - firstBelow (-5.0)) * 3.0 / rate;
}

/** The second difference: a steep emphasis of the highest frequencies. */
juce::AudioBuffer<float> highFrequencies (const juce::AudioBuffer<float>& ir)
{
    juce::AudioBuffer<float> high (2, ir.getNumSamples());
    high.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2; i < ir.getNumSamples(); ++i)
            high.setSample (ch, i, ir.getSample (ch, i) - 2.0f * ir.getSample (ch, i - 1) + ir.getSample (ch, i - 2));
    return high;
}

RoomMeasure measure (const juce::AudioBuffer<float>& ir, double rate = sampleRate)
{
    RoomMeasure m;
    m.decaySeconds = decaySeconds (ir, rate);
    m.highDecayRatio = decaySeconds (highFrequencies (ir), rate) / m.decaySeconds;

    const auto peak = ir.getMagnitude (0, ir.getNumSamples());
    for (int i = 0; i < ir.getNumSamples(); ++i)
        if (std::abs (ir.getSample (0, i)) > peak * 0.01f || std::abs (ir.getSample (1, i)) > peak * 0.01f)
        {
            m.onsetSeconds = i / rate;
            break;
        }

    // A tail window well after the onset, in 10 ms pieces normalised by their own level.
    const int start = (int) ((m.onsetSeconds + 0.15) * rate);
    const int piece = (int) (0.01 * rate);
    double cross = 0.0, leftEnergy = 0.0, rightEnergy = 0.0, fourth = 0.0, count = 0.0;
    for (int p = 0; p < 20; ++p)
    {
        const int from = start + p * piece;
        double pieceEnergy = 0.0;
        for (int i = from; i < from + piece; ++i)
            pieceEnergy += std::pow (ir.getSample (0, i), 2.0);
        const auto rms = std::sqrt (pieceEnergy / piece);
        for (int i = from; i < from + piece; ++i)
        {
            const double l = ir.getSample (0, i), r = ir.getSample (1, i);
            cross += l * r;
            leftEnergy += l * l;
            rightEnergy += r * r;
            fourth += std::pow (l / rms, 4.0);
            count += 1.0;
        }
    }
    m.correlation = cross / std::sqrt (leftEnergy * rightEnergy);
    m.kurtosis = fourth / count;
    return m;
}
} // namespace

TEST (Reverb, FourPresetsAreDistinctRoomsWithDenseTails)
{
    std::array<RoomMeasure, QFReverb::numPresets> rooms;
    for (int preset = 0; preset < QFReverb::numPresets; ++preset)
        rooms[(size_t) preset] = measure (impulseResponse (preset, 4.0));

    // Each preset decays measurably longer than the one before.
    EXPECT_GT (rooms[0].decaySeconds, 0.4);
    EXPECT_LT (rooms[0].decaySeconds, 1.2);
    for (size_t p = 1; p < rooms.size(); ++p)
        EXPECT_GT (rooms[p].decaySeconds, rooms[p - 1].decaySeconds * 1.2) << "preset " << p;
    EXPECT_GT (rooms[3].decaySeconds, 4.0);

    // Tone: high frequencies die away faster in every room, fastest in the most damped (preset 1).
    for (size_t p = 0; p < rooms.size(); ++p)
        EXPECT_LT (rooms[p].highDecayRatio, 0.8) << "preset " << p;
    EXPECT_GT (rooms[0].highDecayRatio, rooms[1].highDecayRatio * 1.3);
    // Width: presets 0 and 2 are wide, 1 and 3 narrow.
    EXPECT_LT (std::abs (rooms[0].correlation), 0.3);
    EXPECT_GT (rooms[1].correlation, 0.5);
    EXPECT_GT (rooms[3].correlation, 0.5);
    // Pre-delay: preset 3 starts tens of milliseconds after preset 1.
    EXPECT_GT (rooms[3].onsetSeconds - rooms[1].onsetSeconds, 0.05);

    for (size_t p = 0; p < rooms.size(); ++p)
        EXPECT_LT (rooms[p].kurtosis, 4.5) << "preset " << p << ": the tail should be diffuse, not discrete echoes";
}

TEST (Reverb, DryWetAmountIsMixedByTheKit)
{
    BoundEffect<QFReverb> reverb;
    reverb.effect.prepare (sampleRate, blockSize);

    // Default 0.1: the direct sound passes at 0.9, the rest is reverberation that follows it.
    auto buffer = testsupport::makeImpulse (2, 8192, 10);
    reverb.render (buffer, blockSize);
    EXPECT_NEAR (buffer.getSample (0, 10), 0.9f, 1.0e-3f);
    EXPECT_GT (buffer.getMagnitude (0, 1000, 7000), 1.0e-4f);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 10), 0.0f);

    // Dry only: the audio passes unchanged.
    reverb.common.dryWet.setStoredTyped (0.0f);
    reverb.effect.reset();
    const auto original = testsupport::makeSine (2, 4096, 440.0, sampleRate, 0.5f);
    auto gliding = original;
    reverb.render (gliding, blockSize); // the mix glides to its new value over the first block
    auto sine = original;
    reverb.render (sine, blockSize);
    for (int i = 0; i < 4096; i += 97)
        ASSERT_FLOAT_EQ (sine.getSample (1, i), original.getSample (1, i)) << i;
}

TEST (Reverb, PresetAtTheTopOfItsRangeSelectsTheLastRoom)
{
    const auto last = impulseResponse (3, 0.5);

    BoundEffect<QFReverb> reverb;
    reverb.common.preset.setStoredValue (1.0f); // as a modulation at its maximum delivers it
    reverb.common.dryWet.setStoredTyped (1.0f);
    reverb.effect.prepare (sampleRate, blockSize);
    auto buffer = testsupport::makeImpulse (2, last.getNumSamples());
    reverb.render (buffer, blockSize);

    for (int i = 0; i < buffer.getNumSamples(); i += 31)
        ASSERT_EQ (buffer.getSample (0, i), last.getSample (0, i)) << i;
}

TEST (Reverb, MonoBufferIsReverberatedAsLeftWithASilentRight)
{
    // Stereo reference: the same signal left, silence right.
    BoundEffect<QFReverb> stereo, mono;
    for (auto* r : { &stereo, &mono })
    {
        r->common.dryWet.setStoredTyped (0.5f);
        r->effect.prepare (sampleRate, 64); // blocks longer than prepared are processed in pieces
    }
    auto reference = testsupport::makeSine (2, 4000, 300.0, sampleRate, 0.5f);
    reference.clear (1, 0, 4000);
    stereo.render (reference, 512);

    auto single = testsupport::makeSine (1, 4000, 300.0, sampleRate, 0.5f);
    mono.render (single, 512);

    for (int i = 0; i < 4000; i += 13)
        ASSERT_NEAR (single.getSample (0, i), reference.getSample (0, i), 1.0e-6f) << i;
}

TEST (Reverb, WithoutAKitInstanceOrSamplesTheAudioPassesUnchanged)
{
    BoundEffect<QFReverb> reverb;
    reverb.common.dryWet.setStoredTyped (1.0f);
    const auto original = testsupport::makeSine (2, 512, 1000.0, sampleRate, 0.5f);

    // Before prepare.
    auto buffer = original;
    reverb.render (buffer, 512);
    EXPECT_FALSE (reverb.effect.hasKitInstance());
    EXPECT_EQ (buffer.getSample (0, 100), original.getSample (0, 100));

    // A second prepare replaces the instance; release destroys it.
    reverb.effect.prepare (sampleRate, 512);
    reverb.effect.prepare (48000.0, 512);
    EXPECT_TRUE (reverb.effect.hasKitInstance());
    juce::AudioBuffer<float> empty (2, 0);
    reverb.effect.process (empty, reverb.midi);

    reverb.effect.release();
    EXPECT_FALSE (reverb.effect.hasKitInstance());
    buffer = original;
    reverb.render (buffer, 512);
    EXPECT_EQ (buffer.getSample (1, 300), original.getSample (1, 300));
}

TEST (Reverb, LowSampleRateStillReverberates)
{
    constexpr double lowRate = 11025.0;
    const auto ir = impulseResponse (0, 1.5, lowRate);
    EXPECT_FALSE (testsupport::hasAbnormalSamples (ir));
    // The kit works at 22050 Hz, so at 11025 Hz every time doubles: still a tail, still decaying.
    const auto levelAt = [&ir] (double seconds)
    { return ir.getMagnitude (0, (int) (seconds * lowRate), (int) (0.1 * lowRate)); };
    EXPECT_GT (levelAt (0.2), 1.0e-3f);
    EXPECT_LT (levelAt (1.4), levelAt (0.2) * 0.01f);
}

TEST (Reverb, ResetClearsTheTail)
{
    BoundEffect<QFReverb> reverb;
    reverb.common.dryWet.setStoredTyped (1.0f);
    reverb.effect.prepare (sampleRate, blockSize);
    auto buffer = testsupport::makeImpulse (2, 4096);
    reverb.render (buffer, blockSize);
    ASSERT_GT (buffer.getMagnitude (3000, 1000), 0.0f);

    reverb.effect.reset();
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    reverb.render (silence, blockSize);
    EXPECT_EQ (silence.getMagnitude (0, 4096), 0.0f);
}
