#include "effects/QFEffectsStack.h"

#include "effects/QFEmpty.h"

QFEffectsStack::QFEffectsStack (QFPlayhead& playheadRecord, int stackMode) : playhead (playheadRecord), mode (stackMode)
{
    const int numInstances = mode == layerMode ? numLayerInstances : 1;
    for (auto& slot : slots)
    {
        slot.state = std::make_unique<QFEffects::QFEmpty::State>();
        for (int i = 0; i < numInstances; ++i)
        {
            slot.instances.push_back (std::make_unique<QFEffects::QFEmpty> (&playhead));
            slot.instances.back()->bindToCommonState (*slot.state);
        }
    }

    for (int i = 0; i < numInstances; ++i)
    {
        volumePanInstances.push_back (std::make_unique<QFEffects::QFVolumePan> (&playhead));
        volumePanInstances.back()->bindToCommonState (volumePanState);
    }
}

void QFEffectsStack::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    for (auto& instance : volumePanInstances)
        instance->prepare (sampleRate, blockSize);
}

void QFEffectsStack::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    volumePanInstances.front()->process (buffer, midi);
}

void QFEffectsStack::saveToXml (juce::XmlElement&) const {}

void QFEffectsStack::loadFromXml (const juce::XmlElement&) {}
