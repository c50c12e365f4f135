/*
 * Builds the parts of one instance, takes them down in reverse and carries the operations that
 * replace its sound. A whole replacement builds a QFState aside, fills it from XML where there is
 * a document, and hands it to the model between stateAboutToChange and stateChanged. Pasting does
 * the same with a single layer. These replacements run under the state-load lock, so they follow
 * one another. Copied layers travel as XML: the copy is stripped of links to other places, and the
 * paste points the remaining ones at the target layer.
 */
#include "processor/QFManager.h"

#include "core/QFStoredNames.h"
#include "engine/QFGuardedAudioFormat.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundFilePool.h"
#include "library/QFArpsManager.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "processor/QFProcessor.h"
#include "processor/QFUndoHistory.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "session/QFPlayhead.h"
#include "session/QFPopupController.h"

#include <algorithm>

namespace
{
const juce::Identifier versionAttribute (QFStoredNames::versionAttribute);
const juce::Identifier productVersionAttribute (QFStoredNames::productVersionAttribute);
const juce::Identifier destinationAttribute (QFStoredNames::modulationDestinationAttribute);
const juce::Identifier groupNameAttribute ("group-name");
const juce::Identifier touchedAttribute ("touched");

/** A stored pitch-bend depth, within the depths the settings offer. */
int storedPitchBendDepth (const juce::XmlElement& element, const char* name, int current)
{
    // The instance's current depth is the fallback, so a document without the attribute keeps the
    // setting. A stored value outside the range moves to the nearer end.
    return std::clamp (element.getIntAttribute (name, current), QFMidiManager::minPitchBendDepth,
                       QFMidiManager::maxPitchBendDepth);
}

std::optional<QFModulationDestDescriptor> destinationOf (const juce::XmlElement& link)
{
    // Empty when the text does not parse. The two callers differ on that: keepModulationsOfLayer
    // drops such a link, retargetModulations leaves it alone.
    return QFModulationDestDescriptor::fromString (link.getStringAttribute (destinationAttribute));
}

/** The same destination on another layer; master destinations stay as they are. */
QFModulationDestDescriptor movedToLayer (const QFModulationDestDescriptor& destination, int layer)
{
    // Effect destinations carry a slot, a type and a parameter hash besides the layer, so they are
    // rebuilt with those kept. Plain layer parameters need only their kind.
    if (destination.getKind() == QFModulationDestDescriptor::Kind::layerEffect)
        return QFModulationDestDescriptor::layerEffect (layer, destination.getSlot(), destination.getEffectType(),
                                                        destination.getParameterHash());
    if (destination.isLayerParameter())
        return QFModulationDestDescriptor::layerParameter (destination.getKind(), layer);
    return destination;
}
} // namespace

// The header's declaration order decides the order of construction, and several members need it:
// the group manager reads the library's path, the read cache takes the preload cache, and the pool
// takes both caches and the format manager. Moving a declaration can hand a constructor an object
// that does not exist yet.
QFManager::QFManager (QFProcessor& owner, QFPlayhead& playheadRecord)
    : processor (owner),
      playhead (playheadRecord),
      undoHistory (std::make_unique<QFUndoHistory> (*this)),
      formatManager (std::make_unique<juce::AudioFormatManager>()),
      midiManager (std::make_unique<QFMidiManager>()),
      popupController (std::make_unique<QFPopupController>()),
      libraryManager (std::make_unique<QFLibraryManager> (*this)),
      groupManager (std::make_unique<QFGroupManager> (*this, libraryManager->libraryPath)),
      arpsManager (std::make_unique<QFArpsManager> (*this)),
      threadPool (qfl::ThreadPool::getSharedInstance()),
      preloadCache (std::make_unique<QFPreloadCache> (preloadThreadName)),
      readCache (std::make_unique<QFReadCache> (*preloadCache)),
      soundFilePool (std::make_unique<QFSoundFilePool> (*formatManager, *preloadCache, *readCache)),
      model (std::make_unique<QFModel> (*this)),
      editorState (std::make_unique<QFEditorState>())
{
    QFGuardedAudioFormat::registerBasicFormats (*formatManager);
}

const juce::CriticalSection& QFManager::getCallbackLock()
{
    return processor.getCallbackLock();
}

QFLayerGroups& QFManager::getLayerGroups()
{
    return *groupManager;
}

QFManager::~QFManager()
{
    // The library's pack jobs use the popups and the groups: they end before anything goes.
    libraryManager->waitForJobs();

    // Reverse order of construction, made explicit so that no member outlives one it uses.
    editorState.reset();
    layerClipboard.reset();
    model.reset();
    soundFilePool.reset();
    readCache.reset();
    preloadCache.reset();
    // Gives up this instance's share only: the pool lives on while anyone else holds it.
    threadPool.reset();
    arpsManager.reset();
    groupManager.reset();
    libraryManager.reset();
    popupController.reset();
    midiManager.reset();
    formatManager.reset();
    undoHistory.reset();
}

