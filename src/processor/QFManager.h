#pragma once

#include "core/qfl/ListenerList.h"
#include "processor/QFSerializationMode.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

class QFProcessor;
class QFPlayhead;
class QFMidiManager;
class QFLibraryManager;
class QFPopupController;
class QFModel;

/** The per-instance owner: builds every manager, cache and the model in a fixed order and
    destroys them in reverse. */
class QFManager
{
public:
    /** Told just before and just after the sound set-up (or a layer of it) is replaced. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stateAboutToChange() {}
        virtual void stateChanged() {}
        virtual void mpeEnabledChanged() {}
    };

    static constexpr int formatVersion = 1;
    static constexpr const char* productVersion = "1.3.5";

    QFManager (QFProcessor& processor, QFPlayhead& playhead);
    ~QFManager();

    void getState (juce::XmlElement& element, QFSerializationMode mode);
    void setState (const juce::XmlElement* element, QFSerializationMode mode);
    void loadInitState();

    /** True when the element was written by a newer format; raises the popup when it was. */
    bool refuseNewerVersion (const juce::XmlElement& element);

    QFProcessor& getProcessor() noexcept { return processor; }
    QFPlayhead& getPlayhead() noexcept { return playhead; }
    juce::AudioFormatManager& getFormatManager() noexcept { return *formatManager; }
    QFMidiManager& getMidiManager() noexcept { return *midiManager; }
    QFLibraryManager& getLibraryManager() noexcept { return *libraryManager; }
    QFPopupController& getPopupController() noexcept { return *popupController; }
    QFModel& getModel() noexcept { return *model; }

private:
    QFProcessor& processor;
    QFPlayhead& playhead;
    std::unique_ptr<juce::AudioFormatManager> formatManager;
    std::unique_ptr<QFMidiManager> midiManager;
    std::unique_ptr<QFLibraryManager> libraryManager;
    std::unique_ptr<QFPopupController> popupController;
    std::unique_ptr<QFModel> model;

public:
    // Declared last so that it is built last and destroyed first.
    qfl::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE (QFManager)
};
