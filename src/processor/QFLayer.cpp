/*
 * Builds a layer's renderer and effects stack and supplies empty load and save methods.
 */
#include "processor/QFLayer.h"

#include "effects/QFEffectsStack.h"
#include "engine/QFLayerRenderer.h"
#include "processor/QFManager.h"

// The renderer receives this layer while effects is still null, so its constructor must not call
// getEffects.
QFLayer::QFLayer (int layerIndex, QFManager& owner, QFModulationManager* modulationManager, QFXYPadEngine* xyPad,
                  int layerMode)
    : index (layerIndex),
      manager (&owner),
      mode (layerMode),
      renderer (std::make_unique<QFLayerRenderer> (*this, owner, modulationManager, xyPad)),
      effects (std::make_unique<QFEffectsStack> (owner.getPlayhead(), QFEffectsStack::layerMode))
{
}

// Defined here because unique_ptr needs the complete renderer and effects types, which the header
// only declares.
QFLayer::~QFLayer() = default;

void QFLayer::loadFromXml (const juce::XmlElement&, const juce::String&) {}

void QFLayer::saveToXml (juce::XmlElement&, QFSerializationMode) const {}
