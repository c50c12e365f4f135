#pragma once

#include "support/EditorRig.h"
#include "support/ManagerFixture.h"
#include "support/MessagePump.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace testsupport
{
/** An instance with an editor to put components into (so that they find its undo history and
    pack colours, as inside the window), the image table and a folder for generated samples. */
class EditorComponentFixture : public ManagerFixture
{
public:
    static constexpr int blockSize = 512;

    QFManager& manager() override { return rig.getManager(); }
    QFEditor& editor() { return *rig.getEditor(); }

    /** Puts the component into the editor, where it finds the instance. */
    void host (juce::Component& component, juce::Rectangle<int> bounds)
    {
        editor().addAndMakeVisible (component);
        component.setBounds (bounds);
    }

    using ManagerFixture::addSound;

    /** Adds a sound of a new sample on keys [low, high). */
    QFSamplerSound& addSound (QFLayer& target, int low, int high)
    {
        return addSound (target, writeSample ("s" + juce::String (++numSamples) + ".wav"), low, high);
    }

    /** Swaps a fresh state in and renders until the old one has faded out and been deleted, so
        that anything still pointing into it points at freed memory. */
    void swapStateAndFreeTheOldOne()
    {
        rig.getProcessor().prepareToPlay (sampleFileRate, blockSize);
        manager().loadInitState();
        for (int i = 0; i < 200 && ! oldStatesAreGone(); ++i)
        {
            renderBlock();
            deliverPendingMessages();
        }
    }

    bool oldStatesAreGone()
    {
        auto& model = manager().getModel();
        return model.getNumFadingStates() + model.getNumRetiredStates() == 0;
    }

    testsupport::EditorRig rig;
    int numSamples = 0;

private:
    /** One block through the processor, as a host renders it. */
    void renderBlock()
    {
        auto& processor = rig.getProcessor();
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
};
} // namespace testsupport
