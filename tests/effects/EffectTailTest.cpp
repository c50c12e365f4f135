#include "effects/QFChorus.h"
#include "effects/QFCompressor.h"
#include "effects/QFLimiter.h"
#include "effects/QFLoFi.h"
#include "effects/QFPhaser.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

using namespace QFEffects;
using testsupport::BoundEffect;

namespace
{
/** -120 dBFS. */
constexpr float silenceLevel = 1.0e-6f;

struct Tail
{
    double secondsToSilence = -1.0; // from the end of the input to the last sample above silenceLevel
    int unsafeSamples = 0;          // NaN, infinite or subnormal, over the whole run
    float peak = 0.0f;
};

/** Half a second of a loud tone, then silence block by block for up to tailSeconds. */
template <typename Effect>
Tail measureTail (BoundEffect<Effect>& rig, double tailSeconds)
{
    Tail tail;
    auto tone = testsupport::makeSine (2, testsupport::samplesOf (0.5), 440.0, testsupport::defaultSampleRate, 0.8f);
    rig.render (tone);
    tail.unsafeSamples += testsupport::countAbnormalSamples (tone);

    juce::AudioBuffer<float> block (2, rig.blockSize);
    int lastSounding = -1;
    const int tailSamples = testsupport::samplesOf (tailSeconds);
    for (int start = 0; start < tailSamples; start += rig.blockSize)
    {
        block.clear();
        rig.effect.process (block, rig.midi);
        tail.unsafeSamples += testsupport::countAbnormalSamples (block);
        tail.peak = std::max (tail.peak, testsupport::peak (block, 0, rig.blockSize));
        for (int i = 0; i < rig.blockSize; ++i)
            if (std::abs (block.getSample (0, i)) > silenceLevel || std::abs (block.getSample (1, i)) > silenceLevel)
                lastSounding = start + i;
    }
    tail.secondsToSilence = (lastSounding + 1) / BoundEffect<Effect>::sampleRate;
    return tail;
}

template <typename Effect>
void expectSilentTail (const char* name, double withinSeconds, bool flushDenormals,
                       std::function<void (typename Effect::State&)> setUp = {})
{
    SCOPED_TRACE (testing::Message() << name << (flushDenormals ? " flushing denormals" : " keeping denormals"));
    std::optional<juce::ScopedNoDenormals> noDenormals;
    if (flushDenormals)
        noDenormals.emplace(); // as the audio callback runs

    BoundEffect<Effect> rig;
    rig.prepare();
    if (setUp)
        setUp (rig.common);
    const auto tail = measureTail (rig, withinSeconds + 1.0);
    EXPECT_LT (tail.secondsToSilence, withinSeconds);
    EXPECT_EQ (tail.unsafeSamples, 0);
}
} // namespace

TEST (EffectTails, EveryEffectFallsSilentWithoutDenormals)
{
    // With and without the flush-to-zero mode that the audio callback sets: the recursive effects
    // must not leave denormals when another caller forgets it.
    for (bool flush : { true, false })
    {
        expectSilentTail<QFChorus> ("chorus", 0.1, flush);
        expectSilentTail<QFChorus> ("deep chorus", 0.1, flush, [] (auto& s) { s.depth.setStoredTyped (1.0f); });
        expectSilentTail<QFPhaser> ("phaser", 1.0, flush);
        expectSilentTail<QFPhaser> ("phaser with strong negative feedback", 8.0, flush,
                                    [] (auto& s) { s.feedback.setStoredTyped (-0.95f); });
        expectSilentTail<QFLoFi> ("lo-fi", 0.01, flush);
        expectSilentTail<QFLoFi> ("lo-fi with coarse steps", 0.01, flush, [] (auto& s) { s.bit.setStoredTyped (2); });
        expectSilentTail<QFCompressor> ("compressor", 0.01, flush);
        expectSilentTail<QFLimiter> ("limiter", 0.01, flush);
    }
}

TEST (EffectTails, APhaserAtFullFeedbackRingsOnButStaysBounded)
{
    // At feedback +-1 the all-pass loop loses nothing: the ring does not decay (a layer stack stops
    // calling the chain after 10 s of silence), but it must not grow either.
    for (float feedback : { -1.0f, 1.0f })
    {
        SCOPED_TRACE (feedback);
        BoundEffect<QFPhaser> rig;
        rig.prepare();
        rig.common.feedback.setStoredTyped (feedback);
        const auto tail = measureTail (rig, 10.0);
        EXPECT_EQ (tail.unsafeSamples, 0);
        EXPECT_LT (tail.peak, 20.0f);
    }
}
