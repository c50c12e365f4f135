/*
 * Resolves the arpeggiator on display from the component's manager, its live state and the layer
 * chosen in the arps manager.
 */
#include "panels/QFShownArpEngine.h"

#include "boundwidgets/QFManagerLookup.h"
#include "library/QFArpsManager.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"

QFArpEngine* findShownArpEngine (const juce::Component& component, const QFArpsManager& arps)
{
    auto* manager = findManager (component);
    // Without a manager there is no live state to read.
    if (manager == nullptr)
        return nullptr;
    return &manager->getModel().getLiveState().getLayer (shownArpLayer (arps)).getArpEngine();
}

int shownArpLayer (const QFArpsManager& arps)
{
    return (int) arps.getCurrentArpEnginePanel();
}