// A missing version is accepted outright, and text that does not start with a number reads as 0.
// The limit is one above the current format, so the current format itself still passes. setState
// and previewPreset ask this before they change anything, so a refused document leaves only the
// popup behind.
bool QFManager::refuseNewerVersion (const juce::XmlElement& element)
{
    // Read as a wide integer, so that a huge version cannot wrap round into an accepted one.
    if (! element.hasAttribute (versionAttribute)
        || element.getStringAttribute (versionAttribute).getLargeIntValue() < firstNewerFormatVersion)
        return false;

    popupController->addPopupMessage (QFPopupType::savedWithNewerVersion, {});
    return true;
}

void QFManager::getState (juce::XmlElement& element, QFSerializationMode mode)
{
    // The mutex is recursive because callers such as the processor's getStateInformation already
    // hold it. Holding it here keeps another load from swapping the state between the attributes
    // and the set-up.
    const std::lock_guard<std::recursive_mutex> loads (stateLoadLock);
    element.setAttribute (versionAttribute, formatVersion);
    element.setAttribute (productVersionAttribute, productVersion);
    if (mode == QFSerializationMode::state)
    {
        // Only state documents carry the preset name, the editor state and the MIDI settings;
        // setState reads them back in that mode alone.
        element.setAttribute ("preset", libraryManager->getLoadedPreset());
        editorState->saveToXml (element);
        midiManager->saveToXml (element.createNewChildElement ("MidiManager"));
    }

    // Written in every mode, read back only from host states: presets and undo steps keep the
    // instance's own pitch-bend ranges.
    element.setAttribute ("mpePitchBendDepth", midiManager->getMpePitchBendDepth());
    element.setAttribute ("globalPitchBendDepth", midiManager->getGlobalPitchBendDepth());

    model->getLiveState().saveToXml (element, mode);
}

bool QFManager::setState (const juce::XmlElement* element, QFSerializationMode mode)
{
    // Comes before the lock and the first change, so a refused element leaves every setting as it
    // was.
    if (element == nullptr || refuseNewerVersion (*element))
        return false;

    const std::lock_guard<std::recursive_mutex> loads (stateLoadLock);
    if (mode == QFSerializationMode::state)
    {
        libraryManager->setLoadedPreset (element->getStringAttribute ("preset"));
        editorState->loadFromXml (*element);
        midiManager->setMpePitchBendDepth (
            storedPitchBendDepth (*element, "mpePitchBendDepth", midiManager->getMpePitchBendDepth()));
        midiManager->setGlobalPitchBendDepth (
            storedPitchBendDepth (*element, "globalPitchBendDepth", midiManager->getGlobalPitchBendDepth()));
        midiManager->loadFromXml (element->getChildByName ("MidiManager"));
    }

    // Built and loaded completely while the old state still plays.
    auto state = std::make_unique<QFState> (*this, QFState::liveMode);
    state->loadFromXml (*element);
    // Waits before the swap, so the new state starts with its preloads in memory. The wait has an
    // upper limit, after which the swap goes ahead anyway.
    preloadCache->waitUntilRead();

    listeners.call (&Listener::stateAboutToChange);
    // Ownership passes to the model here, so the local pointer must not be used afterwards.
    model->setState (std::move (state));
    listeners.call (&Listener::stateChanged);
    return true;
}

void QFManager::recordUndoState()
{
    undoHistory->recordState();
}

void QFManager::sendStateAboutToChange()
{
    listeners.call (&Listener::stateAboutToChange);
}

void QFManager::sendStateChanged()
{
    listeners.call (&Listener::stateChanged);
}

void QFManager::previewPreset (const juce::XmlElement* preset, int previewLayer)
{
    if (preset == nullptr || refuseNewerVersion (*preset))
        return;

    // An audition goes into the model's preview: it records no undo step, calls no listener and
    // leaves the loaded preset's name alone.
    auto state = std::make_unique<QFState> (*this, QFState::previewMode);
    state->loadFromXml (*preset);

    // The switches change in this temporary state only. With previewLayer 2, layers 0, 1 and 3 go
    // off and layer 2 goes on, even if the preset had it off. With -1 the preset's own switches
    // stand.
    if (juce::isPositiveAndBelow (previewLayer, numLayers))
        for (int layer = 0; layer < numLayers; ++layer)
            state->getLayer (layer).enabled.setStoredTyped (layer == previewLayer);

    model->setPreview (std::move (state));
}

