#include "effects/QFLoFi.h"

#include "effects/QFEffectValues.h"

#include <cmath>
#include <limits>

namespace QFEffects
{
QFLoFi::QFLoFi (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFLoFi::prepare (double sampleRate, int blockSize)
{
    const auto processSpec = blocks.prepare (sampleRate, blockSize);
    processing.mixer.prepare (processSpec);
    processing.mixer.setWetMixProportion (currentDryWet());
    processing.noise.setSize (1, (int) processSpec.maximumBlockSize);
}

void QFLoFi::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    auto& state = getLoFiState();
    processing.mixer.setWetMixProportion (currentDryWet());
    const auto noiseGain = currentNoiseGain();
    const auto steps = juce::jmax (1, QFEffectValues::unlimitedSteps (state.bit));
    const auto hold = juce::jmax (1, QFEffectValues::unlimitedSteps (state.rate));

    blocks.forEach (buffer,
                    [&] (juce::dsp::AudioBlock<float> block)
                    {
                        processing.mixer.pushDrySamples (block);
                        addNoise (block, noiseGain);
                        if (steps != maxSteps)
                            coarsenAndHold (block, steps, hold);
                        processing.mixer.mixWetSamples (block);
                    });
}

float QFLoFi::currentDryWet()
{
    return juce::jlimit (0.0f, 1.0f, getLoFiState().dryWet.getTyped());
}

float QFLoFi::currentNoiseGain()
{
    const auto level =
        juce::jlimit (-noiseRangeDb, 0.0f, getLoFiState().noiseAmount.getTyped() * noiseRangeDb - noiseRangeDb);
    const auto gain = level > noiseFloorDb ? std::pow (10.0f, level / 20.0f) : 0.0f;
    return juce::jlimit (0.0f, 1.0f, gain);
}

void QFLoFi::addNoise (juce::dsp::AudioBlock<float> block, float gain)
{
    if (gain <= 0.0f)
        return; // adding silent noise would leave every sample as it is

    const auto length = (int) block.getNumSamples();
    auto* noise = processing.noise.getWritePointer (0);
    fillGaussianNoise (processing.random, noise, length);
    juce::FloatVectorOperations::multiply (noise, gain, length);

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        juce::FloatVectorOperations::add (block.getChannelPointer (channel), noise, length);
}

void QFLoFi::coarsenAndHold (juce::dsp::AudioBlock<float> block, int steps, int hold)
{
    const auto stepSize = 1.0f / (float) steps;
    const auto length = block.getNumSamples();

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        for (size_t j = 0; j < length; ++j)
        {
            // A multiple of the step size toward zero; then every group of `hold` samples (counted
            // from the start of the block) repeats its first sample.
            samples[j] = towardZeroMultiple (samples[j], stepSize);
            const auto inGroup = j % (size_t) hold;
            if (inGroup != 0)
                samples[j] = samples[j - inGroup];
        }
    }
}

float QFLoFi::towardZeroMultiple (float x, float stepSize)
{
    // x - fmod (x, stepSize), without the library's bit-by-bit fmod: the quotient of two floats is
    // never so close to a whole number that its double rounds onto it, so trunc finds the same
    // multiple, and that multiple of a float step is exact in double before the one rounding.
    return (float) ((double) stepSize * std::trunc ((double) x / (double) stepSize));
}

juce::Array<float> QFLoFi::makeGaussianNoise (int count)
{
    juce::Array<float> values;
    values.resize (juce::jmax (0, count));
    juce::Random random;
    fillGaussianNoise (random, values.getRawDataPointer(), values.size());
    return values;
}

void QFLoFi::fillGaussianNoise (juce::Random& random, float* destination, int count)
{
    for (int i = 0; i < count; i += 2)
    {
        auto u1 = random.nextFloat();
        while (u1 <= std::numeric_limits<float>::min())
            u1 = random.nextFloat();

        const auto radius = std::sqrt (-2.0f * std::log (u1));
        const auto angle = juce::MathConstants<float>::twoPi * random.nextFloat();
        destination[i] = radius * std::cos (angle);
        if (i + 1 < count)
            destination[i + 1] = radius * std::sin (angle);
    }
}
} // namespace QFEffects
