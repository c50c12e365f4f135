#include "processor/QFManager.h"

#include "editor/QFPopupController.h"
#include "library/QFLibraryManager.h"
#include "processor/QFMidiManager.h"
#include "processor/QFModel.h"
#include "processor/QFPlayhead.h"

QFManager::QFManager (QFProcessor& owner, QFPlayhead& playheadRecord)
    : processor (owner),
      playhead (playheadRecord),
      formatManager (std::make_unique<juce::AudioFormatManager>()),
      midiManager (std::make_unique<QFMidiManager> (*this)),
      libraryManager (std::make_unique<QFLibraryManager> (*this)),
      popupController (std::make_unique<QFPopupController>()),
      model (std::make_unique<QFModel> (*this))
{
    formatManager->registerBasicFormats();
}

QFManager::~QFManager()
{
    // Reverse order of construction, made explicit so that no member outlives one it uses.
    model.reset();
    popupController.reset();
    libraryManager.reset();
    midiManager.reset();
    formatManager.reset();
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
        element.setAttribute ("preset", libraryManager->getLoadedPreset());
}

void QFManager::setState (const juce::XmlElement* element, QFSerializationMode mode)
{
    if (element == nullptr || refuseNewerVersion (*element))
        return;

    if (mode == QFSerializationMode::state)
        libraryManager->setLoadedPreset (element->getStringAttribute ("preset"));

    listeners.call (&Listener::stateAboutToChange);
    listeners.call (&Listener::stateChanged);
}

void QFManager::loadInitState()
{
    libraryManager->setLoadedPreset ({});
    listeners.call (&Listener::stateAboutToChange);
    listeners.call (&Listener::stateChanged);
}