void QFManager::loadInitState()
{
    const std::lock_guard<std::recursive_mutex> loads (stateLoadLock);
    // Nothing is recorded before the history is emptied, so the set-up replaced here cannot be
    // brought back by undo.
    undoHistory->clear();
    libraryManager->setLoadedPreset ({});
    libraryManager->setSelectedPackIndex (-1);
    libraryManager->setBrowserFolder (QFLibraryManager::FolderId::sounds);
    libraryManager->setPresetFilterCategory (0);

    // No document is loaded into it, so the set-up is what a newly constructed state holds.
    auto state = std::make_unique<QFState> (*this, QFState::liveMode);
    listeners.call (&Listener::stateAboutToChange);
    model->setState (std::move (state));
    listeners.call (&Listener::stateChanged);

    // Comes after the swap, when the model already holds the new state, and passes an empty group
    // name for each layer.
    for (juce::uint8 layer = 0; layer < numLayers; ++layer)
        groupManager->loadGroupWithName ({}, layer);
}

void QFManager::copyLayer (int layer)
{
    if (! juce::isPositiveAndBelow (layer, numLayers))
        return;

    const std::lock_guard<std::recursive_mutex> loads (stateLoadLock);
    // Taken after the state-load lock, in the order the header sets; the reverse could deadlock
    // with a load. It keeps the audio callback out while the layer and its links are read.
    const juce::ScopedLock callbackLock (processor.getCallbackLock());
    auto& state = model->getLiveState();
    auto& source = state.getLayer (layer);

    auto copied = std::make_unique<juce::XmlElement> (layerClipboardTag);
    source.saveToXml (*copied, QFSerializationMode::history);
    // Written separately for pasteLayer, which reads the group name and the touched flag back
    // under these same attributes.
    copied->setAttribute (groupNameAttribute, groupManager->getGroupName (layer));
    copied->setAttribute (touchedAttribute, (int) source.touched);
    // The modulation manager belongs to the whole state, so links that lead elsewhere are cut from
    // the copy straight afterwards.
    state.getModulationManager().saveToXml (*copied);
    keepModulationsOfLayer (*copied, layer);

    layerClipboard = std::move (copied);
}

void QFManager::pasteLayer (int layer)
{
    if (layerClipboard == nullptr || ! juce::isPositiveAndBelow (layer, numLayers))
        return;

    // Works on a duplicate, so the clipboard keeps its links as copied and can be pasted again
    // onto another layer.
    const auto pasted = std::make_unique<juce::XmlElement> (*layerClipboard);
    retargetModulations (*pasted, layer);

    const std::lock_guard<std::recursive_mutex> loads (stateLoadLock);
    // Has to come before the exchange, so that the undo step holds the set-up without the pasted
    // layer.
    undoHistory->recordState();
    listeners.call (&Listener::stateAboutToChange);

    // Built and loaded (its files opened) while the audio thread still plays the old layer; the
    // callback lock is held only to exchange the two and add the pasted links.
    auto& state = model->getLiveState();
    auto fresh = state.makeLayer (layer);
    fresh->loadFromXml (*pasted, pasted->getStringAttribute (groupNameAttribute));
    fresh->touched = pasted->getIntAttribute (touchedAttribute, 0) != 0;
    {
        const juce::ScopedLock callbackLock (processor.getCallbackLock());
        state.replaceLayer (layer, std::move (fresh));
        // Stays in the same locked section as the exchange, so no audio block plays the new layer
        // without its links.
        state.getModulationManager().loadFromXml (*pasted);
    }

    listeners.call (&Listener::stateChanged);
}

void QFManager::keepModulationsOfLayer (juce::XmlElement& copiedLayer, int layer)
{
    auto* modulations = copiedLayer.getChildByName (QFStoredNames::modulationsTag);
    if (modulations == nullptr)
        return;

    // Runs from the end because a removal shifts the later children down; counting up would skip
    // the child after each removed one. With links to layers 0, 1 and 1 and layer 0 kept, i goes
    // 2, 1, 0 and the last two go.
    for (int i = modulations->getNumChildElements(); --i >= 0;)
    {
        auto* link = modulations->getChildElement (i);
        if (! link->hasTagName (QFStoredNames::modulationLinkTag))
            continue;

        const auto destination = destinationOf (*link);
        // The test for a value must stay first, since the others read the destination. Removing
        // with true also deletes the link.
        if (! destination.has_value() || ! destination->isOnLayer() || destination->getLayer() != layer)
            modulations->removeChildElement (link, true);
    }
}

void QFManager::retargetModulations (juce::XmlElement& copiedLayer, int layer)
{
    auto* modulations = copiedLayer.getChildByName (QFStoredNames::modulationsTag);
    if (modulations == nullptr)
        return;

    // Only attribute text changes, not the list of children, so iterating directly is valid. A
    // link to an effect in slot 2 of layer 0, pasted onto layer 3, leads to slot 2 of layer 3 with
    // the same type and hash.
    for (auto* link : modulations->getChildWithTagNameIterator (QFStoredNames::modulationLinkTag))
        if (const auto destination = destinationOf (*link))
            link->setAttribute (destinationAttribute, movedToLayer (*destination, layer).toString());
}
