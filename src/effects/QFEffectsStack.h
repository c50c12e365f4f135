#pragma once

#include "effects/QFVolumePan.h"

#include <array>
#include <memory>
#include <vector>

class QFPlayhead;

/** The effect chain of a layer or of the master section: four effect slots and the volume/pan
    stage that closes the chain.

    Least form: the volume/pan stage (its common State and one bound instance per channel), which is
    where the layer's and the master's volume and pan live, and four slots that each hold the empty
    effect, so that the modulation routing can look slot States up; processing the slots, changing
    their types, channel buffers, noise routing, stored form and listeners come with the stack's own
    issue. */
class QFEffectsStack
{
public:
    static constexpr int layerMode = 0;
    static constexpr int masterMode = 1;
    static constexpr int numLayerInstances = 16;
    static constexpr int numSlots = 4;

    /** One effect slot: its common State and one instance per channel (one in master mode). */
    struct Slot
    {
        bool enabled = true;
        std::unique_ptr<QFEffectStateBase> state;
        // Declared after the State: the instances' bindings point into it, so they go first.
        std::vector<std::unique_ptr<QFEffectBase>> instances;
    };

    QFEffectsStack (QFPlayhead& playhead, int mode);

    void prepareToPlay (double sampleRate, int blockSize);
    /** Runs the chain over the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    int getMode() const noexcept { return mode; }
    QFEffects::QFVolumePan::State& getVolumePanState() noexcept { return volumePanState; }
    QFEffects::QFVolumePan& getVolumePanInstance (int index) { return *volumePanInstances[(size_t) index]; }
    /** Slot 0..3. */
    Slot& getSlot (int slot) { return slots[(size_t) slot]; }
    const Slot& getSlot (int slot) const { return slots[(size_t) slot]; }

    void saveToXml (juce::XmlElement& effects) const;
    void loadFromXml (const juce::XmlElement& effects);

private:
    QFPlayhead& playhead;
    const int mode;
    double sampleRate = 44100.0;
    int blockSize = 512;
    std::array<Slot, numSlots> slots;
    QFEffects::QFVolumePan::State volumePanState;
    std::vector<std::unique_ptr<QFEffects::QFVolumePan>> volumePanInstances;
};
