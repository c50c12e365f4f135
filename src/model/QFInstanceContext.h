#pragma once

#include "core/QFSerializationMode.h"

#include <juce_audio_formats/juce_audio_formats.h>

class QFPlayhead;
class QFMidiManager;
class QFPopupController;
class QFEditorState;
class QFPreloadCache;
class QFReadCache;
class QFSoundFilePool;
class QFModel;
class QFLayerGroups;

namespace qfl
{
class ThreadPool;
}

/** What the states, layers and the library of one instance share, as they see it from below: the
    instance's locks, streaming, MIDI, session objects, groups, and the sound set-up as a document.
    The instance's owner provides it; the model never reaches up to the owner itself. */
class QFInstanceContext
{
public:
    virtual ~QFInstanceContext() = default;

    /** The processor's callback lock: the audio thread holds it for every block. */
    virtual const juce::CriticalSection& getCallbackLock() = 0;
    virtual QFPlayhead& getPlayhead() = 0;
    virtual juce::AudioFormatManager& getFormatManager() = 0;
    virtual QFMidiManager& getMidiManager() = 0;
    virtual QFPopupController& getPopupController() = 0;
    virtual qfl::ThreadPool& getThreadPool() = 0;
    virtual QFPreloadCache& getPreloadCache() = 0;
    virtual QFReadCache& getReadCache() = 0;
    virtual QFSoundFilePool& getSoundFilePool() = 0;
    virtual QFModel& getModel() = 0;
    virtual QFEditorState& getEditorState() = 0;
    virtual QFLayerGroups& getLayerGroups() = 0;

    /** Writes the live set-up on the element (in state mode with the instance's own settings). */
    virtual void getState (juce::XmlElement& element, QFSerializationMode mode) = 0;
    /** Builds a set-up from the element and swaps it in with a fade. False when nothing was loaded:
        a null element, or one written by a newer format (which raises its popup). */
    virtual bool setState (const juce::XmlElement* element, QFSerializationMode mode) = 0;
    /** Auditions a preset document; previewLayer 0..3 plays only that layer, anything else all. */
    virtual void previewPreset (const juce::XmlElement* preset, int previewLayer) = 0;
    /** Tell the instance's listeners that the live state's content is about to be replaced, and
        that it has been. */
    virtual void sendStateAboutToChange() = 0;
    virtual void sendStateChanged() = 0;
};
