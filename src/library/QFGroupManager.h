#pragma once

#include <juce_core/juce_core.h>

#include <array>

class QFManager;

/** The groups of sounds in the library, and the group name of each layer.

    Least form: keeps one group name per layer index; reading and writing group files comes with
    the group manager's own issue. */
class QFGroupManager
{
public:
    static constexpr int numLayers = 4;

    QFGroupManager (QFManager& owner, juce::File& libraryPath);

    /** With the empty name: the layer's group name becomes the empty text; returns false. Loading
        a named group into a layer index is not available in this form and also returns false. */
    bool loadGroupWithName (const juce::String& groupId, juce::uint8 layer);

    /** The group name of a layer index, the empty text for none or an index outside 0..3. */
    juce::String getGroupName (int layer) const;
    void setGroupName (int layer, const juce::String& groupName);

private:
    QFManager& manager;
    juce::File& libraryPath;
    std::array<juce::String, numLayers> groupNames;
};
