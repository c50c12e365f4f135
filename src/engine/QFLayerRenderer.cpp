#include "engine/QFLayerRenderer.h"

QFLayerRenderer::QFLayerRenderer (QFLayer& owner, QFManager& instance, QFModulationManager* routing, QFXYPadEngine* pad)
    : layer (owner), manager (instance), modulationManager (routing), xyPad (pad)
{
    juce::ignoreUnused (layer, manager, modulationManager, xyPad);
}

void QFLayerRenderer::prepareToPlay (double, int) {}

void QFLayerRenderer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto level = standInLevel.load (std::memory_order_relaxed);
    if (level == 0.0f)
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::add (buffer.getWritePointer (channel), level, buffer.getNumSamples());
}

void QFLayerRenderer::stopAllVoices() {}

void QFLayerRenderer::stopVoicesOfSounds (const std::vector<QFSamplerSound*>&) {}
