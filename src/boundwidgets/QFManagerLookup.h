#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFManager;

/** The manager of the instance whose editor holds the component: the search starts at the
    component's parent and takes the first editor of an instance above it. Null when the component
    is not inside an editor. Message thread only. */
QFManager* findManager (const juce::Component& component);

/** The current pack's colour of that index (QFLibraryManager::getCurrentPackColour), read through
    the editor above the component; opaque black when there is none. */
juce::Colour findCurrentPackColour (const juce::Component& component, juce::uint8 index);
