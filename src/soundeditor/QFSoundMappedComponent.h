#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFManager;
class QFLayer;
class QFSamplerSound;

/** One sound on the mapping editor's map: a rectangle over its keys and velocities, brighter while
    the sound is selected, named after its current sample file. A left press selects the sound (with
    Shift or Ctrl it joins the selection). The editor places it. */
class QFSoundMappedComponent : public juce::Component
{
public:
    static constexpr const char* componentID = "SoundMappedBox";

    QFSoundMappedComponent (QFManager& manager, QFLayer& layer, QFSamplerSound& sound);

    QFSamplerSound& getSound() const noexcept { return sound; }
    bool isSoundSelected() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    QFManager& manager;
    QFLayer& layer;
    QFSamplerSound& sound;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSoundMappedComponent)
};
