#pragma once

#include "core/qfl/File.h"

#include <juce_core/juce_core.h>

class QFLayer;

/** The groups of sounds as the layers see them: which group each layer holds, where stored
    sample references lie, and loading a group into a layer. The library's group manager
    provides it. */
class QFLayerGroups
{
public:
    virtual ~QFLayerGroups() = default;

    /** The group name of a layer index, the empty text for none or an index outside 0..3. */
    virtual juce::String getGroupName (int layer) const = 0;
    virtual void setGroupName (int layer, const juce::String& groupName) = 0;

    /** A stored sample reference as a file (relative references lie in the sample library). */
    virtual qfl::File getSampleFile (const juce::String& reference) const = 0;
    /** The sample library folder that relative references start from. */
    virtual juce::File getSampleLibraryFolder() const = 0;

    /** Loads the group file of groupId ("G" + name) into the layer; false when nothing loaded. */
    virtual bool loadGroupWithName (const juce::String& groupId, QFLayer& layer, bool preview) = 0;
};
