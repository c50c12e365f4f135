#pragma once

#include "support/EditorRig.h"
#include "support/ManagerFixture.h"
#include "support/MessagePump.h"

namespace testsupport
{
/** An instance with an editor to put components into (so that they find its undo history and
    pack colours, as inside the window), the image table and a folder for generated samples. */
class EditorComponentFixture : public ManagerFixture
{
public:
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

    testsupport::EditorRig rig;
    int numSamples = 0;
};
} // namespace testsupport
