#include "library/QFArpsManager.h"

#include <juce_core/juce_core.h>

QFArpsManager::QFArpsManager (QFManager& owner) : manager (owner)
{
    juce::ignoreUnused (manager);
}
