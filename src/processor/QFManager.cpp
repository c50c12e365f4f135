#include "processor/QFManager.h"

#include "editor/QFEditorState.h"
#include "editor/QFPopupController.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundFilePool.h"
#include "library/QFArpsManager.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "processor/QFLayer.h"
#include "processor/QFMidiManager.h"
#include "processor/QFModel.h"
#include "processor/QFPlayhead.h"
#include "processor/QFState.h"
#include "processor/QFUndoHistory.h"

QFManager::QFManager (QFProcessor& owner, QFPlayhead& playheadRecord)
    : processor (owner),
      playhead (playheadRecord),
      undoHistory (std::make_unique<QFUndoHistory> (*this)),
      formatManager (std::make_unique<juce::AudioFormatManager>()),
      midiManager (std::make_unique<QFMidiManager> (*this)),
      libraryManager (std::make_unique<QFLibraryManager> (*this)),
      groupManager (std::make_unique<QFGroupManager> (*this, libraryManager->libraryPath)),
      arpsManager (std::make_unique<QFArpsManager> (*this)),
      popupController (std::make_unique<QFPopupController>()),
      threadPool (qfl::ThreadPool::getSharedInstance()),
      preloadCache (std::make_unique<QFPreloadCache> (preloadThreadName)),
      readCache (std::make_unique<QFReadCache> (*preloadCache)),
      soundFilePool (std::make_unique<QFSoundFilePool> (*formatManager, *preloadCache, *readCache)),
      model (std::make_unique<QFModel> (*this)),
      editorState (std::make_unique<QFEditorState> (*this))
{
    formatManager->registerBasicFormats();
}

QFManager::~QFManager()
{
    // Reverse order of construction, made explicit so that no member outlives one it uses.
    editorState.reset();
    layerClipboard.reset();
    model.reset();
    soundFilePool.reset();
    readCache.reset();
    preloadCache.reset();
    threadPool.reset();
    popupController.reset();
    arpsManager.reset();
    groupManager.reset();
    libraryManager.reset();
    midiManager.reset();
    formatManager.reset();
    undoHistory.reset();
}

bool QFManager::refuseNewerVersion (const juce::XmlElement& element)
{
    if (! element.hasAttribute ("v") || element.getIntAttribute ("v") < 2)
        return false;

    popupController->addPopupMessage (QFPopupType::savedWithNewerVersion, {});
    return true;
}

void QFManager::getState (juce::XmlElement& element, QFSerializationMode mode)
{
    element.setAttribute ("v", formatVersion);
    element.setAttribute ("pv", productVersion);
    if (mode == QFSerializationMode::state)
    {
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

void QFManager::setState (const juce::XmlElement* element, QFSerializationMode mode)
{
    if (element == nullptr || refuseNewerVersion (*element))
        return;

    if (mode == QFSerializationMode::state)
    {
        libraryManager->setLoadedPreset (element->getStringAttribute ("preset"));
        editorState->loadFromXml (*element);
        midiManager->setMpePitchBendDepth (
            element->getIntAttribute ("mpePitchBendDepth", midiManager->getMpePitchBendDepth()));
        midiManager->setGlobalPitchBendDepth (
            element->getIntAttribute ("globalPitchBendDepth", midiManager->getGlobalPitchBendDepth()));
        midiManager->loadFromXml (element->getChildByName ("MidiManager"));
    }

    // Built and loaded completely while the old state still plays.
    auto state = std::make_unique<QFState> (*this, QFState::liveMode);
    state->loadFromXml (*element);

    listeners.call (&Listener::stateAboutToChange);
    model->setState (std::move (state));
    listeners.call (&Listener::stateChanged);
}

void QFManager::previewPreset (const juce::XmlElement* preset, int previewLayer)
{
    if (preset == nullptr || refuseNewerVersion (*preset))
        return;

    auto state = std::make_unique<QFState> (*this, QFState::previewMode);
    state->loadFromXml (*preset);

    if (juce::isPositiveAndBelow (previewLayer, numLayers))
        for (int layer = 0; layer < numLayers; ++layer)
            state->getLayer (layer).enabled.setStoredTyped (layer == previewLayer);

    model->setPreview (std::move (state));
}

void QFManager::loadInitState()
{
    undoHistory->clear();
    libraryManager->setLoadedPreset ({});
    libraryManager->setSelectedPackIndex (-1);
    libraryManager->setBrowserFolder (QFLibraryManager::FolderId::sounds);
    libraryManager->setPresetFilterCategory (0);

    auto state = std::make_unique<QFState> (*this, QFState::liveMode);
    listeners.call (&Listener::stateAboutToChange);
    model->setState (std::move (state));
    listeners.call (&Listener::stateChanged);

    for (juce::uint8 layer = 0; layer < numLayers; ++layer)
        groupManager->loadGroupWithName ({}, layer);
}
