#include "effects/QFDelay.h"
#include "effects/QFDistortion.h"
#include "effects/QFEqualiser.h"
#include "effects/QFFilter.h"
#include "effects/QFReverb.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QFEffects;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int subBlock = 128; // what a layer stack hands its effects

struct TailCase
{
    const char* name;
    std::function<std::unique_ptr<QFEffectBase>()> make;
    double tailSeconds; // twice the time the tail needs to fall below the smallest normal float
    float floor;        // what the output may keep after the tail: 0, or the distortion's noise floor
};

template <typename Effect>
std::unique_ptr<QFEffectBase> makeEffect (const std::function<void (typename Effect::State&)>& set)
{
    // Unbound, the effect reads the values of its own State.
    auto effect = std::make_unique<Effect> (nullptr);
    set (static_cast<typename Effect::State&> (effect->getState()));
    return effect;
}
} // namespace

TEST (EffectSilenceTail, EveryEffectFallsSilentWithoutDenormals)
{
    const std::vector<TailCase> cases {
        { "reverb", [] { return makeEffect<QFReverb> ([] (auto& s) { s.dryWet.setStoredTyped (1.0f); }); }, 24.0,
          0.0f },
        { "delay",
          []
          {
              return makeEffect<QFDelay> (
                  [] (auto& s)
                  {
                      s.sync.setStoredTyped (false);
                      s.timeLeft.setStoredTyped (10.0f);
                      s.timeRight.setStoredTyped (7.0f);
                      s.feedback.setStoredTyped (0.6f);
                      s.dryWet.setStoredTyped (1.0f);
                  });
          },
          6.0, 0.0f },
        { "equaliser",
          []
          {
              return makeEffect<QFEqualiser> (
                  [] (auto& s)
                  {
                      s.gain1.setStoredTyped (1.9f);
                      s.gain3.setStoredTyped (0.1f); // so broad a band rings on near 0 Hz for seconds
                  });
          },
          12.0, 0.0f },
        { "filter", [] { return makeEffect<QFFilter> ([] (auto& s) { s.resonance.setStoredTyped (15.0f); }); }, 2.0,
          0.0f },
        { "distortion", [] { return makeEffect<QFDistortion> ([] (auto&) {}); }, 1.0, 1.0e-12f },
    };

    for (const auto& c : cases)
    {
        // The processor renders every block with denormals flushed to zero; so does this test.
        const juce::ScopedNoDenormals noDenormals;
        auto effect = c.make();
        effect->prepare (sampleRate, subBlock);

        juce::Random random (3);
        const int noiseLength = (int) (0.5 * sampleRate);
        juce::AudioBuffer<float> buffer (2, noiseLength + (int) (c.tailSeconds * sampleRate));
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noiseLength; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += subBlock)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (subBlock, buffer.getNumSamples() - start));
            effect->process (block, midi);
        }

        EXPECT_FALSE (testsupport::hasAbnormalSamples (buffer)) << c.name;
        const int secondHalf = noiseLength + (buffer.getNumSamples() - noiseLength) / 2;
        EXPECT_LE (buffer.getMagnitude (secondHalf, buffer.getNumSamples() - secondHalf), c.floor) << c.name;
        if (c.floor == 0.0f)
        {
            EXPECT_LT (testsupport::lastNonZeroSample (buffer), secondHalf) << c.name;
        }
    }
}
