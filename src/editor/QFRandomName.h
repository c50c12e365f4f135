#pragma once

#include <juce_core/juce_core.h>

/** A random line of the embedded word list (two words, one line has three), offered by the dice
    buttons of the naming dialogs. Message thread only: the list's stream is shared unlocked. */
juce::String getRandomName();
