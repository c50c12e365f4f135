#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFArpEngine;
class QFArpsManager;

/** The arpeggiator the arp page shows: that of the arps manager's current layer in the live state
    of the instance whose editor holds the component. Null outside an editor. */
QFArpEngine* findShownArpEngine (const juce::Component& component, const QFArpsManager& arps);

/** The page's own layer index, 0..3. */
int shownArpLayer (const QFArpsManager& arps);
