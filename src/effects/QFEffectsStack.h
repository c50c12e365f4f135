#pragma once

#include "effects/QFVolumePan.h"

#include <memory>
#include <vector>

class QFPlayhead;

/** The effect chain of a layer or of the master section: four effect slots and the volume/pan
    stage that closes the chain.

    Least form: the volume/pan stage alone (its common State and one bound instance per channel),
    which is where the layer's and the master's volume and pan live; the slots, channel buffers,
    noise routing, stored form and listeners come with the stack's own issue. */
class QFEffectsStack
{
public:
    static constexpr int layerMode = 0;
    static constexpr int masterMode = 1;
    static constexpr int numLayerInstances = 16;

    QFEffectsStack (QFPlayhead& playhead, int mode);

    void prepareToPlay (double sampleRate, int blockSize);
    /** Runs the chain over the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    int getMode() const noexcept { return mode; }
    QFEffects::QFVolumePan::State& getVolumePanState() noexcept { return volumePanState; }
    QFEffects::QFVolumePan& getVolumePanInstance (int index) { return *volumePanInstances[(size_t) index]; }

    void saveToXml (juce::XmlElement& effects) const;
    void loadFromXml (const juce::XmlElement& effects);

private:
    QFPlayhead& playhead;
    const int mode;
    double sampleRate = 44100.0;
    int blockSize = 512;
    QFEffects::QFVolumePan::State volumePanState;
    std::vector<std::unique_ptr<QFEffects::QFVolumePan>> volumePanInstances;
};
