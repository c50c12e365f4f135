#pragma once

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
    instance's locks, streaming, MIDI, session objects and groups. The instance's owner provides
    it; the model never reaches up to the owner itself. */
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
};
