#include "library/QFGroupManager.h"

QFGroupManager::QFGroupManager (QFManager& owner, juce::File& library) : manager (owner), libraryPath (library)
{
    juce::ignoreUnused (manager, libraryPath);
}

bool QFGroupManager::loadGroupWithName (const juce::String& groupId, juce::uint8 layer)
{
    if (groupId.isEmpty())
        setGroupName (layer, {});
    return false;
}

juce::String QFGroupManager::getGroupName (int layer) const
{
    return juce::isPositiveAndBelow (layer, numLayers) ? groupNames[(size_t) layer] : juce::String();
}

void QFGroupManager::setGroupName (int layer, const juce::String& groupName)
{
    if (juce::isPositiveAndBelow (layer, numLayers))
        groupNames[(size_t) layer] = groupName;
}
