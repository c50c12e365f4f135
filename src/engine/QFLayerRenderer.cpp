/*
 * Adds one constant level, scaled by a smoothed weight, to every channel of a block. Each block
 * first aims the ramp at the pad's weight, or at 1 without a pad, then moves it on by the block's
 * length whether or not a level is set. prepareToPlay gives the ramp its duration, so it comes
 * before the first block.
 */
#include "engine/QFLayerRenderer.h"

#include "performance/QFXYPadEngine.h"
#include "processor/QFLayer.h"

#include <cmath>
#include <limits>

namespace
{
/** Weights this close count as equal, so a weight that only flickers in its last bit does not
    restart the ramp. */
bool isSameWeight (float a, float b)
{
    const float difference = std::abs (a - b);
    // Against a weight of zero the relative bound shrinks below the difference itself, so the
    // second bound catches tiny values there.
    return difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon()
           || difference <= std::numeric_limits<float>::min();
}
} // namespace

QFLayerRenderer::QFLayerRenderer (QFLayer& owner, QFManager& instance, QFModulationManager* routing, QFXYPadEngine* pad)
    : layer (owner), manager (instance), modulationManager (routing), xyPad (pad)
{
    juce::ignoreUnused (manager, modulationManager);
}

void QFLayerRenderer::prepareToPlay (double sampleRate, int)
{
    layerGain.reset (sampleRate, layerGainRampSeconds);
    layerGain.setCurrentAndTargetValue (1.0f);
}

void QFLayerRenderer::followXYPadWeight()
{
    const float weight = xyPad != nullptr ? xyPad->getLayerWeight (layer.getIndex()) : 1.0f;
    if (! isSameWeight (weight, layerGain.getTargetValue()))
        layerGain.setTargetValue (weight);
}

void QFLayerRenderer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    followXYPadWeight();

    const auto level = standInLevel.load (std::memory_order_relaxed);
    if (level == 0.0f)
    {
        // The ramp keeps time through silence, so a level set later meets the gain already due.
        layerGain.skip (numSamples);
        return;
    }

    for (int sample = 0; sample < numSamples; ++sample)
    {
        // Stepped once per sample, outside the channel loop, so all channels share one gain and
        // the ramp keeps its length.
        const float value = level * layerGain.getNextValue();
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.addSample (channel, sample, value);
    }
}

void QFLayerRenderer::stopAllVoices() {}

void QFLayerRenderer::stopVoicesOfSounds (const std::vector<QFSamplerSound*>&) {}
